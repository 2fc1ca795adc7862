/*
 * Supplies the APIs for one costype: a new BaseAPIEx_SimpleDisk as the user base API, and a
 * DevAPI_FPDiskLoader made through makeAPI for that same adapter type.
 */
#include "COSAPI/Factory/Cores/FPDiskLoaderCore.h"

#include "COSAPI/CommandChannel/BaseAPIEx_SimpleDisk.h"
#include "COSAPI/Disk/DevAPI_FPDiskLoader.h"

FPDiskLoaderCore::FPDiskLoaderCore(_COSAPI_COSTYPE costype) : CommonCore(costype)
{
}

FPDiskLoaderCore::~FPDiskLoaderCore() = default;

CommonCore *FPDiskLoaderCore::make(_COSAPI_COSTYPE costype, const CoreArgs &)
{
	return new FPDiskLoaderCore(costype);
}

COSRet FPDiskLoaderCore::getUserBaseAPI(BaseAPIEx **out)
{
	// A null out fails with COS_ARGUMENTBAD and nothing is allocated.
	if (!out)
		return COS_ARGUMENTBAD;
	*out = new BaseAPIEx_SimpleDisk();
	return COS_OK;
}

COSRet FPDiskLoaderCore::getDevAPI(DevAPI **out)
{
	return makeAPI<BaseAPIEx_SimpleDisk, DevAPI_FPDiskLoader>(out);
}
