/*
 * Creates the APIs for the 64 x 80 match-on-host module over BaseAPIEx_SerialFPModule.
 * DevAPI_SerialMOH80FPModule gets cosType() passed along, while FPAPI_SerialMOH80FPModule and
 * TestAPI_SerialFPModule get nothing beyond out, so this Core supplies no sensor geometry of its
 * own.
 */
#include "COSAPI/Factory/Cores/SerialMOH80FPModuleCore.h"

#include "COSAPI/CommandChannel/BaseAPIEx_SerialFPModule.h"
#include "COSAPI/DeviceAPI/DevAPI_SerialMOH80FPModule.h"
#include "COSAPI/DeviceAPI/TestAPI_SerialFPModule.h"
#include "COSAPI/FingerprintAPI/FPAPI_SerialMOH80FPModule.h"

SerialMOH80FPModuleCore::SerialMOH80FPModuleCore(_COSAPI_COSTYPE costype)
	: CommonCore(costype)
{
}

SerialMOH80FPModuleCore::~SerialMOH80FPModuleCore() = default;

CommonCore *SerialMOH80FPModuleCore::make(_COSAPI_COSTYPE costype, const CoreArgs &)
{
	return new SerialMOH80FPModuleCore(costype);
}

COSRet SerialMOH80FPModuleCore::getUserBaseAPI(BaseAPIEx **out)
{
	// Checking out first means a null argument returns COS_ARGUMENTBAD before any adapter is
	// allocated.
	if (!out)
		return COS_ARGUMENTBAD;
	*out = new BaseAPIEx_SerialFPModule();
	return COS_OK;
}

COSRet SerialMOH80FPModuleCore::getDevAPI(DevAPI **out)
{
	return makeAPI<BaseAPIEx_SerialFPModule, DevAPI_SerialMOH80FPModule>(out, cosType());
}

COSRet SerialMOH80FPModuleCore::getFPAPI(FPAPI **out)
{
	return makeAPI<BaseAPIEx_SerialFPModule, FPAPI_SerialMOH80FPModule>(out);
}

COSRet SerialMOH80FPModuleCore::getTestAPI(TestAPI **out)
{
	return makeAPI<BaseAPIEx_SerialFPModule, TestAPI_SerialFPModule>(out);
}
