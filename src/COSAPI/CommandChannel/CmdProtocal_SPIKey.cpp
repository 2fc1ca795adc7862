/*
 * Wraps UKeyEx APDUs and BinStream bytes for the SPI key channel and unwraps their replies,
 * dispatching on the set's name. Each request is built by taggedframe behind the record's
 * sendPrefix into a SecretBytes and then copied out by emit. Each reply is checked and split by
 * tagged::unwrapReply before its payload reaches the set. The key argument is never used, so the
 * same bytes go out with or without channel parameters.
 */
#include "COSAPI/CommandChannel/CmdProtocal_SPIKey.h"

#include "COSAPI/CommandChannel/CmdSet_BinStream.h"
#include "COSAPI/CommandChannel/CmdSet_UKeyEx.h"
#include "COSAPI/CommandChannel/ProtocalParam_SPIKey.h"
#include "COSAPI/CommandChannel/StatusWordReply.h"
#include "COSAPI/CommandChannel/TaggedFrame.h"
#include "COSAPI/CommandChannel/WrapOutput.h"

namespace tagged = cosapi::taggedframe;
/* Request bytes are wiped when they go. */
using Bytes = cosapi::crypto::SecretBytes;

using cosapi::wrapout::emit;
using tagged::ShortReply;

CmdProtocal_SPIKey::~CmdProtocal_SPIKey() = default;

COSRet CmdProtocal_SPIKey::wrapCmd(const CmdCryptParam *, ProtocalParam *param,
				   const CmdSet *request, unsigned char *out, size_t *outLength)
{
	if (!request)
		return COS_ARGUMENTBAD;
	// A param of another type gives a null record, which is passed to the static builders as it
	// is.
	const auto *record = dynamic_cast<const ProtocalParam_SPIKey *>(param);
	const std::string &name = request->getName();
	if (name == CmdSet_UKeyEx::kName) {
		// UKeyEx sets are reached through their CmdSetApdu base; a null view counts as
		// unsupported.
		const auto *set = request->as<CmdSetApdu>();
		return set ? wrapCmd_UKeyEx(record, set, out, outLength) : COS_CMDSET_NOT_SUPPORT;
	}
	if (name == CmdSet_BinStream::kName) {
		const auto *set = request->as<CmdSet_BinStream>();
		return set ? wrapCmd_BinStream(record, set, out, outLength)
			   : COS_CMDSET_NOT_SUPPORT;
	}
	return COS_CMDSET_NOT_SUPPORT;
}

COSRet CmdProtocal_SPIKey::unwrapCmd(const CmdCryptParam *, ProtocalParam *param,
				     const unsigned char *in, size_t inLength, CmdSet *reply)
{
	if (!reply)
		return COS_ARGUMENTBAD;
	const auto *record = dynamic_cast<const ProtocalParam_SPIKey *>(param);
	const std::string &name = reply->getName();
	if (name == CmdSet_UKeyEx::kName) {
		auto *set = reply->as<CmdSetApdu>();
		return set ? unwrapCmd_UKeyEx(record, in, inLength, set) : COS_CMDSET_NOT_SUPPORT;
	}
	if (name == CmdSet_BinStream::kName) {
		auto *set = reply->as<CmdSet_BinStream>();
		return set ? unwrapCmd_BinStream(record, in, inLength, set)
			   : COS_CMDSET_NOT_SUPPORT;
	}
	return COS_CMDSET_NOT_SUPPORT;
}

COSRet CmdProtocal_SPIKey::wrapCmd_UKeyEx(const ProtocalParam_SPIKey *param,
					  const CmdSetApdu *request, unsigned char *out,
					  size_t *outLength)
{
	// The APDU is built whole in bytes before anything is copied, so a build failure leaves out
	// untouched.
	if (!tagged::hasSendPrefix(param) || !request || !outLength)
		return COS_ARGUMENTBAD;
	Bytes bytes;
	COSRet ret = tagged::buildApdu(param->sendPrefix, *request, bytes);
	if (ret != COS_OK)
		return ret;
	return emit(bytes, out, outLength);
}

COSRet CmdProtocal_SPIKey::wrapCmd_BinStream(const ProtocalParam_SPIKey *param,
					     const CmdSet_BinStream *request, unsigned char *out,
					     size_t *outLength)
{
	// Null data is refused even when the length is 0.
	if (!tagged::hasSendPrefix(param) || !request || !request->getData() || !outLength)
		return COS_ARGUMENTBAD;
	Bytes bytes;
	COSRet ret = tagged::build(param->sendPrefix, request->getData(),
				   request->getDataLength(), bytes);
	if (ret != COS_OK)
		return ret;
	return emit(bytes, out, outLength);
}

COSRet CmdProtocal_SPIKey::unwrapCmd_UKeyEx(const ProtocalParam_SPIKey *param,
					    const unsigned char *in, size_t inLength,
					    CmdSetApdu *reply)
{
	/* A body of one byte or none has no status word. */
	return tagged::unwrapReply(param, in, inLength, reply, ShortReply::Invalid,
				   cosapi::deliverStatusWordReply<CmdSetApdu>);
}

COSRet CmdProtocal_SPIKey::unwrapCmd_BinStream(const ProtocalParam_SPIKey *param,
					       const unsigned char *in, size_t inLength,
					       CmdSet_BinStream *reply)
{
	// The payload behind the tagged header goes to the set unparsed. Short bodies get the same
	// ShortReply::Invalid handling as APDU replies.
	return tagged::unwrapReply(param, in, inLength, reply, ShortReply::Invalid,
				   [](const unsigned char *payload, size_t length, auto &set) {
					   return set.deliverResponse(payload, length);
				   });
}
