/*
 * Builds and reads the fingerprint-module frame. build and buildCommand append a header, the body
 * (encrypted when a key is given) and the body's CRC to the caller's buffer, after checking the
 * length against the 16-bit field and the frame limit. read checks a received frame's length and
 * CRC and returns a view of its body inside the input. readReply, openReply, deliverStatusReply
 * and deliverReadyFrame build on read to refuse empty bodies, decrypt by the flag bit, split off
 * the status byte or pass the bytes up as received.
 */
#include "COSAPI/CommandChannel/FPModuleFrame.h"

#include <array>

#include "COSAPI/CommandChannel/CmdSet_SModule.h"
#include "COSAPI/CommandChannel/FPModuleCipher.h"
#include "COSAPI/CommandChannel/FPModuleWire.h"
#include "COSAPI/DeviceIo/CommUtility/ByteReader.h"

namespace {

using namespace cosapi::fpwire;

/* Slicing by eight: kCrcTables[k][i] is the CRC register after byte i and
 * k zero bytes. Eight independent lookups per step instead of one chain of
 * dependent loads per byte, which capped the byte-wise table at a few
 * hundred MB/s on long frames. */
using CrcTables = std::array<std::array<uint16_t, 256>, 8>;

// Table 0 is the byte-wise table for the reflected polynomial 0x8408. Table k advances table k-1
// by one more zero byte: it shifts right eight bits and folds the low byte back through table 0.
constexpr CrcTables makeTables()
{
	CrcTables tables{};
	for (unsigned i = 0; i < 256; ++i) {
		uint16_t crc = static_cast<uint16_t>(i);
		for (int bit = 0; bit < 8; ++bit)
			crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0x8408) : (crc >> 1);
		tables[0][i] = crc;
	}
	for (size_t k = 1; k < tables.size(); ++k)
		for (unsigned i = 0; i < 256; ++i) {
			const uint16_t prev = tables[k - 1][i];
			tables[k][i] = static_cast<uint16_t>((prev >> 8) ^ tables[0][prev & 0xFF]);
		}
	return tables;
}

constexpr CrcTables kCrcTables = makeTables();

/* Sync, reserved byte, flag and the body length; the body follows. */
void appendHeader(cosapi::crypto::SecretBytes &frame, unsigned char flag, size_t bodyLength)
{
	frame.insert(frame.end(), kSync, kSync + kSyncLength);
	frame.push_back(kFrameReserved);
	frame.push_back(flag);
	frame.push_back(static_cast<unsigned char>(bodyLength >> 8));
	frame.push_back(static_cast<unsigned char>(bodyLength));
}

/* The CRC of the body appended from bodyAt on. */
void appendCrc(cosapi::crypto::SecretBytes &frame, size_t bodyAt)
{
	const uint16_t crc = FPModuleFrame::crc16(frame.data() + bodyAt, frame.size() - bodyAt);
	frame.push_back(static_cast<unsigned char>(crc >> 8));
	frame.push_back(static_cast<unsigned char>(crc));
}

} /* namespace */

uint16_t FPModuleFrame::crc16(const unsigned char *data, size_t length)
{
	// Null data gives 0 whatever the length.
	if (!data)
		return 0;
	uint16_t crc = 0;
	size_t i = 0;
	// Eight bytes per step. Only the first two bytes meet the 16-bit register, XORed with its low
	// and high byte; each byte then goes through the table for its distance from the step's end,
	// with p[0] using table 7 and p[7] using table 0.
	for (; i + 8 <= length; i += 8) {
		const unsigned char *p = data + i;
		crc = static_cast<uint16_t>(
			kCrcTables[7][(crc ^ p[0]) & 0xFF] ^ kCrcTables[6][((crc >> 8) ^ p[1]) & 0xFF] ^
			kCrcTables[5][p[2]] ^ kCrcTables[4][p[3]] ^ kCrcTables[3][p[4]] ^
			kCrcTables[2][p[5]] ^ kCrcTables[1][p[6]] ^ kCrcTables[0][p[7]]);
	}
	// The 0 to 7 leftover bytes go through table 0 one at a time.
	for (; i < length; ++i)
		crc = static_cast<uint16_t>((crc >> 8) ^ kCrcTables[0][(crc ^ data[i]) & 0xFF]);
	return crc;
}

uint16_t FPModuleFrame::sum16(const unsigned char *data, size_t length)
{
	uint16_t sum = 0;
	for (size_t i = 0; data && i < length; ++i)
		sum = static_cast<uint16_t>(sum + data[i]);
	return sum;
}

COSRet FPModuleFrame::build(const CmdCryptParam *key, const unsigned char *plain,
			    size_t plainLength, size_t maxFrameLength,
			    cosapi::crypto::SecretBytes &frame)
{
	// Lengths are checked before any encryption. For example, 20 plain bytes with a key make a
	// 32-byte body, which needs a maxFrameLength of at least 32 + 10 = 42.
	const size_t bodyLength = key ? FPModuleCipher::encryptedLength(plainLength) : plainLength;
	if (bodyLength > kMaxField16 || bodyLength + kFrameOverhead > maxFrameLength)
		return COS_DATA_LEN_ERROR;

	cosapi::crypto::SecretBytes encrypted;
	const unsigned char *body = plain;
	if (key) {
		COSRet ret = FPModuleCipher::encrypt(*key, plain, plainLength, encrypted);
		if (ret != COS_OK)
			return ret;
		// Keeps the body from disagreeing with the length already chosen for the header.
		if (encrypted.size() != bodyLength)
			return COS_CRYPTO_FAIL;
		body = encrypted.data();
	}

	// The frame is appended to whatever the buffer already holds; the CRC covers only the bytes
	// from bodyAt on.
	appendHeader(frame, key ? kFlagEncrypted : kFlagPlain, bodyLength);
	const size_t bodyAt = frame.size();
	if (bodyLength)
		frame.insert(frame.end(), body, body + bodyLength);
	appendCrc(frame, bodyAt);
	return COS_OK;
}

COSRet FPModuleFrame::buildCommand(const CmdCryptParam *key, const CmdSet_SModule &request,
				   size_t maxFrameLength, cosapi::crypto::SecretBytes &frame)
{
	// The cipher needs the body in one piece, so an encrypted request is assembled first; a plain
	// request is written straight from its fields.
	if (key) {
		const cosapi::crypto::SecretBytes plain = commandBody(request);
		return build(key, plain.data(), plain.size(), maxFrameLength, frame);
	}
	const size_t dataLength = request.getDataLength();
	const size_t bodyLength = 1 + dataLength;
	if (bodyLength > kMaxField16 || bodyLength + kFrameOverhead > maxFrameLength)
		return COS_DATA_LEN_ERROR;
	frame.reserve(frame.size() + bodyLength + kFrameOverhead);
	appendHeader(frame, kFlagPlain, bodyLength);
	const size_t bodyAt = frame.size();
	frame.push_back(request.getCommand());
	if (dataLength)
		frame.insert(frame.end(), request.getData(), request.getData() + dataLength);
	appendCrc(frame, bodyAt);
	return COS_OK;
}

COSRet FPModuleFrame::openBody(const CmdCryptParam *key, uint8_t flag, const unsigned char *body,
			       size_t length, cosapi::crypto::SecretBytes &plain)
{
	// Only bit 0 of the flag is looked at.
	if (flag & kFlagEncryptedBit) {
		if (!key)
			return COS_ARGUMENTBAD;
		return FPModuleCipher::decrypt(*key, body, length, plain);
	}
	plain.assign(body, body + length);
	return COS_OK;
}

COSRet FPModuleFrame::read(const unsigned char *in, size_t inLength, CrcAt crcAt,
			   Received &frame)
{
	if (!in || inLength <= kFrameOverhead)
		return COS_RECEIVE_DATA_INVALID;
	/* With the CRC at the end the body must end before the last two bytes. */
	const size_t bodyRoom = crcAt == CrcAt::End ? inLength - kFrameCrcLength : inLength;
	cosapi::ByteReader r(in, bodyRoom);
	if (!r.seek(kFrameFlagOffset) || !r.u8(frame.flag) || !r.be16(frame.bodyLength) ||
	    !r.view(frame.bodyLength, frame.body))
		return COS_RECEIVE_DATA_INVALID;
	// A second reader spans all the input to reach the CRC, at the last two bytes or just behind
	// the body. For example, with End, 20 bytes and a 9-byte body, the body is bytes 8 to 16, the
	// CRC is bytes 18 and 19, and byte 17 is ignored.
	cosapi::ByteReader tail(in, inLength);
	if (!tail.seek(crcAt == CrcAt::End ? inLength - kFrameCrcLength : r.offset()))
		return COS_RECEIVE_DATA_INVALID;
	uint16_t crc = 0;
	if (!tail.be16(crc) || crc != crc16(frame.body, frame.bodyLength))
		return COS_RECEIVE_DATA_INVALID;
	return COS_OK;
}

COSRet FPModuleFrame::readReply(const unsigned char *in, size_t inLength, CrcAt crcAt,
				Received &frame)
{
	COSRet ret = read(in, inLength, crcAt, frame);
	if (ret != COS_OK)
		return ret;
	// The first body byte is the status, so a reply without a body is refused.
	return frame.bodyLength == 0 ? COS_RECEIVE_DATA_INVALID : COS_OK;
}

COSRet FPModuleFrame::openReply(const CmdCryptParam *key, const unsigned char *in,
				size_t inLength, CrcAt crcAt, cosapi::crypto::SecretBytes &plain)
{
	Received frame;
	COSRet ret = readReply(in, inLength, crcAt, frame);
	if (ret != COS_OK)
		return ret;
	return openBody(key, frame.flag, frame.body, frame.bodyLength, plain);
}

COSRet FPModuleFrame::deliverStatusReply(const CmdCryptParam *key, const unsigned char *in,
					 size_t inLength, CrcAt crcAt, CmdSet_SModule &reply)
{
	Received frame;
	COSRet ret = readReply(in, inLength, crcAt, frame);
	if (ret != COS_OK)
		return ret;
	// readReply has ensured the body holds at least one byte, so body[0] exists and bodyLength - 1
	// cannot wrap.
	if (!(frame.flag & kFlagEncryptedBit)) {
		/* A plain body goes up from where it was received. */
		reply.setStatus(frame.body[0]);
		return reply.deliverResponse(frame.body + 1, frame.bodyLength - 1u);
	}
	cosapi::crypto::SecretBytes plain;
	ret = openBody(key, frame.flag, frame.body, frame.bodyLength, plain);
	if (ret != COS_OK)
		return ret;
	/* Decryption may leave nothing once the padding is gone. */
	if (plain.empty())
		return COS_RECEIVE_DATA_INVALID;
	reply.setStatus(plain[0]);
	return reply.deliverResponse(plain.data() + 1, plain.size() - 1);
}

COSRet FPModuleFrame::deliverReadyFrame(const unsigned char *in, size_t inLength, CrcAt crcAt,
					bool emptyBodyWhole, CmdSet &reply)
{
	// A frame announcing an empty body is passed up whole without any CRC check.
	if (emptyBodyWhole && in && inLength > kFrameOverhead) {
		cosapi::ByteReader r(in, inLength);
		uint16_t bodyLength = 0;
		if (r.seek(kFrameBodyLengthOffset) && r.be16(bodyLength) && bodyLength == 0)
			return reply.deliverResponse(in, inLength);
	}
	Received frame;
	COSRet ret = read(in, inLength, crcAt, frame);
	if (ret != COS_OK)
		return ret;
	// The header goes up with the body, and the final two received bytes are dropped as the CRC.
	return reply.deliverResponse(in, inLength - kFrameCrcLength);
}

cosapi::crypto::SecretBytes FPModuleFrame::commandBody(const CmdSet_SModule &request)
{
	cosapi::crypto::SecretBytes plain;
	plain.reserve(1 + request.getDataLength());
	plain.push_back(request.getCommand());
	if (request.getDataLength())
		plain.insert(plain.end(), request.getData(),
			     request.getData() + request.getDataLength());
	return plain;
}

COSRet FPModuleFrame::appendReadyFrame(const unsigned char *ready, size_t length,
				       cosapi::crypto::SecretBytes &out)
{
	// A header with no body behind it is refused, so the CRC always covers at least one byte.
	if (length <= kFrameHeaderLength)
		return COS_ARGUMENTBAD;
	// As in build, the CRC covers the bytes after the 8-byte header only.
	const uint16_t crc = crc16(ready + kFrameHeaderLength, length - kFrameHeaderLength);
	out.insert(out.end(), ready, ready + length);
	out.push_back(static_cast<unsigned char>(crc >> 8));
	out.push_back(static_cast<unsigned char>(crc));
	return COS_OK;
}
