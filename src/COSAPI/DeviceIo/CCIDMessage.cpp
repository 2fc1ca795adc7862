/*
 * Encodes and decodes the 10-byte CCID bulk header through ByteReader and ByteWriter. A reply is
 * first parsed into ReplyHeader, then classified against the sequence number of the request. Stale
 * replies and time extensions tell the caller to read again. A final reply is mapped to a
 * DeviceIoRet before its data is copied out. Slot-change notifications from the interrupt endpoint
 * are decoded on their own.
 */
#include "COSAPI/DeviceIo/CCIDMessage.h"

#include "COSAPI/DeviceIo/CCIDWire.h"

namespace cosapi {
namespace ccid {

namespace {

// Fields in wire order. length is little-endian and counts the data bytes that follow the header.
struct ReplyHeader {
	uint8_t type = 0;
	uint32_t length = 0;
	uint8_t slot = 0;
	uint8_t sequence = 0;
	uint8_t status = 0;
	uint8_t error = 0;
	uint8_t specific = 0;
};

bool parseHeader(ByteReader &in, ReplyHeader &header)
{
	// The reads total ten bytes, so a shorter reply fails at the first read that runs out.
	return in.u8(header.type) && in.le32(header.length) && in.u8(header.slot) &&
	       in.u8(header.sequence) && in.u8(header.status) && in.u8(header.error) &&
	       in.u8(header.specific);
}

} /* namespace */

bool CCID_Inner_MakeHeader(ByteWriter &out, uint8_t type, uint32_t dataLength, uint8_t sequence)
{
	// Checked up front so a short buffer never receives a partial header.
	if (out.remaining() < kHeaderSize)
		return false;
	// Slot is always kSlot. The power-select byte and a zero 16-bit field fill the header to ten
	// bytes.
	return out.u8(type) && out.le32(dataLength) && out.u8(kSlot) && out.u8(sequence) &&
	       out.u8(kPowerSelectAuto) && out.le16(0);
}

DeviceIoRet CCID_Inner_Ret_CCID2DeviceIo_Status(const uint8_t *reply, size_t received)
{
	if (!reply)
		return DEVIO_ARGUMENTBAD;
	ByteReader in(reply, received);
	ReplyHeader header;
	if (!parseHeader(in, header))
		return DEVIO_RECEIVE_DATA_INVALID;
	/* A failed command may carry error 0 ("command not supported"). */
	if (header.error != 0 || (header.status & kCommandStatusMask) != 0)
		return DEVIO_DEV_COMMAND_FAIL;
	return DEVIO_OK;
}

ReplyKind CCID_Inner_ClassifyReply(const uint8_t *reply, size_t received, uint8_t sequence,
				   DeviceIoRet &result)
{
	if (!reply) {
		result = DEVIO_ARGUMENTBAD;
		return ReplyKind::Final;
	}
	ByteReader in(reply, received);
	ReplyHeader header;
	if (!parseHeader(in, header)) {
		result = DEVIO_RECEIVE_DATA_INVALID;
		return ReplyKind::Final;
	}
	/* A reply to an earlier message (one whose wait timed out) comes
	 * before ours: it is not ours to hand out. */
	const uint8_t behind = static_cast<uint8_t>(sequence - header.sequence);
	if (behind != 0 && behind < 0x80)
		return ReplyKind::Stale;
	if (header.sequence != sequence || header.slot != kSlot) {
		result = DEVIO_RECEIVE_DATA_INVALID;
		return ReplyKind::Final;
	}
	/* The real reply follows with the same sequence number. */
	if ((header.status & kCommandStatusMask) == kTimeExtension)
		return ReplyKind::TimeExtension;
	result = CCID_Inner_Ret_CCID2DeviceIo_Status(reply, received);
	return ReplyKind::Final;
}

DeviceIoRet CCID_Inner_CopyReplyData(const uint8_t *reply, size_t received, unsigned char *out,
				     size_t *outLength)
{
	if (!outLength)
		return DEVIO_ARGUMENTBAD;
	ByteReader in(reply, received);
	ReplyHeader header;
	const uint8_t *data = nullptr;
	// view fails when fewer than header.length bytes follow the header, so a truncated reply is
	// never copied.
	if (!parseHeader(in, header) || !in.view(header.length, data))
		return DEVIO_RECEIVE_DATA_INVALID;
	// With out null only the length is reported, which lets a caller size its buffer first.
	if (out) {
		ByteWriter writer(out, *outLength);
		if (!writer.bytes(data, header.length)) {
			*outLength = header.length;
			return DEVIO_BUFFER_TOO_SMALL;
		}
	}
	*outLength = header.length;
	return DEVIO_OK;
}

bool CCID_Inner_DecodeSlotChange(const uint8_t *message, size_t length,
				 const std::function<void(unsigned slot, bool present)> &report)
{
	ByteReader in(message, length);
	uint8_t type = 0;
	// The type byte and at least one state byte are required.
	if (length < 2 || !in.u8(type) || type != kNotifySlotChange)
		return false;
	unsigned first = 0;
	uint8_t states = 0;
	while (in.u8(states)) {
		for (unsigned k = 0; k < kSlotsPerByte; ++k) {
			// Each state byte holds kSlotsPerByte two-bit pairs, lowest first. Pair k of state
			// byte i is slot i * kSlotsPerByte + k.
			const uint8_t pair = static_cast<uint8_t>(states >> (2 * k));
			if (pair & kSlotChangedBit)
				report(first + k, (pair & kSlotPresentBit) != 0);
		}
		first += kSlotsPerByte;
	}
	return true;
}

} /* namespace ccid */
} /* namespace cosapi */
