/* The 32-byte PIN blocks of the VERIN disk. Every PIN byte travels XORed
 * with the matching byte of a fresh device challenge. A verify block hides
 * the 16 masked PIN bytes among 16 random filler bytes; a change block
 * interleaves the masked old and new PINs. The position tables are shared
 * with the disk's firmware (DiskSettings). */
#ifndef COSAPI_DISK_VERINPINBLOCK_H
#define COSAPI_DISK_VERINPINBLOCK_H

#include <array>
#include <cstdint>

#include "COSAPI/COSRet.h"
#include "COSAPI/Disk/VerinWire.h"

class VerinPinBlock
{
public:
	using Block = std::array<uint8_t, cosapi::verinwire::kPinBlockLength>;
	using Sixteen = std::array<uint8_t, cosapi::verinwire::kPinLength>;

	/* fillerPositions: where filler[i] goes; the masked PIN fills the other
	 * positions in increasing order. IN_DATA_INVALID when the table does
	 * not name 16 distinct positions below 32. */
	static COSRet verify(const Sixteen &challenge, const uint8_t *pin, const Sixteen &fillerPositions,
			     const Sixteen &filler, Block &out);
	/* newPositions: where the masked new PIN goes, in increasing position
	 * order; the masked old PIN fills the others. */
	static COSRet change(const Sixteen &challenge, const uint8_t *oldPin, const uint8_t *newPin,
			     const Sixteen &newPositions, Block &out);
};

#endif
