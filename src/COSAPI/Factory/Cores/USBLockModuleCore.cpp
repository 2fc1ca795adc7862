/*
 * Hands out a default-constructed BaseAPIEx_WBFKey and a DevAPI_USBLockModule from makeAPI over
 * that adapter type; CoreArgs is ignored.
 */
#include "COSAPI/Factory/Cores/USBLockModuleCore.h"

#include "COSAPI/CommandChannel/BaseAPIEx_WBFKey.h"
#include "COSAPI/DeviceAPI/DevAPI_USBLockModule.h"

USBLockModuleCore::USBLockModuleCore(_COSAPI_COSTYPE costype) : CommonCore(costype)
{
}

USBLockModuleCore::~USBLockModuleCore() = default;

CommonCore *USBLockModuleCore::make(_COSAPI_COSTYPE costype, const CoreArgs &)
{
	return new USBLockModuleCore(costype);
}

COSRet USBLockModuleCore::getUserBaseAPI(BaseAPIEx **out)
{
	// A null out gets COS_ARGUMENTBAD and nothing is allocated.
	if (!out)
		return COS_ARGUMENTBAD;
	*out = new BaseAPIEx_WBFKey();
	return COS_OK;
}

COSRet USBLockModuleCore::getDevAPI(DevAPI **out)
{
	return makeAPI<BaseAPIEx_WBFKey, DevAPI_USBLockModule>(out);
}
