/*
 * Writes and reads the tagged frame. begin lays down the prefix and a zeroed length slot, the
 * payload is appended, and finish back-fills the slot from the byte count behind the header. build
 * and buildApdu run that sequence for a raw payload or a serialized APDU; read checks the prefix
 * and returns a view into the caller's bytes.
 */
#include "COSAPI/CommandChannel/TaggedFrame.h"

#include <algorithm>

#include "COSAPI/CommandChannel/WrapOutput.h"
#include "COSAPI/DeviceIo/CommUtility/ByteReader.h"

namespace cosapi {
namespace taggedframe {

namespace {
constexpr size_t kLengthWidth = 2;
constexpr size_t kMaxPayload = 0xFFFF;
} /* namespace */

void begin(const Bytes &prefix, size_t payloadHint, Frame &out)
{
	out.clear();
	out.reserve(prefix.size() + kLengthWidth + payloadHint);
	out.insert(out.end(), prefix.begin(), prefix.end());
	out.insert(out.end(), kLengthWidth, 0);
}

COSRet finish(size_t prefixLength, Frame &out)
{
	const size_t header = prefixLength + kLengthWidth;
	if (out.size() < header)
		return COS_ARGUMENTBAD;
	const size_t length = out.size() - header;
	if (length > kMaxPayload)
		return COS_DATA_LEN_ERROR;
	// Example: a 5-byte prefix and 300 payload bytes give header 7 and length 300, written as 01
	// 2C at offsets 5 and 6.
	out[header - 2] = static_cast<unsigned char>(length >> 8);
	out[header - 1] = static_cast<unsigned char>(length);
	return COS_OK;
}

COSRet build(const Bytes &prefix, const unsigned char *payload, size_t length, Frame &out)
{
	// Checked before begin, which clears out, so an oversize payload leaves out untouched.
	if (length > kMaxPayload)
		return COS_DATA_LEN_ERROR;
	begin(prefix, length, out);
	if (length)
		out.insert(out.end(), payload, payload + length);
	return finish(prefix.size(), out);
}

COSRet read(const Bytes &prefix, const unsigned char *in, size_t inLength,
	    const unsigned char *&payload, uint16_t &payloadLength)
{
	// The returned payload pointer aims into in, so it is valid only while the caller's bytes
	// live.
	if (!in || inLength < prefix.size() || !std::equal(prefix.begin(), prefix.end(), in))
		return COS_RECEIVE_DATA_INVALID;
	ByteReader r(in, inLength);
	if (!r.skip(prefix.size()) || !r.be16(payloadLength) || !r.view(payloadLength, payload))
		return COS_RECEIVE_DATA_INVALID;
	return COS_OK;
}

COSRet buildApdu(const Bytes &prefix, const CmdSetApdu &request, Frame &out)
{
	begin(prefix, 0, out);
	COSRet ret = wrapout::appendApdu(request, out);
	if (ret != COS_OK)
		return ret;
	return finish(prefix.size(), out);
}

} /* namespace taggedframe */
} /* namespace cosapi */
