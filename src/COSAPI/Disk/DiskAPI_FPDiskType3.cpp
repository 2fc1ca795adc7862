/*
 * Locks and unlocks the type 3 disk through the base class's switchLock, always with the link's
 * own key, once ready() finds a transport and a parser object.
 */
#include "COSAPI/Disk/DiskAPI_FPDiskType3.h"

#include "COSAPI/Disk/FPDiskWire.h"

using namespace cosapi::fpdisk;

DiskAPI_FPDiskType3::DiskAPI_FPDiskType3(BaseAPIEx_LumoKV *transport, bool enciphered)
	: DiskAPI_FPDiskBase(transport, enciphered)
{
}

DiskAPI_FPDiskType3::~DiskAPI_FPDiskType3() = default;

COSRet DiskAPI_FPDiskType3::lockDisk(void *handle, void *context, uint64_t)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	return switchLock(handle, context, link().ownKey(), 1, kActionLock);
}

COSRet DiskAPI_FPDiskType3::unlockDisk(void *handle, void *context, uint64_t lun)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	// Only partitions 1 and 2 unlock, each with its own selector and action byte; any other lun is
	// refused before anything is sent.
	if (lun == 1)
		return switchLock(handle, context, link().ownKey(), 2, 0x00);
	if (lun == 2)
		return switchLock(handle, context, link().ownKey(), 3, 0x01);
	return COS_ARGUMENTBAD;
}
