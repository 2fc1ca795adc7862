/*
 * Little-endian field readers and writers, status replies, and the sector and command-block
 * builders the disk models share. The partition table is built with putLe and bytesOf and then
 * framed by DiskSimCodec::commandSector; the vendor and sector-range blocks are built on
 * DiskBlock::exact.
 */
#include "sim/disk/DiskModelCommon.h"

#include <algorithm>

#include <openssl/rand.h>

namespace cosapi {
namespace sim {
namespace diskcommon {

uint32_t le32(const DiskBytes &b, size_t at)
{
	// Reads four bytes starting at `at` with no bounds check, so the caller must know that at + 4
	// fits; bytes 01 02 03 04 give 0x04030201.
	return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
	       static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

uint64_t le64(const DiskBytes &b, size_t at)
{
	// Low word first: bytes 01 through 08 give 0x0807060504030201.
	return static_cast<uint64_t>(le32(b, at)) | static_cast<uint64_t>(le32(b, at + 4)) << 32;
}

void putLe(DiskBytes &out, uint64_t value, size_t width)
{
	// Appends the low `width` bytes, lowest first; putLe(out, 0x1234, 4) appends 34 12 00 00.
	for (size_t i = 0; i < width; ++i)
		out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

DiskBytes bytesOf(const DiskBytes &data, size_t n)
{
	return DiskBytes(data.begin(), data.begin() + static_cast<long>(std::min(n, data.size())));
}

DiskSim::Answers status(uint8_t s, DiskBytes data)
{
	return DiskSim::reply(DiskAnswer::withStatus(s, std::move(data)));
}

DiskBytes randomSector()
{
	DiskBytes sector(kSector);
	RAND_bytes(sector.data(), static_cast<int>(sector.size()));
	return sector;
}

DiskBytes lengthPrefixed(const std::string &text)
{
	// The size is cast to one byte, so only its low 8 bits are stored.
	DiskBytes out{ static_cast<uint8_t>(text.size()) };
	out.insert(out.end(), text.begin(), text.end());
	return out;
}

DiskBytes zeroTerminated(const std::string &text)
{
	DiskBytes out(text.begin(), text.end());
	out.push_back(0x00);
	return out;
}

DiskBytes lockState(bool locked)
{
	return locked ? DiskBytes{ 0xAA, 0x55 } : DiskBytes{ 0x55, 0xAA };
}

std::optional<bool> channelSwitch(const DiskBytes &data)
{
	// Fewer than two bytes, or any other pair, reads as no switch.
	if (data.size() < 2)
		return std::nullopt;
	if (data[0] == 0xAA && data[1] == 0x55)
		return true;
	if (data[0] == 0x55 && data[1] == 0xAA)
		return false;
	return std::nullopt;
}

bool bootRomSector(const DiskBytes &data)
{
	return data.size() >= 7 && std::string(data.begin(), data.begin() + 7) == "BOOTROM";
}

DiskBlock channelBlock()
{
	return DiskBlock::exact({ 0x3B, 0x03, 0x05, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x4F, 0x00 });
}

DiskBlock vendorBlock(const DiskBytes &lead, std::initializer_list<size_t> parameters)
{
	DiskBytes block = lead;
	// A shorter lead is zero-filled and a longer one is cut to DiskBlock::kLength before bytes 8
	// and 14 are set, so those two bytes always override the lead.
	block.resize(DiskBlock::kLength, 0x00);
	block[8] = 0x01;
	block[14] = 0x4F;
	return DiskBlock::exact(block, parameters);
}

DiskBlock sectorRangeBlock(const DiskBytes &lead)
{
	// Positions 3 to 10 are left free: the LE32 first sector at 3 and the LE32 count at 7, as
	// DiskSectorStore reads them.
	return DiskBlock::exact(lead, { 3, 4, 5, 6, 7, 8, 9, 10 });
}

DiskBytes partitionTableSector(const std::vector<FpDiskPartition> &partitions)
{
	// An eight-byte header that is zero except for the partition count at byte 7; each entry then
	// adds 24 bytes (4 + 4 + 8 + 8).
	DiskBytes out(8, 0x00);
	out[7] = static_cast<uint8_t>(partitions.size());
	for (const FpDiskPartition &p : partitions) {
		putLe(out, p.index, 4);
		putLe(out, p.type, 4);
		putLe(out, p.start, 8);
		putLe(out, p.size, 8);
	}
	// The content is cut at 508 so the trailer stays intact; 20 entries fit (8 + 20 * 24 = 488),
	// and a 21st would be cut partway.
	return DiskSimCodec::commandSector(bytesOf(out, 508));
}

} /* namespace diskcommon */
} /* namespace sim */
} /* namespace cosapi */
