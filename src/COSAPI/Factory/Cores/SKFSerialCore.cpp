/*
 * Serves SKF keys over the BaseAPIEx_SerialFPModule adapter. It hands out FPAPI_SKFSerial,
 * DevAPI_SKFSerial and SKFAPI_SKFSerial through makeAPI on that adapter type, and adds no fields
 * of its own.
 */
#include "COSAPI/Factory/Cores/SKFSerialCore.h"

#include "COSAPI/FingerprintAPI/Key/FPAPI_SKFSerial.h"
#include "COSAPI/CommandChannel/BaseAPIEx_SerialFPModule.h"
#include "COSAPI/DeviceAPI/DevAPI_SKFSerial.h"
#include "COSAPI/SKF/SKFAPI_SKFSerial.h"

SKFSerialCore::SKFSerialCore(_COSAPI_COSTYPE costype) : CommonCore(costype)
{
}

SKFSerialCore::~SKFSerialCore() = default;

CommonCore *SKFSerialCore::make(_COSAPI_COSTYPE costype, const CoreArgs &)
{
	return new SKFSerialCore(costype);
}

// Returns COS_ARGUMENTBAD without allocating when out is null. Otherwise the new adapter goes to
// the caller, and this core keeps no pointer to it.
COSRet SKFSerialCore::getUserBaseAPI(BaseAPIEx **out)
{
	if (!out)
		return COS_ARGUMENTBAD;
	*out = new BaseAPIEx_SerialFPModule();
	return COS_OK;
}

COSRet SKFSerialCore::getFPAPI(FPAPI **out)
{
	return makeAPI<BaseAPIEx_SerialFPModule, FPAPI_SKFSerial>(out);
}

COSRet SKFSerialCore::getDevAPI(DevAPI **out)
{
	return makeAPI<BaseAPIEx_SerialFPModule, DevAPI_SKFSerial>(out);
}

COSRet SKFSerialCore::getSKFAPI(SKFAPI **out)
{
	return makeAPI<BaseAPIEx_SerialFPModule, SKFAPI_SKFSerial>(out);
}
