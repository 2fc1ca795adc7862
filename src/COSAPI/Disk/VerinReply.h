/* The replies of the VERIN disk's controller: the status word is the last
 * two bytes; the challenge reply carries 16 challenge bytes from byte 9,
 * ahead of its status word. */
#ifndef COSAPI_DISK_VERINREPLY_H
#define COSAPI_DISK_VERINREPLY_H

#include <array>
#include <cstddef>
#include <cstdint>

#include "COSAPI/COSRet.h"
#include "COSAPI/Disk/VerinWire.h"

class VerinReply
{
public:
	using Challenge = std::array<uint8_t, cosapi::verinwire::kChallengeLength>;

	/* The status word; a reply without one (fewer than two bytes) is
	 * DATA_LEN_ERROR. */
	static COSRet statusWord(const uint8_t *data, size_t length, uint16_t &status);
	/* The challenge; a reply too short to hold it before its status word
	 * is IN_DATA_INVALID. */
	static COSRet challenge(const uint8_t *data, size_t length, Challenge &out);
};

#endif
