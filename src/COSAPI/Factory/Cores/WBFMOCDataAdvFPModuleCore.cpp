/*
 * Builds the data-area variant of the advanced match-on-chip core. It keeps the base class's
 * adapter, device and self-test getters unchanged and replaces only the fingerprint API with
 * FPAPI_WBFMOCDataAdvFPModule.
 */
#include "COSAPI/Factory/Cores/WBFMOCDataAdvFPModuleCore.h"

#include "COSAPI/CommandChannel/BaseAPIEx_WBFKey.h"
#include "COSAPI/FingerprintAPI/FPAPI_WBFMOCDataAdvFPModule.h"

WBFMOCDataAdvFPModuleCore::WBFMOCDataAdvFPModuleCore(_COSAPI_COSTYPE costype,
						     uint64_t writeSleepMs)
    : WBFMOCAdvFPModuleCore(costype, writeSleepMs)
{
}

WBFMOCDataAdvFPModuleCore::~WBFMOCDataAdvFPModuleCore() = default;

// make must build this derived type so that the getFPAPI override applies; the row's write sleep
// is passed on to the base constructor.
CommonCore *WBFMOCDataAdvFPModuleCore::make(_COSAPI_COSTYPE costype, const CoreArgs &args)
{
	return new WBFMOCDataAdvFPModuleCore(costype, args.writeSleepMs);
}

COSRet WBFMOCDataAdvFPModuleCore::getFPAPI(FPAPI **out)
{
	// This replaces WBFMOCAdvFPModuleCore::getFPAPI; all other getters come from the base class.
	return makeAPI<BaseAPIEx_WBFKey, FPAPI_WBFMOCDataAdvFPModule>(out);
}
