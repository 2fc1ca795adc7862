/*
 * Returns a default BaseAPIEx_HIDKey as the user base API and a DevAPI_HIDLockFPLoader built for
 * that adapter type through makeAPI; all other getters are CommonCore's.
 */
#include "COSAPI/Factory/Cores/HIDLockFPLoaderCore.h"

#include "COSAPI/CommandChannel/BaseAPIEx_HIDKey.h"
#include "COSAPI/DeviceAPI/DevAPI_HIDLockFPLoader.h"

HIDLockFPLoaderCore::HIDLockFPLoaderCore(_COSAPI_COSTYPE costype) : CommonCore(costype)
{
}

HIDLockFPLoaderCore::~HIDLockFPLoaderCore() = default;

CommonCore *HIDLockFPLoaderCore::make(_COSAPI_COSTYPE costype, const CoreArgs &)
{
	return new HIDLockFPLoaderCore(costype);
}

COSRet HIDLockFPLoaderCore::getUserBaseAPI(BaseAPIEx **out)
{
	// A null out returns COS_ARGUMENTBAD without allocating.
	if (!out)
		return COS_ARGUMENTBAD;
	*out = new BaseAPIEx_HIDKey();
	return COS_OK;
}

COSRet HIDLockFPLoaderCore::getDevAPI(DevAPI **out)
{
	return makeAPI<BaseAPIEx_HIDKey, DevAPI_HIDLockFPLoader>(out);
}
