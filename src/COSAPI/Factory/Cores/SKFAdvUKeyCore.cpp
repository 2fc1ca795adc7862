/*
 * Built on the BaseAPIEx_WBFKey adapter, it hands out FPAPI_SKFAdvUKey, DevAPI_SKFUKey and
 * SKFAPI_SKFUKey, each requested from makeAPI with that adapter type.
 */
#include "COSAPI/Factory/Cores/SKFAdvUKeyCore.h"

#include "COSAPI/FingerprintAPI/Key/FPAPI_SKFAdvUKey.h"
#include "COSAPI/CommandChannel/BaseAPIEx_WBFKey.h"
#include "COSAPI/DeviceAPI/DevAPI_SKFUKey.h"
#include "COSAPI/SKF/SKFAPI_SKFUKey.h"

SKFAdvUKeyCore::SKFAdvUKeyCore(_COSAPI_COSTYPE costype) : CommonCore(costype)
{
}

SKFAdvUKeyCore::~SKFAdvUKeyCore() = default;

CommonCore *SKFAdvUKeyCore::make(_COSAPI_COSTYPE costype, const CoreArgs &)
{
	return new SKFAdvUKeyCore(costype);
}

// The adapter keeps the settings its default constructor gives it. SKFAdvUartUKeyCore uses the
// same class but switches cascade communication on before handing the adapter out.
COSRet SKFAdvUKeyCore::getUserBaseAPI(BaseAPIEx **out)
{
	if (!out)
		return COS_ARGUMENTBAD;
	*out = new BaseAPIEx_WBFKey();
	return COS_OK;
}

COSRet SKFAdvUKeyCore::getFPAPI(FPAPI **out)
{
	return makeAPI<BaseAPIEx_WBFKey, FPAPI_SKFAdvUKey>(out);
}

COSRet SKFAdvUKeyCore::getDevAPI(DevAPI **out)
{
	return makeAPI<BaseAPIEx_WBFKey, DevAPI_SKFUKey>(out);
}

COSRet SKFAdvUKeyCore::getSKFAPI(SKFAPI **out)
{
	return makeAPI<BaseAPIEx_WBFKey, SKFAPI_SKFUKey>(out);
}
