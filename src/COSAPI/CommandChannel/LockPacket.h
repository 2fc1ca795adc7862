/* Received lock packets: EF 01, address, identifier, BE16 length L, L - 2
 * content bytes and a 16-bit check, high byte first. The lock channels and
 * the vendor-class USB channel read them the same way. */
#ifndef COSAPI_COMMANDCHANNEL_LOCKPACKET_H
#define COSAPI_COMMANDCHANNEL_LOCKPACKET_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "COSAPI/COSRet.h"
#include "COSAPI/DeviceIo/CommUtility/CommUtilCryptoSecretAllocator.h"

class CmdSet_LockModule;

class LockPacket
{
public:
	/* The check of a lock packet is the 16-bit sum of identifier, length
	 * and content; a module frame sent in the same outer shape carries the
	 * CRC-16 of its content instead. */
	enum class Check { Sum, Crc };

	/* A received packet, pointing into the bytes it was read from. */
	struct Received {
		unsigned char address[4] = {};
		uint8_t id = 0;
		const unsigned char *content = nullptr;
		size_t contentLength = 0;
	};

	/* Appends a caller's ready packet (sync, address, identifier, length
	 * and content) and the sum that closes it. A packet with no room for
	 * its length field is ARGUMENTBAD and nothing is appended. */
	static COSRet appendReady(const unsigned char *ready, size_t length,
				  cosapi::crypto::SecretBytes &out);

	/* The one reader of received packets. Ten bytes or fewer, no EF 01 at
	 * the start, a length field that does not account for exactly the bytes
	 * received, or a wrong check is RECEIVE_DATA_INVALID. */
	static COSRet read(const unsigned char *in, size_t inLength, Check check, Received &packet);

	/* Fills the reply set by identifier: command and acknowledge packages
	 * carry a code byte and data, data and end-of-data packages data only;
	 * any other identifier (or a missing code) is RECEIVE_DATA_INVALID. */
	static COSRet deliver(const Received &packet, CmdSet_LockModule &reply);
};

#endif
