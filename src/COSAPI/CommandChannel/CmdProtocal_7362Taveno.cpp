/*
 * Frames a serialized extended APDU or raw stream bytes behind a header of send magic, record tag,
 * command word, body length and checksum, then zero-pads the frame to whole blocks. Replies are
 * parsed as receive magic, tag, frame status, body length and checksum; the status is mapped
 * first, then the body is bounded and checksummed before it goes to the reply set.
 */
#include "COSAPI/CommandChannel/CmdProtocal_7362Taveno.h"

#include <algorithm>
#include <cstring>

#include "COSAPI/CommandChannel/CmdSet_BinStream.h"
#include "COSAPI/CommandChannel/CmdSet_UKeyEx.h"
#include "COSAPI/CommandChannel/ProtocalParam_7362Taveno.h"
#include "COSAPI/CommandChannel/StatusWordReply.h"
#include "COSAPI/CommandChannel/TavenoWire.h"
#include "COSAPI/DeviceIo/CommUtility/ByteReader.h"
#include "COSAPI/DeviceIo/CommUtility/CommUtilCryptoSecretAllocator.h"

using namespace cosapi::tavenowire;
/* Frames may carry PINs and keys in clear: wiped when freed. */
using Bytes = cosapi::crypto::SecretBytes;

namespace {

enum class Kind { Apdu, Stream, Other };

// Name and cast must both agree; a set whose name matches but whose cast fails counts as Other and
// is refused.
Kind kindOf(const CmdSet &set)
{
	if (set.getName() == CmdSet_UKeyEx::kName && set.as<CmdSet_UKeyEx>())
		return Kind::Apdu;
	if (set.getName() == CmdSet_BinStream::kName && set.as<CmdSet_BinStream>())
		return Kind::Stream;
	return Kind::Other;
}

} /* namespace */

CmdProtocal_7362Taveno::~CmdProtocal_7362Taveno() = default;

uint32_t CmdProtocal_7362Taveno::calc_checksum(const unsigned char *data, size_t length,
					       bool skipChecksum)
{
	// A null pointer sums nothing, giving ~0 = 0xFFFFFFFF. Only the low 16 bits travel: bytes
	// summing to 0x0123 give 0xFFFFFEDC, sent as FE DC.
	uint32_t sum = 0;
	for (size_t i = 0; data && i < length; ++i) {
		if (skipChecksum && (i == kChecksumOffset || i == kChecksumOffset + 1))
			continue;
		sum += data[i];
	}
	return ~sum;
}

uint32_t CmdProtocal_7362Taveno::calc_checksum(const std::vector<unsigned char> &data,
					       bool skipChecksum)
{
	return calc_checksum(data.data(), data.size(), skipChecksum);
}

COSRet CmdProtocal_7362Taveno::frameStatus2COSRet(uint16_t status)
{
	switch (status) {
	case kStatusOk:
		return COS_OK;
	case kStatusCommandInvalid:
		return COS_COMMAND_INVALID;
	case kStatusTimeout:
		return COS_DEV_TIMEOUT;
	case kStatusCommunicateFail:
		return COS_COMMUNICATE_FAIL;
	case kStatusBusy:
		return COS_DEV_BUSY;
	case kStatusTypeInvalid:
		return COS_CMD_TYPE_INVALID;
	// Any status not listed maps to UNKOWN.
	default:
		return COS_UNKOWN;
	}
}

COSRet CmdProtocal_7362Taveno::wrapCmd(const CmdCryptParam *, ProtocalParam *param,
				       const CmdSet *request, unsigned char *out,
				       size_t *outLength)
{
	if (!request)
		return COS_ARGUMENTBAD;
	const Kind kind = kindOf(*request);
	if (kind == Kind::Other)
		return COS_CMDSET_NOT_SUPPORT;
	const auto *record = dynamic_cast<const ProtocalParam_7362Taveno *>(param);
	if (!record || !outLength)
		return COS_ARGUMENTBAD;

	Bytes body;
	if (kind == Kind::Apdu) {
		const auto &apdu = *request->as<CmdSet_UKeyEx>();
		size_t length = 0;
		// Serialized twice: once for its length, once into the body sized to it.
		COSRet ret = apdu.serialize(nullptr, &length);
		if (ret != COS_OK)
			return ret;
		body.resize(length);
		ret = apdu.serialize(body.data(), &length);
		if (ret != COS_OK)
			return ret;
		body.resize(length);
	} else {
		const auto &stream = *request->as<CmdSet_BinStream>();
		if (stream.getDataLength())
			body.assign(stream.getData(), stream.getData() + stream.getDataLength());
	}
	/* The length field would carry only the low 16 bits. */
	if (body.size() > 0xFFFF)
		return COS_DATA_LEN_ERROR;

	Bytes frame(kSendMagic, kSendMagic + kMagicLength);
	frame.push_back(static_cast<unsigned char>(record->tag >> 8));
	frame.push_back(static_cast<unsigned char>(record->tag));
	frame.push_back(record->commandWord[0]);
	frame.push_back(record->commandWord[1]);
	frame.push_back(static_cast<unsigned char>(body.size() >> 8));
	frame.push_back(static_cast<unsigned char>(body.size()));
	// The checksum slot starts as zero, so summing the whole frame here equals summing with the
	// slot skipped, as the reply check does.
	frame.push_back(0);
	frame.push_back(0);
	frame.insert(frame.end(), body.begin(), body.end());
	const uint32_t checksum = calc_checksum(frame.data(), frame.size(), false);
	frame[kChecksumOffset] = static_cast<unsigned char>(checksum >> 8);
	frame[kChecksumOffset + 1] = static_cast<unsigned char>(checksum);
	// The zero padding up to the next multiple of kBlockSize falls after the checksummed bytes; a
	// frame one and a half blocks long grows to two.
	if (frame.size() % kBlockSize)
		frame.resize(frame.size() + kBlockSize - frame.size() % kBlockSize, 0);

	if (!out) {
		*outLength = frame.size();
		return COS_OK;
	}
	if (*outLength < frame.size())
		return COS_BUFFER_TOO_SMALL;
	std::copy(frame.begin(), frame.end(), out);
	*outLength = frame.size();
	return COS_OK;
}

COSRet CmdProtocal_7362Taveno::unwrapCmd(const CmdCryptParam *, ProtocalParam *param,
					 const unsigned char *in, size_t inLength, CmdSet *reply)
{
	const auto *record = dynamic_cast<const ProtocalParam_7362Taveno *>(param);
	if (!record || !in)
		return COS_ARGUMENTBAD;
	if (inLength < kHeaderLength)
		return COS_RECEIVE_DATA_INVALID;
	if (!reply)
		return COS_ARGUMENTBAD;
	const Kind kind = kindOf(*reply);
	if (kind == Kind::Other)
		return COS_CMDSET_NOT_SUPPORT;

	cosapi::ByteReader r(in, inLength);
	unsigned char magic[kMagicLength];
	uint16_t tag = 0, status = 0, bodyLength = 0, checksum = 0;
	// The reply header carries the frame status where the request had the command word.
	if (!r.bytes(magic, kMagicLength) || !r.be16(tag) || !r.be16(status) ||
	    !r.be16(bodyLength) || !r.be16(checksum))
		return COS_RECEIVE_DATA_INVALID;
	if (std::memcmp(magic, kRecvMagic, kMagicLength) != 0)
		return COS_RECEIVE_DATA_INVALID;
	// A non-OK frame status returns before the body or checksum are checked, so a busy reply needs
	// no valid body.
	const COSRet frameRet = frameStatus2COSRet(status);
	if (frameRet != COS_OK)
		return frameRet;
	// An APDU body needs at least its two status-word bytes; the tag is compared only for raw
	// streams.
	if (kind == Kind::Apdu && bodyLength < 2)
		return COS_RECEIVE_DATA_INVALID;
	if (kind == Kind::Stream && tag != record->tag)
		return COS_RECEIVE_DATA_INVALID;
	const unsigned char *body = nullptr;
	// Fails when the stated body length runs past the bytes received; any padding after the body
	// is ignored.
	if (!r.view(bodyLength, body))
		return COS_RECEIVE_DATA_INVALID;
	// Computed over header and body only, with the checksum bytes skipped, and compared on its low
	// 16 bits.
	const uint32_t expected = calc_checksum(in, kHeaderLength + bodyLength, true);
	if (static_cast<uint16_t>(expected) != checksum)
		return COS_DEV_CHECKDATA_FAIL;

	if (kind == Kind::Apdu)
		return cosapi::deliverStatusWordReply(body, bodyLength, *reply->as<CmdSet_UKeyEx>());
	return reply->deliverResponse(bodyLength ? body : nullptr, bodyLength);
}
