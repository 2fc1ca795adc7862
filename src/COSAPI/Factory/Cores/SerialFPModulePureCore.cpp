/*
 * Built on the BaseAPIEx_SerialFPModule adapter, its only API is DevAPI_SerialMOCFPModulePure.
 * Unlike SerialBIOSFPModuleCore, it has no fingerprint or test getter.
 */
#include "COSAPI/Factory/Cores/SerialFPModulePureCore.h"

#include "COSAPI/CommandChannel/BaseAPIEx_SerialFPModule.h"
#include "COSAPI/DeviceAPI/DevAPI_SerialMOCFPModulePure.h"

SerialFPModulePureCore::SerialFPModulePureCore(_COSAPI_COSTYPE costype) : CommonCore(costype)
{
}

SerialFPModulePureCore::~SerialFPModulePureCore() = default;

CommonCore *SerialFPModulePureCore::make(_COSAPI_COSTYPE costype, const CoreArgs &)
{
	return new SerialFPModulePureCore(costype);
}

COSRet SerialFPModulePureCore::getUserBaseAPI(BaseAPIEx **out)
{
	if (!out)
		return COS_ARGUMENTBAD;
	*out = new BaseAPIEx_SerialFPModule();
	return COS_OK;
}

// makeAPI receives only out here; no COS type is forwarded for the device API.
COSRet SerialFPModulePureCore::getDevAPI(DevAPI **out)
{
	return makeAPI<BaseAPIEx_SerialFPModule, DevAPI_SerialMOCFPModulePure>(out);
}
