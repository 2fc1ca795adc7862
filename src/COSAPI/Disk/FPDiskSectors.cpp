/*
 * Builds and decodes the raw sectors shared by the fingerprint disks. buildTable encodes partition
 * entries into content that commandSector pads and ends with the trailer. parseTable walks a table
 * sector through a bounds-checked ByteReader, so a short sector fails instead of overrunning.
 * lockState writes the selector into a copy of the lock-query block and reads one sector through
 * FPDiskLink::rawRead.
 */
#include "COSAPI/Disk/FPDiskSectors.h"

#include <algorithm>

#include "COSAPI/CommandChannel/DiskSectorWire.h"
#include "COSAPI/DeviceIo/CommUtility/ByteReader.h"
#include "COSAPI/Disk/FPDiskWire.h"

using namespace cosapi::fpdisk;

namespace {

// Writes the low byte first. For example, the value 0x0102 with width 4 gives 02 01 00 00.
void putLe(FPDiskSectors::Bytes &out, uint64_t value, size_t width)
{
	for (size_t i = 0; i < width; ++i)
		out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

// Builds the value from two LE32 halves, low half first. It fails without touching value when
// fewer than 8 bytes remain.
bool le64(cosapi::ByteReader &reader, uint64_t &value)
{
	uint32_t low = 0;
	uint32_t high = 0;
	if (!reader.le32(low) || !reader.le32(high))
		return false;
	value = (static_cast<uint64_t>(high) << 32) | low;
	return true;
}

} /* namespace */

FPDiskSectors::Bytes FPDiskSectors::commandSector(const Bytes &content)
{
	using namespace cosapi::diskwire;
	// Content past the trailer offset is dropped. The rest is zero-filled to the sector size and
	// the trailer overwrites the tail.
	Bytes sector(content.begin(),
		     content.begin() + static_cast<std::ptrdiff_t>(std::min(content.size(), kTrailerOffset)));
	sector.resize(kSectorSize, 0x00);
	std::copy(std::begin(kTrailer), std::end(kTrailer), sector.begin() + kTrailerOffset);
	return sector;
}

COSRet FPDiskSectors::lockState(const FPDiskLink &link, void *handle, void *context,
				const CmdCryptParam *key, unsigned char query, Bytes &state)
{
	Bytes block = FPDiskLink::block(kLockQueryBlock, sizeof(kLockQueryBlock));
	block[kLockQuerySelectorAt] = query;
	return link.rawRead(handle, context, block, kSector, state, key);
}

COSRet FPDiskSectors::parseTable(const Bytes &sector, std::vector<_COSAPI_LunInfo> &entries)
{
	cosapi::ByteReader reader(sector.data(), sector.size());
	uint8_t count = 0;
	// The count sits at byte 7 and more than 20 is rejected before entries is touched. The
	// reader's bounds catch a count whose entries run past the sector.
	if (!reader.skip(kTableCountAt) || !reader.u8(count) || count > kMaxTableEntries)
		return COS_RECEIVE_DATA_INVALID;
	// Entries are cleared here, so a later read failure leaves a partial list.
	entries.clear();
	for (size_t i = 0; i < count; ++i) {
		_COSAPI_LunInfo entry{};
		entry.fieldMask = kLunFieldsAll;
		if (!reader.le32(entry.lunIndex) || !reader.le32(entry.lunType) ||
		    !le64(reader, entry.lunStart) || !le64(reader, entry.lunSize))
			return COS_RECEIVE_DATA_INVALID;
		entry.sectorSize = kSector;
		entries.push_back(entry);
	}
	return COS_OK;
}

COSRet FPDiskSectors::buildTable(const _COSAPI_LunInfo *entries, size_t count, Bytes &sector)
{
	if (count > kMaxTableEntries)
		return COS_IN_DATA_INVALID;
	// Entries start at byte 8. Twenty entries of 24 bytes end at byte 488.
	Bytes content(kTableEntriesAt, 0x00);
	content[kTableCountAt] = static_cast<unsigned char>(count);
	for (size_t i = 0; i < count; ++i) {
		putLe(content, entries[i].lunIndex, 4);
		putLe(content, entries[i].lunType, 4);
		putLe(content, entries[i].lunStart, 8);
		putLe(content, entries[i].lunSize, 8);
	}
	sector = commandSector(content);
	return COS_OK;
}
