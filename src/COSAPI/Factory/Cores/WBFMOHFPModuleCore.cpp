/*
 * Builds the match-on-host core with device, fingerprint and self-test APIs. It holds no state
 * beyond the COS type in CommonCore, and its adapter is default-constructed, so the row's write
 * sleep is never used.
 */
#include "COSAPI/Factory/Cores/WBFMOHFPModuleCore.h"

#include "COSAPI/CommandChannel/BaseAPIEx_WBFKey.h"
#include "COSAPI/DeviceAPI/DevAPI_WBFMOHFPModule.h"
#include "COSAPI/DeviceAPI/TestAPI_WBFFPModule.h"
#include "COSAPI/FingerprintAPI/FPAPI_WBFMOHFPModule.h"

WBFMOHFPModuleCore::WBFMOHFPModuleCore(_COSAPI_COSTYPE costype)
	: CommonCore(costype)
{
}

WBFMOHFPModuleCore::~WBFMOHFPModuleCore() = default;

// The row is ignored; only the COS type is kept.
CommonCore *WBFMOHFPModuleCore::make(_COSAPI_COSTYPE costype, const CoreArgs &)
{
	return new WBFMOHFPModuleCore(costype);
}

COSRet WBFMOHFPModuleCore::getUserBaseAPI(BaseAPIEx **out)
{
	// A null out returns COS_ARGUMENTBAD before any allocation.
	if (!out)
		return COS_ARGUMENTBAD;
	*out = new BaseAPIEx_WBFKey();
	return COS_OK;
}

COSRet WBFMOHFPModuleCore::getDevAPI(DevAPI **out)
{
	// Of the three APIs, only the device API is passed the COS type.
	return makeAPI<BaseAPIEx_WBFKey, DevAPI_WBFMOHFPModule>(out, cosType());
}

COSRet WBFMOHFPModuleCore::getFPAPI(FPAPI **out)
{
	return makeAPI<BaseAPIEx_WBFKey, FPAPI_WBFMOHFPModule>(out);
}

COSRet WBFMOHFPModuleCore::getTestAPI(TestAPI **out)
{
	return makeAPI<BaseAPIEx_WBFKey, TestAPI_WBFFPModule>(out);
}
