/*
 * Builds the serial match-on-chip APIs from a Core that remembers one flag from its catalogue row.
 * make copies CoreArgs::lowPowerPrefix into lowPowerPrefix_, and getUserBaseAPI applies it to each
 * new BaseAPIEx_SerialFPModule. The device, fingerprint and test getters ask makeAPI for their API
 * types over that same adapter type, and only the device API also gets cosType().
 */
#include "COSAPI/Factory/Cores/SerialMOCAdvFPModuleCore.h"

#include "COSAPI/CommandChannel/BaseAPIEx_SerialFPModule.h"
#include "COSAPI/DeviceAPI/DevAPI_SerialMOCFPModule.h"
#include "COSAPI/DeviceAPI/TestAPI_SerialFPModule.h"
#include "COSAPI/FingerprintAPI/FPAPI_SerialMOCAdvFPModule.h"

SerialMOCAdvFPModuleCore::SerialMOCAdvFPModuleCore(_COSAPI_COSTYPE costype, bool lowPowerPrefix)
    : CommonCore(costype), lowPowerPrefix_(lowPowerPrefix)
{
}

SerialMOCAdvFPModuleCore::~SerialMOCAdvFPModuleCore() = default;

CommonCore *SerialMOCAdvFPModuleCore::make(_COSAPI_COSTYPE costype, const CoreArgs &args)
{
	return new SerialMOCAdvFPModuleCore(costype, args.lowPowerPrefix);
}

COSRet SerialMOCAdvFPModuleCore::getUserBaseAPI(BaseAPIEx **out)
{
	if (!out)
		return COS_ARGUMENTBAD;
	auto *adapter = new BaseAPIEx_SerialFPModule();
	// The flag is set before the pointer is stored in out, so the caller never receives an adapter
	// without the row's setting.
	adapter->setLowPowerPrefix(lowPowerPrefix_);
	*out = adapter;
	return COS_OK;
}

COSRet SerialMOCAdvFPModuleCore::getDevAPI(DevAPI **out)
{
	return makeAPI<BaseAPIEx_SerialFPModule, DevAPI_SerialMOCFPModule>(out, cosType());
}

COSRet SerialMOCAdvFPModuleCore::getFPAPI(FPAPI **out)
{
	return makeAPI<BaseAPIEx_SerialFPModule, FPAPI_SerialMOCAdvFPModule>(out);
}

COSRet SerialMOCAdvFPModuleCore::getTestAPI(TestAPI **out)
{
	return makeAPI<BaseAPIEx_SerialFPModule, TestAPI_SerialFPModule>(out);
}
