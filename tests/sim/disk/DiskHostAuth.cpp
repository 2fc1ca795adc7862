/*
 * Hands out a random sector whose bytes 32 to 63 become the stored challenge, checks a host answer
 * against it under one of two keys, and settles by clearing the challenge and keeping the verdict.
 * Call challengeSector before check: once settle clears the challenge, check returns false until a
 * new sector is issued.
 */
#include "sim/disk/DiskHostAuth.h"

namespace cosapi {
namespace sim {

DiskBytes DiskHostAuth::challengeSector()
{
	DiskBytes sector = diskcommon::randomSector();
	challenge_.assign(sector.begin() + 32, sector.begin() + 64);
	return sector;
}

bool DiskHostAuth::check(const Keys &keys, uint8_t selector, const DiskBytes &data) const
{
	if (selector > 1 || data.size() < 64 || challenge_.size() != 32)
		return false;
	const DiskBytes r(data.begin(), data.begin() + 32);
	const DiskBytes e(data.begin() + 32, data.begin() + 64);
	// Deciphering E must give challenge ^ r byte by byte; a key of the wrong size gives an empty
	// result, which the length test below turns into false.
	const DiskBytes x = DiskSimCodec::aes256Ecb(keys[selector], e, false);
	if (x.size() != 32)
		return false;
	for (size_t i = 0; i < 32; ++i)
		if (x[i] != static_cast<uint8_t>(challenge_[i] ^ r[i]))
			return false;
	return true;
}

bool DiskHostAuth::settle(bool ok)
{
	challenge_.clear();
	verdict_ = ok;
	return ok;
}

} /* namespace sim */
} /* namespace cosapi */
