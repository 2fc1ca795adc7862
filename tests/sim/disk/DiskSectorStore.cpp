/*
 * Keeps sectors in a map keyed by number, so only written sectors take memory and at() returns
 * zeros for the rest. Both write and read take their range from the raw command block, and the
 * data length must match that range exactly.
 */
#include "sim/disk/DiskSectorStore.h"

namespace cosapi {
namespace sim {

using namespace diskcommon;

void DiskSectorStore::put(uint32_t sector, const DiskBytes &data)
{
	DiskBytes s = bytesOf(data, kSector);
	s.resize(kSector, 0x00);
	sectors_[sector] = s;
}

DiskBytes DiskSectorStore::at(uint32_t sector) const
{
	auto it = sectors_.find(sector);
	return it == sectors_.end() ? DiskBytes(kSector, 0x00) : it->second;
}

bool DiskSectorStore::write(const DiskBytes &cdb, const DiskBytes &data)
{
	const uint32_t first = le32(cdb, 3);
	const uint32_t count = le32(cdb, 7);
	// count is widened to size_t before the multiply; 2 sectors need exactly 1024 bytes.
	if (static_cast<size_t>(count) * kSector != data.size())
		return false;
	for (uint32_t i = 0; i < count; ++i)
		sectors_[first + i] = DiskBytes(data.begin() + static_cast<long>(i * kSector),
						data.begin() + static_cast<long>((i + 1) * kSector));
	return true;
}

std::optional<DiskBytes> DiskSectorStore::read(const DiskBytes &cdb, size_t length) const
{
	const uint32_t first = le32(cdb, 3);
	const uint32_t count = le32(cdb, 7);
	// length is the host's transfer length; a mismatch returns nothing, and DiskSim then fails the
	// command.
	if (static_cast<size_t>(count) * kSector != length)
		return std::nullopt;
	DiskBytes out;
	for (uint32_t i = 0; i < count; ++i) {
		const DiskBytes sector = at(first + i);
		out.insert(out.end(), sector.begin(), sector.end());
	}
	return out;
}

} /* namespace sim */
} /* namespace cosapi */
