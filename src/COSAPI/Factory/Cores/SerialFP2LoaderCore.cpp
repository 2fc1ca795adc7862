/*
 * Built on the BaseAPIEx_SerialFPModule adapter, its only API is DevAPI_SerialFP2Loader. It shares
 * its adapter class with SerialFPLoaderCore and differs only in the device API class.
 */
#include "COSAPI/Factory/Cores/SerialFP2LoaderCore.h"

#include "COSAPI/CommandChannel/BaseAPIEx_SerialFPModule.h"
#include "COSAPI/DeviceAPI/DevAPI_SerialFP2Loader.h"

SerialFP2LoaderCore::SerialFP2LoaderCore(_COSAPI_COSTYPE costype) : CommonCore(costype)
{
}

SerialFP2LoaderCore::~SerialFP2LoaderCore() = default;

CommonCore *SerialFP2LoaderCore::make(_COSAPI_COSTYPE costype, const CoreArgs &)
{
	return new SerialFP2LoaderCore(costype);
}

// out must be non-null; otherwise COS_ARGUMENTBAD is returned and no adapter is created.
COSRet SerialFP2LoaderCore::getUserBaseAPI(BaseAPIEx **out)
{
	if (!out)
		return COS_ARGUMENTBAD;
	*out = new BaseAPIEx_SerialFPModule();
	return COS_OK;
}

COSRet SerialFP2LoaderCore::getDevAPI(DevAPI **out)
{
	return makeAPI<BaseAPIEx_SerialFPModule, DevAPI_SerialFP2Loader>(out);
}
