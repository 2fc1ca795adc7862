/*
 * Builds the match-on-chip core for the secure connection protocol. The device and self-test APIs
 * are the same types as in WBFMOCFPModuleCore, and only the fingerprint API differs
 * (FPAPI_WBFMOCSecureFPModule). The row's write sleep is stored at construction and passed to the
 * adapter made by getUserBaseAPI.
 */
#include "COSAPI/Factory/Cores/WBFMOCSecureFPModuleCore.h"

#include "COSAPI/CommandChannel/BaseAPIEx_WBFKey.h"
#include "COSAPI/DeviceAPI/DevAPI_WBFMOCFPModule.h"
#include "COSAPI/DeviceAPI/TestAPI_WBFFPModule.h"
#include "COSAPI/FingerprintAPI/FPAPI_WBFMOCSecureFPModule.h"

WBFMOCSecureFPModuleCore::WBFMOCSecureFPModuleCore(_COSAPI_COSTYPE costype, uint64_t writeSleepMs)
    : CommonCore(costype), writeSleepMs_(writeSleepMs)
{
}

WBFMOCSecureFPModuleCore::~WBFMOCSecureFPModuleCore() = default;

// Only the write sleep is taken from the catalogue row.
CommonCore *WBFMOCSecureFPModuleCore::make(_COSAPI_COSTYPE costype, const CoreArgs &args)
{
	return new WBFMOCSecureFPModuleCore(costype, args.writeSleepMs);
}

COSRet WBFMOCSecureFPModuleCore::getUserBaseAPI(BaseAPIEx **out)
{
	// Returns COS_ARGUMENTBAD for a null out without allocating; otherwise a new adapter with this
	// core's write sleep is handed to the caller.
	if (!out)
		return COS_ARGUMENTBAD;
	*out = new BaseAPIEx_WBFKey(writeSleepMs_);
	return COS_OK;
}

COSRet WBFMOCSecureFPModuleCore::getDevAPI(DevAPI **out)
{
	// The device API receives this core's COS type.
	return makeAPI<BaseAPIEx_WBFKey, DevAPI_WBFMOCFPModule>(out, cosType());
}

COSRet WBFMOCSecureFPModuleCore::getFPAPI(FPAPI **out)
{
	// The fingerprint API takes no arguments besides out.
	return makeAPI<BaseAPIEx_WBFKey, FPAPI_WBFMOCSecureFPModule>(out);
}

COSRet WBFMOCSecureFPModuleCore::getTestAPI(TestAPI **out)
{
	return makeAPI<BaseAPIEx_WBFKey, TestAPI_WBFFPModule>(out);
}
