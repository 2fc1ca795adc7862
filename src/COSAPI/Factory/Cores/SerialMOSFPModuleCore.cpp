/*
 * Serves sensor-only serial modules by reusing the match-on-host device class
 * DevAPI_SerialMOHFPModule with cosType(), while the fingerprint side is FPAPI_SerialMOSFPModule;
 * getUserBaseAPI and all three API getters use BaseAPIEx_SerialFPModule.
 */
#include "COSAPI/Factory/Cores/SerialMOSFPModuleCore.h"

#include "COSAPI/CommandChannel/BaseAPIEx_SerialFPModule.h"
#include "COSAPI/DeviceAPI/DevAPI_SerialMOHFPModule.h"
#include "COSAPI/DeviceAPI/TestAPI_SerialFPModule.h"
#include "COSAPI/FingerprintAPI/FPAPI_SerialMOSFPModule.h"

SerialMOSFPModuleCore::SerialMOSFPModuleCore(_COSAPI_COSTYPE costype)
	: CommonCore(costype)
{
}

SerialMOSFPModuleCore::~SerialMOSFPModuleCore() = default;

// CoreArgs is ignored; only the COS type reaches the Core.
CommonCore *SerialMOSFPModuleCore::make(_COSAPI_COSTYPE costype, const CoreArgs &)
{
	return new SerialMOSFPModuleCore(costype);
}

COSRet SerialMOSFPModuleCore::getUserBaseAPI(BaseAPIEx **out)
{
	// A null out returns COS_ARGUMENTBAD with nothing allocated.
	if (!out)
		return COS_ARGUMENTBAD;
	*out = new BaseAPIEx_SerialFPModule();
	return COS_OK;
}

COSRet SerialMOSFPModuleCore::getDevAPI(DevAPI **out)
{
	return makeAPI<BaseAPIEx_SerialFPModule, DevAPI_SerialMOHFPModule>(out, cosType());
}

COSRet SerialMOSFPModuleCore::getFPAPI(FPAPI **out)
{
	return makeAPI<BaseAPIEx_SerialFPModule, FPAPI_SerialMOSFPModule>(out);
}

COSRet SerialMOSFPModuleCore::getTestAPI(TestAPI **out)
{
	return makeAPI<BaseAPIEx_SerialFPModule, TestAPI_SerialFPModule>(out);
}
