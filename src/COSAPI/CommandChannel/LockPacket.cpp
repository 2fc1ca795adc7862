/*
 * Reads, checks and builds lock packets. read validates a received packet and leaves its content
 * pointing into the input bytes, so those bytes must outlive the Received record. deliver then
 * passes that content to the reply set, and appendReady closes a caller-built packet with its sum.
 */
#include "COSAPI/CommandChannel/LockPacket.h"

#include <cstring>

#include "COSAPI/CommandChannel/CmdSet_LockModule.h"
#include "COSAPI/CommandChannel/FPModuleFrame.h"
#include "COSAPI/CommandChannel/FPModuleWire.h"
#include "COSAPI/DeviceIo/CommUtility/ByteReader.h"

using namespace cosapi::fpwire;

COSRet LockPacket::read(const unsigned char *in, size_t inLength, Check check,
			Received &packet)
{
	// Too short to hold the header and the check; packet is not touched yet, but later refusals
	// may leave it partly filled.
	if (!in || inLength < kLockHeaderLength + kLockSumLength)
		return COS_RECEIVE_DATA_INVALID;
	cosapi::ByteReader r(in, inLength);
	uint8_t sync[sizeof(kLockSync)] = {};
	if (!r.bytes(sync, sizeof(sync)) || std::memcmp(sync, kLockSync, sizeof(sync)) != 0)
		return COS_RECEIVE_DATA_INVALID;
	uint16_t length = 0;
	// The length counts content plus check, so a length of 5 leaves three content bytes; a length
	// below the check width is refused.
	if (!r.bytes(packet.address, sizeof(packet.address)) || !r.u8(packet.id) ||
	    !r.be16(length) || length < kLockSumLength)
		return COS_RECEIVE_DATA_INVALID;
	packet.contentLength = length - kLockSumLength;
	uint16_t expected = 0;
	/* Stray bytes behind the packet are refused rather than dropped. */
	if (!r.view(packet.contentLength, packet.content) || !r.be16(expected) || !r.atEnd())
		return COS_RECEIVE_DATA_INVALID;
	/* The sum covers identifier, length and content. */
	const size_t summed = inLength - kLockIdOffset - kLockSumLength;
	// In Crc mode only the content is covered, so the address, identifier and length go unchecked.
	const uint16_t actual = check == Check::Sum
					? FPModuleFrame::sum16(in + kLockIdOffset, summed)
					: FPModuleFrame::crc16(packet.content, packet.contentLength);
	return actual == expected ? COS_OK : COS_RECEIVE_DATA_INVALID;
}

COSRet LockPacket::deliver(const Received &packet, CmdSet_LockModule &reply)
{
	switch (packet.id) {
	case kLockIdCommand:
	case kLockIdAck: {
		// The first content byte is the code, so empty content is refused.
		if (packet.contentLength < 1)
			return COS_RECEIVE_DATA_INVALID;
		const _PackageType type = packet.id == kLockIdCommand ? PACKAGE_COMMAND : PACKAGE_ACK;
		return reply.compose_package(type, packet.address, packet.content[0],
					     packet.content + 1, packet.contentLength - 1);
	}
	case kLockIdData:
	case kLockIdEndOfData: {
		// Data packages carry no code: 0 is passed and the whole content is data.
		const _PackageType type = packet.id == kLockIdData ? PACKAGE_DATA : PACKAGE_END_OF_DATA;
		return reply.compose_package(type, packet.address, 0, packet.content,
					     packet.contentLength);
	}
	default:
		return COS_RECEIVE_DATA_INVALID;
	}
}

COSRet LockPacket::appendReady(const unsigned char *ready, size_t length,
			       cosapi::crypto::SecretBytes &out)
{
	// On refusal nothing is appended; on success out is only extended, never cleared.
	if (length <= kLockIdOffset + 2)
		return COS_ARGUMENTBAD;
	// The sum runs from the identifier to the end of the ready bytes and is appended high byte
	// first.
	const uint16_t sum = FPModuleFrame::sum16(ready + kLockIdOffset, length - kLockIdOffset);
	out.insert(out.end(), ready, ready + length);
	out.push_back(static_cast<unsigned char>(sum >> 8));
	out.push_back(static_cast<unsigned char>(sum));
	return COS_OK;
}
