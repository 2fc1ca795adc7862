/*
 * Serves serial match-on-host modules that take no settings: every getter uses
 * BaseAPIEx_SerialFPModule, DevAPI_SerialMOHFPModule receives cosType(), and the fingerprint and
 * test APIs are created with only out.
 */
#include "COSAPI/Factory/Cores/SerialMOHFPModuleCore.h"

#include "COSAPI/CommandChannel/BaseAPIEx_SerialFPModule.h"
#include "COSAPI/DeviceAPI/DevAPI_SerialMOHFPModule.h"
#include "COSAPI/DeviceAPI/TestAPI_SerialFPModule.h"
#include "COSAPI/FingerprintAPI/FPAPI_SerialMOHFPModule.h"

SerialMOHFPModuleCore::SerialMOHFPModuleCore(_COSAPI_COSTYPE costype)
	: CommonCore(costype)
{
}

SerialMOHFPModuleCore::~SerialMOHFPModuleCore() = default;

// CoreArgs is ignored, so rows that differ only in their arguments build identical Cores.
CommonCore *SerialMOHFPModuleCore::make(_COSAPI_COSTYPE costype, const CoreArgs &)
{
	return new SerialMOHFPModuleCore(costype);
}

COSRet SerialMOHFPModuleCore::getUserBaseAPI(BaseAPIEx **out)
{
	if (!out)
		return COS_ARGUMENTBAD;
	*out = new BaseAPIEx_SerialFPModule();
	return COS_OK;
}

COSRet SerialMOHFPModuleCore::getDevAPI(DevAPI **out)
{
	return makeAPI<BaseAPIEx_SerialFPModule, DevAPI_SerialMOHFPModule>(out, cosType());
}

COSRet SerialMOHFPModuleCore::getFPAPI(FPAPI **out)
{
	return makeAPI<BaseAPIEx_SerialFPModule, FPAPI_SerialMOHFPModule>(out);
}

COSRet SerialMOHFPModuleCore::getTestAPI(TestAPI **out)
{
	return makeAPI<BaseAPIEx_SerialFPModule, TestAPI_SerialFPModule>(out);
}
