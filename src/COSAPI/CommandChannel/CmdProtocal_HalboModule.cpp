/*
 * Wraps SModule and SModuleBin sets for the Halbo module channel and unwraps their replies.
 * wrapRequest picks the builder by set name. buildPhase then writes the command block that the
 * record's writePhase flag chooses, and adds a module frame from FPModuleFrame only in the write
 * phase. The static wrapCmd variants run the same builders through emitBuilt, so every entry point
 * produces the same bytes. Replies go to FPModuleFrame with the CRC read right after the body,
 * because the read phase returns filler behind the frame.
 */
#include "COSAPI/CommandChannel/CmdProtocal_HalboModule.h"

#include "COSAPI/CommandChannel/CmdSet_SModule.h"
#include "COSAPI/CommandChannel/CmdSet_SModuleBin.h"
#include "COSAPI/CommandChannel/FPModuleFrame.h"
#include "COSAPI/CommandChannel/FPModuleWire.h"
#include "COSAPI/CommandChannel/HalboModuleWire.h"
#include "COSAPI/CommandChannel/ProtocalParam_HalboModule.h"
#include "COSAPI/CommandChannel/WrapOutput.h"

using namespace cosapi::fpwire;
using namespace cosapi::halbowire;
/* Request bytes are wiped when they go. */
using Bytes = cosapi::crypto::SecretBytes;

namespace {

/* The block-length byte and the command block of the phase. */
void appendCommandBlock(bool writePhase, Bytes &out)
{
	// Either table is copied for sizeof(kWriteCommand) bytes, and the rest of the block up to
	// kCommandBlockLength is zero-filled behind them.
	const uint8_t *opcode = writePhase ? kWriteCommand : kReadCommand;
	out.push_back(static_cast<unsigned char>(kCommandBlockLength));
	out.insert(out.end(), opcode, opcode + sizeof(kWriteCommand));
	out.insert(out.end(), kCommandBlockLength - sizeof(kWriteCommand), 0x00);
}

/* The phase's command block and, in a write phase, the frame appendFrame
 * adds behind it. */
template<typename Set, typename AppendFrame>
COSRet buildPhase(const ProtocalParam_HalboModule *param, const Set *request, Bytes &bytes,
		  AppendFrame appendFrame)
{
	// Every check runs before bytes is cleared, so a refused request leaves the caller's buffer
	// untouched. The data check also applies in the read phase, where the data is never sent.
	if (!param || !request || (request->getDataLength() && !request->getData()))
		return COS_ARGUMENTBAD;
	bytes.clear();
	appendCommandBlock(param->writePhase, bytes);
	// A read phase sends only the command block and succeeds without calling appendFrame.
	return param->writePhase ? appendFrame(*request) : COS_OK;
}

COSRet buildSModule(const CmdCryptParam *key, const ProtocalParam_HalboModule *param,
		    const CmdSet_SModule *request, Bytes &bytes)
{
	return buildPhase(param, request, bytes, [&](const CmdSet_SModule &set) {
		/* A body beyond the 16-bit length field is refused, not cut. */
		return FPModuleFrame::buildCommand(key, set, kMaxField16 + kFrameOverhead, bytes);
	});
}

COSRet buildSModuleBin(const ProtocalParam_HalboModule *param, const CmdSet_SModuleBin *request,
		       Bytes &bytes)
{
	// buildPhase lets null data through when the length is 0; this lambda refuses null data at any
	// length.
	return buildPhase(param, request, bytes, [&](const CmdSet_SModuleBin &set) {
		/* The caller's ready header and body (encrypted by the caller if
		 * at all); only the CRC is added. */
		if (!set.getData())
			return COS_ARGUMENTBAD;
		return FPModuleFrame::appendReadyFrame(set.getData(), set.getDataLength(), bytes);
	});
}

} /* namespace */

CmdProtocal_HalboModule::~CmdProtocal_HalboModule() = default;

uint16_t CmdProtocal_HalboModule::crc16_calc(const unsigned char *data, size_t length)
{
	// This is the same FPModuleFrame CRC that the frame builders use.
	return FPModuleFrame::crc16(data, length);
}

COSRet CmdProtocal_HalboModule::wrapCmd(const CmdCryptParam *key, ProtocalParam *param,
					const CmdSet *request, unsigned char *out,
					size_t *outLength)
{
	// emitBuilt runs wrapRequest into a SecretBytes and passes the result to out and outLength.
	return cosapi::wrapout::emitBuilt(
		out, outLength, [&](Bytes &b) { return wrapRequest(key, param, request, b); });
}

COSRet CmdProtocal_HalboModule::wrapRequest(const CmdCryptParam *key, ProtocalParam *param,
					    const CmdSet *request, Bytes &out)
{
	if (!request)
		return COS_ARGUMENTBAD;
	// A param of another type yields a null record, which buildPhase refuses with COS_ARGUMENTBAD.
	const auto *record = dynamic_cast<const ProtocalParam_HalboModule *>(param);
	const std::string &name = request->getName();
	// The name selects the branch. A set whose name matches but whose as<> view is null is
	// reported as unsupported, and so is any other name.
	if (name == CmdSet_SModule::kName) {
		const auto *set = request->as<CmdSet_SModule>();
		return set ? buildSModule(key, record, set, out) : COS_CMDSET_NOT_SUPPORT;
	}
	if (name == CmdSet_SModuleBin::kName) {
		const auto *set = request->as<CmdSet_SModuleBin>();
		return set ? buildSModuleBin(record, set, out) : COS_CMDSET_NOT_SUPPORT;
	}
	return COS_CMDSET_NOT_SUPPORT;
}

// The record is not needed here, because a reply frame is parsed the same way whichever phase
// fetched it. Only SModule replies use the key.
COSRet CmdProtocal_HalboModule::unwrapCmd(const CmdCryptParam *key, ProtocalParam *,
					  const unsigned char *in, size_t inLength, CmdSet *reply)
{
	if (!reply)
		return COS_ARGUMENTBAD;
	const std::string &name = reply->getName();
	if (name == CmdSet_SModule::kName) {
		auto *set = reply->as<CmdSet_SModule>();
		if (!set)
			return COS_CMDSET_NOT_SUPPORT;
		return unwrapCmd_SModule(key, in, inLength, set);
	}
	if (name == CmdSet_SModuleBin::kName) {
		auto *set = reply->as<CmdSet_SModuleBin>();
		if (!set)
			return COS_CMDSET_NOT_SUPPORT;
		return unwrapCmd_SModuleBin(in, inLength, set);
	}
	return COS_CMDSET_NOT_SUPPORT;
}

COSRet CmdProtocal_HalboModule::wrapCmd_SModule(const CmdCryptParam *key,
						const ProtocalParam_HalboModule *param,
						const CmdSet_SModule *request, unsigned char *out,
						size_t *outLength)
{
	return cosapi::wrapout::emitBuilt(
		out, outLength, [&](Bytes &b) { return buildSModule(key, param, request, b); });
}

COSRet CmdProtocal_HalboModule::wrapCmd_SModuleBin(const ProtocalParam_HalboModule *param,
						   const CmdSet_SModuleBin *request,
						   unsigned char *out, size_t *outLength)
{
	return cosapi::wrapout::emitBuilt(
		out, outLength, [&](Bytes &b) { return buildSModuleBin(param, request, b); });
}

COSRet CmdProtocal_HalboModule::unwrapCmd_SModule(const CmdCryptParam *key,
						  const unsigned char *in, size_t inLength,
						  CmdSet_SModule *reply)
{
	// A null input or reply is refused before FPModuleFrame sees it.
	if (!in || !reply)
		return COS_ARGUMENTBAD;
	/* The data-in is as long as the read asked for: filler follows the CRC. */
	return FPModuleFrame::deliverStatusReply(key, in, inLength,
						 FPModuleFrame::CrcAt::AfterBody, *reply);
}

COSRet CmdProtocal_HalboModule::unwrapCmd_SModuleBin(const unsigned char *in, size_t inLength,
						     CmdSet_SModuleBin *reply)
{
	if (!in || !reply)
		return COS_ARGUMENTBAD;
	/* Everything but the last two received bytes goes up, filler included. */
	return FPModuleFrame::deliverReadyFrame(in, inLength, FPModuleFrame::CrcAt::AfterBody,
						false, *reply);
}
