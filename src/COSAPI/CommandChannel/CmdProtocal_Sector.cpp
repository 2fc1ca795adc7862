/*
 * Turns disk commands, APDUs and byte streams into sector-channel requests and parses the sectors
 * that come back. wrapRequest builds a per-set payload, a sector or raw data, and enciphers it
 * when a key is given. frameRequest then puts the record's command block in front; in the read
 * phase the payload stays empty. unwrapCmd deciphers the whole reply and reports an idle sector.
 * It then reads command, status, length, body and CRC and hands them to the set. rules_, fixed at
 * construction, decides which sets pass.
 */
#include "COSAPI/CommandChannel/CmdProtocal_Sector.h"

#include <algorithm>
#include <cstring>

#include "COSAPI/COSCommon.h"
#include "COSAPI/CommandChannel/CmdCryptParam.h"
#include "COSAPI/CommandChannel/CmdSetApdu.h"
#include "COSAPI/CommandChannel/CmdSet_BinStream.h"
#include "COSAPI/CommandChannel/CmdSet_UKey.h"
#include "COSAPI/CommandChannel/CmdSet_UKeyBin.h"
#include "COSAPI/CommandChannel/CmdSet_UKeyEx.h"
#include "COSAPI/CommandChannel/CmdSet_Velaro.h"
#include "COSAPI/CommandChannel/DiskSectorWire.h"
#include "COSAPI/CommandChannel/FPModuleFrame.h"
#include "COSAPI/CommandChannel/ProtocalParam_Sector.h"
#include "COSAPI/CommandChannel/WrapOutput.h"
#include "COSAPI/DeviceIo/CommUtility/ByteReader.h"
#include "COSAPI/DeviceIo/CommUtility/CommUtilCrypto.h"

using namespace cosapi::diskwire;

namespace {

using Bytes = cosapi::crypto::SecretBytes;

// Writes the low 16 bits big-endian over existing bytes: 0x0123 at offset 8 puts 01 in byte 8 and
// 23 in byte 9. Higher bits are dropped, so callers bound the value first.
void putBe16(Bytes &out, size_t offset, size_t value)
{
	out[offset] = static_cast<unsigned char>(value >> 8);
	out[offset + 1] = static_cast<unsigned char>(value);
}

/* Zero fill to the trailer, then the trailer. */
void closeSector(Bytes &sector)
{
	// resize pads with zeros up to kSectorSize, and the trailer then overwrites the bytes from
	// kTrailerOffset on.
	sector.resize(kSectorSize, 0x00);
	std::copy(std::begin(kTrailer), std::end(kTrailer), sector.begin() + kTrailerOffset);
}

/* AES-256-ECB without padding over the whole buffer, in place. */
COSRet cipher(const CmdCryptParam *key, Bytes &data, bool encrypt)
{
	// A null key means a plain channel and leaves data unchanged. A key shorter than
	// kSectorKeyLength fails instead.
	if (!key)
		return COS_OK;
	if (!key->getKey() || key->getKeyLength() < kSectorKeyLength)
		return COS_CRYPTO_FAIL;
	if (data.empty())
		return COS_OK;
	// The result buffer has one spare cipher block. length goes in as its size and comes back as
	// the bytes written. With no padding, that count must equal the input size, or the call is a
	// crypto failure.
	Bytes result(data.size() + kCipherBlock);
	size_t length = result.size();
	const CommUtilRet ret = CommUtil_aes256_ecb(key->getKey(), data.data(), data.size(),
						    result.data(), &length, 0, encrypt ? 1 : 0);
	if (ret != COMMUTIL_OK)
		return COSCommon_CommUtilRetConvert(ret);
	if (length != data.size())
		return COS_CRYPTO_FAIL;
	std::copy(result.begin(), result.begin() + static_cast<std::ptrdiff_t>(length), data.begin());
	return COS_OK;
}

/* The command block length as one byte, the block, then the sector or raw
 * data of a write phase. */
void frameRequest(const ProtocalParam_Sector &param, const Bytes &payload, Bytes &out)
{
	out.clear();
	out.reserve(1 + param.commandBlockLength + payload.size());
	// wrapRequest keeps commandBlockLength at 0xFF or less, so this byte never wraps. An empty
	// payload leaves just the length byte and the block.
	out.push_back(static_cast<unsigned char>(param.commandBlockLength));
	out.insert(out.end(), param.commandBlock, param.commandBlock + param.commandBlockLength);
	out.insert(out.end(), payload.begin(), payload.end());
}

bool isIdle(const Bytes &sector)
{
	return sector.size() >= sizeof(kIdleMarker) &&
	       std::equal(std::begin(kIdleMarker), std::end(kIdleMarker), sector.begin());
}

} /* namespace */

CmdProtocal_Sector::CmdProtocal_Sector(const Rules &rules) : rules_(rules)
{
}

CmdProtocal_Sector::~CmdProtocal_Sector() = default;

uint16_t CmdProtocal_Sector::crc16_calc(const unsigned char *data, size_t length)
{
	return FPModuleFrame::crc16(data, length);
}

COSRet CmdProtocal_Sector::framedSector(unsigned char command, const unsigned char *data,
					size_t length, Bytes &sector)
{
	// The limit is checked first, so an oversize request leaves sector unchanged.
	if (length > kMaxFramedData)
		return COS_DATA_LEN_ERROR;
	sector.assign(kRequestHeaderLength, 0x00);
	putBe16(sector, 0, length + kRequestHeaderLength);
	sector[2] = kSectorMagic[0];
	sector[3] = kSectorMagic[1];
	sector[5] = command;
	putBe16(sector, 8, length);
	if (length)
		sector.insert(sector.end(), data, data + length);
	// The CRC starts at the magic and skips the leading length field. For 3 data bytes it spans
	// sector.size() - 2 = kRequestHeaderLength + 1 bytes.
	const uint16_t crc = crc16_calc(sector.data() + 2, sector.size() - 2);
	sector.push_back(static_cast<unsigned char>(crc >> 8));
	sector.push_back(static_cast<unsigned char>(crc));
	closeSector(sector);
	return COS_OK;
}

COSRet CmdProtocal_Sector::wrapVelaro(const CmdCryptParam *key, const ProtocalParam_Sector &param,
				      const CmdSet_Velaro *request, Bytes &out) const
{
	// Without a set, only a lumo read phase in sector mode succeeds, and out stays empty.
	if (!request) {
		/* The read phase needs nothing of the set. */
		if (rules_.lumo && !param.hasCommand && !param.rawMode)
			return COS_OK;
		return COS_ARGUMENTBAD;
	}
	const unsigned char *data = request->getData();
	const size_t length = request->getDataLength();
	if (!data && length)
		return COS_ARGUMENTBAD;
	// Lumo refuses data with length 0, while the other rules frame zero data bytes.
	if (rules_.lumo && data && !length)
		return COS_ARGUMENTBAD;
	if (!param.hasCommand)
		return COS_OK;
	if (param.rawMode) {
		// Raw mode sends the data with no header, CRC or sector padding and enciphers it as it is.
		out.assign(data, data + length);
		return cipher(key, out, true);
	}
	const COSRet ret = framedSector(request->getCommand(), data, length, out);
	if (ret != COS_OK)
		return ret;
	return cipher(key, out, true);
}

COSRet CmdProtocal_Sector::wrapCmd(const CmdCryptParam *key, ProtocalParam *param,
				   const CmdSet *request, unsigned char *out, size_t *outLength)
{
	return cosapi::wrapout::emitBuilt(
		out, outLength, [&](Bytes &b) { return wrapRequest(key, param, request, b); });
}

COSRet CmdProtocal_Sector::wrapRequest(const CmdCryptParam *key, ProtocalParam *param,
				       const CmdSet *request, Bytes &out)
{
	auto *record = dynamic_cast<ProtocalParam_Sector *>(param);
	// The command block length must fit the one-byte field that frameRequest writes.
	if (!record || !record->commandBlock || record->commandBlockLength > 0xFF)
		return COS_ARGUMENTBAD;

	Bytes payload;
	COSRet ret = COS_OK;
	// A null request is treated as a disk command, and wrapVelaro decides whether it is allowed.
	if (!request || request->getName() == CmdSet_Velaro::kName) {
		const CmdSet_Velaro *velaro = request ? request->as<CmdSet_Velaro>() : nullptr;
		if (request && !velaro)
			return COS_CMDSET_NOT_SUPPORT;
		ret = wrapVelaro(key, *record, velaro, payload);
	} else if (request->getName() == CmdSet_UKey::kName ||
		   request->getName() == CmdSet_UKeyEx::kName ||
		   (rules_.readyApdu && request->getName() == CmdSet_UKeyBin::kName)) {
		// APDUs go out only in the write phase; the read phase sends the command block alone.
		if (record->hasCommand) {
			const auto *apdu = request->as<CmdSetApdu>();
			const auto *ready = request->as<CmdSet_UKeyBin>();
			if (!apdu && !ready)
				return COS_CMDSET_NOT_SUPPORT;
			size_t length = 0;
			// serialize runs twice: first with a null buffer to learn the length, then into a
			// buffer of that size. The CmdSetApdu view is preferred.
			ret = apdu ? apdu->serialize(nullptr, &length) : ready->serialize(nullptr, &length);
			if (ret != COS_OK)
				return ret;
			Bytes serialized(length);
			ret = apdu ? apdu->serialize(serialized.data(), &length)
				   : ready->serialize(serialized.data(), &length);
			if (ret != COS_OK)
				return ret;
			ret = framedSector(0x00, serialized.data(), length, payload);
			if (ret == COS_OK)
				ret = cipher(key, payload, true);
		}
	} else if (request->getName() == CmdSet_BinStream::kName) {
		const auto *stream = request->as<CmdSet_BinStream>();
		if (!stream)
			return COS_CMDSET_NOT_SUPPORT;
		if (record->hasCommand) {
			const size_t n = stream->getDataLength();
			if (!n || !stream->getData())
				return COS_ARGUMENTBAD;
			if (n > kMaxStreamData)
				return COS_DATA_LEN_ERROR;
			// The header is zero except for its first two bytes, and the CRC covers the data only.
			// For n = 100, the length field holds 100 + kCrcLength and the CRC spans those 100
			// bytes.
			payload.assign(kStreamHeaderLength, 0x00);
			putBe16(payload, 0, n + kCrcLength);
			payload.insert(payload.end(), stream->getData(), stream->getData() + n);
			const uint16_t crc = crc16_calc(stream->getData(), n);
			payload.push_back(static_cast<unsigned char>(crc >> 8));
			payload.push_back(static_cast<unsigned char>(crc));
			closeSector(payload);
			ret = cipher(key, payload, true);
		}
	} else {
		return COS_CMDSET_NOT_SUPPORT;
	}
	// out is replaced only on success and keeps its old contents on failure.
	if (ret != COS_OK)
		return ret;
	frameRequest(*record, payload, out);
	return COS_OK;
}

COSRet CmdProtocal_Sector::unwrapCmd(const CmdCryptParam *key, ProtocalParam *param,
				     const unsigned char *in, size_t inLength, CmdSet *reply)
{
	auto *record = dynamic_cast<ProtocalParam_Sector *>(param);
	if (!in || !record)
		return COS_ARGUMENTBAD;
	const std::string name = reply ? reply->getName() : std::string();
	const bool velaro = !reply || name == CmdSet_Velaro::kName;
	const bool apdu = name == CmdSet_UKey::kName || name == CmdSet_UKeyEx::kName;
	const bool ready = rules_.readyApdu && name == CmdSet_UKeyBin::kName;
	const bool stream = name == CmdSet_BinStream::kName;
	// An unknown name fails before anything is deciphered. A missing set is accepted only under
	// lumo rules outside raw mode.
	if (reply && !velaro && !apdu && !ready && !stream)
		return COS_CMDSET_NOT_SUPPORT;
	if (!reply && (!rules_.lumo || record->rawMode))
		return COS_ARGUMENTBAD;

	// The input is deciphered in a copy, so in is never modified.
	Bytes plain(in, in + inLength);
	COSRet ret = cipher(key, plain, false);
	if (ret != COS_OK)
		return ret;

	// reply is non-null here, because a missing set in raw mode was refused above. Raw replies
	// skip the idle and CRC checks.
	if (velaro && record->rawMode)
		return reply->deliverResponse(plain.data(), plain.size());
	// The idle check comes before the set check, so a lumo read without a set still learns that
	// the device is idle.
	if (isIdle(plain))
		return COS_DEV_RETURN_IDLE;
	if (!reply)
		return COS_ARGUMENTBAD;

	cosapi::ByteReader reader(plain.data(), plain.size());
	uint8_t command = 0;
	uint8_t status = 0;
	uint16_t m = 0;
	const uint8_t *body = nullptr;
	uint16_t crc = 0;
	// Any field that runs past the buffer makes the reply invalid. This includes a body length m
	// longer than the bytes received.
	if (!reader.skip(kReplyCommandOffset) || !reader.u8(command) || !reader.skip(1) ||
	    !reader.u8(status) || !reader.be16(m) || !reader.view(m, body) || !reader.be16(crc))
		return COS_RECEIVE_DATA_INVALID;
	// Unlike the request CRC, this one starts at byte 0.
	if (crc16_calc(plain.data(), kReplyHeaderLength + m) != crc)
		return COS_RECEIVE_DATA_INVALID;

	if (velaro) {
		auto *set = reply->as<CmdSet_Velaro>();
		if (!set)
			return COS_CMDSET_NOT_SUPPORT;
		set->setCommand(command);
		set->setStatus(status);
		return set->deliverResponse(body, m);
	}
	if (apdu) {
		auto *set = reply->as<CmdSetApdu>();
		if (!set)
			return COS_CMDSET_NOT_SUPPORT;
		/* The body ends with the status word; a shorter one has none. */
		if (m < 2)
			return COS_RECEIVE_DATA_INVALID;
		// A body of 01 02 90 00 gives status word 0x9000 and data 01 02.
		set->setStatusWord(static_cast<uint16_t>((body[m - 2] << 8) | body[m - 1]));
		return set->deliverResponse(body, m - 2u);
	}
	if (ready)
		return reply->deliverResponse(body, m);
	// Streams get the first kReplyHeaderLength + m bytes, the same span the CRC covered.
	return reply->deliverResponse(plain.data(), kReplyHeaderLength + m);
}
