/*
 * Built on a default-constructed BaseAPIEx_HIDKey adapter, it hands out FPAPI_HIDMOSSKFModule
 * together with the device and SKF classes SKFCore also uses: DevAPI_SKFKey and SKFAPI_SKFKey.
 */
#include "COSAPI/Factory/Cores/SKFMOSKeyCore.h"

#include "COSAPI/FingerprintAPI/Key/FPAPI_HIDMOSSKFModule.h"
#include "COSAPI/CommandChannel/BaseAPIEx_HIDKey.h"
#include "COSAPI/DeviceAPI/DevAPI_SKFKey.h"
#include "COSAPI/SKF/SKFAPI_SKFKey.h"

SKFMOSKeyCore::SKFMOSKeyCore(_COSAPI_COSTYPE costype) : CommonCore(costype)
{
}

SKFMOSKeyCore::~SKFMOSKeyCore() = default;

CommonCore *SKFMOSKeyCore::make(_COSAPI_COSTYPE costype, const CoreArgs &)
{
	return new SKFMOSKeyCore(costype);
}

COSRet SKFMOSKeyCore::getUserBaseAPI(BaseAPIEx **out)
{
	if (!out)
		return COS_ARGUMENTBAD;
	*out = new BaseAPIEx_HIDKey();
	return COS_OK;
}

COSRet SKFMOSKeyCore::getFPAPI(FPAPI **out)
{
	return makeAPI<BaseAPIEx_HIDKey, FPAPI_HIDMOSSKFModule>(out);
}

COSRet SKFMOSKeyCore::getDevAPI(DevAPI **out)
{
	return makeAPI<BaseAPIEx_HIDKey, DevAPI_SKFKey>(out);
}

COSRet SKFMOSKeyCore::getSKFAPI(SKFAPI **out)
{
	return makeAPI<BaseAPIEx_HIDKey, SKFAPI_SKFKey>(out);
}
