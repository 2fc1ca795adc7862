/* Framing record of the HID e-wallet channel: report headers, where the
 * channel byte sits in a received report, report size, time-out and the
 * trailing extra read. The channel byte itself comes from the adapter or
 * from the channel key. */
#ifndef COSAPI_COMMANDCHANNEL_PROTOCALPARAM_HIDEWALLET_H
#define COSAPI_COMMANDCHANNEL_PROTOCALPARAM_HIDEWALLET_H

#include <cstdint>
#include <vector>

#include "COSAPI/CommandChannel/ProtocalParam.h"

class ProtocalParam_HIDEWallet : public ProtocalParam
{
public:
	/* "KRVN" both ways, channel byte at 4, 64-byte reports, no time-out,
	 * extra read on. */
	ProtocalParam_HIDEWallet();
	~ProtocalParam_HIDEWallet() override;

	std::vector<unsigned char> sendHeader;
	std::vector<unsigned char> recvHeader;
	uint64_t channelPosition;
	/* Milliseconds, used when the caller's context has none; 0 = no limit. */
	uint64_t defaultTimeout;
	uint64_t reportSize;
	uint8_t extraRead;
};

#endif
