/*
 * Turns RWB text and binary command sets into single lines that start with 'U' and end with a line
 * feed, and reads such lines back. Binary commands are hex-encoded with CommUtil_Hex2String before
 * framing. Replies are hex-decoded with CommUtil_String2Hex and passed to deliverStatusWordReply,
 * which separates the status word from the data. wrapCmd follows the two-call pattern, in which a
 * null out returns only the needed length.
 */
#include "COSAPI/CommandChannel/CmdProtocal_SerialRWB.h"
#include "COSAPI/CommandChannel/StatusWordReply.h"

#include <string>
#include <vector>

#include "COSAPI/COSCommon.h"
#include "COSAPI/CommandChannel/CmdSet_RWBBinCmd.h"
#include "COSAPI/CommandChannel/CmdSet_RWBTextCmd.h"
#include "COSAPI/CommandChannel/PlainSerialWire.h"
#include "COSAPI/DeviceIo/CommUtility/ByteReader.h"
#include "COSAPI/DeviceIo/CommUtility/CommUtil.h"

using namespace cosapi::plainserialwire;

namespace {

/* 'U', body, line feed into out (null: length only). */
COSRet putLine(const unsigned char *body, size_t bodyLength, unsigned char *out,
	       size_t *outLength)
{
	// One lead byte and one line feed surround the body.
	const size_t total = bodyLength + 2;
	if (!out) {
		*outLength = total;
		return COS_OK;
	}
	// When a write fails, *outLength is left unchanged and the call returns BUFFER_TOO_SMALL.
	cosapi::ByteWriter w(out, *outLength);
	if (!w.u8(kRwbLeadByte) || !w.bytes(body, bodyLength) || !w.u8(kRwbLineFeed))
		return COS_BUFFER_TOO_SMALL;
	*outLength = total;
	return COS_OK;
}

} /* namespace */

CmdProtocal_SerialRWB::~CmdProtocal_SerialRWB() = default;

COSRet CmdProtocal_SerialRWB::wrapCmd(const CmdCryptParam *, ProtocalParam *,
				      const CmdSet *request, unsigned char *out,
				      size_t *outLength)
{
	if (!request)
		return COS_ARGUMENTBAD;
	if (request->getName() == CmdSet_RWBTextCmd::kName) {
		const CmdSet_RWBTextCmd *text = request->as<CmdSet_RWBTextCmd>();
		if (!text || !text->getData() || !outLength)
			return COS_ARGUMENTBAD;
		return putLine(text->getData(), text->getDataLength(), out, outLength);
	}
	if (request->getName() == CmdSet_RWBBinCmd::kName) {
		const CmdSet_RWBBinCmd *bin = request->as<CmdSet_RWBBinCmd>();
		if (!bin || !bin->getData() || !outLength)
			return COS_ARGUMENTBAD;
		size_t textLength = 0;
		// The first call, with a null buffer, only sizes the hex text; the second call fills it.
		CommUtilRet cu = CommUtil_Hex2String(bin->getData(), bin->getDataLength(), nullptr,
						     &textLength, 1);
		if (cu != COMMUTIL_OK)
			return COSCommon_CommUtilRetConvert(cu);
		// Example: bytes 12 34 become the text "1234" plus its NUL, and the line is 'U', 1234,
		// line feed, six bytes in all.
		std::vector<char> hexText(textLength);
		cu = CommUtil_Hex2String(bin->getData(), bin->getDataLength(), hexText.data(),
					 &textLength, 1);
		if (cu != COMMUTIL_OK)
			return COSCommon_CommUtilRetConvert(cu);
		/* The utility counts its terminating NUL; the line does not carry it. */
		return putLine(reinterpret_cast<const unsigned char *>(hexText.data()),
			       2 * bin->getDataLength(), out, outLength);
	}
	return COS_CMDSET_NOT_SUPPORT;
}

COSRet CmdProtocal_SerialRWB::unwrapCmd(const CmdCryptParam *, ProtocalParam *,
					const unsigned char *in, size_t inLength, CmdSet *reply)
{
	if (!reply)
		return COS_ARGUMENTBAD;
	CmdSet_RWBTextCmd *text = nullptr;
	CmdSet_RWBBinCmd *bin = nullptr;
	if (reply->getName() == CmdSet_RWBTextCmd::kName)
		text = reply->as<CmdSet_RWBTextCmd>();
	else if (reply->getName() == CmdSet_RWBBinCmd::kName)
		bin = reply->as<CmdSet_RWBBinCmd>();
	else
		return COS_CMDSET_NOT_SUPPORT;
	// A reply that is too short is refused here, before bodyLength is derived from inLength.
	if ((!text && !bin) || !in || inLength < kRwbMinReplyLength)
		return COS_ARGUMENTBAD;

	cosapi::ByteReader r(in, inLength);
	uint8_t lead = 0, last = 0;
	const uint8_t *body = nullptr;
	// Everything between the first byte and the last byte is the hex body. Example: "U9000"
	// followed by a line feed is six bytes, with a four-character body that decodes to 90 00.
	const size_t bodyLength = inLength - 2;
	if (!r.u8(lead) || !r.view(bodyLength, body) || !r.u8(last) || lead != kRwbLeadByte ||
	    last != kRwbLineFeed)
		return COS_ARGUMENTBAD;

	/* A NUL inside the text would cut the decoder's string short and
	 * silently drop the rest, so it counts as a non-hex character. */
	const std::string hexText(reinterpret_cast<const char *>(body), bodyLength);
	if (hexText.find('\0') != std::string::npos)
		return COSCommon_CommUtilRetConvert(COMMUTIL_ARGUMENTBAD);
	// Two hex characters make one byte, and the extra byte gives the decoder room. decodedLength
	// is passed in as the buffer's capacity.
	std::vector<unsigned char> decoded(bodyLength / 2 + 1);
	size_t decodedLength = decoded.size();
	CommUtilRet cu = CommUtil_String2Hex(hexText.c_str(), decoded.data(), &decodedLength);
	if (cu != COMMUTIL_OK)
		return COSCommon_CommUtilRetConvert(cu);
	// A reply that decodes to fewer bytes than a status word is not a valid reply.
	if (decodedLength < kRwbStatusWordLength)
		return COS_ARGUMENTBAD;

	if (text)
		return cosapi::deliverStatusWordReply(decoded.data(), decodedLength, *text);
	return cosapi::deliverStatusWordReply(decoded.data(), decodedLength, *bin);
}
