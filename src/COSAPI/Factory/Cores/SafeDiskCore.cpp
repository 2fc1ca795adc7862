/*
 * Built on the BaseAPIEx_SafeDisk adapter, it hands out DevAPI_SafeDisk and DiskAPI_SafeDisk
 * through makeAPI. Its maker ignores CoreArgs.
 */
#include "COSAPI/Factory/Cores/SafeDiskCore.h"

#include "COSAPI/CommandChannel/BaseAPIEx_SafeDisk.h"
#include "COSAPI/Disk/DevAPI_SafeDisk.h"
#include "COSAPI/Disk/DiskAPI_SafeDisk.h"

SafeDiskCore::SafeDiskCore(_COSAPI_COSTYPE costype) : CommonCore(costype)
{
}

SafeDiskCore::~SafeDiskCore() = default;

CommonCore *SafeDiskCore::make(_COSAPI_COSTYPE costype, const CoreArgs &)
{
	return new SafeDiskCore(costype);
}

COSRet SafeDiskCore::getUserBaseAPI(BaseAPIEx **out)
{
	if (!out)
		return COS_ARGUMENTBAD;
	*out = new BaseAPIEx_SafeDisk();
	return COS_OK;
}

COSRet SafeDiskCore::getDevAPI(DevAPI **out)
{
	return makeAPI<BaseAPIEx_SafeDisk, DevAPI_SafeDisk>(out);
}

// Uses DiskAPI_SafeDisk where Safe2DiskCore uses DiskAPI_Safe2Disk. The device API class is the
// same in both cores.
COSRet SafeDiskCore::getDiskAPI(DiskAPI **out)
{
	return makeAPI<BaseAPIEx_SafeDisk, DiskAPI_SafeDisk>(out);
}
