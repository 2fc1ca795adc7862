#include "COSAPI/CommandChannel/CmdProtocal_SerialLockFPModule.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "COSAPI/CommandChannel/CmdProtocal_WBFKey.h"
#include "COSAPI/CommandChannel/CmdSet_BinStream.h"
#include "COSAPI/CommandChannel/CmdSet_LockModule.h"
#include "COSAPI/CommandChannel/CmdSet_LockModuleBin.h"
#include "COSAPI/CommandChannel/CmdSet_SModule.h"
#include "COSAPI/CommandChannel/FPModuleFrame.h"
#include "COSAPI/CommandChannel/FPModuleWire.h"
#include "COSAPI/DeviceIo/CommUtility/ByteReader.h"

using namespace cosapi::fpwire;
using Bytes = std::vector<unsigned char>;

namespace {

/* Header of the module frame on this channel: the lock packet's outer
 * shape with address FF FF 00 00 and identifier 00. */
constexpr unsigned char kModuleHeader[kLockLengthOffset] = { 0xEF, 0x01, 0xFF, 0xFF,
							     0x00, 0x00, 0x00 };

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

void pushBe16(Bytes &bytes, size_t value)
{
	bytes.push_back(static_cast<unsigned char>(value >> 8));
	bytes.push_back(static_cast<unsigned char>(value));
}

/* One received packet: sync, address, identifier, L, the L - 2 content
 * bytes and the two check bytes. The length field must account for
 * exactly the bytes received, so nothing is read past them and no stray
 * bytes ride along. */
struct Packet {
	unsigned char address[kLockAddressLength] = {};
	uint8_t id = 0;
	uint16_t length = 0;
	const unsigned char *content = nullptr;
	size_t contentLength = 0;
	uint16_t check = 0;
};

COSRet readPacket(const unsigned char *in, size_t inLength, Packet &p)
{
	cosapi::ByteReader r(in, inLength);
	uint8_t sync[sizeof(kLockSync)] = {};
	if (!r.bytes(sync, sizeof(sync)) || std::memcmp(sync, kLockSync, sizeof(sync)) != 0)
		return COS_RECEIVE_DATA_INVALID;
	if (!r.bytes(p.address, sizeof(p.address)) || !r.u8(p.id) || !r.be16(p.length) ||
	    p.length < kLockSumLength)
		return COS_RECEIVE_DATA_INVALID;
	p.contentLength = p.length - kLockSumLength;
	if (!r.view(p.contentLength, p.content) || !r.be16(p.check) || !r.atEnd())
		return COS_RECEIVE_DATA_INVALID;
	return COS_OK;
}

/* The lock checksum covers identifier, length and content. */
bool sumMatches(const unsigned char *in, const Packet &p)
{
	return p.check == FPModuleFrame::sum16(in + kLockIdOffset, p.length + 1u);
}

COSRet unwrapLockModule(const unsigned char *in, size_t inLength, CmdSet_LockModule *reply)
{
	Packet p;
	COSRet ret = readPacket(in, inLength, p);
	if (ret != COS_OK)
		return ret;
	if (!sumMatches(in, p))
		return COS_RECEIVE_DATA_INVALID;
	switch (p.id) {
	case kLockIdCommand:
	case kLockIdAck:
		/* These carry at least their code byte. */
		if (p.contentLength < 1)
			return COS_RECEIVE_DATA_INVALID;
		return reply->compose_package(p.id == kLockIdCommand ? PACKAGE_COMMAND : PACKAGE_ACK,
					      p.address, p.content[0], p.content + 1,
					      p.contentLength - 1);
	case kLockIdData:
	case kLockIdEndOfData:
		return reply->compose_package(p.id == kLockIdData ? PACKAGE_DATA : PACKAGE_END_OF_DATA,
					      p.address, 0, p.content, p.contentLength);
	default:
		return COS_RECEIVE_DATA_INVALID;
	}
}

COSRet unwrapModuleFrame(const unsigned char *in, size_t inLength, CmdSet_SModule *reply)
{
	Packet p;
	COSRet ret = readPacket(in, inLength, p);
	if (ret != COS_OK)
		return ret;
	if (p.check != FPModuleFrame::crc16(p.content, p.contentLength))
		return COS_RECEIVE_DATA_INVALID;
	/* A body without its status byte is no reply. */
	if (p.contentLength < 1)
		return COS_RECEIVE_DATA_INVALID;
	reply->setStatus(p.content[0]);
	return reply->deliverResponse(p.content + 1, p.contentLength - 1);
}

COSRet wrapModuleFrame(const CmdSet_SModule *set, unsigned char *out, size_t *outLength)
{
	if (set->getDataLength() && !set->getData())
		return COS_ARGUMENTBAD;
	const size_t bodyLength = 1 + set->getDataLength();
	if (bodyLength + kLockSumLength > kMaxField16)
		return COS_DATA_LEN_ERROR;
	Bytes frame(kModuleHeader, kModuleHeader + sizeof(kModuleHeader));
	pushBe16(frame, bodyLength + kLockSumLength);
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
	if (!request || !outLength)
		return COS_ARGUMENTBAD;
	const std::string &name = request->getName();

	/* The lock packet is written as on every other lock channel. */
	if (name == CmdSet_LockModule::kName) {
		const auto *set = request->as<CmdSet_LockModule>();
		return set ? CmdProtocal_WBFKey::wrapCmd_LockModule(set, out, outLength)
			   : COS_CMDSET_NOT_SUPPORT;
	}
	if (name == CmdSet_LockModuleBin::kName) {
		const auto *set = request->as<CmdSet_LockModuleBin>();
		return set ? CmdProtocal_WBFKey::wrapCmd_LockModuleBin(set, out, outLength)
			   : COS_CMDSET_NOT_SUPPORT;
	}
	if (name == CmdSet_SModule::kName) {
		const auto *set = request->as<CmdSet_SModule>();
		return set ? wrapModuleFrame(set, out, outLength) : COS_CMDSET_NOT_SUPPORT;
	}
	if (name == CmdSet_BinStream::kName) {
		const auto *set = request->as<CmdSet_BinStream>();
		if (!set)
			return COS_CMDSET_NOT_SUPPORT;
		if (set->getDataLength() && !set->getData())
			return COS_ARGUMENTBAD;
		Bytes bytes;
		if (set->getDataLength())
			bytes.assign(set->getData(), set->getData() + set->getDataLength());
		return emit(bytes, out, outLength);
	}
	return COS_CMDSET_NOT_SUPPORT;
}

COSRet CmdProtocal_SerialLockFPModule::unwrapCmd(const CmdCryptParam *, ProtocalParam *,
						 const unsigned char *in, size_t inLength,
						 CmdSet *reply)
{
	/* The shortest packet worth unwrapping: header, one content byte, sum. */
	constexpr size_t kShortest = kLockHeaderLength + kLockSumLength;
	if (!reply)
		return COS_ARGUMENTBAD;
	const std::string &name = reply->getName();

	if (name == CmdSet_LockModule::kName) {
		auto *set = reply->as<CmdSet_LockModule>();
		if (!set)
			return COS_CMDSET_NOT_SUPPORT;
		if (!in)
			return COS_ARGUMENTBAD;
		if (inLength < kShortest)
			return COS_RECEIVE_DATA_INVALID;
		return unwrapLockModule(in, inLength, set);
	}
	if (name == CmdSet_LockModuleBin::kName) {
		auto *set = reply->as<CmdSet_LockModuleBin>();
		if (!set)
			return COS_CMDSET_NOT_SUPPORT;
		if (!in || inLength < kShortest)
			return COS_ARGUMENTBAD;
		Packet p;
		COSRet ret = readPacket(in, inLength, p);
		if (ret != COS_OK)
			return ret;
		if (!sumMatches(in, p))
			return COS_RECEIVE_DATA_INVALID;
		return set->deliverResponse(in, inLength - kLockSumLength);
	}
	if (name == CmdSet_SModule::kName) {
		auto *set = reply->as<CmdSet_SModule>();
		if (!set)
			return COS_CMDSET_NOT_SUPPORT;
		if (!in)
			return COS_ARGUMENTBAD;
		if (inLength < kShortest)
			return COS_RECEIVE_DATA_INVALID;
		return unwrapModuleFrame(in, inLength, set);
	}
	if (name == CmdSet_BinStream::kName) {
		auto *set = reply->as<CmdSet_BinStream>();
		if (!set)
			return COS_CMDSET_NOT_SUPPORT;
		if (!in)
			return COS_ARGUMENTBAD;
		return set->deliverResponse(in, inLength);
	}
	return COS_CMDSET_NOT_SUPPORT;
}
