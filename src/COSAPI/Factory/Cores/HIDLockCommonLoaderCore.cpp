/*
 * Pairs the default BaseAPIEx_HIDKey adapter with DevAPI_HIDLockCommonLoader, made through makeAPI
 * with no extra arguments; it differs from HIDLockFPLoaderCore only in that device API type.
 */
#include "COSAPI/Factory/Cores/HIDLockCommonLoaderCore.h"

#include "COSAPI/CommandChannel/BaseAPIEx_HIDKey.h"
#include "COSAPI/DeviceAPI/DevAPI_HIDLockCommonLoader.h"

HIDLockCommonLoaderCore::HIDLockCommonLoaderCore(_COSAPI_COSTYPE costype) : CommonCore(costype)
{
}

HIDLockCommonLoaderCore::~HIDLockCommonLoaderCore() = default;

CommonCore *HIDLockCommonLoaderCore::make(_COSAPI_COSTYPE costype, const CoreArgs &)
{
	return new HIDLockCommonLoaderCore(costype);
}

COSRet HIDLockCommonLoaderCore::getUserBaseAPI(BaseAPIEx **out)
{
	// A null out returns COS_ARGUMENTBAD; the caller owns the new adapter.
	if (!out)
		return COS_ARGUMENTBAD;
	*out = new BaseAPIEx_HIDKey();
	return COS_OK;
}

COSRet HIDLockCommonLoaderCore::getDevAPI(DevAPI **out)
{
	return makeAPI<BaseAPIEx_HIDKey, DevAPI_HIDLockCommonLoader>(out);
}
