/*
 * Builds the match-on-chip core with the secure channel: device, fingerprint and self-test APIs,
 * each made by the makeAPI helper with the WBF key adapter type. The write sleep from the
 * catalogue row is stored at construction and used only by the adapter that getUserBaseAPI
 * creates.
 */
#include "COSAPI/Factory/Cores/WBFMOCFPModuleCore.h"

#include "COSAPI/CommandChannel/BaseAPIEx_WBFKey.h"
#include "COSAPI/DeviceAPI/DevAPI_WBFMOCFPModule.h"
#include "COSAPI/DeviceAPI/TestAPI_WBFFPModule.h"
#include "COSAPI/FingerprintAPI/FPAPI_WBFMOCFPModule.h"

WBFMOCFPModuleCore::WBFMOCFPModuleCore(_COSAPI_COSTYPE costype, uint64_t writeSleepMs)
	: CommonCore(costype), writeSleepMs_(writeSleepMs)
{
}

WBFMOCFPModuleCore::~WBFMOCFPModuleCore() = default;

// Only writeSleepMs is taken from the row.
CommonCore *WBFMOCFPModuleCore::make(_COSAPI_COSTYPE costype, const CoreArgs &args)
{
	return new WBFMOCFPModuleCore(costype, args.writeSleepMs);
}

COSRet WBFMOCFPModuleCore::getUserBaseAPI(BaseAPIEx **out)
{
	// A null out returns COS_ARGUMENTBAD with nothing allocated; otherwise the caller gets a new
	// adapter that carries this core's write sleep.
	if (!out)
		return COS_ARGUMENTBAD;
	*out = new BaseAPIEx_WBFKey(writeSleepMs_);
	return COS_OK;
}

COSRet WBFMOCFPModuleCore::getDevAPI(DevAPI **out)
{
	// Only the device API is given the COS type; the fingerprint and self-test APIs get no extra
	// arguments.
	return makeAPI<BaseAPIEx_WBFKey, DevAPI_WBFMOCFPModule>(out, cosType());
}

COSRet WBFMOCFPModuleCore::getFPAPI(FPAPI **out)
{
	return makeAPI<BaseAPIEx_WBFKey, FPAPI_WBFMOCFPModule>(out);
}

COSRet WBFMOCFPModuleCore::getTestAPI(TestAPI **out)
{
	return makeAPI<BaseAPIEx_WBFKey, TestAPI_WBFFPModule>(out);
}
