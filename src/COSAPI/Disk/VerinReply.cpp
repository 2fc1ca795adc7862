/*
 * Reads the VERIN controller's replies through ByteReader, checking every seek, skip and read.
 */
#include "COSAPI/Disk/VerinReply.h"

#include "COSAPI/DeviceIo/CommUtility/ByteReader.h"

using cosapi::ByteReader;
using namespace cosapi::verinwire;

COSRet VerinReply::statusWord(const uint8_t *data, size_t length, uint16_t &status)
{
	if (!data || length < kStatusWordLength)
		return COS_DATA_LEN_ERROR;
	ByteReader reader(data, length);
	// For a 27-byte reply the reader seeks to offset 25 and reads bytes 25 and 26, high byte
	// first, as the status word.
	if (!reader.seek(length - kStatusWordLength) || !reader.be16(status))
		return COS_DATA_LEN_ERROR;
	return COS_OK;
}

COSRet VerinReply::challenge(const uint8_t *data, size_t length, Challenge &out)
{
	/* The challenge must end before the status word starts. */
	if (!data || length < kChallengeOffset + kChallengeLength + kStatusWordLength)
		return COS_IN_DATA_INVALID;
	// The reader stops where the status word starts; at the minimum length of 27 it covers bytes 0
	// to 24, and the challenge is bytes 9 to 24.
	ByteReader reader(data, length - kStatusWordLength);
	if (!reader.skip(kChallengeOffset) || !reader.bytes(out.data(), out.size()))
		return COS_IN_DATA_INVALID;
	return COS_OK;
}
