/*
 * Built on the BaseAPIEx_Serial7361 adapter, its only API is DevAPI_Serial7361Loader. The maker
 * ignores CoreArgs, and the core adds no fields of its own.
 */
#include "COSAPI/Factory/Cores/Serial7361LoaderCore.h"

#include "COSAPI/CommandChannel/BaseAPIEx_Serial7361.h"
#include "COSAPI/DeviceAPI/DevAPI_Serial7361Loader.h"

Serial7361LoaderCore::Serial7361LoaderCore(_COSAPI_COSTYPE costype) : CommonCore(costype)
{
}

Serial7361LoaderCore::~Serial7361LoaderCore() = default;

CommonCore *Serial7361LoaderCore::make(_COSAPI_COSTYPE costype, const CoreArgs &)
{
	return new Serial7361LoaderCore(costype);
}

// A null out is rejected with COS_ARGUMENTBAD before anything is allocated.
COSRet Serial7361LoaderCore::getUserBaseAPI(BaseAPIEx **out)
{
	if (!out)
		return COS_ARGUMENTBAD;
	*out = new BaseAPIEx_Serial7361();
	return COS_OK;
}

COSRet Serial7361LoaderCore::getDevAPI(DevAPI **out)
{
	return makeAPI<BaseAPIEx_Serial7361, DevAPI_Serial7361Loader>(out);
}
