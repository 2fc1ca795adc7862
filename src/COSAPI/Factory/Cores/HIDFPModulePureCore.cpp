/*
 * Offers only the device API, DevAPI_HIDMOCFPModulePure, over the HID key adapter; unlike
 * HIDMOCFPModuleCore it passes no costype and has no fingerprint or test getter.
 */
#include "COSAPI/Factory/Cores/HIDFPModulePureCore.h"

#include "COSAPI/CommandChannel/BaseAPIEx_HIDKey.h"
#include "COSAPI/DeviceAPI/DevAPI_HIDMOCFPModulePure.h"

HIDFPModulePureCore::HIDFPModulePureCore(_COSAPI_COSTYPE costype) : CommonCore(costype)
{
}

HIDFPModulePureCore::~HIDFPModulePureCore() = default;

CommonCore *HIDFPModulePureCore::make(_COSAPI_COSTYPE costype, const CoreArgs &)
{
	return new HIDFPModulePureCore(costype);
}

COSRet HIDFPModulePureCore::getUserBaseAPI(BaseAPIEx **out)
{
	// A null out returns COS_ARGUMENTBAD; nothing is allocated.
	if (!out)
		return COS_ARGUMENTBAD;
	*out = new BaseAPIEx_HIDKey();
	return COS_OK;
}

COSRet HIDFPModulePureCore::getDevAPI(DevAPI **out)
{
	return makeAPI<BaseAPIEx_HIDKey, DevAPI_HIDMOCFPModulePure>(out);
}
