/*
 * Base disk API for the fingerprint disks: it answers partition-table and lock calls with vendor
 * sectors sent through an FPDiskLink, and it refuses raw block access. Every lock, table and
 * status call starts with ready(), which needs both a transport and a reply parser. Locking goes
 * through switchLock, which reads the state, skips the write when the disk already reports the
 * target, writes the command sector and then pauses.
 */
#include "COSAPI/Disk/DiskAPI_FPDiskBase.h"

#include <algorithm>

#include "COSAPI/CommandChannel/BaseAPIEx_Sector.h"
#include "COSAPI/CommandChannel/RecvParser_Velaro.h"
#include "COSAPI/DeviceIo/CommUtility/ByteReader.h"
#include "COSAPI/DeviceIo/CommUtility/CommUtil.h"
#include "COSAPI/Disk/FPDiskWire.h"
#include "COSAPI/Disk/FPDiskSectors.h"

using namespace cosapi::fpdisk;
using Bytes = FPDiskLink::Bytes;

DiskAPI_FPDiskBase::DiskAPI_FPDiskBase(BaseAPIEx_Sector *transport, bool enciphered)
	: link_(transport, enciphered && transport ? transport->getCryptParam() : nullptr),
	  parser_(std::make_unique<RecvParser_Velaro>())
{
}

DiskAPI_FPDiskBase::~DiskAPI_FPDiskBase() = default;

COSRet DiskAPI_FPDiskBase::ready() const
{
	if (!link_.transport())
		return COS_BASEAPI_INVALID;
	if (!parser_)
		return COS_RECVPARSER_INVALID;
	return COS_OK;
}

COSRet DiskAPI_FPDiskBase::readBlockData(void *, void *, uint64_t, unsigned char *, size_t)
{
	return COS_NOT_SUPPORTED;
}

COSRet DiskAPI_FPDiskBase::writeBlockData(void *, void *, uint64_t, const unsigned char *, size_t)
{
	return COS_NOT_SUPPORTED;
}

COSRet DiskAPI_FPDiskBase::getSectorSize(void *, void *, uint64_t *size)
{
	if (!size)
		return COS_ARGUMENTBAD;
	*size = kSector;
	return COS_OK;
}

COSRet DiskAPI_FPDiskBase::switchLock(void *handle, void *context, const CmdCryptParam *key,
				      unsigned char query, unsigned char action) const
{
	Bytes state;
	COSRet ret = FPDiskSectors::lockState(link_, handle, context, key, query, state);
	if (ret != COS_OK)
		return ret;
	const bool locking = action == kActionLock;
	// Only the matching state stops the call: an unlock stops only on kUnlocked and a lock only on
	// kLocked, and any other answer goes on to the write.
	if (locking && FPDiskSectors::startsWith(state, kLocked))
		return COS_DISK_ALREADY_LOCKED;
	if (!locking && FPDiskSectors::startsWith(state, kUnlocked))
		return COS_DISK_ALREADY_UNLOCKED;
	ret = link_.rawWrite(handle, context, FPDiskLink::block(kLockBlock, sizeof(kLockBlock)),
			     FPDiskSectors::commandSector({ kLockMarker, action }), key);
	if (ret != COS_OK)
		return ret;
	// The pause follows only a successful write, giving the disk time to switch before the next
	// request.
	CommUtil_Sleep(kLockPauseMs);
	return COS_OK;
}

COSRet DiskAPI_FPDiskBase::lockDisk(void *handle, void *context, uint64_t)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	// The partition number is ignored, and the state is asked with selector 1.
	return switchLock(handle, context, link_.channel(), 1, kActionLock);
}

COSRet DiskAPI_FPDiskBase::unlockDisk(void *handle, void *context, uint64_t lun)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	if (lun != 1)
		return COS_ARGUMENTBAD;
	return switchLock(handle, context, link_.channel(), 2, 0x01);
}

COSRet DiskAPI_FPDiskBase::getPartitionInfo(void *handle, void *context, _COSAPI_LunInfo *info,
					    size_t *count)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	if (!count)
		return COS_ARGUMENTBAD;
	Bytes sector;
	ret = link_.rawRead(handle, context,
			    FPDiskLink::block(kTableReadBlock, sizeof(kTableReadBlock)), kSector,
			    sector, link_.channel());
	if (ret != COS_OK)
		return ret;
	std::vector<_COSAPI_LunInfo> entries;
	ret = FPDiskSectors::parseTable(sector, entries);
	if (ret != COS_OK)
		return ret;
	const size_t n = entries.size();
	if (!info) {
		*count = n;
		return COS_OK;
	}
	// When the buffer is too small, *count still gets the needed number: 3 entries against *count
	// 2 return COS_BUFFER_TOO_SMALL with *count 3.
	if (*count < n) {
		*count = n;
		return COS_BUFFER_TOO_SMALL;
	}
	std::copy(entries.begin(), entries.end(), info);
	*count = n;
	return COS_OK;
}

COSRet DiskAPI_FPDiskBase::getLockStatus(void *handle, void *context, uint64_t lun,
					 unsigned char *locked)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	if (lun != 1 || !locked)
		return COS_ARGUMENTBAD;
	Bytes state;
	ret = FPDiskSectors::lockState(link_, handle, context, link_.channel(), 2, state);
	if (ret != COS_OK)
		return ret;
	*locked = FPDiskSectors::startsWith(state, kUnlocked) ? 0 : 1;
	return COS_OK;
}
