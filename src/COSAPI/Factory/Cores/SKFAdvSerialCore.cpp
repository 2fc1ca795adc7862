/*
 * Serves SKF keys over the serial fingerprint-module channel. getUserBaseAPI makes a
 * BaseAPIEx_SerialFPModule adapter, and the fingerprint, device and SKF getters each ask makeAPI
 * for their API with that same adapter type.
 */
#include "COSAPI/Factory/Cores/SKFAdvSerialCore.h"

#include "COSAPI/FingerprintAPI/Key/FPAPI_SKFAdvSerial.h"
#include "COSAPI/CommandChannel/BaseAPIEx_SerialFPModule.h"
#include "COSAPI/DeviceAPI/DevAPI_SKFSerial.h"
#include "COSAPI/SKF/SKFAPI_SKFSerial.h"

SKFAdvSerialCore::SKFAdvSerialCore(_COSAPI_COSTYPE costype) : CommonCore(costype)
{
}

SKFAdvSerialCore::~SKFAdvSerialCore() = default;

CommonCore *SKFAdvSerialCore::make(_COSAPI_COSTYPE costype, const CoreArgs &)
{
	return new SKFAdvSerialCore(costype);
}

COSRet SKFAdvSerialCore::getUserBaseAPI(BaseAPIEx **out)
{
	if (!out)
		return COS_ARGUMENTBAD;
	*out = new BaseAPIEx_SerialFPModule();
	return COS_OK;
}

COSRet SKFAdvSerialCore::getFPAPI(FPAPI **out)
{
	return makeAPI<BaseAPIEx_SerialFPModule, FPAPI_SKFAdvSerial>(out);
}

COSRet SKFAdvSerialCore::getDevAPI(DevAPI **out)
{
	return makeAPI<BaseAPIEx_SerialFPModule, DevAPI_SKFSerial>(out);
}

// SKFSerialCore uses the same SKFAPI_SKFSerial and DevAPI_SKFSerial classes. Only the fingerprint
// API class, FPAPI_SKFAdvSerial, differs between the two cores.
COSRet SKFAdvSerialCore::getSKFAPI(SKFAPI **out)
{
	return makeAPI<BaseAPIEx_SerialFPModule, SKFAPI_SKFSerial>(out);
}
