/*
 * Core for common CCID readers: a CCID key adapter with a device API and a reader API over it, and
 * the factory asks for the device API first.
 */
#include "COSAPI/Factory/Cores/CCIDCommonCore.h"

#include "COSAPI/CommandChannel/BaseAPIEx_CCIDKey.h"
#include "COSAPI/DeviceAPI/DevAPI_CCIDCommon.h"
#include "COSAPI/DeviceAPI/ReaderAPI_CCIDCommon.h"

CCIDCommonCore::CCIDCommonCore(_COSAPI_COSTYPE costype) : CommonCore(costype)
{
}

CCIDCommonCore::~CCIDCommonCore() = default;

CommonCore *CCIDCommonCore::make(_COSAPI_COSTYPE costype, const CoreArgs &)
{
	return new CCIDCommonCore(costype);
}

COSRet CCIDCommonCore::getUserBaseAPI(BaseAPIEx **out)
{
	if (!out)
		return COS_ARGUMENTBAD;
	*out = new BaseAPIEx_CCIDKey();
	return COS_OK;
}

COSRet CCIDCommonCore::getDevAPI(DevAPI **out)
{
	return makeAPI<BaseAPIEx_CCIDKey, DevAPI_CCIDCommon>(out);
}

COSRet CCIDCommonCore::getReaderAPI(ReaderAPI **out)
{
	// This reuses the adapter cached during getDevAPI instead of building a second one.
	return makeAPI<BaseAPIEx_CCIDKey, ReaderAPI_CCIDCommon>(out);
}
