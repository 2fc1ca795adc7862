/*
 * Builds the plain-channel sensor-only core, offering only device and self-test APIs. It stores
 * only the COS type, and its adapter is default-constructed.
 */
#include "COSAPI/Factory/Cores/WBFMOSFPModulePureCore.h"

#include "COSAPI/CommandChannel/BaseAPIEx_WBFKey.h"
#include "COSAPI/DeviceAPI/DevAPI_WBFMOSFPModulePure.h"
#include "COSAPI/DeviceAPI/TestAPI_WBFFPModule.h"

WBFMOSFPModulePureCore::WBFMOSFPModulePureCore(_COSAPI_COSTYPE costype) : CommonCore(costype)
{
}

WBFMOSFPModulePureCore::~WBFMOSFPModulePureCore() = default;

// Nothing from the catalogue row is used.
CommonCore *WBFMOSFPModulePureCore::make(_COSAPI_COSTYPE costype, const CoreArgs &)
{
	return new WBFMOSFPModulePureCore(costype);
}

COSRet WBFMOSFPModulePureCore::getUserBaseAPI(BaseAPIEx **out)
{
	// A null out returns COS_ARGUMENTBAD with nothing allocated.
	if (!out)
		return COS_ARGUMENTBAD;
	*out = new BaseAPIEx_WBFKey();
	return COS_OK;
}

COSRet WBFMOSFPModulePureCore::getDevAPI(DevAPI **out)
{
	// Unlike the other pure cores, this pure device API does receive the COS type.
	return makeAPI<BaseAPIEx_WBFKey, DevAPI_WBFMOSFPModulePure>(out, cosType());
}

COSRet WBFMOSFPModulePureCore::getTestAPI(TestAPI **out)
{
	return makeAPI<BaseAPIEx_WBFKey, TestAPI_WBFFPModule>(out);
}
