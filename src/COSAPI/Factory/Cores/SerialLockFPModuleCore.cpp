/*
 * Built on the BaseAPIEx_SerialLockFPModule adapter, its only API is DevAPI_SerialLockFPModule.
 * Its maker ignores CoreArgs, and the core adds no fields of its own.
 */
#include "COSAPI/Factory/Cores/SerialLockFPModuleCore.h"

#include "COSAPI/CommandChannel/BaseAPIEx_SerialLockFPModule.h"
#include "COSAPI/DeviceAPI/DevAPI_SerialLockFPModule.h"

SerialLockFPModuleCore::SerialLockFPModuleCore(_COSAPI_COSTYPE costype) : CommonCore(costype)
{
}

SerialLockFPModuleCore::~SerialLockFPModuleCore() = default;

CommonCore *SerialLockFPModuleCore::make(_COSAPI_COSTYPE costype, const CoreArgs &)
{
	return new SerialLockFPModuleCore(costype);
}

COSRet SerialLockFPModuleCore::getUserBaseAPI(BaseAPIEx **out)
{
	if (!out)
		return COS_ARGUMENTBAD;
	*out = new BaseAPIEx_SerialLockFPModule();
	return COS_OK;
}

// makeAPI receives the adapter class as the first template argument and the device API class as
// the second. Nothing besides out is passed.
COSRet SerialLockFPModuleCore::getDevAPI(DevAPI **out)
{
	return makeAPI<BaseAPIEx_SerialLockFPModule, DevAPI_SerialLockFPModule>(out);
}
