/*
 * Hands out a BaseAPIEx_HalboModule adapter and three APIs requested from makeAPI on that adapter
 * type: DevAPI_HalboModule, FPAPI_HalboModule and TestAPI_HalboModule. The maker ignores CoreArgs.
 */
#include "COSAPI/Factory/Cores/MassHalboM431Core.h"

#include "COSAPI/CommandChannel/BaseAPIEx_HalboModule.h"
#include "COSAPI/DeviceAPI/DevAPI_HalboModule.h"
#include "COSAPI/DeviceAPI/TestAPI_HalboModule.h"
#include "COSAPI/FingerprintAPI/FPAPI_HalboModule.h"

MassHalboM431Core::MassHalboM431Core(_COSAPI_COSTYPE costype) : CommonCore(costype)
{
}

MassHalboM431Core::~MassHalboM431Core() = default;

CommonCore *MassHalboM431Core::make(_COSAPI_COSTYPE costype, const CoreArgs &)
{
	return new MassHalboM431Core(costype);
}

COSRet MassHalboM431Core::getUserBaseAPI(BaseAPIEx **out)
{
	if (!out)
		return COS_ARGUMENTBAD;
	*out = new BaseAPIEx_HalboModule();
	return COS_OK;
}

COSRet MassHalboM431Core::getDevAPI(DevAPI **out)
{
	// Of the three API getters, only this one forwards cosType(), so the device API receives the
	// COS type this core was made with. The fingerprint and test getters pass only out.
	return makeAPI<BaseAPIEx_HalboModule, DevAPI_HalboModule>(out, cosType());
}

COSRet MassHalboM431Core::getFPAPI(FPAPI **out)
{
	return makeAPI<BaseAPIEx_HalboModule, FPAPI_HalboModule>(out);
}

COSRet MassHalboM431Core::getTestAPI(TestAPI **out)
{
	return makeAPI<BaseAPIEx_HalboModule, TestAPI_HalboModule>(out);
}
