/* Framing record of the SPI key channel: the tag in front of requests and
 * replies and the pacing of the polling read. */
#ifndef COSAPI_COMMANDCHANNEL_PROTOCALPARAM_SPIKEY_H
#define COSAPI_COMMANDCHANNEL_PROTOCALPARAM_SPIKEY_H

#include <cstdint>
#include <vector>

#include "COSAPI/CommandChannel/ProtocalParam.h"

class ProtocalParam_SPIKey : public ProtocalParam
{
public:
	/* Both prefixes "KRVN" C0, 100 ms poll, 2-byte length, 10 s limit. */
	ProtocalParam_SPIKey();
	~ProtocalParam_SPIKey() override;

	std::vector<unsigned char> sendPrefix;
	std::vector<unsigned char> recvPrefix;
	/* Milliseconds slept before each single-byte read while no byte of the
	 * receive prefix has been matched. */
	uint64_t pollInterval;
	/* Kept for the record; neither the adapter nor the framing reads it. */
	uint64_t readSize;
	/* Width of the big-endian length field behind the receive prefix. */
	uint64_t lengthWidth;
	/* Limit of a whole read phase in milliseconds; 0 = none. */
	uint64_t timeout;
};

#endif
