/*
 * Hands out a BaseAPIEx_WBFKey built with its default constructor, unlike WBFFPLoader2Core which
 * passes a write delay, and a DevAPI_USBZediBootLoader from makeAPI over that adapter type.
 */
#include "COSAPI/Factory/Cores/USBZediBootLoaderCore.h"

#include "COSAPI/CommandChannel/BaseAPIEx_WBFKey.h"
#include "COSAPI/DeviceAPI/DevAPI_USBZediBootLoader.h"

USBZediBootLoaderCore::USBZediBootLoaderCore(_COSAPI_COSTYPE costype) : CommonCore(costype)
{
}

USBZediBootLoaderCore::~USBZediBootLoaderCore() = default;

CommonCore *USBZediBootLoaderCore::make(_COSAPI_COSTYPE costype, const CoreArgs &)
{
	return new USBZediBootLoaderCore(costype);
}

COSRet USBZediBootLoaderCore::getUserBaseAPI(BaseAPIEx **out)
{
	// Null out returns COS_ARGUMENTBAD with nothing allocated.
	if (!out)
		return COS_ARGUMENTBAD;
	*out = new BaseAPIEx_WBFKey();
	return COS_OK;
}

COSRet USBZediBootLoaderCore::getDevAPI(DevAPI **out)
{
	return makeAPI<BaseAPIEx_WBFKey, DevAPI_USBZediBootLoader>(out);
}
