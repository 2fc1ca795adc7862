/*
 * Frames module commands, APDUs, ready module frames and raw streams for the serial fingerprint
 * module and parses replies by the set's name. Module commands go through
 * FPModuleFrame::buildCommand, and APDUs are serialized and framed by buildFrame. Ready frames
 * only gain a CRC, and streams pass unchanged. The record is never used. The sync helpers check
 * received bytes against kSync.
 */
#include "COSAPI/CommandChannel/CmdProtocal_SerialFPModule.h"


#include "COSAPI/CommandChannel/CmdSetApdu.h"
#include "COSAPI/CommandChannel/CmdSet_BinStream.h"
#include "COSAPI/CommandChannel/CmdSet_SModule.h"
#include "COSAPI/CommandChannel/CmdSet_SModuleBin.h"
#include "COSAPI/CommandChannel/CmdSet_UKeyBin.h"
#include "COSAPI/CommandChannel/CmdSet_UKeyEx.h"
#include "COSAPI/CommandChannel/FPModuleFrame.h"
#include "COSAPI/CommandChannel/FPModuleWire.h"
#include "COSAPI/CommandChannel/WrapOutput.h"
#include "COSAPI/CommandChannel/StatusWordReply.h"

using namespace cosapi::fpwire;
/* Request bytes are wiped when they go. */
using Bytes = cosapi::crypto::SecretBytes;

namespace {

/* One frame around the plain body, replacing out. */
COSRet buildFrame(const CmdCryptParam *key, const Bytes &plain, Bytes &out)
{
	// out is cleared first, so no earlier contents come before the frame.
	out.clear();
	return FPModuleFrame::build(key, plain.data(), plain.size(), kMaxField16 + kFrameOverhead,
				    out);
}

} /* namespace */

CmdProtocal_SerialFPModule::~CmdProtocal_SerialFPModule() = default;

uint16_t CmdProtocal_SerialFPModule::crc16_calc(const unsigned char *data, size_t length)
{
	return FPModuleFrame::crc16(data, length);
}

uint16_t CmdProtocal_SerialFPModule::crc16_ibm(const unsigned char *data, size_t length)
{
	// This CRC goes LSB first with polynomial 0xA001, starts at 0 and has no final XOR. Null data
	// or a length of 0 returns 0.
	uint16_t crc = 0;
	for (size_t i = 0; data && i < length; ++i) {
		crc ^= data[i];
		for (int bit = 0; bit < 8; ++bit)
			crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : (crc >> 1);
	}
	return crc;
}

COSRet CmdProtocal_SerialFPModule::getSyncByteLen(size_t *count)
{
	if (!count)
		return COS_ARGUMENTBAD;
	*count = kSyncLength;
	return COS_OK;
}

COSRet CmdProtocal_SerialFPModule::checkSyncBytes(const unsigned char *data, size_t length)
{
	if (!data)
		return COS_ARGUMENTBAD;
	// Only the first kSyncLength bytes are compared, so trailing bytes are allowed; a shorter
	// buffer is invalid.
	if (length < kSyncLength || !std::equal(kSync, kSync + kSyncLength, data))
		return COS_RECEIVE_DATA_INVALID;
	return COS_OK;
}

COSRet CmdProtocal_SerialFPModule::checkSyncByte(unsigned char byte, size_t position)
{
	// Any position past the end of the pattern is invalid.
	if (position < kSyncLength && byte == kSync[position])
		return COS_OK;
	return COS_RECEIVE_DATA_INVALID;
}

COSRet CmdProtocal_SerialFPModule::wrapCmd(const CmdCryptParam *key, ProtocalParam *param,
					   const CmdSet *request, unsigned char *out,
					   size_t *outLength)
{
	// The request is also checked here, so a null request fails before emitBuilt runs.
	if (!request)
		return COS_ARGUMENTBAD;
	return cosapi::wrapout::emitBuilt(
		out, outLength, [&](Bytes &b) { return wrapRequest(key, param, request, b); });
}

COSRet CmdProtocal_SerialFPModule::wrapRequest(const CmdCryptParam *key, ProtocalParam *,
					       const CmdSet *request, Bytes &out)
{
	if (!request)
		return COS_ARGUMENTBAD;
	const std::string &name = request->getName();

	if (name == CmdSet_SModule::kName) {
		const auto *set = request->as<CmdSet_SModule>();
		if (!set)
			return COS_CMDSET_NOT_SUPPORT;
		if (set->getDataLength() && !set->getData())
			return COS_ARGUMENTBAD;
		// Data of kMaxField16 bytes or more is refused before anything is built.
		if (set->getDataLength() >= kMaxField16)
			return COS_DATA_LEN_ERROR;
		out.clear();
		return FPModuleFrame::buildCommand(key, *set, kMaxField16 + kFrameOverhead, out);
	}
	if (name == CmdSet_UKeyEx::kName || name == CmdSet_UKeyBin::kName) {
		const auto *apdu = request->as<CmdSetApdu>();
		const auto *bin = request->as<CmdSet_UKeyBin>();
		size_t length = 0;
		// The CmdSetApdu view is tried first. If neither view exists, the result is
		// COS_CMDSET_NOT_SUPPORT. serialize runs once for the length and once into a buffer of
		// that size.
		COSRet ret = apdu ? apdu->serialize(nullptr, &length)
			     : bin ? bin->serialize(nullptr, &length) : COS_CMDSET_NOT_SUPPORT;
		if (ret != COS_OK)
			return ret;
		Bytes plain(length, 0);
		ret = apdu ? apdu->serialize(plain.data(), &length)
			   : bin->serialize(plain.data(), &length);
		if (ret != COS_OK)
			return ret;
		return buildFrame(key, plain, out);
	}
	if (name == CmdSet_SModuleBin::kName) {
		const auto *set = request->as<CmdSet_SModuleBin>();
		if (!set)
			return COS_CMDSET_NOT_SUPPORT;
		// Null data is refused at any length. The caller's header and body are kept, and a CRC is
		// appended.
		if (!set->getData())
			return COS_ARGUMENTBAD;
		out.clear();
		return FPModuleFrame::appendReadyFrame(set->getData(), set->getDataLength(), out);
	}
	if (name == CmdSet_BinStream::kName) {
		const auto *set = request->as<CmdSet_BinStream>();
		if (!set)
			return COS_CMDSET_NOT_SUPPORT;
		if (set->getDataLength() && !set->getData())
			return COS_ARGUMENTBAD;
		// Null data with length 0 yields an empty request.
		out.assign(set->getData(), set->getData() + set->getDataLength());
		return COS_OK;
	}
	return COS_CMDSET_NOT_SUPPORT;
}

COSRet CmdProtocal_SerialFPModule::unwrapCmd(const CmdCryptParam *key, ProtocalParam *,
					     const unsigned char *in, size_t inLength,
					     CmdSet *reply)
{
	if (!reply)
		return COS_ARGUMENTBAD;
	const std::string &name = reply->getName();

	/* The module answers with the CRC in the frame's last two bytes; the
	 * key replies put it right behind the body. */
	if (name == CmdSet_SModule::kName) {
		auto *set = reply->as<CmdSet_SModule>();
		if (!set)
			return COS_CMDSET_NOT_SUPPORT;
		if (!in)
			return COS_ARGUMENTBAD;
		return FPModuleFrame::deliverStatusReply(key, in, inLength,
							 FPModuleFrame::CrcAt::End, *set);
	}
	if (name == CmdSet_UKeyEx::kName || name == CmdSet_UKeyBin::kName) {
		auto *apdu = reply->as<CmdSetApdu>();
		auto *bin = reply->as<CmdSet_UKeyBin>();
		if (!apdu && !bin)
			return COS_CMDSET_NOT_SUPPORT;
		// inLength = kFrameOverhead + 1 is refused, while kFrameOverhead + 2 passes the length
		// check below.
		if (!in)
			return COS_ARGUMENTBAD;
		/* Room for at least the status word before anything is decrypted. */
		if (inLength <= kFrameOverhead + 1)
			return COS_RECEIVE_DATA_INVALID;
		cosapi::crypto::SecretBytes plain;
		COSRet ret = FPModuleFrame::openReply(key, in, inLength,
						      FPModuleFrame::CrcAt::AfterBody, plain);
		if (ret != COS_OK)
			return ret;
		if (apdu)
			return cosapi::deliverStatusWordReply(plain.data(), plain.size(), *apdu);
		// A UKeyBin reply gets the whole body, status word included, once the body holds at least
		// two bytes.
		if (plain.size() < 2)
			return COS_RECEIVE_DATA_INVALID;
		return bin->deliverResponse(plain.data(), plain.size());
	}
	if (name == CmdSet_SModuleBin::kName) {
		auto *set = reply->as<CmdSet_SModuleBin>();
		if (!set)
			return COS_CMDSET_NOT_SUPPORT;
		// Short ready replies count as argument errors, not as invalid data.
		if (!in || inLength < kReadyFrameMinReply)
			return COS_ARGUMENTBAD;
		return FPModuleFrame::deliverReadyFrame(in, inLength, FPModuleFrame::CrcAt::End,
							false, *set);
	}
	if (name == CmdSet_BinStream::kName) {
		auto *set = reply->as<CmdSet_BinStream>();
		if (!set)
			return COS_CMDSET_NOT_SUPPORT;
		if (!in)
			return COS_ARGUMENTBAD;
		// The received bytes reach the set unchecked.
		return set->deliverResponse(in, inLength);
	}
	return COS_CMDSET_NOT_SUPPORT;
}
