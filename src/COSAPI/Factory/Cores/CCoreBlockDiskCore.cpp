/*
 * Core that pairs a crypt-store adapter with a device API and a disk API. Both are built over the
 * single adapter, which is made when the first of them asks for it.
 */
#include "COSAPI/Factory/Cores/CCoreBlockDiskCore.h"

#include "COSAPI/CommandChannel/BaseAPIEx_CCoreCryptStore.h"
#include "COSAPI/Disk/BlockDisk/DevAPI_CCoreBlockDisk.h"
#include "COSAPI/Disk/BlockDisk/DiskAPI_CCoreBlockDisk.h"

CCoreBlockDiskCore::CCoreBlockDiskCore(_COSAPI_COSTYPE costype) : CommonCore(costype)
{
}

CCoreBlockDiskCore::~CCoreBlockDiskCore() = default;

CommonCore *CCoreBlockDiskCore::make(_COSAPI_COSTYPE costype, const CoreArgs &)
{
	return new CCoreBlockDiskCore(costype);
}

COSRet CCoreBlockDiskCore::getUserBaseAPI(BaseAPIEx **out)
{
	if (!out)
		return COS_ARGUMENTBAD;
	*out = new BaseAPIEx_CCoreCryptStore();
	return COS_OK;
}

COSRet CCoreBlockDiskCore::getDevAPI(DevAPI **out)
{
	return makeAPI<BaseAPIEx_CCoreCryptStore, DevAPI_CCoreBlockDisk>(out);
}

// The factory's slot order builds this after the device API, so the adapter already exists here.
COSRet CCoreBlockDiskCore::getDiskAPI(DiskAPI **out)
{
	return makeAPI<BaseAPIEx_CCoreCryptStore, DiskAPI_CCoreBlockDisk>(out);
}
