/*
 * Built on the BaseAPIEx_SafeDisk adapter, it hands out three APIs requested from makeAPI with
 * that adapter type: DevAPI_SafeDisk, AuthAPI_Safe2Disk and DiskAPI_Safe2Disk.
 */
#include "COSAPI/Factory/Cores/Safe2DiskCore.h"

#include "COSAPI/CommandChannel/BaseAPIEx_SafeDisk.h"
#include "COSAPI/Disk/AuthAPI_Safe2Disk.h"
#include "COSAPI/Disk/DevAPI_SafeDisk.h"
#include "COSAPI/Disk/DiskAPI_Safe2Disk.h"

Safe2DiskCore::Safe2DiskCore(_COSAPI_COSTYPE costype) : CommonCore(costype)
{
}

Safe2DiskCore::~Safe2DiskCore() = default;

CommonCore *Safe2DiskCore::make(_COSAPI_COSTYPE costype, const CoreArgs &)
{
	return new Safe2DiskCore(costype);
}

COSRet Safe2DiskCore::getUserBaseAPI(BaseAPIEx **out)
{
	if (!out)
		return COS_ARGUMENTBAD;
	*out = new BaseAPIEx_SafeDisk();
	return COS_OK;
}

COSRet Safe2DiskCore::getDevAPI(DevAPI **out)
{
	return makeAPI<BaseAPIEx_SafeDisk, DevAPI_SafeDisk>(out);
}

// This getter sets the core apart from SafeDiskCore. SafeDiskCore shares the adapter and the
// device API class but has no getAuthAPI override.
COSRet Safe2DiskCore::getAuthAPI(AuthAPI **out)
{
	return makeAPI<BaseAPIEx_SafeDisk, AuthAPI_Safe2Disk>(out);
}

COSRet Safe2DiskCore::getDiskAPI(DiskAPI **out)
{
	return makeAPI<BaseAPIEx_SafeDisk, DiskAPI_Safe2Disk>(out);
}
