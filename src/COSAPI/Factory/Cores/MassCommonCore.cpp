/*
 * Hands out a BaseAPIEx_HalboModule adapter and a DevAPI_MassCommon device API requested from
 * makeAPI with that same adapter type. It adds no fields of its own beyond the COS type passed to
 * CommonCore.
 */
#include "COSAPI/Factory/Cores/MassCommonCore.h"

#include "COSAPI/CommandChannel/BaseAPIEx_HalboModule.h"
#include "COSAPI/DeviceAPI/DevAPI_MassCommon.h"

MassCommonCore::MassCommonCore(_COSAPI_COSTYPE costype) : CommonCore(costype)
{
}

MassCommonCore::~MassCommonCore() = default;

CommonCore *MassCommonCore::make(_COSAPI_COSTYPE costype, const CoreArgs &)
{
	return new MassCommonCore(costype);
}

COSRet MassCommonCore::getUserBaseAPI(BaseAPIEx **out)
{
	// A null out returns COS_ARGUMENTBAD before anything is allocated. Otherwise the new adapter
	// goes to the caller, and this core keeps no pointer to it.
	if (!out)
		return COS_ARGUMENTBAD;
	*out = new BaseAPIEx_HalboModule();
	return COS_OK;
}

COSRet MassCommonCore::getDevAPI(DevAPI **out)
{
	return makeAPI<BaseAPIEx_HalboModule, DevAPI_MassCommon>(out);
}
