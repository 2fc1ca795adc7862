/*
 * Hands out a BaseAPIEx_HalboModule adapter and, on that adapter type, only a
 * DevAPI_HalboModulePure device API. Unlike MassHalboM431Core, it forwards no COS type and has no
 * fingerprint or test getter.
 */
#include "COSAPI/Factory/Cores/MassHalboM431PureCore.h"

#include "COSAPI/CommandChannel/BaseAPIEx_HalboModule.h"
#include "COSAPI/DeviceAPI/DevAPI_HalboModulePure.h"

MassHalboM431PureCore::MassHalboM431PureCore(_COSAPI_COSTYPE costype) : CommonCore(costype)
{
}

MassHalboM431PureCore::~MassHalboM431PureCore() = default;

CommonCore *MassHalboM431PureCore::make(_COSAPI_COSTYPE costype, const CoreArgs &)
{
	return new MassHalboM431PureCore(costype);
}

COSRet MassHalboM431PureCore::getUserBaseAPI(BaseAPIEx **out)
{
	if (!out)
		return COS_ARGUMENTBAD;
	*out = new BaseAPIEx_HalboModule();
	return COS_OK;
}

COSRet MassHalboM431PureCore::getDevAPI(DevAPI **out)
{
	return makeAPI<BaseAPIEx_HalboModule, DevAPI_HalboModulePure>(out);
}
