#include "COSAPI/CommandChannel/CmdProtocal_WBFKey.h"
#include "COSAPI/CommandChannel/StatusWordReply.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "COSAPI/CommandChannel/CmdSetApdu.h"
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
#include "COSAPI/CommandChannel/ProtocalParam_WBFKey.h"
#include "COSAPI/DeviceIo/CommUtility/ByteReader.h"

using namespace cosapi::fpwire;
using Bytes = std::vector<unsigned char>;

namespace {

/* The output rule of every wrapper. */
COSRet emit(const Bytes &bytes, unsigned char *out, size_t *outLength)
{
	if (!out) {
		*outLength = bytes.size();
		return COS_OK;
	}
	if (*outLength < bytes.size())
		return COS_BUFFER_TOO_SMALL;
	std::copy(bytes.begin(), bytes.end(), out);
	*outLength = bytes.size();
	return COS_OK;
}

/* Prefix and a BE16 length to be filled by endTagged; the payload is
 * appended behind them. */
void beginTagged(const ProtocalParam_WBFKey &param, size_t payloadHint, Bytes &out)
{
	out.clear();
	out.reserve(param.sendPrefix.size() + kTagLengthWidth + payloadHint);
	out.insert(out.end(), param.sendPrefix.begin(), param.sendPrefix.end());
	out.insert(out.end(), kTagLengthWidth, 0);
}

COSRet endTagged(const ProtocalParam_WBFKey &param, Bytes &out)
{
	const size_t header = param.sendPrefix.size() + kTagLengthWidth;
	const size_t length = out.size() - header;
	if (length > kMaxField16)
		return COS_DATA_LEN_ERROR;
	out[header - 2] = static_cast<unsigned char>(length >> 8);
	out[header - 1] = static_cast<unsigned char>(length);
	return COS_OK;
}

/* Prefix, BE16 payload length, payload. */
COSRet buildTagged(const ProtocalParam_WBFKey &param, const unsigned char *payload,
		   size_t length, Bytes &out)
{
	if (length > kMaxField16)
		return COS_DATA_LEN_ERROR;
	beginTagged(param, length, out);
	if (length)
		out.insert(out.end(), payload, payload + length);
	return endTagged(param, out);
}

bool hasSendPrefix(const ProtocalParam_WBFKey *param)
{
	return param && !param->sendPrefix.empty();
}

bool hasRecvPrefix(const ProtocalParam_WBFKey *param)
{
	return param && !param->recvPrefix.empty();
}

bool startsWith(const Bytes &prefix, const unsigned char *in, size_t inLength)
{
	return inLength >= prefix.size() && std::equal(prefix.begin(), prefix.end(), in);
}

/* Appends the set's APDU to out. */
COSRet appendApdu(const CmdSetApdu &request, Bytes &out)
{
	size_t length = 0;
	COSRet ret = request.serialize(nullptr, &length);
	if (ret != COS_OK)
		return ret;
	const size_t at = out.size();
	out.resize(at + length);
	ret = request.serialize(out.data() + at, &length);
	out.resize(ret == COS_OK ? at + length : at);
	return ret;
}

struct ModuleFrameView {
	uint8_t flag = 0;
	const unsigned char *body = nullptr;
	uint16_t bodyLength = 0;
};

/* A tagged reply holding one module frame. Every length is checked against
 * the bytes received: the frame within the reply, body and CRC within the
 * frame. */
COSRet readTaggedModuleFrame(const ProtocalParam_WBFKey &param, const unsigned char *in,
			     size_t inLength, ModuleFrameView &view)
{
	const size_t prefixLength = param.recvPrefix.size();
	if (inLength < prefixLength + kTagLengthWidth || !startsWith(param.recvPrefix, in, inLength))
		return COS_RECEIVE_DATA_INVALID;
	cosapi::ByteReader reply(in, inLength);
	uint16_t frameLength = 0;
	const unsigned char *frame = nullptr;
	if (!reply.skip(prefixLength) || !reply.be16(frameLength) || frameLength <= kFrameOverhead ||
	    !reply.view(frameLength, frame))
		return COS_RECEIVE_DATA_INVALID;

	cosapi::ByteReader r(frame, frameLength);
	uint16_t crc = 0;
	if (!r.seek(kFrameFlagOffset) || !r.u8(view.flag) || !r.be16(view.bodyLength) ||
	    !r.view(view.bodyLength, view.body) || !r.be16(crc))
		return COS_RECEIVE_DATA_INVALID;
	if (crc != FPModuleFrame::crc16(view.body, view.bodyLength))
		return COS_RECEIVE_DATA_INVALID;
	/* An empty body has no status byte (and nothing to decrypt). */
	if (view.bodyLength == 0)
		return COS_RECEIVE_DATA_INVALID;
	return COS_OK;
}

/* The plain body of a tagged module-frame reply, decrypted when flagged. */
COSRet openTaggedModuleBody(const CmdCryptParam *key, const ProtocalParam_WBFKey &param,
			    const unsigned char *in, size_t inLength, Bytes &plain)
{
	ModuleFrameView view;
	COSRet ret = readTaggedModuleFrame(param, in, inLength, view);
	if (ret != COS_OK)
		return ret;
	return FPModuleFrame::openBody(key, view.flag, view.body, view.bodyLength, plain);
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
	if (!request || !outLength)
		return COS_ARGUMENTBAD;
	Bytes bytes;
	COSRet ret = wrapRequest(key, param, request, bytes);
	if (ret != COS_OK)
		return ret;
	return emit(bytes, out, outLength);
}

COSRet CmdProtocal_WBFKey::unwrapCmd(const CmdCryptParam *key, ProtocalParam *param,
				     const unsigned char *in, size_t inLength, CmdSet *reply)
{
	if (!reply)
		return COS_ARGUMENTBAD;
	const auto *record = dynamic_cast<const ProtocalParam_WBFKey *>(param);
	const std::string &name = reply->getName();

	if (name == CmdSet_UKeyEx::kName) {
		auto *set = reply->as<CmdSet_UKeyEx>();
		return set ? unwrapCmd_UKeyEx(record, in, inLength, set) : COS_CMDSET_NOT_SUPPORT;
	}
	if (name == CmdSet_BinStream::kName) {
		auto *set = reply->as<CmdSet_BinStream>();
		return set ? unwrapCmd_BinStream(record, in, inLength, set) : COS_CMDSET_NOT_SUPPORT;
	}
	if (name == CmdSet_SModuleBin::kName) {
		auto *set = reply->as<CmdSet_SModuleBin>();
		return set ? unwrapCmd_SModuleBin(record, in, inLength, set)
			   : COS_CMDSET_NOT_SUPPORT;
	}
	if (name == CmdSet_SModule::kName) {
		auto *set = reply->as<CmdSet_SModule>();
		return set ? unwrapCmd_SModule(key, record, in, inLength, set)
			   : COS_CMDSET_NOT_SUPPORT;
	}
	if (name == CmdSet_PureBinStream::kName) {
		auto *set = reply->as<CmdSet_PureBinStream>();
		return set ? unwrapCmd_PureBinStream(in, inLength, set) : COS_CMDSET_NOT_SUPPORT;
	}
	if (name == CmdSet_UKeyEx2::kName) {
		auto *set = reply->as<CmdSet_UKeyEx2>();
		return set ? unwrapCmd_UKeyEx(record, in, inLength, set) : COS_CMDSET_NOT_SUPPORT;
	}
	if (name == CmdSet_UartUKeyEx::kName) {
		auto *set = reply->as<CmdSet_UartUKeyEx>();
		return set ? unwrapCmd_UartUKeyEx(key, record, in, inLength, set)
			   : COS_CMDSET_NOT_SUPPORT;
	}
	if (name == CmdSet_LockModule::kName) {
		auto *set = reply->as<CmdSet_LockModule>();
		return set ? unwrapCmd_LockModule(in, inLength, set) : COS_CMDSET_NOT_SUPPORT;
	}
	if (name == CmdSet_LockModuleBin::kName) {
		auto *set = reply->as<CmdSet_LockModuleBin>();
		return set ? unwrapCmd_LockModuleBin(in, inLength, set) : COS_CMDSET_NOT_SUPPORT;
	}
	return COS_CMDSET_NOT_SUPPORT;
}

/* ---- wrappers ---- */

namespace {

/* Each request form is built straight into the output bytes; the static
 * wrappers and wrapRequest share these. */

COSRet buildUKeyEx(const ProtocalParam_WBFKey *param, const CmdSetApdu *request, Bytes &out)
{
	if (!hasSendPrefix(param) || !request)
		return COS_ARGUMENTBAD;
	beginTagged(*param, 0, out);
	COSRet ret = appendApdu(*request, out);
	if (ret != COS_OK)
		return ret;
	return endTagged(*param, out);
}

COSRet buildBinStream(const ProtocalParam_WBFKey *param, const CmdSet_BinStream *request,
		      Bytes &out)
{
	if (!hasSendPrefix(param) || !request || !request->getData())
		return COS_ARGUMENTBAD;
	return buildTagged(*param, request->getData(), request->getDataLength(), out);
}

COSRet buildSModuleBin(const ProtocalParam_WBFKey *param, const CmdSet_SModuleBin *request,
		       Bytes &out)
{
	if (!hasSendPrefix(param) || !request || !request->getData())
		return COS_ARGUMENTBAD;
	const size_t n = request->getDataLength();
	if (n <= kFrameHeaderLength)
		return COS_ARGUMENTBAD;
	if (n + kFrameCrcLength > kMaxField16)
		return COS_DATA_LEN_ERROR;
	const unsigned char *ready = request->getData();
	const uint16_t crc = FPModuleFrame::crc16(ready + kFrameHeaderLength, n - kFrameHeaderLength);
	beginTagged(*param, n + kFrameCrcLength, out);
	out.insert(out.end(), ready, ready + n);
	out.push_back(static_cast<unsigned char>(crc >> 8));
	out.push_back(static_cast<unsigned char>(crc));
	return endTagged(*param, out);
}

COSRet buildSModule(const CmdCryptParam *key, const ProtocalParam_WBFKey *param,
		    const CmdSet_SModule *request, Bytes &out)
{
	if (!hasSendPrefix(param) || !request ||
	    (request->getDataLength() && !request->getData()))
		return COS_ARGUMENTBAD;
	if (request->getDataLength() >= kMaxField16)
		return COS_DATA_LEN_ERROR;
	Bytes plain;
	plain.reserve(1 + request->getDataLength());
	plain.push_back(request->getCommand());
	if (request->getDataLength())
		plain.insert(plain.end(), request->getData(),
			     request->getData() + request->getDataLength());
	/* Room for the frame and a whole padding block. */
	beginTagged(*param, plain.size() + kFrameOverhead + kCipherBlock, out);
	COSRet ret = FPModuleFrame::build(key, plain.data(), plain.size(), kMaxField16, out);
	if (ret != COS_OK)
		return ret;
	return endTagged(*param, out);
}

COSRet buildPureBinStream(const CmdSet_PureBinStream *request, Bytes &out)
{
	if (!request || !request->getData())
		return COS_ARGUMENTBAD;
	out.assign(request->getData(), request->getData() + request->getDataLength());
	return COS_OK;
}

COSRet buildUartUKeyEx(const CmdCryptParam *key, const ProtocalParam_WBFKey *param,
		       const CmdSetApdu *request, Bytes &out)
{
	if (!hasSendPrefix(param) || !request)
		return COS_ARGUMENTBAD;
	Bytes apdu;
	COSRet ret = appendApdu(*request, apdu);
	if (ret != COS_OK)
		return ret;
	beginTagged(*param, apdu.size() + kFrameOverhead + kCipherBlock, out);
	ret = FPModuleFrame::build(key, apdu.data(), apdu.size(), kMaxField16, out);
	if (ret != COS_OK)
		return ret;
	return endTagged(*param, out);
}

COSRet buildLockModule(const CmdSet_LockModule *request, Bytes &out)
{
	if (!request)
		return COS_ARGUMENTBAD;
	uint8_t id = 0;
	bool withCode = false;
	switch (request->getPackageType()) {
	case PACKAGE_COMMAND: id = kLockIdCommand; withCode = true; break;
	case PACKAGE_DATA: id = kLockIdData; break;
	case PACKAGE_END_OF_DATA: id = kLockIdEndOfData; break;
	case PACKAGE_ACK: id = kLockIdAck; withCode = true; break;
	default: return COS_NOT_SUPPORTED;
	}
	const Bytes &data = request->getPackageData();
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
	const size_t n = request->getDataLength();
	if (n <= kLockIdOffset + 2)
		return COS_ARGUMENTBAD;
	const unsigned char *ready = request->getData();
	const uint16_t sum = FPModuleFrame::sum16(ready + kLockIdOffset, n - kLockIdOffset);
	out.assign(ready, ready + n);
	out.push_back(static_cast<unsigned char>(sum >> 8));
	out.push_back(static_cast<unsigned char>(sum));
	return COS_OK;
}

/* The output rule of the static wrappers around one builder. */
template<typename Build>
COSRet wrapWith(unsigned char *out, size_t *outLength, Build build)
{
	if (!outLength)
		return COS_ARGUMENTBAD;
	Bytes bytes;
	COSRet ret = build(bytes);
	if (ret != COS_OK)
		return ret;
	return emit(bytes, out, outLength);
}

} /* namespace */

COSRet CmdProtocal_WBFKey::wrapRequest(const CmdCryptParam *key, ProtocalParam *param,
				       const CmdSet *request, std::vector<unsigned char> &out)
{
	if (!request)
		return COS_ARGUMENTBAD;
	const auto *record = dynamic_cast<const ProtocalParam_WBFKey *>(param);
	const std::string &name = request->getName();

	if (name == CmdSet_UKeyEx::kName) {
		const auto *set = request->as<CmdSet_UKeyEx>();
		return set ? buildUKeyEx(record, set, out) : COS_CMDSET_NOT_SUPPORT;
	}
	if (name == CmdSet_BinStream::kName) {
		const auto *set = request->as<CmdSet_BinStream>();
		return set ? buildBinStream(record, set, out) : COS_CMDSET_NOT_SUPPORT;
	}
	if (name == CmdSet_SModuleBin::kName) {
		const auto *set = request->as<CmdSet_SModuleBin>();
		return set ? buildSModuleBin(record, set, out) : COS_CMDSET_NOT_SUPPORT;
	}
	if (name == CmdSet_SModule::kName) {
		const auto *set = request->as<CmdSet_SModule>();
		return set ? buildSModule(key, record, set, out) : COS_CMDSET_NOT_SUPPORT;
	}
	if (name == CmdSet_PureBinStream::kName) {
		const auto *set = request->as<CmdSet_PureBinStream>();
		return set ? buildPureBinStream(set, out) : COS_CMDSET_NOT_SUPPORT;
	}
	if (name == CmdSet_UKeyEx2::kName) {
		const auto *set = request->as<CmdSet_UKeyEx2>();
		return set ? buildUKeyEx(record, set, out) : COS_CMDSET_NOT_SUPPORT;
	}
	if (name == CmdSet_UartUKeyEx::kName) {
		const auto *set = request->as<CmdSet_UartUKeyEx>();
		return set ? buildUartUKeyEx(key, record, set, out) : COS_CMDSET_NOT_SUPPORT;
	}
	if (name == CmdSet_LockModule::kName) {
		const auto *set = request->as<CmdSet_LockModule>();
		return set ? buildLockModule(set, out) : COS_CMDSET_NOT_SUPPORT;
	}
	if (name == CmdSet_LockModuleBin::kName) {
		const auto *set = request->as<CmdSet_LockModuleBin>();
		return set ? buildLockModuleBin(set, out) : COS_CMDSET_NOT_SUPPORT;
	}
	return COS_CMDSET_NOT_SUPPORT;
}

COSRet CmdProtocal_WBFKey::wrapCmd_UKeyEx(const ProtocalParam_WBFKey *param,
					  const CmdSetApdu *request, unsigned char *out,
					  size_t *outLength)
{
	return wrapWith(out, outLength, [&](Bytes &b) { return buildUKeyEx(param, request, b); });
}

COSRet CmdProtocal_WBFKey::wrapCmd_BinStream(const ProtocalParam_WBFKey *param,
					     const CmdSet_BinStream *request, unsigned char *out,
					     size_t *outLength)
{
	return wrapWith(out, outLength,
			[&](Bytes &b) { return buildBinStream(param, request, b); });
}

COSRet CmdProtocal_WBFKey::wrapCmd_SModuleBin(const ProtocalParam_WBFKey *param,
					      const CmdSet_SModuleBin *request,
					      unsigned char *out, size_t *outLength)
{
	return wrapWith(out, outLength,
			[&](Bytes &b) { return buildSModuleBin(param, request, b); });
}

COSRet CmdProtocal_WBFKey::wrapCmd_SModule(const CmdCryptParam *key,
					   const ProtocalParam_WBFKey *param,
					   const CmdSet_SModule *request, unsigned char *out,
					   size_t *outLength)
{
	return wrapWith(out, outLength,
			[&](Bytes &b) { return buildSModule(key, param, request, b); });
}

COSRet CmdProtocal_WBFKey::wrapCmd_PureBinStream(const CmdSet_PureBinStream *request,
						 unsigned char *out, size_t *outLength)
{
	return wrapWith(out, outLength, [&](Bytes &b) { return buildPureBinStream(request, b); });
}

COSRet CmdProtocal_WBFKey::wrapCmd_UartUKeyEx(const CmdCryptParam *key,
					      const ProtocalParam_WBFKey *param,
					      const CmdSetApdu *request, unsigned char *out,
					      size_t *outLength)
{
	return wrapWith(out, outLength,
			[&](Bytes &b) { return buildUartUKeyEx(key, param, request, b); });
}

COSRet CmdProtocal_WBFKey::wrapCmd_LockModule(const CmdSet_LockModule *request,
					      unsigned char *out, size_t *outLength)
{
	return wrapWith(out, outLength, [&](Bytes &b) { return buildLockModule(request, b); });
}

COSRet CmdProtocal_WBFKey::wrapCmd_LockModuleBin(const CmdSet_LockModuleBin *request,
						 unsigned char *out, size_t *outLength)
{
	return wrapWith(out, outLength, [&](Bytes &b) { return buildLockModuleBin(request, b); });
}

/* ---- unwrappers ---- */

COSRet CmdProtocal_WBFKey::unwrapCmd_UKeyEx(const ProtocalParam_WBFKey *param,
					    const unsigned char *in, size_t inLength,
					    CmdSetApdu *reply)
{
	if (!hasRecvPrefix(param) || !in)
		return COS_ARGUMENTBAD;
	if (inLength <= 1)
		return COS_RECEIVE_DATA_INVALID;
	if (!reply)
		return COS_ARGUMENTBAD;
	const size_t prefixLength = param->recvPrefix.size();
	if (inLength < prefixLength + 4 || !startsWith(param->recvPrefix, in, inLength))
		return COS_RECEIVE_DATA_INVALID;
	cosapi::ByteReader r(in, inLength);
	uint16_t length = 0;
	const unsigned char *data = nullptr;
	uint16_t statusWord = 0;
	if (!r.skip(prefixLength) || !r.be16(length) || length <= 1 || !r.view(length - 2, data) ||
	    !r.be16(statusWord))
		return COS_RECEIVE_DATA_INVALID;
	reply->setStatusWord(statusWord);
	return reply->deliverResponse(data, length - 2u);
}

COSRet CmdProtocal_WBFKey::unwrapCmd_BinStream(const ProtocalParam_WBFKey *param,
					       const unsigned char *in, size_t inLength,
					       CmdSet_BinStream *reply)
{
	if (!hasRecvPrefix(param) || !in)
		return COS_ARGUMENTBAD;
	if (inLength <= 1)
		return COS_RECEIVE_DATA_INVALID;
	if (!reply)
		return COS_ARGUMENTBAD;
	const size_t prefixLength = param->recvPrefix.size();
	if (inLength < prefixLength + kTagLengthWidth ||
	    !startsWith(param->recvPrefix, in, inLength))
		return COS_RECEIVE_DATA_INVALID;
	cosapi::ByteReader r(in, inLength);
	uint16_t length = 0;
	const unsigned char *data = nullptr;
	if (!r.skip(prefixLength) || !r.be16(length) || !r.view(length, data))
		return COS_RECEIVE_DATA_INVALID;
	return reply->deliverResponse(data, length);
}

COSRet CmdProtocal_WBFKey::unwrapCmd_SModuleBin(const ProtocalParam_WBFKey *param,
						const unsigned char *in, size_t inLength,
						CmdSet_SModuleBin *reply)
{
	if (!hasRecvPrefix(param) || !in)
		return COS_ARGUMENTBAD;
	const size_t prefixLength = param->recvPrefix.size();
	if (inLength < prefixLength + 13 || !reply)
		return COS_ARGUMENTBAD;
	if (!startsWith(param->recvPrefix, in, inLength))
		return COS_RECEIVE_DATA_INVALID;
	cosapi::ByteReader r(in, inLength);
	uint16_t frameLength = 0;
	const unsigned char *frame = nullptr;
	if (!r.skip(prefixLength) || !r.be16(frameLength) || frameLength < kFrameOverhead ||
	    !r.view(frameLength, frame))
		return COS_RECEIVE_DATA_INVALID;
	/* The CRC is the last two bytes of the frame; the body must end before it. */
	cosapi::ByteReader f(frame, frameLength - kFrameCrcLength);
	uint16_t bodyLength = 0;
	const unsigned char *body = nullptr;
	if (!f.seek(kFrameBodyLengthOffset) || !f.be16(bodyLength) || !f.view(bodyLength, body))
		return COS_RECEIVE_DATA_INVALID;
	cosapi::ByteReader tail(frame + frameLength - kFrameCrcLength, kFrameCrcLength);
	uint16_t crc = 0;
	if (!tail.be16(crc) || crc != FPModuleFrame::crc16(body, bodyLength))
		return COS_RECEIVE_DATA_INVALID;
	return reply->deliverResponse(frame, frameLength - kFrameCrcLength);
}

COSRet CmdProtocal_WBFKey::unwrapCmd_SModule(const CmdCryptParam *key,
					     const ProtocalParam_WBFKey *param,
					     const unsigned char *in, size_t inLength,
					     CmdSet_SModule *reply)
{
	if (!hasRecvPrefix(param) || !in || !reply)
		return COS_ARGUMENTBAD;
	Bytes plain;
	COSRet ret = openTaggedModuleBody(key, *param, in, inLength, plain);
	if (ret != COS_OK)
		return ret;
	if (plain.empty())
		return COS_RECEIVE_DATA_INVALID;
	reply->setStatus(plain[0]);
	return reply->deliverResponse(plain.data() + 1, plain.size() - 1);
}

COSRet CmdProtocal_WBFKey::unwrapCmd_PureBinStream(const unsigned char *in, size_t inLength,
						   CmdSet_PureBinStream *reply)
{
	if (!in || !reply)
		return COS_ARGUMENTBAD;
	return reply->deliverResponse(in, inLength);
}

COSRet CmdProtocal_WBFKey::unwrapCmd_UartUKeyEx(const CmdCryptParam *key,
						const ProtocalParam_WBFKey *param,
						const unsigned char *in, size_t inLength,
						CmdSetApdu *reply)
{
	if (!hasRecvPrefix(param) || !in || !reply)
		return COS_ARGUMENTBAD;
	Bytes plain;
	COSRet ret = openTaggedModuleBody(key, *param, in, inLength, plain);
	if (ret != COS_OK)
		return ret;
	return cosapi::deliverStatusWordReply(plain.data(), plain.size(), *reply);
}

COSRet CmdProtocal_WBFKey::unwrapCmd_LockModule(const unsigned char *in, size_t inLength,
						CmdSet_LockModule *reply)
{
	if (!in)
		return COS_ARGUMENTBAD;
	if (inLength <= 10)
		return COS_RECEIVE_DATA_INVALID;
	if (!reply)
		return COS_ARGUMENTBAD;
	cosapi::ByteReader r(in, inLength);
	uint8_t sync[2] = {};
	unsigned char address[kLockAddressLength] = {};
	uint8_t id = 0;
	uint16_t length = 0;
	if (!r.bytes(sync, sizeof(sync)) || std::memcmp(sync, kLockSync, sizeof(sync)) != 0)
		return COS_RECEIVE_DATA_INVALID;
	const unsigned char *content = nullptr;
	uint16_t sum = 0;
	if (!r.bytes(address, sizeof(address)) || !r.u8(id) || !r.be16(length) ||
	    length < kLockSumLength || !r.view(length - kLockSumLength, content) || !r.be16(sum))
		return COS_RECEIVE_DATA_INVALID;
	if (sum != FPModuleFrame::sum16(in + kLockIdOffset, length + 1u))
		return COS_RECEIVE_DATA_INVALID;

	const size_t contentLength = length - kLockSumLength;
	switch (id) {
	case kLockIdCommand:
	case kLockIdAck:
		/* Command and acknowledge packages carry at least their code. */
		if (contentLength < 1)
			return COS_RECEIVE_DATA_INVALID;
		return reply->compose_package(id == kLockIdCommand ? PACKAGE_COMMAND : PACKAGE_ACK,
					      address, content[0], content + 1, contentLength - 1);
	case kLockIdData:
	case kLockIdEndOfData:
		return reply->compose_package(id == kLockIdData ? PACKAGE_DATA : PACKAGE_END_OF_DATA,
					      address, 0, content, contentLength);
	default:
		return COS_RECEIVE_DATA_INVALID;
	}
}

COSRet CmdProtocal_WBFKey::unwrapCmd_LockModuleBin(const unsigned char *in, size_t inLength,
						   CmdSet_LockModuleBin *reply)
{
	if (!in || !reply || inLength < 11)
		return COS_ARGUMENTBAD;
	cosapi::ByteReader r(in, inLength);
	uint16_t length = 0;
	const unsigned char *covered = nullptr;
	uint16_t sum = 0;
	if (!r.seek(kLockLengthOffset) || !r.be16(length) || !r.seek(kLockIdOffset) ||
	    !r.view(length + 1u, covered) || !r.be16(sum))
		return COS_RECEIVE_DATA_INVALID;
	if (sum != FPModuleFrame::sum16(covered, length + 1u))
		return COS_RECEIVE_DATA_INVALID;
	return reply->deliverResponse(in, inLength - kLockSumLength);
}
