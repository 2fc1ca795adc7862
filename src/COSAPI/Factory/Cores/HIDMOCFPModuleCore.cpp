/*
 * Builds device, fingerprint and self-test APIs over BaseAPIEx_HIDKey through makeAPI. Only the
 * device API gets extra input: the costype this core was made with, read back through cosType().
 */
#include "COSAPI/Factory/Cores/HIDMOCFPModuleCore.h"

#include "COSAPI/CommandChannel/BaseAPIEx_HIDKey.h"
#include "COSAPI/DeviceAPI/DevAPI_HIDMOCFPModule.h"
#include "COSAPI/DeviceAPI/TestAPI_HIDFPModule.h"
#include "COSAPI/FingerprintAPI/FPAPI_HIDMOCFPModule.h"

HIDMOCFPModuleCore::HIDMOCFPModuleCore(_COSAPI_COSTYPE costype) : CommonCore(costype)
{
}

HIDMOCFPModuleCore::~HIDMOCFPModuleCore() = default;

// CoreArgs are ignored; the costype given here is what getDevAPI later forwards.
CommonCore *HIDMOCFPModuleCore::make(_COSAPI_COSTYPE costype, const CoreArgs &)
{
	return new HIDMOCFPModuleCore(costype);
}

COSRet HIDMOCFPModuleCore::getUserBaseAPI(BaseAPIEx **out)
{
	if (!out)
		return COS_ARGUMENTBAD;
	*out = new BaseAPIEx_HIDKey();
	return COS_OK;
}

COSRet HIDMOCFPModuleCore::getDevAPI(DevAPI **out)
{
	// cosType() comes from CommonCore, which received costype in the constructor.
	return makeAPI<BaseAPIEx_HIDKey, DevAPI_HIDMOCFPModule>(out, cosType());
}

COSRet HIDMOCFPModuleCore::getFPAPI(FPAPI **out)
{
	return makeAPI<BaseAPIEx_HIDKey, FPAPI_HIDMOCFPModule>(out);
}

COSRet HIDMOCFPModuleCore::getTestAPI(TestAPI **out)
{
	return makeAPI<BaseAPIEx_HIDKey, TestAPI_HIDFPModule>(out);
}
