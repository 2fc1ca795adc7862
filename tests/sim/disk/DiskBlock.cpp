/*
 * Builds command-block patterns and tests received blocks against them: an exact pattern compares
 * length and every fixed byte, while a prefix pattern compares only its lead bytes.
 */
#include "sim/disk/DiskBlock.h"

#include <algorithm>

namespace cosapi {
namespace sim {

DiskBlock DiskBlock::exact(const DiskBytes &lead, std::initializer_list<size_t> parameters)
{
	DiskBlock block;
	block.bytes_ = lead;
	// Lead bytes longer than 16 keep their length; shorter leads are zero-padded to 16.
	block.bytes_.resize(std::max(lead.size(), kLength), 0x00);
	block.fixed_.assign(block.bytes_.size(), true);
	for (size_t at : parameters)
		if (at < block.fixed_.size())
			block.fixed_[at] = false;
	return block;
}

DiskBlock DiskBlock::prefix(const DiskBytes &lead)
{
	DiskBlock block;
	block.bytes_ = lead;
	block.fixed_.assign(lead.size(), true);
	block.prefix_ = true;
	return block;
}

bool DiskBlock::matches(const DiskBytes &block) const
{
	// A prefix pattern also accepts longer blocks; e.g. prefix FC C1 matches FC C1 00 but not FC.
	if (prefix_ ? block.size() < bytes_.size() : block.size() != bytes_.size())
		return false;
	for (size_t i = 0; i < bytes_.size(); ++i)
		if (fixed_[i] && block[i] != bytes_[i])
			return false;
	return true;
}

size_t DiskBlock::fixedBytes() const
{
	return static_cast<size_t>(std::count(fixed_.begin(), fixed_.end(), true));
}

} /* namespace sim */
} /* namespace cosapi */
