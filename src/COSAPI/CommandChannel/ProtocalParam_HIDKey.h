/* Framing record of the HID key channel: report headers, the command byte
 * of first reports, report size, time-out and the trailing extra read. */
#ifndef COSAPI_COMMANDCHANNEL_PROTOCALPARAM_HIDKEY_H
#define COSAPI_COMMANDCHANNEL_PROTOCALPARAM_HIDKEY_H

#include <cstdint>
#include <vector>

#include "COSAPI/CommandChannel/ProtocalParam.h"

class ProtocalParam_HIDKey : public ProtocalParam
{
public:
	/* "KRVN" both ways, command byte C0 at position 4, 64-byte reports,
	 * no time-out, extra read on. */
	ProtocalParam_HIDKey();
	~ProtocalParam_HIDKey() override;

	std::vector<unsigned char> sendHeader;
	std::vector<unsigned char> recvHeader;
	/* Index of the command byte in a received first report. */
	uint64_t commandBytePosition;
	uint8_t hasCommandByte;
	uint8_t commandByte;
	/* Milliseconds, used when the caller's context has none; 0 = no limit. */
	uint64_t defaultTimeout;
	uint64_t reportSize;
	/* After a complete reply the device sends one more report, which is
	 * read and dropped. */
	uint8_t extraRead;
	/* Clear: the first report of a reply is taken whatever its command
	 * byte (the e-wallets answer on their own channel byte). */
	uint8_t matchCommandByte = 1;
	/* Set: a first report with errorCommandByte at the command-byte
	 * position ends the read with COMMAND_INVALID. */
	uint8_t hasErrorCommandByte = 0;
	uint8_t errorCommandByte = 0;
};

#endif
