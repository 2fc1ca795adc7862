/*
 * Builds every request form of the WBFKey channel and unpacks the matching replies. wrapRequest
 * dispatches on the set's type to a builder that writes into wiped SecretBytes, and wrapCmd passes
 * that same builder to emitBuilt to fill the caller's buffer. Tagged forms place their payload
 * behind the record's send prefix and a BE16 length. Module frames are built by FPModuleFrame, and
 * lock packets carry a 16-bit sum. unwrapCmd dispatches in the same way to per-set unwrappers that
 * strip the tag, check the CRC or sum, open the frame and deliver it; the lock wrappers are static
 * so that the serial lock channel can share them.
 */
#include "COSAPI/CommandChannel/CmdProtocal_WBFKey.h"
#include "COSAPI/CommandChannel/StatusWordReply.h"

#include <vector>

#include "COSAPI/CommandChannel/CmdSetApdu.h"
#include "COSAPI/CommandChannel/CmdSetDispatch.h"
#include "COSAPI/CommandChannel/CmdSet_BinStream.h"
#include "COSAPI/CommandChannel/CmdSet_LockModule.h"
#include "COSAPI/CommandChannel/CmdSet_LockModuleBin.h"
#include "COSAPI/CommandChannel/CmdSet_PureBinStream.h"
#include "COSAPI/CommandChannel/CmdSet_SModule.h"
#include "COSAPI/CommandChannel/CmdSet_SModuleBin.h"
#include "COSAPI/CommandChannel/CmdSet_UKeyEx.h"
#include "COSAPI/CommandChannel/CmdSet_UKeyEx2.h"
#include "COSAPI/CommandChannel/CmdSet_UartUKeyEx.h"
#include "COSAPI/CommandChannel/FPModuleFrame.h"
#include "COSAPI/CommandChannel/FPModuleWire.h"
#include "COSAPI/CommandChannel/LockPacket.h"
#include "COSAPI/CommandChannel/ProtocalParam_WBFKey.h"
#include "COSAPI/CommandChannel/TaggedFrame.h"
#include "COSAPI/CommandChannel/WrapOutput.h"
#include "COSAPI/DeviceIo/CommUtility/ByteReader.h"

using cosapi::cmdset::on;
using namespace cosapi::fpwire;
/* Request bytes are wiped when they go: they may hold a PIN or a key
 * before the cipher runs, or on a plain channel. */
using Bytes = cosapi::crypto::SecretBytes;

namespace tagged = cosapi::taggedframe;
using tagged::hasSendPrefix;
using tagged::ShortReply;

namespace {

/* Prefix and a BE16 length to be filled by endTagged; the payload is
 * appended behind them. */
void beginTagged(const ProtocalParam_WBFKey &param, size_t payloadHint, Bytes &out)
{
	tagged::begin(param.sendPrefix, payloadHint, out);
}

COSRet endTagged(const ProtocalParam_WBFKey &param, Bytes &out)
{
	// Passes the prefix size so that the length field placed behind the prefix can be found. It
	// must follow beginTagged on the same out.
	return tagged::finish(param.sendPrefix.size(), out);
}

/* A module frame around the plain body, behind the tag. */
COSRet buildTaggedModuleFrame(const CmdCryptParam *key, const ProtocalParam_WBFKey &param,
			      const Bytes &plain, Bytes &out)
{
	/* Room for the frame and a whole padding block. */
	beginTagged(param, plain.size() + kFrameOverhead + kCipherBlock, out);
	// The frame is appended after the tag. A failure returns before the length field is filled.
	COSRet ret = FPModuleFrame::build(key, plain.data(), plain.size(), kMaxField16, out);
	if (ret != COS_OK)
		return ret;
	return endTagged(param, out);
}

} /* namespace */

CmdProtocal_WBFKey::~CmdProtocal_WBFKey() = default;

uint16_t CmdProtocal_WBFKey::crc16_calc(const unsigned char *data, size_t length)
{
	return FPModuleFrame::crc16(data, length);
}

COSRet CmdProtocal_WBFKey::wrapCmd(const CmdCryptParam *key, ProtocalParam *param,
				   const CmdSet *request, unsigned char *out, size_t *outLength)
{
	if (!request)
		return COS_ARGUMENTBAD;
	// emitBuilt receives the bytes built by wrapRequest, so wrapCmd and wrapRequest produce the
	// same request bytes.
	return cosapi::wrapout::emitBuilt(
		out, outLength, [&](Bytes &b) { return wrapRequest(key, param, request, b); });
}

COSRet CmdProtocal_WBFKey::unwrapCmd(const CmdCryptParam *key, ProtocalParam *param,
				     const unsigned char *in, size_t inLength, CmdSet *reply)
{
	if (!reply)
		return COS_ARGUMENTBAD;
	// This is null when param is not a ProtocalParam_WBFKey, and the handlers receive it as it is.
	const auto *record = dynamic_cast<const ProtocalParam_WBFKey *>(param);
	return cosapi::cmdset::dispatch(
		*reply,
		on<CmdSet_UKeyEx>([&](auto *set) {
			return unwrapCmd_UKeyEx(record, in, inLength, set);
		}),
		on<CmdSet_BinStream>([&](auto *set) {
			return unwrapCmd_BinStream(record, in, inLength, set);
		}),
		on<CmdSet_SModuleBin>([&](auto *set) {
			return unwrapCmd_SModuleBin(record, in, inLength, set);
		}),
		on<CmdSet_SModule>([&](auto *set) {
			return unwrapCmd_SModule(key, record, in, inLength, set);
		}),
		on<CmdSet_PureBinStream>([&](auto *set) {
			return unwrapCmd_PureBinStream(in, inLength, set);
		}),
		on<CmdSet_UKeyEx2>([&](auto *set) {
			return unwrapCmd_UKeyEx(record, in, inLength, set);
		}),
		on<CmdSet_UartUKeyEx>([&](auto *set) {
			return unwrapCmd_UartUKeyEx(key, record, in, inLength, set);
		}),
		on<CmdSet_LockModule>([&](auto *set) {
			return unwrapCmd_LockModule(in, inLength, set);
		}),
		on<CmdSet_LockModuleBin>([&](auto *set) {
			return unwrapCmd_LockModuleBin(in, inLength, set);
		}));
}

/* ---- wrappers ---- */

namespace {

/* Each request form is built straight into the output bytes; wrapRequest
 * and the lock-packet wrappers (which the serial lock channel shares) use
 * these. */

COSRet buildUKeyEx(const ProtocalParam_WBFKey *param, const CmdSetApdu *request, Bytes &out)
{
	// A missing send prefix or a missing request is an argument error, returned before anything is
	// built.
	if (!hasSendPrefix(param) || !request)
		return COS_ARGUMENTBAD;
	return tagged::buildApdu(param->sendPrefix, *request, out);
}

COSRet buildBinStream(const ProtocalParam_WBFKey *param, const CmdSet_BinStream *request,
		      Bytes &out)
{
	if (!hasSendPrefix(param) || !request || !request->getData())
		return COS_ARGUMENTBAD;
	return tagged::build(param->sendPrefix, request->getData(), request->getDataLength(), out);
}

COSRet buildSModuleBin(const ProtocalParam_WBFKey *param, const CmdSet_SModuleBin *request,
		       Bytes &out)
{
	if (!hasSendPrefix(param) || !request || !request->getData())
		return COS_ARGUMENTBAD;
	const size_t n = request->getDataLength();
	// The ready frame the caller supplies must be longer than a frame header; the output budget
	// adds kFrameCrcLength to it.
	if (n <= kFrameHeaderLength)
		return COS_ARGUMENTBAD;
	// The data plus the CRC must fit within the 16-bit tagged length.
	if (n + kFrameCrcLength > kMaxField16)
		return COS_DATA_LEN_ERROR;
	beginTagged(*param, n + kFrameCrcLength, out);
	COSRet ret = FPModuleFrame::appendReadyFrame(request->getData(), n, out);
	if (ret != COS_OK)
		return ret;
	return endTagged(*param, out);
}

COSRet buildSModule(const CmdCryptParam *key, const ProtocalParam_WBFKey *param,
		    const CmdSet_SModule *request, Bytes &out)
{
	if (!hasSendPrefix(param) || !request ||
	    (request->getDataLength() && !request->getData()))
		return COS_ARGUMENTBAD;
	// The body is the command byte plus the data, so the data length must stay below kMaxField16.
	if (request->getDataLength() >= kMaxField16)
		return COS_DATA_LEN_ERROR;
	/* Room for the frame and a whole padding block. */
	beginTagged(*param, request->getDataLength() + 1 + kFrameOverhead + kCipherBlock, out);
	COSRet ret = FPModuleFrame::buildCommand(key, *request, kMaxField16, out);
	if (ret != COS_OK)
		return ret;
	return endTagged(*param, out);
}

COSRet buildPureBinStream(const CmdSet_PureBinStream *request, Bytes &out)
{
	if (!request || !request->getData())
		return COS_ARGUMENTBAD;
	// These bytes go out with no tag and no frame.
	out.assign(request->getData(), request->getData() + request->getDataLength());
	return COS_OK;
}

COSRet buildUartUKeyEx(const CmdCryptParam *key, const ProtocalParam_WBFKey *param,
		       const CmdSetApdu *request, Bytes &out)
{
	if (!hasSendPrefix(param) || !request)
		return COS_ARGUMENTBAD;
	// The APDU is serialized first, then framed and tagged in the same way as a module command.
	Bytes apdu;
	COSRet ret = cosapi::wrapout::appendApdu(*request, apdu);
	if (ret != COS_OK)
		return ret;
	return buildTaggedModuleFrame(key, *param, apdu, out);
}

COSRet buildLockModule(const CmdSet_LockModule *request, Bytes &out)
{
	if (!request)
		return COS_ARGUMENTBAD;
	uint8_t id = 0;
	bool withCode = false;
	// Command and ACK packets carry a code byte ahead of the data, while data and end-of-data
	// packets do not. Any other package type returns NOT_SUPPORTED.
	switch (request->getPackageType()) {
	case PACKAGE_COMMAND: id = kLockIdCommand; withCode = true; break;
	case PACKAGE_DATA: id = kLockIdData; break;
	case PACKAGE_END_OF_DATA: id = kLockIdEndOfData; break;
	case PACKAGE_ACK: id = kLockIdAck; withCode = true; break;
	default: return COS_NOT_SUPPORTED;
	}
	const auto &data = request->getPackageData();
	// Example: a command packet with 3 data bytes gives 3 + 1 + kLockSumLength. The field counts
	// the code byte, the data and the sum, but not the sync bytes, address, identifier or the
	// length field itself.
	const size_t lengthField = data.size() + (withCode ? 1 : 0) + kLockSumLength;
	if (lengthField > kMaxField16)
		return COS_DATA_LEN_ERROR;

	out.assign(kLockSync, kLockSync + sizeof(kLockSync));
	out.insert(out.end(), request->getAddress().begin(), request->getAddress().end());
	out.push_back(id);
	out.push_back(static_cast<unsigned char>(lengthField >> 8));
	out.push_back(static_cast<unsigned char>(lengthField));
	if (withCode)
		out.push_back(request->getCode());
	out.insert(out.end(), data.begin(), data.end());
	// The sum runs from kLockIdOffset to the end of the bytes written so far, and is appended high
	// byte first.
	const uint16_t sum = FPModuleFrame::sum16(out.data() + kLockIdOffset,
						  out.size() - kLockIdOffset);
	out.push_back(static_cast<unsigned char>(sum >> 8));
	out.push_back(static_cast<unsigned char>(sum));
	return COS_OK;
}

COSRet buildLockModuleBin(const CmdSet_LockModuleBin *request, Bytes &out)
{
	if (!request || !request->getData())
		return COS_ARGUMENTBAD;
	Bytes packet;
	// The packet is built in a separate buffer and swapped in only on success, so out keeps its
	// old contents when building fails.
	COSRet ret = LockPacket::appendReady(request->getData(), request->getDataLength(), packet);
	if (ret == COS_OK)
		out.swap(packet);
	return ret;
}

} /* namespace */

COSRet CmdProtocal_WBFKey::wrapRequest(const CmdCryptParam *key, ProtocalParam *param,
				       const CmdSet *request, cosapi::crypto::SecretBytes &out)
{
	if (!request)
		return COS_ARGUMENTBAD;
	const auto *record = dynamic_cast<const ProtocalParam_WBFKey *>(param);
	return cosapi::cmdset::dispatch(
		*request,
		on<CmdSet_UKeyEx>([&](auto *set) { return buildUKeyEx(record, set, out); }),
		on<CmdSet_BinStream>([&](auto *set) { return buildBinStream(record, set, out); }),
		on<CmdSet_SModuleBin>([&](auto *set) { return buildSModuleBin(record, set, out); }),
		on<CmdSet_SModule>([&](auto *set) { return buildSModule(key, record, set, out); }),
		on<CmdSet_PureBinStream>([&](auto *set) { return buildPureBinStream(set, out); }),
		on<CmdSet_UKeyEx2>([&](auto *set) { return buildUKeyEx(record, set, out); }),
		on<CmdSet_UartUKeyEx>([&](auto *set) {
			return buildUartUKeyEx(key, record, set, out);
		}),
		on<CmdSet_LockModule>([&](auto *set) { return buildLockModule(set, out); }),
		on<CmdSet_LockModuleBin>([&](auto *set) { return buildLockModuleBin(set, out); }));
}

COSRet CmdProtocal_WBFKey::wrapCmd_LockModule(const CmdSet_LockModule *request,
					      unsigned char *out, size_t *outLength)
{
	return cosapi::wrapout::emitBuilt(out, outLength,
					  [&](Bytes &b) { return buildLockModule(request, b); });
}

COSRet CmdProtocal_WBFKey::wrapCmd_LockModuleBin(const CmdSet_LockModuleBin *request,
						 unsigned char *out, size_t *outLength)
{
	return cosapi::wrapout::emitBuilt(out, outLength,
					  [&](Bytes &b) { return buildLockModuleBin(request, b); });
}

/* ---- unwrappers ---- */

COSRet CmdProtocal_WBFKey::unwrapCmd_UKeyEx(const ProtocalParam_WBFKey *param,
					    const unsigned char *in, size_t inLength,
					    CmdSetApdu *reply)
{
	// Short replies are treated as Invalid here. The payload goes to deliverStatusWordReply, which
	// separates the status word from the data.
	return tagged::unwrapReply(param, in, inLength, reply, ShortReply::Invalid,
				   cosapi::deliverStatusWordReply<CmdSetApdu>);
}

COSRet CmdProtocal_WBFKey::unwrapCmd_BinStream(const ProtocalParam_WBFKey *param,
					       const unsigned char *in, size_t inLength,
					       CmdSet_BinStream *reply)
{
	return tagged::unwrapReply(param, in, inLength, reply, ShortReply::Invalid,
				   [](const unsigned char *payload, size_t length, auto &set) {
					   return set.deliverResponse(payload, length);
				   });
}

COSRet CmdProtocal_WBFKey::unwrapCmd_SModuleBin(const ProtocalParam_WBFKey *param,
						const unsigned char *in, size_t inLength,
						CmdSet_SModuleBin *reply)
{
	// This check runs only when a receive prefix is set: the prefix, the length field and the
	// smallest ready frame must all fit in the input.
	if (tagged::hasRecvPrefix(param) && in &&
	    inLength < param->recvPrefix.size() + kTagLengthWidth + kReadyFrameMinReply)
		return COS_ARGUMENTBAD;
	/* The CRC closes the tagged payload. */
	return tagged::unwrapReply(param, in, inLength, reply, ShortReply::ToReader,
				   [](const unsigned char *frame, size_t length, CmdSet &set) {
					   return FPModuleFrame::deliverReadyFrame(
						   frame, length, FPModuleFrame::CrcAt::End,
						   false, set);
				   });
}

COSRet CmdProtocal_WBFKey::unwrapCmd_SModule(const CmdCryptParam *key,
					     const ProtocalParam_WBFKey *param,
					     const unsigned char *in, size_t inLength,
					     CmdSet_SModule *reply)
{
	// The key is captured and passed with the frame to deliverStatusReply, with the CRC position
	// given as AfterBody.
	return tagged::unwrapReply(param, in, inLength, reply, ShortReply::ToReader,
				   [key](const unsigned char *frame, size_t length,
					 CmdSet_SModule &set) {
					   return FPModuleFrame::deliverStatusReply(
						   key, frame, length,
						   FPModuleFrame::CrcAt::AfterBody, set);
				   });
}

COSRet CmdProtocal_WBFKey::unwrapCmd_PureBinStream(const unsigned char *in, size_t inLength,
						   CmdSet_PureBinStream *reply)
{
	if (!in || !reply)
		return COS_ARGUMENTBAD;
	// The raw bytes go to the set with no tag, length or check.
	return reply->deliverResponse(in, inLength);
}

COSRet CmdProtocal_WBFKey::unwrapCmd_UartUKeyEx(const CmdCryptParam *key,
						const ProtocalParam_WBFKey *param,
						const unsigned char *in, size_t inLength,
						CmdSetApdu *reply)
{
	const unsigned char *frame = nullptr;
	uint16_t frameLength = 0;
	// Passes only whether a set was given, because the payload is opened here before it is
	// delivered.
	COSRet ret = tagged::readReply(param, in, inLength, reply != nullptr, ShortReply::ToReader,
				       frame, frameLength);
	if (ret != COS_OK)
		return ret;
	cosapi::crypto::SecretBytes plain;
	// The opened bytes are kept in SecretBytes, so the plain APDU reply is wiped when the function
	// returns.
	ret = FPModuleFrame::openReply(key, frame, frameLength, FPModuleFrame::CrcAt::AfterBody,
				       plain);
	if (ret != COS_OK)
		return ret;
	return cosapi::deliverStatusWordReply(plain.data(), plain.size(), *reply);
}

COSRet CmdProtocal_WBFKey::unwrapCmd_LockModule(const unsigned char *in, size_t inLength,
						CmdSet_LockModule *reply)
{
	if (!in || !reply)
		return COS_ARGUMENTBAD;
	LockPacket::Received packet;
	COSRet ret = LockPacket::read(in, inLength, LockPacket::Check::Sum, packet);
	if (ret != COS_OK)
		return ret;
	return LockPacket::deliver(packet, *reply);
}

COSRet CmdProtocal_WBFKey::unwrapCmd_LockModuleBin(const unsigned char *in, size_t inLength,
						   CmdSet_LockModuleBin *reply)
{
	// Short buffers are refused before parsing. As on the serial lock channel, the set gets the
	// whole packet minus its trailing sum.
	if (!in || !reply || inLength < kLockReadyMinReply)
		return COS_ARGUMENTBAD;
	LockPacket::Received packet;
	COSRet ret = LockPacket::read(in, inLength, LockPacket::Check::Sum, packet);
	if (ret != COS_OK)
		return ret;
	return reply->deliverResponse(in, inLength - kLockSumLength);
}
