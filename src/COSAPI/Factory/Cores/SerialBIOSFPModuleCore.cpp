/*
 * Built on the BaseAPIEx_SerialFPModule adapter, it hands out DevAPI_SerialMOHFPModule,
 * FPAPI_SerialBIOSFPModule and TestAPI_SerialFPModule, each requested from makeAPI with that
 * adapter type.
 */
#include "COSAPI/Factory/Cores/SerialBIOSFPModuleCore.h"

#include "COSAPI/CommandChannel/BaseAPIEx_SerialFPModule.h"
#include "COSAPI/DeviceAPI/DevAPI_SerialMOHFPModule.h"
#include "COSAPI/DeviceAPI/TestAPI_SerialFPModule.h"
#include "COSAPI/FingerprintAPI/FPAPI_SerialBIOSFPModule.h"

SerialBIOSFPModuleCore::SerialBIOSFPModuleCore(_COSAPI_COSTYPE costype)
	: CommonCore(costype)
{
}

SerialBIOSFPModuleCore::~SerialBIOSFPModuleCore() = default;

CommonCore *SerialBIOSFPModuleCore::make(_COSAPI_COSTYPE costype, const CoreArgs &)
{
	return new SerialBIOSFPModuleCore(costype);
}

COSRet SerialBIOSFPModuleCore::getUserBaseAPI(BaseAPIEx **out)
{
	if (!out)
		return COS_ARGUMENTBAD;
	*out = new BaseAPIEx_SerialFPModule();
	return COS_OK;
}

COSRet SerialBIOSFPModuleCore::getDevAPI(DevAPI **out)
{
	// Of the three getters, only this one forwards cosType(), so the device API receives the COS
	// type this core was made with. MassHalboM431Core's device getter does the same.
	return makeAPI<BaseAPIEx_SerialFPModule, DevAPI_SerialMOHFPModule>(out, cosType());
}

COSRet SerialBIOSFPModuleCore::getFPAPI(FPAPI **out)
{
	return makeAPI<BaseAPIEx_SerialFPModule, FPAPI_SerialBIOSFPModule>(out);
}

COSRet SerialBIOSFPModuleCore::getTestAPI(TestAPI **out)
{
	return makeAPI<BaseAPIEx_SerialFPModule, TestAPI_SerialFPModule>(out);
}
