/*
 * Builds the sensor-only core with device, fingerprint and self-test APIs. It stores nothing
 * beyond the COS type in CommonCore, and its adapter is default-constructed.
 */
#include "COSAPI/Factory/Cores/WBFMOSFPModuleCore.h"

#include "COSAPI/CommandChannel/BaseAPIEx_WBFKey.h"
#include "COSAPI/DeviceAPI/DevAPI_WBFMOSFPModule.h"
#include "COSAPI/DeviceAPI/TestAPI_WBFFPModule.h"
#include "COSAPI/FingerprintAPI/FPAPI_WBFMOSFPModule.h"

WBFMOSFPModuleCore::WBFMOSFPModuleCore(_COSAPI_COSTYPE costype)
	: CommonCore(costype)
{
}

WBFMOSFPModuleCore::~WBFMOSFPModuleCore() = default;

// The catalogue row is ignored.
CommonCore *WBFMOSFPModuleCore::make(_COSAPI_COSTYPE costype, const CoreArgs &)
{
	return new WBFMOSFPModuleCore(costype);
}

COSRet WBFMOSFPModuleCore::getUserBaseAPI(BaseAPIEx **out)
{
	// A null out returns COS_ARGUMENTBAD before anything is allocated.
	if (!out)
		return COS_ARGUMENTBAD;
	*out = new BaseAPIEx_WBFKey();
	return COS_OK;
}

COSRet WBFMOSFPModuleCore::getDevAPI(DevAPI **out)
{
	// Only the device API is given the COS type.
	return makeAPI<BaseAPIEx_WBFKey, DevAPI_WBFMOSFPModule>(out, cosType());
}

COSRet WBFMOSFPModuleCore::getFPAPI(FPAPI **out)
{
	// The fingerprint API is made with no arguments besides out.
	return makeAPI<BaseAPIEx_WBFKey, FPAPI_WBFMOSFPModule>(out);
}

COSRet WBFMOSFPModuleCore::getTestAPI(TestAPI **out)
{
	return makeAPI<BaseAPIEx_WBFKey, TestAPI_WBFFPModule>(out);
}
