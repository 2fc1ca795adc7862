/*
 * Serves secure-channel match-on-chip modules: getUserBaseAPI creates a plain
 * BaseAPIEx_SerialFPModule, and device, fingerprint and test APIs come from makeAPI over that
 * adapter type, the device one with cosType() passed along and the other two with only out.
 */
#include "COSAPI/Factory/Cores/SerialMOCFPModuleCore.h"

#include "COSAPI/CommandChannel/BaseAPIEx_SerialFPModule.h"
#include "COSAPI/DeviceAPI/DevAPI_SerialMOCFPModule.h"
#include "COSAPI/DeviceAPI/TestAPI_SerialFPModule.h"
#include "COSAPI/FingerprintAPI/FPAPI_SerialMOCFPModule.h"

SerialMOCFPModuleCore::SerialMOCFPModuleCore(_COSAPI_COSTYPE costype) : CommonCore(costype)
{
}

SerialMOCFPModuleCore::~SerialMOCFPModuleCore() = default;

// The unnamed CoreArgs means catalogue settings for this row have no effect on the Core built
// here.
CommonCore *SerialMOCFPModuleCore::make(_COSAPI_COSTYPE costype, const CoreArgs &)
{
	return new SerialMOCFPModuleCore(costype);
}

COSRet SerialMOCFPModuleCore::getUserBaseAPI(BaseAPIEx **out)
{
	if (!out)
		return COS_ARGUMENTBAD;
	*out = new BaseAPIEx_SerialFPModule();
	return COS_OK;
}

COSRet SerialMOCFPModuleCore::getDevAPI(DevAPI **out)
{
	return makeAPI<BaseAPIEx_SerialFPModule, DevAPI_SerialMOCFPModule>(out, cosType());
}

COSRet SerialMOCFPModuleCore::getFPAPI(FPAPI **out)
{
	return makeAPI<BaseAPIEx_SerialFPModule, FPAPI_SerialMOCFPModule>(out);
}

COSRet SerialMOCFPModuleCore::getTestAPI(TestAPI **out)
{
	return makeAPI<BaseAPIEx_SerialFPModule, TestAPI_SerialFPModule>(out);
}
