/* The tagged frame shared by the vendor-class USB and SPI key channels: a
 * prefix, a BE16 payload length and the payload. One writer and one reader
 * serve both families; each passes its record's prefix. */
#ifndef COSAPI_COMMANDCHANNEL_TAGGEDFRAME_H
#define COSAPI_COMMANDCHANNEL_TAGGEDFRAME_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "COSAPI/COSRet.h"
#include "COSAPI/DeviceIo/CommUtility/CommUtilCryptoSecretAllocator.h"

class CmdSetApdu;

namespace cosapi {
namespace taggedframe {

using Bytes = std::vector<unsigned char>;
/* A request's wire bytes: wiped when they go. */
using Frame = cosapi::crypto::SecretBytes;

/* Starts out with the prefix and a zero length field; the payload is
 * appended behind them and finish() fills the length. */
void begin(const Bytes &prefix, size_t payloadHint, Frame &out);
/* A payload longer than a BE16 field can say is DATA_LEN_ERROR. */
COSRet finish(size_t prefixLength, Frame &out);
/* prefix, BE16 length, payload in one go. */
COSRet build(const Bytes &prefix, const unsigned char *payload, size_t length, Frame &out);

/* The payload of a frame that starts at in: a wrong or cut prefix, a cut
 * length field or a payload reaching past inLength is
 * RECEIVE_DATA_INVALID. Bytes behind the payload are ignored. */
COSRet read(const Bytes &prefix, const unsigned char *in, size_t inLength,
	    const unsigned char *&payload, uint16_t &payloadLength);

/* prefix, BE16 length and the set's APDU. */
COSRet buildApdu(const Bytes &prefix, const CmdSetApdu &request, Frame &out);

/* A record (of either family) that can frame a request or read a reply. */
template<typename Param>
bool hasSendPrefix(const Param *param)
{
	return param && !param->sendPrefix.empty();
}

template<typename Param>
bool hasRecvPrefix(const Param *param)
{
	return param && !param->recvPrefix.empty();
}

/* Where a reply of one byte or none is judged: up front, as
 * RECEIVE_DATA_INVALID even when no reply set was given, or by the reader. */
enum class ShortReply { Invalid, ToReader };

/* The payload of a reply read with the record's receive prefix. No usable
 * record, no bytes or no reply set is ARGUMENTBAD. */
template<typename Param>
COSRet readReply(const Param *param, const unsigned char *in, size_t inLength, bool haveReply,
		 ShortReply shortReply, const unsigned char *&payload, uint16_t &payloadLength)
{
	if (!hasRecvPrefix(param) || !in)
		return COS_ARGUMENTBAD;
	if (shortReply == ShortReply::Invalid && inLength <= 1)
		return COS_RECEIVE_DATA_INVALID;
	if (!haveReply)
		return COS_ARGUMENTBAD;
	return read(param->recvPrefix, in, inLength, payload, payloadLength);
}

/* readReply, then deliver(payload, length, *reply). */
template<typename Param, typename Set, typename Deliver>
COSRet unwrapReply(const Param *param, const unsigned char *in, size_t inLength, Set *reply,
		   ShortReply shortReply, Deliver deliver)
{
	const unsigned char *payload = nullptr;
	uint16_t length = 0;
	COSRet ret = readReply(param, in, inLength, reply != nullptr, shortReply, payload, length);
	if (ret != COS_OK)
		return ret;
	return deliver(payload, length, *reply);
}

} /* namespace taggedframe */
} /* namespace cosapi */

#endif
