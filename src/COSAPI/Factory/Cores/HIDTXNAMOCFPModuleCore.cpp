/*
 * Repeats the HIDMOCFPModuleCore bundle and adds a TXNA API. The device, fingerprint and self-test
 * getters build the same types as that core, and getTXNAAPI adds TXNAAPI_HIDMOCFPModule, all made
 * for BaseAPIEx_HIDKey. As there, only the device API receives cosType().
 */
#include "COSAPI/Factory/Cores/HIDTXNAMOCFPModuleCore.h"

#include "COSAPI/CommandChannel/BaseAPIEx_HIDKey.h"
#include "COSAPI/DeviceAPI/DevAPI_HIDMOCFPModule.h"
#include "COSAPI/DeviceAPI/TestAPI_HIDFPModule.h"
#include "COSAPI/DeviceAPI/TXNAAPI_HIDMOCFPModule.h"
#include "COSAPI/FingerprintAPI/FPAPI_HIDMOCFPModule.h"

HIDTXNAMOCFPModuleCore::HIDTXNAMOCFPModuleCore(_COSAPI_COSTYPE costype) : CommonCore(costype)
{
}

HIDTXNAMOCFPModuleCore::~HIDTXNAMOCFPModuleCore() = default;

CommonCore *HIDTXNAMOCFPModuleCore::make(_COSAPI_COSTYPE costype, const CoreArgs &)
{
	return new HIDTXNAMOCFPModuleCore(costype);
}

COSRet HIDTXNAMOCFPModuleCore::getUserBaseAPI(BaseAPIEx **out)
{
	if (!out)
		return COS_ARGUMENTBAD;
	*out = new BaseAPIEx_HIDKey();
	return COS_OK;
}

COSRet HIDTXNAMOCFPModuleCore::getDevAPI(DevAPI **out)
{
	// Forwards the core's costype from CommonCore, as HIDMOCFPModuleCore does.
	return makeAPI<BaseAPIEx_HIDKey, DevAPI_HIDMOCFPModule>(out, cosType());
}

COSRet HIDTXNAMOCFPModuleCore::getFPAPI(FPAPI **out)
{
	return makeAPI<BaseAPIEx_HIDKey, FPAPI_HIDMOCFPModule>(out);
}

COSRet HIDTXNAMOCFPModuleCore::getTestAPI(TestAPI **out)
{
	return makeAPI<BaseAPIEx_HIDKey, TestAPI_HIDFPModule>(out);
}

// Built with no extra arguments, like the fingerprint and test APIs.
COSRet HIDTXNAMOCFPModuleCore::getTXNAAPI(TXNAAPI **out)
{
	return makeAPI<BaseAPIEx_HIDKey, TXNAAPI_HIDMOCFPModule>(out);
}
