/*
 * Built on the BaseAPIEx_SerialLockFPModule adapter, its only API is DevAPI_SerialLock2Loader. It
 * shares the adapter class with the two serial lock module cores.
 */
#include "COSAPI/Factory/Cores/SerialFPLock2LoaderCore.h"

#include "COSAPI/CommandChannel/BaseAPIEx_SerialLockFPModule.h"
#include "COSAPI/DeviceAPI/DevAPI_SerialLock2Loader.h"

SerialFPLock2LoaderCore::SerialFPLock2LoaderCore(_COSAPI_COSTYPE costype) : CommonCore(costype)
{
}

SerialFPLock2LoaderCore::~SerialFPLock2LoaderCore() = default;

CommonCore *SerialFPLock2LoaderCore::make(_COSAPI_COSTYPE costype, const CoreArgs &)
{
	return new SerialFPLock2LoaderCore(costype);
}

// A null out is rejected with COS_ARGUMENTBAD. On success the caller receives a new adapter, and
// this core keeps no pointer to it.
COSRet SerialFPLock2LoaderCore::getUserBaseAPI(BaseAPIEx **out)
{
	if (!out)
		return COS_ARGUMENTBAD;
	*out = new BaseAPIEx_SerialLockFPModule();
	return COS_OK;
}

COSRet SerialFPLock2LoaderCore::getDevAPI(DevAPI **out)
{
	return makeAPI<BaseAPIEx_SerialLockFPModule, DevAPI_SerialLock2Loader>(out);
}
