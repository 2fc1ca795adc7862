/*
 * Builds the plain-channel match-on-host core, offering only device and self-test APIs. It keeps
 * no state beyond the COS type, and its adapter is default-constructed.
 */
#include "COSAPI/Factory/Cores/WBFMOHFPModulePureCore.h"

#include "COSAPI/CommandChannel/BaseAPIEx_WBFKey.h"
#include "COSAPI/DeviceAPI/DevAPI_WBFMOHFPModulePure.h"
#include "COSAPI/DeviceAPI/TestAPI_WBFFPModule.h"

WBFMOHFPModulePureCore::WBFMOHFPModulePureCore(_COSAPI_COSTYPE costype) : CommonCore(costype)
{
}

WBFMOHFPModulePureCore::~WBFMOHFPModulePureCore() = default;

// Nothing from the catalogue row is used.
CommonCore *WBFMOHFPModulePureCore::make(_COSAPI_COSTYPE costype, const CoreArgs &)
{
	return new WBFMOHFPModulePureCore(costype);
}

COSRet WBFMOHFPModulePureCore::getUserBaseAPI(BaseAPIEx **out)
{
	// A null out returns COS_ARGUMENTBAD with nothing allocated.
	if (!out)
		return COS_ARGUMENTBAD;
	*out = new BaseAPIEx_WBFKey();
	return COS_OK;
}

COSRet WBFMOHFPModulePureCore::getDevAPI(DevAPI **out)
{
	// The pure device API receives no COS type.
	return makeAPI<BaseAPIEx_WBFKey, DevAPI_WBFMOHFPModulePure>(out);
}

COSRet WBFMOHFPModulePureCore::getTestAPI(TestAPI **out)
{
	return makeAPI<BaseAPIEx_WBFKey, TestAPI_WBFFPModule>(out);
}
