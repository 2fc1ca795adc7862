/*
 * Disk API with two protected partitions, every sector under the channel key. Locking queries
 * partitions 1 and then 2 and writes one lock sector as soon as either reads unlocked. Unlock and
 * status use the partition number itself as the query selector.
 */
#include "COSAPI/Disk/DiskAPI_FPDiskQELM.h"

#include "COSAPI/DeviceIo/CommUtility/CommUtil.h"
#include "COSAPI/Disk/FPDiskSectors.h"
#include "COSAPI/Disk/FPDiskWire.h"
#include "COSAPI/Disk/LumoDiskWire.h"

using namespace cosapi::fpdisk;
using Bytes = FPDiskLink::Bytes;

DiskAPI_FPDiskQELM::DiskAPI_FPDiskQELM(BaseAPIEx_Lumo *transport)
	: DiskAPI_FPDiskBase(transport, true)
{
}

DiskAPI_FPDiskQELM::~DiskAPI_FPDiskQELM() = default;

COSRet DiskAPI_FPDiskQELM::lockDisk(void *handle, void *context, uint64_t)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	bool open = false;
	for (unsigned char query : { 1, 2 }) {
		Bytes state;
		ret = FPDiskSectors::lockState(link(), handle, context, link().channel(), query, state);
		if (ret != COS_OK)
			return ret;
		if (FPDiskSectors::startsWith(state, kUnlocked)) {
			open = true;
			break;
		}
	}
	// When both queries answer anything but kUnlocked, nothing is written and the call reports the
	// disk already locked.
	if (!open)
		return COS_DISK_ALREADY_LOCKED;
	ret = link().rawWrite(handle, context, FPDiskLink::block(kLockBlock, sizeof(kLockBlock)),
			      FPDiskSectors::commandSector({ kLockMarker, kActionLock }),
			      link().channel());
	if (ret != COS_OK)
		return ret;
	CommUtil_Sleep(kLockPauseMs);
	return COS_OK;
}

COSRet DiskAPI_FPDiskQELM::unlockDisk(void *handle, void *context, uint64_t lun)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	if (lun != 1 && lun != 2)
		return COS_ARGUMENTBAD;
	return switchLock(handle, context, link().channel(), static_cast<unsigned char>(lun),
			  lun == 1 ? cosapi::lumodisk::kUnlockFirst : cosapi::lumodisk::kUnlockSecond);
}

COSRet DiskAPI_FPDiskQELM::getLockStatus(void *handle, void *context, uint64_t lun,
					 unsigned char *locked)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	if (!locked || (lun != 1 && lun != 2))
		return COS_ARGUMENTBAD;
	Bytes state;
	ret = FPDiskSectors::lockState(link(), handle, context, link().channel(),
				       static_cast<unsigned char>(lun), state);
	if (ret != COS_OK)
		return ret;
	*locked = FPDiskSectors::startsWith(state, kUnlocked) ? 0 : 1;
	return COS_OK;
}
