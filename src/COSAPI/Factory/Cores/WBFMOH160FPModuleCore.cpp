/*
 * Builds the core for match-on-host modules of the 160 family, with device, fingerprint and
 * self-test APIs. The core keeps no state of its own beyond the COS type held by CommonCore, and
 * its adapter is default-constructed, so no write sleep is passed to it.
 */
#include "COSAPI/Factory/Cores/WBFMOH160FPModuleCore.h"

#include "COSAPI/CommandChannel/BaseAPIEx_WBFKey.h"
#include "COSAPI/DeviceAPI/DevAPI_WBFMOH160FPModule.h"
#include "COSAPI/DeviceAPI/TestAPI_WBFFPModule.h"
#include "COSAPI/FingerprintAPI/FPAPI_WBFMOH160FPModule.h"

WBFMOH160FPModuleCore::WBFMOH160FPModuleCore(_COSAPI_COSTYPE costype)
	: CommonCore(costype)
{
}

WBFMOH160FPModuleCore::~WBFMOH160FPModuleCore() = default;

// The CoreArgs row is unnamed because nothing in it is used.
CommonCore *WBFMOH160FPModuleCore::make(_COSAPI_COSTYPE costype, const CoreArgs &)
{
	return new WBFMOH160FPModuleCore(costype);
}

COSRet WBFMOH160FPModuleCore::getUserBaseAPI(BaseAPIEx **out)
{
	// A null out returns COS_ARGUMENTBAD before any allocation.
	if (!out)
		return COS_ARGUMENTBAD;
	*out = new BaseAPIEx_WBFKey();
	return COS_OK;
}

COSRet WBFMOH160FPModuleCore::getDevAPI(DevAPI **out)
{
	// The device API is the only one given the COS type.
	return makeAPI<BaseAPIEx_WBFKey, DevAPI_WBFMOH160FPModule>(out, cosType());
}

COSRet WBFMOH160FPModuleCore::getFPAPI(FPAPI **out)
{
	return makeAPI<BaseAPIEx_WBFKey, FPAPI_WBFMOH160FPModule>(out);
}

COSRet WBFMOH160FPModuleCore::getTestAPI(TestAPI **out)
{
	return makeAPI<BaseAPIEx_WBFKey, TestAPI_WBFFPModule>(out);
}
