/*
 * Serves plain-channel G3 match-on-host modules from a named sensor set. make resolves
 * CoreArgs::sensorSet into a MOHSensorSet that the Core copies into set_; getFPAPI passes the same
 * geometry as SerialMOHG3FPModuleCore, but getDevAPI builds DevAPI_SerialMOHG3FPModulePure and
 * passes no cosType(). The adapter and test API take no settings.
 */
#include "COSAPI/Factory/Cores/SerialMOHG3FPModulePureCore.h"

#include "COSAPI/CommandChannel/BaseAPIEx_SerialFPModule.h"
#include "COSAPI/DeviceAPI/DevAPI_SerialMOHG3FPModulePure.h"
#include "COSAPI/DeviceAPI/TestAPI_SerialFPModule.h"
#include "COSAPI/Factory/MOHSensorSets.h"
#include "COSAPI/FingerprintAPI/FPAPI_SerialMOHG3FPModule.h"

SerialMOHG3FPModulePureCore::SerialMOHG3FPModulePureCore(_COSAPI_COSTYPE costype, const MOHSensorSet &set)
	: CommonCore(costype), set_(set)
{
}

SerialMOHG3FPModulePureCore::~SerialMOHG3FPModulePureCore() = default;

CommonCore *SerialMOHG3FPModulePureCore::make(_COSAPI_COSTYPE costype, const CoreArgs &args)
{
	MOHSensorSet set;
	// A failed lookup makes make return nullptr, so no Core exists with an unresolved sensor set.
	if (!cosapi::mohSensorSet(args.sensorSet, set))
		return nullptr;
	return new SerialMOHG3FPModulePureCore(costype, set);
}

COSRet SerialMOHG3FPModulePureCore::getUserBaseAPI(BaseAPIEx **out)
{
	if (!out)
		return COS_ARGUMENTBAD;
	*out = new BaseAPIEx_SerialFPModule();
	return COS_OK;
}

COSRet SerialMOHG3FPModulePureCore::getDevAPI(DevAPI **out)
{
	// The enroll sample count goes in twice, widened to unsigned long, and nothing else besides
	// out.
	return makeAPI<BaseAPIEx_SerialFPModule, DevAPI_SerialMOHG3FPModulePure>(out, static_cast<unsigned long>(set_.enrollSamples), static_cast<unsigned long>(set_.enrollSamples));
}

COSRet SerialMOHG3FPModulePureCore::getFPAPI(FPAPI **out)
{
	// The c_str() pointer comes from set_, valid only as long as this Core; the three flags are
	// narrowed to uint8_t.
	return makeAPI<BaseAPIEx_SerialFPModule, FPAPI_SerialMOHG3FPModule>(out, set_.dirName.c_str(), set_.sensorType, set_.enrollSamples, set_.rawW, set_.rawH,
		set_.cropW, set_.cropH, set_.outW, set_.outH, uint8_t(set_.rotate), uint8_t(set_.rescale),
		uint8_t(set_.crop));
}

COSRet SerialMOHG3FPModulePureCore::getTestAPI(TestAPI **out)
{
	return makeAPI<BaseAPIEx_SerialFPModule, TestAPI_SerialFPModule>(out);
}
