/*
 * Core with a HID key adapter and a device API only; CommonCore's defaults leave every other
 * interface null.
 */
#include "COSAPI/Factory/Cores/EWalletLoaderCore.h"

#include "COSAPI/CommandChannel/BaseAPIEx_HIDKey.h"
#include "COSAPI/DeviceAPI/DevAPI_EWalletLoader.h"

EWalletLoaderCore::EWalletLoaderCore(_COSAPI_COSTYPE costype) : CommonCore(costype)
{
}

EWalletLoaderCore::~EWalletLoaderCore() = default;

CommonCore *EWalletLoaderCore::make(_COSAPI_COSTYPE costype, const CoreArgs &)
{
	return new EWalletLoaderCore(costype);
}

COSRet EWalletLoaderCore::getUserBaseAPI(BaseAPIEx **out)
{
	if (!out)
		return COS_ARGUMENTBAD;
	*out = new BaseAPIEx_HIDKey();
	return COS_OK;
}

COSRet EWalletLoaderCore::getDevAPI(DevAPI **out)
{
	// The downcast to BaseAPIEx_HIDKey matches the class that getUserBaseAPI creates.
	return makeAPI<BaseAPIEx_HIDKey, DevAPI_EWalletLoader>(out);
}
