/*
 * Frames HID key traffic for several command sets, dispatched by type to one wrapper and one
 * unwrapper per set. APDU sets use the shared APDU serializer. The module set is framed by
 * FPModuleFrame, under the key when one is given. The reader set gets a five-byte header. Ready
 * module frames and lock packets are completed by their own builders. Replies are split into data
 * and status word, opened as module frames with the CRC at the end, or delivered whole.
 * wrapRequest builds the module frame once and leaves every other set to the base class.
 */
#include "COSAPI/CommandChannel/CmdProtocal_HIDKey.h"
#include "COSAPI/CommandChannel/StatusWordReply.h"

#include <vector>

#include "COSAPI/CommandChannel/CmdSetDispatch.h"
#include "COSAPI/CommandChannel/CmdSet_BinStream.h"
#include "COSAPI/CommandChannel/CmdSet_LockModuleBin.h"
#include "COSAPI/CommandChannel/CmdSet_Reader.h"
#include "COSAPI/CommandChannel/CmdSet_SModule.h"
#include "COSAPI/CommandChannel/CmdSet_SModuleBin.h"
#include "COSAPI/CommandChannel/CmdSet_UKey.h"
#include "COSAPI/CommandChannel/CmdSet_UKeyEx.h"
#include "COSAPI/CommandChannel/CmdSet_UKeyEx_LittleEndian.h"
#include "COSAPI/CommandChannel/FPModuleFrame.h"
#include "COSAPI/CommandChannel/FPModuleWire.h"
#include "COSAPI/CommandChannel/HIDKeyWire.h"
#include "COSAPI/CommandChannel/LockPacket.h"
#include "COSAPI/CommandChannel/WrapOutput.h"

using cosapi::cmdset::on;
using namespace cosapi::fpwire;
/* Request bytes are wiped when they go. */
using Bytes = cosapi::crypto::SecretBytes;
using cosapi::wrapout::emit;

namespace {

/* A module frame around the request's body; the report layer announces
 * the total in 16 bits. */
COSRet buildSModule(const CmdCryptParam *key, const CmdSet_SModule *request, Bytes &frame)
{
	// A non-zero data length with a null data pointer is refused before any framing.
	if (!request || (request->getDataLength() && !request->getData()))
		return COS_ARGUMENTBAD;
	// The frame starts empty, so bytes already in a reused buffer cannot end up in front of the
	// new frame.
	frame.clear();
	// The HID total-length limit is passed in because the report layer announces the frame size in
	// 16 bits.
	return FPModuleFrame::buildCommand(key, *request, cosapi::hidwire::kMaxTotalLength, frame);
}

/* Data, then SW1 SW2. */
template<typename Set>
COSRet unwrapStatusWord(const unsigned char *in, size_t inLength, Set *reply)
{
	// The checks run in this order: a null buffer is ARGUMENTBAD even at zero length. A one-byte
	// reply is RECEIVE_DATA_INVALID even when the reply set is null.
	if (!in)
		return COS_ARGUMENTBAD;
	if (inLength < 2)
		return COS_RECEIVE_DATA_INVALID;
	if (!reply)
		return COS_ARGUMENTBAD;
	return cosapi::deliverStatusWordReply(in, inLength, *reply);
}

} /* namespace */

CmdProtocal_HIDKey::~CmdProtocal_HIDKey() = default;

uint16_t CmdProtocal_HIDKey::crc16_calc(const unsigned char *data, size_t length)
{
	// The module-frame CRC is exposed here so other framings can compute the same checksum.
	return FPModuleFrame::crc16(data, length);
}

COSRet CmdProtocal_HIDKey::wrapCmd(const CmdCryptParam *key, ProtocalParam *,
				   const CmdSet *request, unsigned char *out, size_t *outLength)
{
	// outLength is required for every set; what a null out does is left to each wrapper's output
	// helper.
	if (!request || !outLength)
		return COS_ARGUMENTBAD;
	return cosapi::cmdset::dispatch(
		*request,
		on<CmdSet_UKey>([&](auto *set) { return wrapCmd_UKey(set, out, outLength); }),
		on<CmdSet_UKeyEx>([&](auto *set) { return wrapCmd_UKeyEx(set, out, outLength); }),
		on<CmdSet_UKeyEx_LittleEndian>([&](auto *set) {
			return wrapCmd_UKeyEx_LittleEndian(set, out, outLength);
		}),
		on<CmdSet_SModule>([&](auto *set) {
			return wrapCmd_SModule(key, set, out, outLength);
		}),
		on<CmdSet_Reader>([&](auto *set) { return wrapCmd_Reader(set, out, outLength); }),
		on<CmdSet_BinStream>([&](auto *set) {
			return wrapCmd_BinStream(set, out, outLength);
		}),
		on<CmdSet_SModuleBin>([&](auto *set) {
			return wrapCmd_SModuleBin(set, out, outLength);
		}),
		on<CmdSet_LockModuleBin>([&](auto *set) {
			return wrapCmd_LockModuleBin(set, out, outLength);
		}));
}

COSRet CmdProtocal_HIDKey::wrapRequest(const CmdCryptParam *key, ProtocalParam *param,
				       const CmdSet *request, cosapi::crypto::SecretBytes &out)
{
	/* Enciphered frames are built once; the rest cost little to wrap twice. */
	if (request && request->getName() == CmdSet_SModule::kName) {
		// A set named as the module set but of another type is CMDSET_NOT_SUPPORT.
		const auto *set = request->as<CmdSet_SModule>();
		return set ? buildSModule(key, set, out) : COS_CMDSET_NOT_SUPPORT;
	}
	return CmdProtocal::wrapRequest(key, param, request, out);
}

COSRet CmdProtocal_HIDKey::unwrapCmd(const CmdCryptParam *key, ProtocalParam *,
				     const unsigned char *in, size_t inLength, CmdSet *reply)
{
	// Only the module set's unwrapper uses the key, to open the enciphered reply.
	if (!reply)
		return COS_ARGUMENTBAD;
	return cosapi::cmdset::dispatch(
		*reply,
		on<CmdSet_UKey>([&](auto *set) { return unwrapCmd_UKey(in, inLength, set); }),
		on<CmdSet_UKeyEx>([&](auto *set) { return unwrapCmd_UKeyEx(in, inLength, set); }),
		on<CmdSet_UKeyEx_LittleEndian>([&](auto *set) {
			return unwrapCmd_UKeyEx_LittleEndian(in, inLength, set);
		}),
		on<CmdSet_SModule>([&](auto *set) {
			return unwrapCmd_SModule(key, in, inLength, set);
		}),
		on<CmdSet_Reader>([&](auto *set) { return unwrapCmd_Reader(in, inLength, set); }),
		on<CmdSet_BinStream>([&](auto *set) {
			return unwrapCmd_BinStream(in, inLength, set);
		}),
		on<CmdSet_SModuleBin>([&](auto *set) {
			return unwrapCmd_SModuleBin(in, inLength, set);
		}),
		on<CmdSet_LockModuleBin>([&](auto *set) {
			return unwrapCmd_LockModuleBin(in, inLength, set);
		}));
}

/* ---- wrappers ---- */

COSRet CmdProtocal_HIDKey::wrapCmd_UKey(const CmdSet_UKey *request, unsigned char *out,
					size_t *outLength)
{
	// UKey additionally refuses an announced Lc that has no data; the extended wrapper below does
	// not check this.
	if (!request || !outLength || (request->getLc() && !request->getData()))
		return COS_ARGUMENTBAD;
	return cosapi::wrapout::emitApdu(*request, out, outLength);
}

COSRet CmdProtocal_HIDKey::wrapCmd_UKeyEx(const CmdSetApdu *request, unsigned char *out,
					  size_t *outLength)
{
	if (!request || !outLength)
		return COS_ARGUMENTBAD;
	return cosapi::wrapout::emitApdu(*request, out, outLength);
}

COSRet CmdProtocal_HIDKey::wrapCmd_UKeyEx_LittleEndian(const CmdSetApdu *request,
						       unsigned char *out, size_t *outLength)
{
	// The little-endian set goes through the same serializer, and nothing in this wrapper changes
	// byte order.
	return wrapCmd_UKeyEx(request, out, outLength);
}

COSRet CmdProtocal_HIDKey::wrapCmd_SModule(const CmdCryptParam *key,
					   const CmdSet_SModule *request, unsigned char *out,
					   size_t *outLength)
{
	// outLength is checked here because buildSModule never sees it.
	if (!outLength)
		return COS_ARGUMENTBAD;
	Bytes frame;
	COSRet ret = buildSModule(key, request, frame);
	if (ret != COS_OK)
		return ret;
	return emit(frame, out, outLength);
}

COSRet CmdProtocal_HIDKey::wrapCmd_Reader(const CmdSet_Reader *request, unsigned char *out,
					  size_t *outLength)
{
	if (!request || !outLength || (request->getDataLength() && !request->getData()))
		return COS_ARGUMENTBAD;
	/* One length byte: a longer body would be cut and the reader would
	 * take the rest as the next command. */
	if (request->getDataLength() > 0xFF)
		return COS_DATA_LEN_ERROR;
	// The header is class, command, P1, P2 and the length byte, followed by the data. Example: 3
	// data bytes give an 8-byte request whose fifth byte is 0x03.
	Bytes bytes = { cosapi::hidwire::kReaderClass, request->getCommand(), request->getP1(),
			request->getP2(), static_cast<unsigned char>(request->getDataLength()) };
	if (request->getDataLength())
		bytes.insert(bytes.end(), request->getData(),
			     request->getData() + request->getDataLength());
	return emit(bytes, out, outLength);
}

COSRet CmdProtocal_HIDKey::wrapCmd_BinStream(const CmdSet_BinStream *request, unsigned char *out,
					     size_t *outLength)
{
	return cosapi::wrapout::emitBinStream(request, out, outLength);
}

COSRet CmdProtocal_HIDKey::wrapCmd_SModuleBin(const CmdSet_SModuleBin *request,
					      unsigned char *out, size_t *outLength)
{
	// Unlike the other sets, a null data pointer is refused even when the length is zero.
	if (!request || !request->getData() || !outLength)
		return COS_ARGUMENTBAD;
	Bytes frame;
	// The caller supplies a complete module frame, and the builder appends its CRC.
	COSRet ret = FPModuleFrame::appendReadyFrame(request->getData(), request->getDataLength(),
						     frame);
	if (ret != COS_OK)
		return ret;
	return emit(frame, out, outLength);
}

COSRet CmdProtocal_HIDKey::wrapCmd_LockModuleBin(const CmdSet_LockModuleBin *request,
						 unsigned char *out, size_t *outLength)
{
	// A null data pointer is refused here whatever the length; LockPacket completes the packet.
	if (!request || !request->getData() || !outLength)
		return COS_ARGUMENTBAD;
	Bytes packet;
	COSRet ret = LockPacket::appendReady(request->getData(), request->getDataLength(), packet);
	if (ret != COS_OK)
		return ret;
	return emit(packet, out, outLength);
}

/* ---- unwrappers ---- */

COSRet CmdProtocal_HIDKey::unwrapCmd_UKey(const unsigned char *in, size_t inLength,
					  CmdSetApdu *reply)
{
	// The plain and extended APDU sets share the data-then-status-word split.
	return unwrapStatusWord(in, inLength, reply);
}

COSRet CmdProtocal_HIDKey::unwrapCmd_UKeyEx(const unsigned char *in, size_t inLength,
					    CmdSetApdu *reply)
{
	return unwrapStatusWord(in, inLength, reply);
}

COSRet CmdProtocal_HIDKey::unwrapCmd_UKeyEx_LittleEndian(const unsigned char *in,
							 size_t inLength, CmdSetApdu *reply)
{
	// The little-endian set's reply is split the same way as the other APDU sets.
	return unwrapStatusWord(in, inLength, reply);
}

COSRet CmdProtocal_HIDKey::unwrapCmd_Reader(const unsigned char *in, size_t inLength,
					    CmdSet_Reader *reply)
{
	// Reader replies end with a status word just like APDU replies.
	return unwrapStatusWord(in, inLength, reply);
}

COSRet CmdProtocal_HIDKey::unwrapCmd_SModule(const CmdCryptParam *key, const unsigned char *in,
					     size_t inLength, CmdSet_SModule *reply)
{
	if (!in)
		return COS_ARGUMENTBAD;
	// A reply must be longer than the module frame's fixed overhead before any decoding starts.
	if (inLength <= kFrameOverhead)
		return COS_RECEIVE_DATA_INVALID;
	if (!reply)
		return COS_ARGUMENTBAD;
	/* The joined reply ends with the CRC. */
	return FPModuleFrame::deliverStatusReply(key, in, inLength, FPModuleFrame::CrcAt::End,
						 *reply);
}

COSRet CmdProtocal_HIDKey::unwrapCmd_SModuleBin(const unsigned char *in, size_t inLength,
						CmdSet_SModuleBin *reply)
{
	// A short reply is reported as ARGUMENTBAD here, not as RECEIVE_DATA_INVALID.
	if (!in || !reply || inLength < kReadyFrameMinReply)
		return COS_ARGUMENTBAD;
	/* These modules answer some commands with a bare header and no CRC. */
	return FPModuleFrame::deliverReadyFrame(in, inLength, FPModuleFrame::CrcAt::End, true,
						*reply);
}

COSRet CmdProtocal_HIDKey::unwrapCmd_BinStream(const unsigned char *in, size_t inLength,
					       CmdSet_BinStream *reply)
{
	if (!in || !reply)
		return COS_ARGUMENTBAD;
	// Stream replies are passed up whole, with no status word split off.
	return reply->deliverResponse(in, inLength);
}

COSRet CmdProtocal_HIDKey::unwrapCmd_LockModuleBin(const unsigned char *in, size_t inLength,
						   CmdSet_LockModuleBin *reply)
{
	if (!in || !reply)
		return COS_ARGUMENTBAD;
	// The lock packet set parses its own reply bytes.
	return reply->deliverResponse(in, inLength);
}
