/*
 * Frames fingerprint-module command sets for the Bluetooth link: a command set goes through
 * FPModuleFrame with its key, a ready binary frame gets a CRC appended, and a raw stream passes
 * unchanged. Replies are routed by the reply set's name to the matching FPModuleFrame delivery or
 * delivered raw; the protocol record is never read.
 */
#include "COSAPI/CommandChannel/CmdProtocal_Bluetooth.h"

#include <algorithm>
#include <vector>

#include "COSAPI/CommandChannel/CmdSet_BinStream.h"
#include "COSAPI/CommandChannel/CmdSet_SModule.h"
#include "COSAPI/CommandChannel/CmdSet_SModuleBin.h"
#include "COSAPI/CommandChannel/FPModuleFrame.h"
#include "COSAPI/CommandChannel/FPModuleWire.h"
#include "COSAPI/CommandChannel/WrapOutput.h"

using namespace cosapi::fpwire;
/* Request bytes are wiped when they go. */
using Bytes = cosapi::crypto::SecretBytes;

namespace {

/* Size of the adapter's work buffers; no frame may exceed it. */
constexpr size_t kMaxFrame = 102400;

// Every framed request is bounded by the adapter's 102400-byte work buffers before the shared emit
// copies or sizes it.
COSRet emit(const Bytes &bytes, unsigned char *out, size_t *outLength)
{
	if (bytes.size() > kMaxFrame)
		return COS_BUFFER_TOO_SMALL;
	return cosapi::wrapout::emit(bytes, out, outLength);
}

} /* namespace */

CmdProtocal_Bluetooth::~CmdProtocal_Bluetooth() = default;

// The same CRC16 as FPModuleFrame, so ready frames and built frames agree.
uint16_t CmdProtocal_Bluetooth::crc16_calc(const unsigned char *data, size_t length)
{
	return FPModuleFrame::crc16(data, length);
}

COSRet CmdProtocal_Bluetooth::wrapCmd(const CmdCryptParam *key, ProtocalParam *,
				      const CmdSet *request, unsigned char *out,
				      size_t *outLength)
{
	if (!request || !outLength)
		return COS_ARGUMENTBAD;
	const std::string &name = request->getName();
	if (name == CmdSet_SModule::kName) {
		const auto *set = request->as<CmdSet_SModule>();
		if (!set)
			return COS_CMDSET_NOT_SUPPORT;
		if (set->getDataLength() && !set->getData())
			return COS_ARGUMENTBAD;
		/* The body's length field is 16 bits: refused rather than cut. */
		if (set->getDataLength() >= kMaxField16)
			return COS_DATA_LEN_ERROR;
		Bytes frame;
		// The build limit is the largest 16-bit field plus the frame overhead, matching the length
		// check above.
		COSRet ret = FPModuleFrame::buildCommand(key, *set, kMaxField16 + kFrameOverhead, frame);
		if (ret != COS_OK)
			return ret;
		return emit(frame, out, outLength);
	}
	if (name == CmdSet_SModuleBin::kName) {
		const auto *set = request->as<CmdSet_SModuleBin>();
		if (!set)
			return COS_CMDSET_NOT_SUPPORT;
		const size_t n = set->getDataLength();
		// A ready frame must hold at least one byte past its header, since the CRC covers only the
		// bytes after the header.
		if (!set->getData() || n <= kFrameHeaderLength)
			return COS_ARGUMENTBAD;
		const unsigned char *ready = set->getData();
		const uint16_t crc = crc16_calc(ready + kFrameHeaderLength, n - kFrameHeaderLength);
		Bytes frame(ready, ready + n);
		// The CRC is appended high byte first.
		frame.push_back(static_cast<unsigned char>(crc >> 8));
		frame.push_back(static_cast<unsigned char>(crc));
		return emit(frame, out, outLength);
	}
	if (name == CmdSet_BinStream::kName) {
		const auto *set = request->as<CmdSet_BinStream>();
		if (!set)
			return COS_CMDSET_NOT_SUPPORT;
		if (set->getDataLength() && !set->getData())
			return COS_ARGUMENTBAD;
		// Raw streams are bounded here because they skip the local emit's size check.
		if (set->getDataLength() > kMaxFrame)
			return COS_BUFFER_TOO_SMALL;
		return cosapi::wrapout::emitBinStream(set, out, outLength);
	}
	return COS_CMDSET_NOT_SUPPORT;
}

COSRet CmdProtocal_Bluetooth::unwrapCmd(const CmdCryptParam *key, ProtocalParam *,
					const unsigned char *in, size_t inLength, CmdSet *reply)
{
	if (!reply)
		return COS_ARGUMENTBAD;
	const std::string &name = reply->getName();
	if (name == CmdSet_SModule::kName) {
		auto *set = reply->as<CmdSet_SModule>();
		if (!set)
			return COS_CMDSET_NOT_SUPPORT;
		if (!in)
			return COS_ARGUMENTBAD;
		// The key goes to the frame reader, which is told the CRC sits at the frame's end.
		return FPModuleFrame::deliverStatusReply(key, in, inLength,
							 FPModuleFrame::CrcAt::End, *set);
	}
	if (name == CmdSet_SModuleBin::kName) {
		auto *set = reply->as<CmdSet_SModuleBin>();
		if (!set)
			return COS_CMDSET_NOT_SUPPORT;
		// Input no longer than kFrameOverhead is refused before the frame reader sees it.
		if (!in || inLength <= kFrameOverhead)
			return COS_ARGUMENTBAD;
		/* A length field claiming more than arrived is refused by the
		 * frame reader, never read past. */
		return FPModuleFrame::deliverReadyFrame(in, inLength, FPModuleFrame::CrcAt::End,
							false, *set);
	}
	if (name == CmdSet_BinStream::kName) {
		auto *set = reply->as<CmdSet_BinStream>();
		if (!set)
			return COS_CMDSET_NOT_SUPPORT;
		if (!in)
			return COS_ARGUMENTBAD;
		// Raw replies go to the set unchanged, with no CRC or length check.
		return set->deliverResponse(in, inLength);
	}
	return COS_CMDSET_NOT_SUPPORT;
}
