/*
 * Builds the core for the vendor-class boot loader: getUserBaseAPI returns a default-constructed
 * WBF key adapter, and getDevAPI pairs that adapter type with DevAPI_WBFFPLoader.
 */
#include "COSAPI/Factory/Cores/WBFFPLoaderCore.h"

#include "COSAPI/CommandChannel/BaseAPIEx_WBFKey.h"
#include "COSAPI/DeviceAPI/DevAPI_WBFFPLoader.h"

WBFFPLoaderCore::WBFFPLoaderCore(_COSAPI_COSTYPE costype) : CommonCore(costype)
{
}

WBFFPLoaderCore::~WBFFPLoaderCore() = default;

// The CoreArgs row is ignored, so only the COS type reaches the core.
CommonCore *WBFFPLoaderCore::make(_COSAPI_COSTYPE costype, const CoreArgs &)
{
	return new WBFFPLoaderCore(costype);
}

COSRet WBFFPLoaderCore::getUserBaseAPI(BaseAPIEx **out)
{
	// A null out returns before anything is allocated.
	if (!out)
		return COS_ARGUMENTBAD;
	*out = new BaseAPIEx_WBFKey();
	return COS_OK;
}

COSRet WBFFPLoaderCore::getDevAPI(DevAPI **out)
{
	return makeAPI<BaseAPIEx_WBFKey, DevAPI_WBFFPLoader>(out);
}
