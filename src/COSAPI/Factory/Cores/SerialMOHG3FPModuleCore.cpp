/*
 * Serves secure-channel G3 match-on-host modules whose sensor geometry comes from a named set.
 * make resolves CoreArgs::sensorSet into a MOHSensorSet, the Core keeps its own copy in set_, and
 * getDevAPI and getFPAPI read that copy on every call; the adapter and test API take no settings.
 */
#include "COSAPI/Factory/Cores/SerialMOHG3FPModuleCore.h"

#include "COSAPI/CommandChannel/BaseAPIEx_SerialFPModule.h"
#include "COSAPI/DeviceAPI/DevAPI_SerialMOHG3FPModule.h"
#include "COSAPI/DeviceAPI/TestAPI_SerialFPModule.h"
#include "COSAPI/Factory/MOHSensorSets.h"
#include "COSAPI/FingerprintAPI/FPAPI_SerialMOHG3FPModule.h"

SerialMOHG3FPModuleCore::SerialMOHG3FPModuleCore(_COSAPI_COSTYPE costype, const MOHSensorSet &set)
	: CommonCore(costype), set_(set)
{
}

SerialMOHG3FPModuleCore::~SerialMOHG3FPModuleCore() = default;

CommonCore *SerialMOHG3FPModuleCore::make(_COSAPI_COSTYPE costype, const CoreArgs &args)
{
	MOHSensorSet set;
	// When mohSensorSet reports failure, make returns nullptr instead of a Core holding a
	// default-constructed set.
	if (!cosapi::mohSensorSet(args.sensorSet, set))
		return nullptr;
	return new SerialMOHG3FPModuleCore(costype, set);
}

COSRet SerialMOHG3FPModuleCore::getUserBaseAPI(BaseAPIEx **out)
{
	if (!out)
		return COS_ARGUMENTBAD;
	*out = new BaseAPIEx_SerialFPModule();
	return COS_OK;
}

COSRet SerialMOHG3FPModuleCore::getDevAPI(DevAPI **out)
{
	// enrollSamples is passed twice, widened to unsigned long, after cosType().
	return makeAPI<BaseAPIEx_SerialFPModule, DevAPI_SerialMOHG3FPModule>(out, cosType(), static_cast<unsigned long>(set_.enrollSamples), static_cast<unsigned long>(set_.enrollSamples));
}

COSRet SerialMOHG3FPModuleCore::getFPAPI(FPAPI **out)
{
	// dirName.c_str() points into this Core's own set_, so the pointer stays valid only while the
	// Core lives; rotate, rescale and crop are narrowed to uint8_t.
	return makeAPI<BaseAPIEx_SerialFPModule, FPAPI_SerialMOHG3FPModule>(out, set_.dirName.c_str(), set_.sensorType, set_.enrollSamples, set_.rawW, set_.rawH,
		set_.cropW, set_.cropH, set_.outW, set_.outH, uint8_t(set_.rotate), uint8_t(set_.rescale),
		uint8_t(set_.crop));
}

COSRet SerialMOHG3FPModuleCore::getTestAPI(TestAPI **out)
{
	return makeAPI<BaseAPIEx_SerialFPModule, TestAPI_SerialFPModule>(out);
}
