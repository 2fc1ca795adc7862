/*
 * Serves data-area match-on-chip modules: getUserBaseAPI creates a plain BaseAPIEx_SerialFPModule,
 * and the device, fingerprint and test getters ask makeAPI for their API types over that adapter
 * type, with only getDevAPI also passing cosType() along.
 */
#include "COSAPI/Factory/Cores/SerialMOCDataAdvFPModuleCore.h"

#include "COSAPI/CommandChannel/BaseAPIEx_SerialFPModule.h"
#include "COSAPI/DeviceAPI/DevAPI_SerialMOCFPModule.h"
#include "COSAPI/DeviceAPI/TestAPI_SerialFPModule.h"
#include "COSAPI/FingerprintAPI/FPAPI_SerialMOCDataAdvFPModule.h"

SerialMOCDataAdvFPModuleCore::SerialMOCDataAdvFPModuleCore(_COSAPI_COSTYPE costype)
    : CommonCore(costype)
{
}

SerialMOCDataAdvFPModuleCore::~SerialMOCDataAdvFPModuleCore() = default;

// CoreArgs is ignored; the Core needs nothing but its COS type.
CommonCore *SerialMOCDataAdvFPModuleCore::make(_COSAPI_COSTYPE costype, const CoreArgs &)
{
	return new SerialMOCDataAdvFPModuleCore(costype);
}

COSRet SerialMOCDataAdvFPModuleCore::getUserBaseAPI(BaseAPIEx **out)
{
	// A null out gets COS_ARGUMENTBAD and no adapter is created; otherwise the new adapter goes to
	// the caller and the Core keeps no pointer to it.
	if (!out)
		return COS_ARGUMENTBAD;
	*out = new BaseAPIEx_SerialFPModule();
	return COS_OK;
}

COSRet SerialMOCDataAdvFPModuleCore::getDevAPI(DevAPI **out)
{
	return makeAPI<BaseAPIEx_SerialFPModule, DevAPI_SerialMOCFPModule>(out, cosType());
}

COSRet SerialMOCDataAdvFPModuleCore::getFPAPI(FPAPI **out)
{
	return makeAPI<BaseAPIEx_SerialFPModule, FPAPI_SerialMOCDataAdvFPModule>(out);
}

COSRet SerialMOCDataAdvFPModuleCore::getTestAPI(TestAPI **out)
{
	return makeAPI<BaseAPIEx_SerialFPModule, TestAPI_SerialFPModule>(out);
}
