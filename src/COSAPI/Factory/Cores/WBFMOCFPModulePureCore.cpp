/*
 * Builds the plain-channel match-on-chip core. It offers only device and self-test APIs and
 * overrides no fingerprint getter. Its adapter is built with the row's write sleep, which is
 * stored at construction.
 */
#include "COSAPI/Factory/Cores/WBFMOCFPModulePureCore.h"

#include "COSAPI/CommandChannel/BaseAPIEx_WBFKey.h"
#include "COSAPI/DeviceAPI/DevAPI_WBFMOCFPModulePure.h"
#include "COSAPI/DeviceAPI/TestAPI_WBFFPModule.h"

WBFMOCFPModulePureCore::WBFMOCFPModulePureCore(_COSAPI_COSTYPE costype, uint64_t writeSleepMs)
	: CommonCore(costype), writeSleepMs_(writeSleepMs)
{
}

WBFMOCFPModulePureCore::~WBFMOCFPModulePureCore() = default;

// Reads only writeSleepMs from the row.
CommonCore *WBFMOCFPModulePureCore::make(_COSAPI_COSTYPE costype, const CoreArgs &args)
{
	return new WBFMOCFPModulePureCore(costype, args.writeSleepMs);
}

COSRet WBFMOCFPModulePureCore::getUserBaseAPI(BaseAPIEx **out)
{
	// A null out returns COS_ARGUMENTBAD before any allocation.
	if (!out)
		return COS_ARGUMENTBAD;
	*out = new BaseAPIEx_WBFKey(writeSleepMs_);
	return COS_OK;
}

COSRet WBFMOCFPModulePureCore::getDevAPI(DevAPI **out)
{
	// Unlike the secure-channel core, the pure device API is given no COS type.
	return makeAPI<BaseAPIEx_WBFKey, DevAPI_WBFMOCFPModulePure>(out);
}

COSRet WBFMOCFPModulePureCore::getTestAPI(TestAPI **out)
{
	return makeAPI<BaseAPIEx_WBFKey, TestAPI_WBFFPModule>(out);
}
