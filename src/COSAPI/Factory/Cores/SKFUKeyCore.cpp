/*
 * Built on the BaseAPIEx_WBFKey adapter, it hands out FPAPI_SKFUKey, DevAPI_SKFUKey and
 * SKFAPI_SKFUKey, each requested from makeAPI with that adapter type.
 */
#include "COSAPI/Factory/Cores/SKFUKeyCore.h"

#include "COSAPI/FingerprintAPI/Key/FPAPI_SKFUKey.h"
#include "COSAPI/CommandChannel/BaseAPIEx_WBFKey.h"
#include "COSAPI/DeviceAPI/DevAPI_SKFUKey.h"
#include "COSAPI/SKF/SKFAPI_SKFUKey.h"

SKFUKeyCore::SKFUKeyCore(_COSAPI_COSTYPE costype) : CommonCore(costype)
{
}

SKFUKeyCore::~SKFUKeyCore() = default;

CommonCore *SKFUKeyCore::make(_COSAPI_COSTYPE costype, const CoreArgs &)
{
	return new SKFUKeyCore(costype);
}

// The adapter keeps its default settings. SKFUartUKeyCore uses the same adapter class but enables
// cascade communication, and it uses different API classes.
COSRet SKFUKeyCore::getUserBaseAPI(BaseAPIEx **out)
{
	if (!out)
		return COS_ARGUMENTBAD;
	*out = new BaseAPIEx_WBFKey();
	return COS_OK;
}

COSRet SKFUKeyCore::getFPAPI(FPAPI **out)
{
	return makeAPI<BaseAPIEx_WBFKey, FPAPI_SKFUKey>(out);
}

COSRet SKFUKeyCore::getDevAPI(DevAPI **out)
{
	return makeAPI<BaseAPIEx_WBFKey, DevAPI_SKFUKey>(out);
}

COSRet SKFUKeyCore::getSKFAPI(SKFAPI **out)
{
	return makeAPI<BaseAPIEx_WBFKey, SKFAPI_SKFUKey>(out);
}
