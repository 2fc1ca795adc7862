/*
 * Wires the plain-channel 160-family core to its API objects through CommonCore's makeAPI template
 * with BaseAPIEx_WBFKey. Unlike its sibling cores, it overrides no fingerprint API getter. Its
 * device API is made without the cos type.
 */
#include "COSAPI/Factory/Cores/WBFTXNAMOH160FPModulePureCore.h"

#include "COSAPI/CommandChannel/BaseAPIEx_WBFKey.h"
#include "COSAPI/DeviceAPI/DevAPI_WBFMOH160FPModulePure.h"
#include "COSAPI/DeviceAPI/TestAPI_WBFFPModule.h"
#include "COSAPI/DeviceAPI/TXNAAPI_WBFMOH160FPModule.h"

WBFTXNAMOH160FPModulePureCore::WBFTXNAMOH160FPModulePureCore(_COSAPI_COSTYPE costype)
	: CommonCore(costype)
{
}

WBFTXNAMOH160FPModulePureCore::~WBFTXNAMOH160FPModulePureCore() = default;

CommonCore *WBFTXNAMOH160FPModulePureCore::make(_COSAPI_COSTYPE costype, const CoreArgs &)
{
	return new WBFTXNAMOH160FPModulePureCore(costype);
}

COSRet WBFTXNAMOH160FPModulePureCore::getUserBaseAPI(BaseAPIEx **out)
{
	// A null out is refused before the adapter is allocated.
	if (!out)
		return COS_ARGUMENTBAD;
	*out = new BaseAPIEx_WBFKey();
	return COS_OK;
}

COSRet WBFTXNAMOH160FPModulePureCore::getDevAPI(DevAPI **out)
{
	return makeAPI<BaseAPIEx_WBFKey, DevAPI_WBFMOH160FPModulePure>(out);
}

COSRet WBFTXNAMOH160FPModulePureCore::getTestAPI(TestAPI **out)
{
	return makeAPI<BaseAPIEx_WBFKey, TestAPI_WBFFPModule>(out);
}

COSRet WBFTXNAMOH160FPModulePureCore::getTXNAAPI(TXNAAPI **out)
{
	return makeAPI<BaseAPIEx_WBFKey, TXNAAPI_WBFMOH160FPModule>(out);
}
