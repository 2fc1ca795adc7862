/*
 * Builds the plain-channel core for the 160 family, offering only device and self-test APIs. It
 * stores nothing beyond the COS type, and the adapter it returns is default-constructed.
 */
#include "COSAPI/Factory/Cores/WBFMOH160FPModulePureCore.h"

#include "COSAPI/CommandChannel/BaseAPIEx_WBFKey.h"
#include "COSAPI/DeviceAPI/DevAPI_WBFMOH160FPModulePure.h"
#include "COSAPI/DeviceAPI/TestAPI_WBFFPModule.h"

WBFMOH160FPModulePureCore::WBFMOH160FPModulePureCore(_COSAPI_COSTYPE costype) : CommonCore(costype)
{
}

WBFMOH160FPModulePureCore::~WBFMOH160FPModulePureCore() = default;

// Ignores the catalogue row entirely.
CommonCore *WBFMOH160FPModulePureCore::make(_COSAPI_COSTYPE costype, const CoreArgs &)
{
	return new WBFMOH160FPModulePureCore(costype);
}

COSRet WBFMOH160FPModulePureCore::getUserBaseAPI(BaseAPIEx **out)
{
	// A null out returns COS_ARGUMENTBAD with nothing allocated.
	if (!out)
		return COS_ARGUMENTBAD;
	*out = new BaseAPIEx_WBFKey();
	return COS_OK;
}

COSRet WBFMOH160FPModulePureCore::getDevAPI(DevAPI **out)
{
	// The pure device API is given no COS type, unlike the non-pure 160 core.
	return makeAPI<BaseAPIEx_WBFKey, DevAPI_WBFMOH160FPModulePure>(out);
}

COSRet WBFMOH160FPModulePureCore::getTestAPI(TestAPI **out)
{
	return makeAPI<BaseAPIEx_WBFKey, TestAPI_WBFFPModule>(out);
}
