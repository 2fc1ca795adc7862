/*
 * Hands out a default-constructed BaseAPIEx_WBFKey and a DevAPI_Yelvan from makeAPI over that
 * adapter type; CoreArgs is ignored.
 */
#include "COSAPI/Factory/Cores/USBYelvanCore.h"

#include "COSAPI/CommandChannel/BaseAPIEx_WBFKey.h"
#include "COSAPI/DeviceAPI/DevAPI_Yelvan.h"

USBYelvanCore::USBYelvanCore(_COSAPI_COSTYPE costype) : CommonCore(costype)
{
}

USBYelvanCore::~USBYelvanCore() = default;

CommonCore *USBYelvanCore::make(_COSAPI_COSTYPE costype, const CoreArgs &)
{
	return new USBYelvanCore(costype);
}

COSRet USBYelvanCore::getUserBaseAPI(BaseAPIEx **out)
{
	// Null out returns COS_ARGUMENTBAD with nothing allocated.
	if (!out)
		return COS_ARGUMENTBAD;
	*out = new BaseAPIEx_WBFKey();
	return COS_OK;
}

COSRet USBYelvanCore::getDevAPI(DevAPI **out)
{
	return makeAPI<BaseAPIEx_WBFKey, DevAPI_Yelvan>(out);
}
