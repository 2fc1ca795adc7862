/*
 * Built on the BaseAPIEx_SerialLockFPModule adapter, its only API is DevAPI_SerialLock2FPModule.
 * It differs from SerialLockFPModuleCore only in that device API class.
 */
#include "COSAPI/Factory/Cores/SerialLock2FPModuleCore.h"

#include "COSAPI/CommandChannel/BaseAPIEx_SerialLockFPModule.h"
#include "COSAPI/DeviceAPI/DevAPI_SerialLock2FPModule.h"

SerialLock2FPModuleCore::SerialLock2FPModuleCore(_COSAPI_COSTYPE costype) : CommonCore(costype)
{
}

SerialLock2FPModuleCore::~SerialLock2FPModuleCore() = default;

CommonCore *SerialLock2FPModuleCore::make(_COSAPI_COSTYPE costype, const CoreArgs &)
{
	return new SerialLock2FPModuleCore(costype);
}

// A null out returns COS_ARGUMENTBAD before any allocation. Otherwise a default-constructed
// adapter is stored in out for the caller.
COSRet SerialLock2FPModuleCore::getUserBaseAPI(BaseAPIEx **out)
{
	if (!out)
		return COS_ARGUMENTBAD;
	*out = new BaseAPIEx_SerialLockFPModule();
	return COS_OK;
}

COSRet SerialLock2FPModuleCore::getDevAPI(DevAPI **out)
{
	return makeAPI<BaseAPIEx_SerialLockFPModule, DevAPI_SerialLock2FPModule>(out);
}
