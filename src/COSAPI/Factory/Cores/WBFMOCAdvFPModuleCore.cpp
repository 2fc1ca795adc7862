/*
 * Builds the advanced match-on-chip core, which offers device, fingerprint and self-test APIs,
 * each made by the makeAPI helper over the WBF key adapter type. The write sleep from the
 * catalogue row is stored at construction and passed to the adapter that getUserBaseAPI creates.
 * WBFMOCDataAdvFPModuleCore derives from this class and reuses every getter except getFPAPI.
 */
#include "COSAPI/Factory/Cores/WBFMOCAdvFPModuleCore.h"

#include "COSAPI/CommandChannel/BaseAPIEx_WBFKey.h"
#include "COSAPI/DeviceAPI/DevAPI_WBFMOCFPModule.h"
#include "COSAPI/DeviceAPI/TestAPI_WBFFPModule.h"
#include "COSAPI/FingerprintAPI/FPAPI_WBFMOCAdvFPModule.h"

WBFMOCAdvFPModuleCore::WBFMOCAdvFPModuleCore(_COSAPI_COSTYPE costype, uint64_t writeSleepMs)
    : CommonCore(costype), writeSleepMs_(writeSleepMs)
{
}

WBFMOCAdvFPModuleCore::~WBFMOCAdvFPModuleCore() = default;

// Only writeSleepMs is read from the row; the other CoreArgs fields are ignored.
CommonCore *WBFMOCAdvFPModuleCore::make(_COSAPI_COSTYPE costype, const CoreArgs &args)
{
	return new WBFMOCAdvFPModuleCore(costype, args.writeSleepMs);
}

COSRet WBFMOCAdvFPModuleCore::getUserBaseAPI(BaseAPIEx **out)
{
	// A null out returns COS_ARGUMENTBAD before anything is allocated; otherwise the caller
	// receives a new adapter built with this core's write sleep.
	if (!out)
		return COS_ARGUMENTBAD;
	*out = new BaseAPIEx_WBFKey(writeSleepMs_);
	return COS_OK;
}

COSRet WBFMOCAdvFPModuleCore::getDevAPI(DevAPI **out)
{
	// Of the three APIs, only the device API is also given this core's COS type.
	return makeAPI<BaseAPIEx_WBFKey, DevAPI_WBFMOCFPModule>(out, cosType());
}

COSRet WBFMOCAdvFPModuleCore::getFPAPI(FPAPI **out)
{
	return makeAPI<BaseAPIEx_WBFKey, FPAPI_WBFMOCAdvFPModule>(out);
}

COSRet WBFMOCAdvFPModuleCore::getTestAPI(TestAPI **out)
{
	// The self-test API takes no extra arguments, the same as in the other WBF module cores.
	return makeAPI<BaseAPIEx_WBFKey, TestAPI_WBFFPModule>(out);
}
