/*
 * Wires a match-on-host 160-family core to its API objects. Each getter names BaseAPIEx_WBFKey as
 * the adapter type for CommonCore's makeAPI template, together with the 160-family device,
 * fingerprint or TXNA class or the shared self-test class. make builds the core for the catalogue
 * and ignores the CoreArgs.
 */
#include "COSAPI/Factory/Cores/WBFTXNAMOH160FPModuleCore.h"

#include "COSAPI/CommandChannel/BaseAPIEx_WBFKey.h"
#include "COSAPI/DeviceAPI/DevAPI_WBFMOH160FPModule.h"
#include "COSAPI/DeviceAPI/TestAPI_WBFFPModule.h"
#include "COSAPI/DeviceAPI/TXNAAPI_WBFMOH160FPModule.h"
#include "COSAPI/FingerprintAPI/FPAPI_WBFMOH160FPModule.h"

WBFTXNAMOH160FPModuleCore::WBFTXNAMOH160FPModuleCore(_COSAPI_COSTYPE costype)
	: CommonCore(costype)
{
}

WBFTXNAMOH160FPModuleCore::~WBFTXNAMOH160FPModuleCore() = default;

CommonCore *WBFTXNAMOH160FPModuleCore::make(_COSAPI_COSTYPE costype, const CoreArgs &)
{
	return new WBFTXNAMOH160FPModuleCore(costype);
}

COSRet WBFTXNAMOH160FPModuleCore::getUserBaseAPI(BaseAPIEx **out)
{
	// A null out is refused before any allocation.
	if (!out)
		return COS_ARGUMENTBAD;
	*out = new BaseAPIEx_WBFKey();
	return COS_OK;
}

COSRet WBFTXNAMOH160FPModuleCore::getDevAPI(DevAPI **out)
{
	// Only the device API is also given the core's cos type.
	return makeAPI<BaseAPIEx_WBFKey, DevAPI_WBFMOH160FPModule>(out, cosType());
}

COSRet WBFTXNAMOH160FPModuleCore::getFPAPI(FPAPI **out)
{
	return makeAPI<BaseAPIEx_WBFKey, FPAPI_WBFMOH160FPModule>(out);
}

COSRet WBFTXNAMOH160FPModuleCore::getTestAPI(TestAPI **out)
{
	return makeAPI<BaseAPIEx_WBFKey, TestAPI_WBFFPModule>(out);
}

COSRet WBFTXNAMOH160FPModuleCore::getTXNAAPI(TXNAAPI **out)
{
	return makeAPI<BaseAPIEx_WBFKey, TXNAAPI_WBFMOH160FPModule>(out);
}
