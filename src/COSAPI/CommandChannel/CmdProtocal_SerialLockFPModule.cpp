/*
 * Frames requests and replies for the serial lock channel. wrapCmd sends lock packets through the
 * shared CmdProtocal_WBFKey builders and byte streams through emitBinStream. Module commands go
 * through a local builder that gives them the lock packet's outer shape, with a CRC where a lock
 * packet has its sum. unwrapCmd picks the reply handling by the set's name and reads the bytes
 * with LockPacket, checking a sum for lock packets and a CRC for module frames. Neither path reads
 * the key or the protocol record.
 */
#include "COSAPI/CommandChannel/CmdProtocal_SerialLockFPModule.h"

#include <cstring>
#include <vector>

#include "COSAPI/CommandChannel/CmdProtocal_WBFKey.h"
#include "COSAPI/CommandChannel/CmdSetDispatch.h"
#include "COSAPI/CommandChannel/CmdSet_BinStream.h"
#include "COSAPI/CommandChannel/CmdSet_LockModule.h"
#include "COSAPI/CommandChannel/CmdSet_LockModuleBin.h"
#include "COSAPI/CommandChannel/CmdSet_SModule.h"
#include "COSAPI/CommandChannel/FPModuleFrame.h"
#include "COSAPI/CommandChannel/FPModuleWire.h"
#include "COSAPI/CommandChannel/WrapOutput.h"
#include "COSAPI/CommandChannel/LockPacket.h"

using cosapi::cmdset::on;
using namespace cosapi::fpwire;
/* Request bytes are wiped when they go. */
using Bytes = cosapi::crypto::SecretBytes;
using cosapi::wrapout::emit;

namespace {

/* Header of the module frame on this channel: the lock packet's outer
 * shape with address FF FF 00 00 and identifier 00. */
constexpr unsigned char kModuleHeader[kLockLengthOffset] = { 0xEF, 0x01, 0xFF, 0xFF,
							     0x00, 0x00, 0x00 };

// Writes the value as two bytes, high byte first. Bits above 16 are dropped, so wrapModuleFrame
// checks its length against kMaxField16 before calling this.
void pushBe16(Bytes &bytes, size_t value)
{
	bytes.push_back(static_cast<unsigned char>(value >> 8));
	bytes.push_back(static_cast<unsigned char>(value));
}

// Builds the header, length field, command byte, data and CRC in one buffer, then hands it to
// emit. Example: command 0x07 with two data bytes gives a body of 3 bytes and a length field of 3
// + kLockSumLength. The CRC covers only those 3 body bytes, not the header or the length field.
COSRet wrapModuleFrame(const CmdSet_SModule *set, unsigned char *out, size_t *outLength)
{
	// A nonzero length with no data pointer is refused. A zero length with a null pointer is
	// accepted and sends the command byte alone.
	if (set->getDataLength() && !set->getData())
		return COS_ARGUMENTBAD;
	const size_t bodyLength = 1 + set->getDataLength();
	// The length field counts the body and the CRC, and it must not exceed kMaxField16.
	if (bodyLength + kLockSumLength > kMaxField16)
		return COS_DATA_LEN_ERROR;
	Bytes frame(kModuleHeader, kModuleHeader + sizeof(kModuleHeader));
	pushBe16(frame, bodyLength + kLockSumLength);
	// Remembered so that the CRC starts after the length field and covers the body alone.
	const size_t bodyStart = frame.size();
	frame.push_back(set->getCommand());
	if (set->getDataLength())
		frame.insert(frame.end(), set->getData(), set->getData() + set->getDataLength());
	pushBe16(frame, FPModuleFrame::crc16(frame.data() + bodyStart, bodyLength));
	return emit(frame, out, outLength);
}

} /* namespace */

CmdProtocal_SerialLockFPModule::~CmdProtocal_SerialLockFPModule() = default;

uint16_t CmdProtocal_SerialLockFPModule::crc16_calc(const unsigned char *data, size_t length)
{
	return FPModuleFrame::crc16(data, length);
}

COSRet CmdProtocal_SerialLockFPModule::getSyncByteLen(size_t *count)
{
	if (!count)
		return COS_ARGUMENTBAD;
	*count = sizeof(kLockSync);
	return COS_OK;
}

// Only the first sizeof(kLockSync) bytes are compared, and any bytes after them are not examined.
COSRet CmdProtocal_SerialLockFPModule::checkSyncBytes(const unsigned char *data, size_t length)
{
	if (!data || length < sizeof(kLockSync) ||
	    std::memcmp(data, kLockSync, sizeof(kLockSync)) != 0)
		return COS_ARGUMENTBAD;
	return COS_OK;
}

COSRet CmdProtocal_SerialLockFPModule::wrapCmd(const CmdCryptParam *, ProtocalParam *,
					       const CmdSet *request, unsigned char *out,
					       size_t *outLength)
{
	// out is not checked here; each builder receives it exactly as it was given.
	if (!request || !outLength)
		return COS_ARGUMENTBAD;
	/* The lock packet is written as on every other lock channel. */
	return cosapi::cmdset::dispatch(
		*request,
		on<CmdSet_LockModule>([&](auto *set) {
			return CmdProtocal_WBFKey::wrapCmd_LockModule(set, out, outLength);
		}),
		on<CmdSet_LockModuleBin>([&](auto *set) {
			return CmdProtocal_WBFKey::wrapCmd_LockModuleBin(set, out, outLength);
		}),
		on<CmdSet_SModule>([&](auto *set) { return wrapModuleFrame(set, out, outLength); }),
		on<CmdSet_BinStream>([&](auto *set) {
			return cosapi::wrapout::emitBinStream(set, out, outLength);
		}));
}

COSRet CmdProtocal_SerialLockFPModule::unwrapCmd(const CmdCryptParam *, ProtocalParam *,
						 const unsigned char *in, size_t inLength,
						 CmdSet *reply)
{
	if (!reply)
		return COS_ARGUMENTBAD;
	// The set must match by name and the as<> cast must also succeed. A matching name with a
	// failed cast returns CMDSET_NOT_SUPPORT.
	const std::string &name = reply->getName();

	if (name == CmdSet_LockModule::kName) {
		auto *set = reply->as<CmdSet_LockModule>();
		if (!set)
			return COS_CMDSET_NOT_SUPPORT;
		if (!in)
			return COS_ARGUMENTBAD;
		LockPacket::Received packet;
		// Check::Sum verifies the lock packet's sum before any bytes reach the set.
		COSRet ret = LockPacket::read(in, inLength, LockPacket::Check::Sum, packet);
		if (ret != COS_OK)
			return ret;
		return LockPacket::deliver(packet, *set);
	}
	if (name == CmdSet_LockModuleBin::kName) {
		auto *set = reply->as<CmdSet_LockModuleBin>();
		if (!set)
			return COS_CMDSET_NOT_SUPPORT;
		// A buffer shorter than kLockReadyMinReply is refused before any parsing starts.
		if (!in || inLength < kLockReadyMinReply)
			return COS_ARGUMENTBAD;
		LockPacket::Received packet;
		COSRet ret = LockPacket::read(in, inLength, LockPacket::Check::Sum, packet);
		if (ret != COS_OK)
			return ret;
		// The set gets the whole packet from its first byte, minus the trailing sum, rather than
		// only its content.
		return set->deliverResponse(in, inLength - kLockSumLength);
	}
	/* The module frame in the lock packet's shape, checked by its CRC. */
	if (name == CmdSet_SModule::kName) {
		auto *set = reply->as<CmdSet_SModule>();
		if (!set)
			return COS_CMDSET_NOT_SUPPORT;
		if (!in)
			return COS_ARGUMENTBAD;
		LockPacket::Received frame;
		// Check::Crc verifies the module frame's CRC in place of the lock sum.
		COSRet ret = LockPacket::read(in, inLength, LockPacket::Check::Crc, frame);
		if (ret != COS_OK)
			return ret;
		/* A body without its status byte is no reply. */
		if (frame.contentLength < 1)
			return COS_RECEIVE_DATA_INVALID;
		// The first content byte is the module's status. The remaining bytes are the reply data,
		// and there may be none.
		set->setStatus(frame.content[0]);
		return set->deliverResponse(frame.content + 1, frame.contentLength - 1);
	}
	if (name == CmdSet_BinStream::kName) {
		auto *set = reply->as<CmdSet_BinStream>();
		if (!set)
			return COS_CMDSET_NOT_SUPPORT;
		if (!in)
			return COS_ARGUMENTBAD;
		// Stream replies are handed over without any parsing.
		return set->deliverResponse(in, inLength);
	}
	return COS_CMDSET_NOT_SUPPORT;
}
