/*
 * Serial adapter whose read phase follows a reply-end rule chosen at construction. sendCommand
 * calls sendOutput, which is a plain writePhase with no prefix, and then calls sendInput only if
 * the write succeeded. sendInput leases the receive buffer and lets readReply collect one reply by
 * the rule. It then hands exactly the received bytes to the framing's unwrapCmd. The lease is held
 * across both the read and the unwrap.
 */
#include "COSAPI/CommandChannel/BaseAPIEx_PlainSerialChannel.h"

#include <cstdint>

#include "COSAPI/CommandChannel/CmdProtocal.h"
#include "COSAPI/CommandChannel/CmdSet.h"
#include "COSAPI/CommandChannel/PlainSerialWire.h"
#include "COSAPI/DeviceIo/CommUtility/ByteReader.h"

using namespace cosapi::plainserialwire;

BaseAPIEx_PlainSerialChannel::BaseAPIEx_PlainSerialChannel(std::unique_ptr<CmdProtocal> framing,
							   ReplyEnd end)
	: end_(end)
{
	// protocal_ belongs to a base class, so it is assigned in the body rather than in the
	// initializer list.
	protocal_ = std::move(framing);
}

BaseAPIEx_PlainSerialChannel::~BaseAPIEx_PlainSerialChannel() = default;

COSRet BaseAPIEx_PlainSerialChannel::sendOutput(DevHandle *device,
						const _cosDeviceContext *context,
						const CmdCryptParam *key, const CmdControlParam *,
						ProtocalParam *param, const CmdSet *request)
{
	return writePhase(device, context, key, param, request);
}

COSRet BaseAPIEx_PlainSerialChannel::sendCommand(DevHandle *device,
						 const _cosDeviceContext *context,
						 const CmdCryptParam *key,
						 const CmdControlParam *control, ProtocalParam *param,
						 const CmdSet *request, CmdSet *reply)
{
	COSRet ret = sendOutput(device, context, key, control, param, request);
	if (ret != COS_OK)
		return ret;
	return sendInput(device, context, key, control, param, reply);
}

COSRet BaseAPIEx_PlainSerialChannel::sendInput(DevHandle *device,
					       const _cosDeviceContext *context,
					       const CmdCryptParam *key, const CmdControlParam *,
					       ProtocalParam *param, CmdSet *reply)
{
	_deviceContext ctx;
	COSRet ret = startRead(context, reply, ctx);
	if (ret != COS_OK)
		return ret;
	const ReceiveBuffer::Lease lease = receive_.lease();
	unsigned char *buffer = lease.data();
	if (!buffer)
		return COS_HOST_MEMORY;
	size_t received = 0;
	// capacity is the leased buffer's size; the LineFeed and ResponseLength rules stop at it.
	ret = readReply(device, ctx, *reply, buffer, lease.size(), received);
	if (ret != COS_OK)
		return ret;
	return protocal_->unwrapCmd(key, param, buffer, received, reply);
}

COSRet BaseAPIEx_PlainSerialChannel::readReply(DevHandle *device, _deviceContext &ctx,
					       const CmdSet &reply, unsigned char *buffer,
					       size_t capacity, size_t &received) const
{
	switch (end_) {
	case ReplyEnd::LengthHeader: {
		// Example with a 4-byte header 00 00 01 04: following reads 0x0104 = 260, a second read of
		// 260 bytes lands right after the header, and received is 264.
		COSRet ret = readExactly(device, ctx, buffer, kSerial7361HeaderLength);
		if (ret != COS_OK)
			return ret;
		cosapi::ByteReader header(buffer, kSerial7361HeaderLength);
		uint16_t following = 0;
		if (!header.seek(kSerial7361LengthOffset) || !header.be16(following))
			return COS_RECEIVE_DATA_INVALID;
		// A zero count skips the second read, so a reply made only of a header is 4 bytes.
		if (following != 0) {
			ret = readExactly(device, ctx, buffer + kSerial7361HeaderLength, following);
			if (ret != COS_OK)
				return ret;
		}
		received = kSerial7361HeaderLength + following;
		return COS_OK;
	}
	case ReplyEnd::LineFeed:
		// Bytes are read one at a time, so nothing past the line feed is consumed. The line feed
		// counts in received, and a full buffer without one is RECEIVE_DATA_INVALID.
		for (received = 0; received < capacity;) {
			const COSRet ret = readExactly(device, ctx, &buffer[received], 1);
			if (ret != COS_OK)
				return ret;
			if (buffer[received++] == kRwbLineFeed)
				return COS_OK;
		}
		return COS_RECEIVE_DATA_INVALID;
	case ReplyEnd::ResponseLength:
		// Whatever length the caller set on the reply set is the exact count read, in a single
		// transfer.
		received = reply.getResponseLength();
		/* A set without a buffer may claim any length; the read must fit ours. */
		if (received > capacity)
			return COS_ARGUMENTBAD;
		return readExactly(device, ctx, buffer, received);
	}
	// Reached only if end_ holds a value outside the enumeration.
	return COS_ARGUMENTBAD;
}
