/*
 * Core with a CCID key adapter and a device API only; the fingerprint, reader and other slots stay
 * null through CommonCore's defaults.
 */
#include "COSAPI/Factory/Cores/CCIDFPLoaderCore.h"

#include "COSAPI/CommandChannel/BaseAPIEx_CCIDKey.h"
#include "COSAPI/DeviceAPI/DevAPI_CCIDFPLoader.h"

CCIDFPLoaderCore::CCIDFPLoaderCore(_COSAPI_COSTYPE costype) : CommonCore(costype)
{
}

CCIDFPLoaderCore::~CCIDFPLoaderCore() = default;

// CoreArgs are ignored, and only the device type is kept.
CommonCore *CCIDFPLoaderCore::make(_COSAPI_COSTYPE costype, const CoreArgs &)
{
	return new CCIDFPLoaderCore(costype);
}

COSRet CCIDFPLoaderCore::getUserBaseAPI(BaseAPIEx **out)
{
	if (!out)
		return COS_ARGUMENTBAD;
	*out = new BaseAPIEx_CCIDKey();
	return COS_OK;
}

COSRet CCIDFPLoaderCore::getDevAPI(DevAPI **out)
{
	return makeAPI<BaseAPIEx_CCIDKey, DevAPI_CCIDFPLoader>(out);
}
