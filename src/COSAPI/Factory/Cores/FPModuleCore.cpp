/*
 * Pairs the HID key adapter with module-key device and fingerprint APIs: getUserBaseAPI returns a
 * new BaseAPIEx_HIDKey, and both other getters pass that adapter type to makeAPI.
 */
#include "COSAPI/Factory/Cores/FPModuleCore.h"

#include "COSAPI/CommandChannel/BaseAPIEx_HIDKey.h"
#include "COSAPI/DeviceAPI/Key/DevAPI_ModuleKey.h"
#include "COSAPI/FingerprintAPI/Key/FPAPI_ModuleKey.h"

FPModuleCore::FPModuleCore(_COSAPI_COSTYPE costype) : CommonCore(costype)
{
}

FPModuleCore::~FPModuleCore() = default;

CommonCore *FPModuleCore::make(_COSAPI_COSTYPE costype, const CoreArgs &)
{
	return new FPModuleCore(costype);
}

COSRet FPModuleCore::getUserBaseAPI(BaseAPIEx **out)
{
	// A null out returns COS_ARGUMENTBAD; the caller frees a successful result.
	if (!out)
		return COS_ARGUMENTBAD;
	*out = new BaseAPIEx_HIDKey();
	return COS_OK;
}

COSRet FPModuleCore::getDevAPI(DevAPI **out)
{
	return makeAPI<BaseAPIEx_HIDKey, DevAPI_ModuleKey>(out);
}

COSRet FPModuleCore::getFPAPI(FPAPI **out)
{
	return makeAPI<BaseAPIEx_HIDKey, FPAPI_ModuleKey>(out);
}
