/* Numbered 512-byte sectors of a disk model (the ISO area, data blocks):
 * unwritten sectors read as zeros. Raw vendor blocks carry the first
 * sector at 3 and the count at 7, both little-endian. Not locked: the
 * owning model holds its own lock. */
#ifndef TESTS_SIM_DISK_DISKSECTORSTORE_H
#define TESTS_SIM_DISK_DISKSECTORSTORE_H

#include <cstdint>
#include <map>
#include <optional>

#include "sim/disk/DiskModelCommon.h"

namespace cosapi {
namespace sim {

class DiskSectorStore
{
public:
	/* Cut or zero-filled to one sector. */
	void put(uint32_t sector, const DiskBytes &data);
	DiskBytes at(uint32_t sector) const;

	/* False when the data is not the count of sectors the block names. */
	bool write(const DiskBytes &cdb, const DiskBytes &data);
	std::optional<DiskBytes> read(const DiskBytes &cdb, size_t length) const;

private:
	std::map<uint32_t, DiskBytes> sectors_;
};

} /* namespace sim */
} /* namespace cosapi */

#endif
