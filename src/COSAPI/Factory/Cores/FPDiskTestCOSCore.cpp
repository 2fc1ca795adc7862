/*
 * Pairs the LumoKV adapter with a single device API, DevAPI_FPDiskTestCOS, built through makeAPI;
 * the other getters are not overridden and come from CommonCore.
 */
#include "COSAPI/Factory/Cores/FPDiskTestCOSCore.h"

#include "COSAPI/CommandChannel/BaseAPIEx_LumoKV.h"
#include "COSAPI/Disk/DevAPI_FPDiskTestCOS.h"

FPDiskTestCOSCore::FPDiskTestCOSCore(_COSAPI_COSTYPE costype) : CommonCore(costype)
{
}

FPDiskTestCOSCore::~FPDiskTestCOSCore() = default;

CommonCore *FPDiskTestCOSCore::make(_COSAPI_COSTYPE costype, const CoreArgs &)
{
	return new FPDiskTestCOSCore(costype);
}

COSRet FPDiskTestCOSCore::getUserBaseAPI(BaseAPIEx **out)
{
	// A null out returns COS_ARGUMENTBAD; on success the caller owns the new adapter.
	if (!out)
		return COS_ARGUMENTBAD;
	*out = new BaseAPIEx_LumoKV();
	return COS_OK;
}

COSRet FPDiskTestCOSCore::getDevAPI(DevAPI **out)
{
	return makeAPI<BaseAPIEx_LumoKV, DevAPI_FPDiskTestCOS>(out);
}
