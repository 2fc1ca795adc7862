/*
 * Built on the BaseAPIEx_SerialFPModule adapter, its only API is DevAPI_SerialFPLoader. The maker
 * ignores CoreArgs.
 */
#include "COSAPI/Factory/Cores/SerialFPLoaderCore.h"

#include "COSAPI/CommandChannel/BaseAPIEx_SerialFPModule.h"
#include "COSAPI/DeviceAPI/DevAPI_SerialFPLoader.h"

SerialFPLoaderCore::SerialFPLoaderCore(_COSAPI_COSTYPE costype) : CommonCore(costype)
{
}

SerialFPLoaderCore::~SerialFPLoaderCore() = default;

CommonCore *SerialFPLoaderCore::make(_COSAPI_COSTYPE costype, const CoreArgs &)
{
	return new SerialFPLoaderCore(costype);
}

COSRet SerialFPLoaderCore::getUserBaseAPI(BaseAPIEx **out)
{
	if (!out)
		return COS_ARGUMENTBAD;
	*out = new BaseAPIEx_SerialFPModule();
	return COS_OK;
}

// No COS type is passed to makeAPI here, so the device API request carries only the output
// pointer.
COSRet SerialFPLoaderCore::getDevAPI(DevAPI **out)
{
	return makeAPI<BaseAPIEx_SerialFPModule, DevAPI_SerialFPLoader>(out);
}
