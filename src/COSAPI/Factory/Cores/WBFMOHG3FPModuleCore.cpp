/*
 * Builds the G3 match-on-host core from a named sensor set and a write sleep. make resolves the
 * row's sensor-set name once, the core keeps its own copy of the result, and the device and
 * fingerprint getters read their geometry and sample counts from that copy. The write sleep goes
 * only to the adapter made by getUserBaseAPI.
 */
#include "COSAPI/Factory/Cores/WBFMOHG3FPModuleCore.h"

#include "COSAPI/CommandChannel/BaseAPIEx_WBFKey.h"
#include "COSAPI/DeviceAPI/DevAPI_WBFMOHG3FPModule.h"
#include "COSAPI/DeviceAPI/TestAPI_WBFFPModule.h"
#include "COSAPI/Factory/MOHSensorSets.h"
#include "COSAPI/FingerprintAPI/FPAPI_WBFMOHG3FPModule.h"

WBFMOHG3FPModuleCore::WBFMOHG3FPModuleCore(_COSAPI_COSTYPE costype, const MOHSensorSet &set, uint64_t writeSleepMs)
	: CommonCore(costype), set_(set), writeSleepMs_(writeSleepMs)
{
}

WBFMOHG3FPModuleCore::~WBFMOHG3FPModuleCore() = default;

CommonCore *WBFMOHG3FPModuleCore::make(_COSAPI_COSTYPE costype, const CoreArgs &args)
{
	// Filled in by mohSensorSet; it is used only if the lookup succeeds.
	MOHSensorSet set;
	// If the name cannot be resolved, make returns nullptr and no core is built.
	if (!cosapi::mohSensorSet(args.sensorSet, set))
		return nullptr;
	return new WBFMOHG3FPModuleCore(costype, set, args.writeSleepMs);
}

COSRet WBFMOHG3FPModuleCore::getUserBaseAPI(BaseAPIEx **out)
{
	// A null out returns COS_ARGUMENTBAD before any allocation.
	if (!out)
		return COS_ARGUMENTBAD;
	*out = new BaseAPIEx_WBFKey(writeSleepMs_);
	return COS_OK;
}

COSRet WBFMOHG3FPModuleCore::getDevAPI(DevAPI **out)
{
	// The sensor set's enrollment sample count is widened to unsigned long for the device API,
	// after the COS type.
	return makeAPI<BaseAPIEx_WBFKey, DevAPI_WBFMOHG3FPModule>(out, cosType(), static_cast<unsigned long>(set_.enrollSamples), static_cast<unsigned long>(set_.enrollSamples));
}

COSRet WBFMOHG3FPModuleCore::getFPAPI(FPAPI **out)
{
	// set_ is this core's own copy, so the c_str pointer stays valid as long as the core lives and
	// set_ is not changed. The rotate, rescale and crop settings are narrowed to uint8_t.
	return makeAPI<BaseAPIEx_WBFKey, FPAPI_WBFMOHG3FPModule>(out, set_.dirName.c_str(), set_.sensorType, set_.enrollSamples, set_.rawW, set_.rawH,
		set_.cropW, set_.cropH, set_.outW, set_.outH, uint8_t(set_.rotate), uint8_t(set_.rescale),
		uint8_t(set_.crop));
}

COSRet WBFMOHG3FPModuleCore::getTestAPI(TestAPI **out)
{
	return makeAPI<BaseAPIEx_WBFKey, TestAPI_WBFFPModule>(out);
}
