/* Wire constants of the secure disks beyond those they share with the
 * fingerprint disks: the block commands and where their blocks start. */
#ifndef COSAPI_DISK_SAFEDISKWIRE_H
#define COSAPI_DISK_SAFEDISKWIRE_H

#include <cstddef>
#include <cstdint>

namespace cosapi {
namespace safedisk {

/* Blocks: 3C 02 05 / 3B 05 05, LE32 disk block, LE32 block count. */
constexpr uint8_t kBlockReadBlock[3] = { 0x3C, 0x02, 0x05 };
constexpr uint8_t kBlockWriteBlock[3] = { 0x3B, 0x05, 0x05 };
constexpr size_t kBlockAddressAt = 3;
constexpr size_t kBlockCountAt = 7;
/* Block 0 of the first secure-disk kind lies here on the disk. */
constexpr uint64_t kSafeDiskBlockBase = 0x80000;
/* One write carries its command block and data in the adapter's buffer;
 * one read fills it. */
constexpr uint64_t kMaxWriteBlocks = 199;
constexpr uint64_t kMaxReadBlocks = 200;

} /* namespace safedisk */
} /* namespace cosapi */

#endif
