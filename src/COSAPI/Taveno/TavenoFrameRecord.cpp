/*
 * Fills a Taveno framing record with a random 16-bit tag, the second value 1 and the given
 * two-byte command word.
 */
#include "COSAPI/Taveno/TavenoFrameRecord.h"

#include <openssl/rand.h>

#include "COSAPI/CommandChannel/ProtocalParam_7362Taveno.h"

namespace cosapi {
namespace taveno {

COSRet fillFrameRecord(ProtocalParam_7362Taveno &record, const uint8_t commandWord[2])
{
	unsigned char random[2] = {};
	// On failure the record is left untouched and CRYPTO_FAIL is returned.
	if (RAND_bytes(random, sizeof(random)) != 1)
		return COS_CRYPTO_FAIL;
	// The two random bytes form the tag big-endian: 0x12 then 0x34 gives 0x1234.
	record.tag = static_cast<uint16_t>((random[0] << 8) | random[1]);
	record.secondValue = 1;
	record.commandWord[0] = commandWord[0];
	record.commandWord[1] = commandWord[1];
	return COS_OK;
}

} /* namespace taveno */
} /* namespace cosapi */
