/*
 * Locks, unlocks and lists partitions of the Lumo disk over the sector link; block reads, writes
 * and sector size answer NOT_SUPPORTED. Lock and unlock first read the lock state and refuse when
 * the disk is already in the wanted state, then write the lock block with a short command sector.
 * The partition table is one sector read and parsed into the disk's own entries; the generic
 * getPartitionInfo reaches them through getAllPartitionInfo and converts each one.
 */
#include "COSAPI/Disk/DiskAPI_LumoDisk.h"

#include <algorithm>

#include "COSAPI/CommandChannel/RecvParser_Velaro.h"
#include "COSAPI/Disk/FPDiskSectors.h"
#include "COSAPI/Disk/FPDiskWire.h"
#include "COSAPI/Disk/LumoDiskWire.h"

using namespace cosapi::lumodisk;
using Bytes = FPDiskLink::Bytes;

// A null transport gives a null cipher parameter too; ready() then reports BASEAPI_INVALID on
// every call.
DiskAPI_LumoDisk::DiskAPI_LumoDisk(BaseAPIEx_Lumo *transport)
	: link_(transport, transport ? transport->getCryptParam() : nullptr),
	  parser_(std::make_unique<RecvParser_Velaro>())
{
}

DiskAPI_LumoDisk::~DiskAPI_LumoDisk() = default;

COSRet DiskAPI_LumoDisk::ready() const
{
	if (!link_.transport())
		return COS_BASEAPI_INVALID;
	if (!parser_)
		return COS_RECVPARSER_INVALID;
	return COS_OK;
}

COSRet DiskAPI_LumoDisk::readBlockData(void *, void *, uint64_t, unsigned char *, size_t)
{
	return COS_NOT_SUPPORTED;
}

COSRet DiskAPI_LumoDisk::writeBlockData(void *, void *, uint64_t, const unsigned char *, size_t)
{
	return COS_NOT_SUPPORTED;
}

COSRet DiskAPI_LumoDisk::getSectorSize(void *, void *, uint64_t *)
{
	return COS_NOT_SUPPORTED;
}

COSRet DiskAPI_LumoDisk::lockDisk(void *handle, void *context, uint64_t)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	Bytes state;
	// The state is read under the link's channel before any write, so a repeated lock sends
	// nothing.
	ret = FPDiskSectors::lockState(link_, handle, context, link_.channel(), 1, state);
	if (ret != COS_OK)
		return ret;
	if (FPDiskSectors::startsWith(state, cosapi::fpdisk::kLocked))
		return COS_DISK_ALREADY_LOCKED;
	return link_.rawWrite(handle, context,
			      FPDiskLink::block(cosapi::fpdisk::kLockBlock,
						sizeof(cosapi::fpdisk::kLockBlock)),
			      LumoDiskSectors::commandSector(kLockAction), link_.channel());
}

COSRet DiskAPI_LumoDisk::unlockDisk(void *handle, void *context, uint64_t)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	Bytes state;
	ret = FPDiskSectors::lockState(link_, handle, context, link_.channel(), 1, state);
	if (ret != COS_OK)
		return ret;
	if (FPDiskSectors::startsWith(state, cosapi::fpdisk::kUnlocked))
		return COS_DISK_ALREADY_UNLOCKED;
	return link_.rawWrite(handle, context,
			      FPDiskLink::block(cosapi::fpdisk::kLockBlock,
						sizeof(cosapi::fpdisk::kLockBlock)),
			      LumoDiskSectors::commandSector(kUnlockAction), link_.channel());
}

COSRet DiskAPI_LumoDisk::getPartitionInfo(void *handle, void *context,
					  _LumoUSBDevLunInfo *entries, uint64_t *count)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	if (!count)
		return COS_ARGUMENTBAD;
	Bytes sector;
	// The whole table comes from one sector read under the link's channel.
	ret = link_.rawRead(handle, context, FPDiskLink::block(kLumoTableBlock, sizeof(kLumoTableBlock)),
			    cosapi::fpdisk::kSector, sector, link_.channel());
	if (ret != COS_OK)
		return ret;
	std::vector<_LumoUSBDevLunInfo> table;
	ret = LumoDiskSectors::parseTable(sector, table);
	if (ret != COS_OK)
		return ret;
	const uint64_t n = table.size();
	if (!entries) {
		*count = n;
		return COS_OK;
	}
	// On a short array *count is raised to the number needed and nothing is copied, so the caller
	// can retry with that size.
	if (*count < n) {
		*count = n;
		return COS_BUFFER_TOO_SMALL;
	}
	std::copy(table.begin(), table.end(), entries);
	*count = n;
	return COS_OK;
}

COSRet DiskAPI_LumoDisk::getAllPartitionInfo(void *handle, void *context,
					     _LumoUSBDevLunInfoAll *all)
{
	if (!all)
		return COS_ARGUMENTBAD;
	// The record's capacity goes in as the count, so a table longer than the record ends in
	// BUFFER_TOO_SMALL with the needed count in all->count.
	all->count = kLumoTableRecord;
	return getPartitionInfo(handle, context, all->entries, &all->count);
}

COSRet DiskAPI_LumoDisk::getPartitionInfo(void *handle, void *context, _COSAPI_LunInfo *info,
					  size_t *count)
{
	if (!count)
		return COS_ARGUMENTBAD;
	// With no output array only the count is wanted; *count is left as it was on failure.
	if (!info) {
		uint64_t n = 0;
		const COSRet ret =
			getPartitionInfo(handle, context, static_cast<_LumoUSBDevLunInfo *>(nullptr), &n);
		if (ret == COS_OK)
			*count = static_cast<size_t>(n);
		return ret;
	}
	_LumoUSBDevLunInfoAll all{};
	COSRet ret = getAllPartitionInfo(handle, context, &all);
	// The needed count from the inner call reaches the caller before the error is returned.
	if (ret == COS_BUFFER_TOO_SMALL)
		*count = static_cast<size_t>(all.count);
	if (ret != COS_OK)
		return ret;
	const size_t n = static_cast<size_t>(all.count);
	if (*count < n) {
		*count = n;
		return COS_BUFFER_TOO_SMALL;
	}
	for (size_t i = 0; i < n; ++i) {
		const _LumoUSBDevLunInfo &entry = all.entries[i];
		_COSAPI_LunInfo out{};
		out.fieldMask = kLunFieldsNoIndex;
		out.lunIndex = info[i].lunIndex; /* not written */
		// Only the single-bit types 1, 2, 4 and 8 pass; any other masked value, such as 3 or 0,
		// becomes 0.
		const uint32_t type = entry.attribute & kLunTypeMask;
		out.lunType = (type == 1 || type == 2 || type == 4 || type == 8) ? type : 0;
		out.lunStart = entry.first;
		out.lunSize = entry.second;
		out.sectorSize = cosapi::fpdisk::kSector;
		info[i] = out;
	}
	*count = n;
	return COS_OK;
}
