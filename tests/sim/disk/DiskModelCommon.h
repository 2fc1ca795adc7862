/* What the disk models share: little-endian fields of command
 * blocks, status answers, and the sectors several disks build alike (serial,
 * version text, lock state, partition table, the channel switch). */
#ifndef TESTS_SIM_DISK_DISKMODELCOMMON_H
#define TESTS_SIM_DISK_DISKMODELCOMMON_H

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "sim/disk/DiskBlock.h"
#include "sim/disk/DiskSim.h"

namespace cosapi {
namespace sim {

struct FpDiskPartition {
	uint32_t index = 0;
	uint32_t type = 0;
	uint64_t start = 0;
	uint64_t size = 0;
};

namespace diskcommon {

constexpr size_t kSector = 512;
constexpr uint8_t kMaxTries = 5;
constexpr uint8_t kOk = 0x00;
constexpr uint8_t kBadData = 0x0B;
constexpr uint8_t kPinWrong = 0x0D;
constexpr uint8_t kStateInvalid = 0x0F;

uint32_t le32(const DiskBytes &b, size_t at);
uint64_t le64(const DiskBytes &b, size_t at);
void putLe(DiskBytes &out, uint64_t value, size_t width);
/* The first n bytes, or all there are. */
DiskBytes bytesOf(const DiskBytes &data, size_t n);

DiskSim::Answers status(uint8_t s, DiskBytes data = {});

/* A 512-byte sector from the OS generator. */
DiskBytes randomSector();
/* Length byte, then the text. */
DiskBytes lengthPrefixed(const std::string &text);
/* The text and its terminating zero. */
DiskBytes zeroTerminated(const std::string &text);
/* AA 55 locked, 55 AA open. */
DiskBytes lockState(bool locked);
/* AA 55 opens the vendor channel, 55 AA closes it; nothing for anything else. */
std::optional<bool> channelSwitch(const DiskBytes &data);
bool bootRomSector(const DiskBytes &data);
/* Command blocks several disks know. The vendor channel switch: 3B 03 05,
 * 01 4F 00 at the end. */
DiskBlock channelBlock();
/* The vendor form: the lead, 01 at byte 8 and 4F at byte 14; the listed
 * positions are parameters. */
DiskBlock vendorBlock(const DiskBytes &lead, std::initializer_list<size_t> parameters = {});
/* The lead, then LE32 first sector and LE32 count (ISO area and blocks). */
DiskBlock sectorRangeBlock(const DiskBytes &lead);

/* Count at 7, 24-byte little-endian entries, framed as a command sector. */
DiskBytes partitionTableSector(const std::vector<FpDiskPartition> &partitions);

} /* namespace diskcommon */
} /* namespace sim */
} /* namespace cosapi */

#endif
