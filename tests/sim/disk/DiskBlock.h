/* A vendor command block a disk knows: its fixed bytes and the positions
 * that carry parameters (a key selector, a sector number). A block the disk
 * receives matches when it has the same length and every fixed byte is
 * equal; a prefix form matches any block that starts with the given bytes
 * (for command sets whose blocks the model checks itself).
 *
 *   DiskBlock::exact({ 0x3B, 0x07, 0x01 }, { 3 })   // 3B 07 01 k, then zeros
 *   DiskBlock::prefix({ 0xFC, 0xC1 })               // FC C1 and anything */
#ifndef TESTS_SIM_DISK_DISKBLOCK_H
#define TESTS_SIM_DISK_DISKBLOCK_H

#include <cstddef>
#include <initializer_list>
#include <vector>

#include "sim/disk/DiskSimCodec.h"

namespace cosapi {
namespace sim {

class DiskBlock
{
public:
	static constexpr size_t kLength = 16;

	/* The lead bytes zero-filled to 16; the listed positions are free. */
	static DiskBlock exact(const DiskBytes &lead, std::initializer_list<size_t> parameters = {});
	static DiskBlock prefix(const DiskBytes &lead);

	bool matches(const DiskBytes &block) const;
	/* How many bytes a match pins down: the more, the better the match. */
	size_t fixedBytes() const;

private:
	DiskBytes bytes_;
	std::vector<bool> fixed_;
	bool prefix_ = false;
};

} /* namespace sim */
} /* namespace cosapi */

#endif
