/* The Halbo module framing on its own: the exact request bytes of both
 * phases (hand-computed), the channel cipher against the simulator's own
 * codec and the published SM4 vector, and every reply check. */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../TestBytes.h"
#include "COSAPI/COSRet.h"
#include "COSAPI/CommandChannel/CmdCryptParam.h"
#include "COSAPI/CommandChannel/CmdProtocal_HalboModule.h"
#include "COSAPI/CommandChannel/CmdSet_BinStream.h"
#include "COSAPI/CommandChannel/CmdSet_SModule.h"
#include "COSAPI/CommandChannel/CmdSet_SModuleBin.h"
#include "COSAPI/CommandChannel/ProtocalParam_HalboModule.h"
#include "COSAPI/CommandChannel/ProtocalParam_WBFKey.h"
#include "sim/fpmodule/FpSimCodec.h"

namespace {

using channeltest::Bytes;
using channeltest::cat;
using channeltest::hex;
using cosapi::sim::FpSimCodec;

// Every wrapped request starts with 0x10, which equals the length of the 16-byte command block
// that follows. A read-phase request is these 17 bytes and nothing more.
const Bytes kWritePrefix = hex("10 EF01 0000000000000000000000000000");
const Bytes kReadPrefix = hex("10 EF02 0000000000000000000000000000");
/* The published SM4 example: key = plaintext, one block. */
const Bytes kSm4Key = hex("0123456789abcdeffedcba9876543210");
const Bytes kSm4Cipher = hex("681edf34d206965e86b3e94f536e4246");

// Builds a record that selects the write phase (prefix plus request frame) or the read phase
// (prefix only).
ProtocalParam_HalboModule phase(bool write)
{
	ProtocalParam_HalboModule p;
	p.writePhase = write;
	return p;
}

// Runs wrapCmd into 1,024 bytes prefilled with 0xCC, so any stray write would show. length goes in
// as the capacity and comes out as the frame size, and the vector is cut to it. On failure the
// helper returns an empty vector and passes the code back through ret.
Bytes wrap(const CmdCryptParam *key, ProtocalParam *param, const CmdSet &set, COSRet *ret = nullptr)
{
	CmdProtocal_HalboModule framing;
	Bytes out(1024, 0xCC);
	size_t length = out.size();
	const COSRet r = framing.wrapCmd(key, param, &set, out.data(), &length);
	if (ret)
		*ret = r;
	if (r != COS_OK)
		return {};
	out.resize(length);
	return out;
}

TEST(HalboFraming, CrcIsKermitSentHighByteFirst)
{
	const std::string digits = "123456789";
	// "123456789" gives 0x2189, the standard Kermit check value. An empty input gives 0, whether
	// or not the pointer is null.
	EXPECT_EQ(CmdProtocal_HalboModule::crc16_calc(
			  reinterpret_cast<const unsigned char *>(digits.data()), digits.size()),
		  0x2189);
	const unsigned char one = 0x81;
	EXPECT_EQ(CmdProtocal_HalboModule::crc16_calc(&one, 1), 0x9581);
	EXPECT_EQ(CmdProtocal_HalboModule::crc16_calc(nullptr, 0), 0);
	EXPECT_EQ(CmdProtocal_HalboModule::crc16_calc(&one, 0), 0);
}

TEST(HalboFraming, PlainCommandBothPhases)
{
	CmdSet_SModule set;
	ASSERT_EQ(set.compose(0x81, nullptr, 0), COS_OK);
	ProtocalParam_HalboModule write = phase(true);
	// 17 prefix bytes plus an 11-byte frame: header EF01FFFF 00, flag 00, length 0001, body 81,
	// CRC 9581.
	EXPECT_EQ(wrap(nullptr, &write, set), cat(kWritePrefix, hex("EF01FFFF 00 00 0001 81 9581")));

	/* The read phase ignores command and data. */
	const unsigned char data[] = { 0x01, 0xAB };
	ASSERT_EQ(set.compose(0x40, data, sizeof(data)), COS_OK);
	ProtocalParam_HalboModule read = phase(false);
	const Bytes readRequest = wrap(nullptr, &read, set);
	EXPECT_EQ(readRequest.size(), 17u);
	EXPECT_EQ(readRequest, kReadPrefix);

	/* Command 40 with data 01 AB: CRC of 40 01 AB is 0x0477. */
	EXPECT_EQ(wrap(nullptr, &write, set), cat(kWritePrefix, hex("EF01FFFF 00 00 0003 4001AB 0477")));
}

TEST(HalboFraming, LengthQueryAndSmallBuffer)
{
	CmdProtocal_HalboModule framing;
	CmdSet_SModule set;
	ASSERT_EQ(set.compose(0x81, nullptr, 0), COS_OK);
	ProtocalParam_HalboModule write = phase(true);
	size_t length = 0;
	// A null output buffer only asks for the size: 17 + 10 + 1 = 28 for the write phase, and 17
	// for the read phase.
	ASSERT_EQ(framing.wrapCmd(nullptr, &write, &set, nullptr, &length), COS_OK);
	EXPECT_EQ(length, 28u);
	ProtocalParam_HalboModule read = phase(false);
	ASSERT_EQ(framing.wrapCmd(nullptr, &read, &set, nullptr, &length), COS_OK);
	EXPECT_EQ(length, 17u);

	Bytes out(27, 0xCC);
	length = out.size();
	// One byte short is refused with COS_BUFFER_TOO_SMALL, leaving length at 27 and the buffer
	// untouched.
	EXPECT_EQ(framing.wrapCmd(nullptr, &write, &set, out.data(), &length), COS_BUFFER_TOO_SMALL);
	EXPECT_EQ(length, 27u);
	EXPECT_EQ(out, Bytes(27, 0xCC));
}

TEST(HalboFraming, ChannelKeyEncryptsTheBody)
{
	CmdCryptParam key;
	key.allocateBuffers();
	const Bytes iv(16, 0x00);
	ASSERT_EQ(key.setSymmKey(CMDCRYPT_ALG_SM4, CMDCRYPT_MODE_CBC, kSm4Key.data(), 16, iv.data(), 16),
		  COS_OK);
	/* Command byte and data make the 16 bytes of the published plaintext,
	 * so with a zero IV the first cipher block is the published one. */
	CmdSet_SModule set;
	// The command byte is kSm4Key[0] and the data is its other 15 bytes, so the plain body is
	// exactly the 16-byte test plaintext.
	ASSERT_EQ(set.compose(kSm4Key[0], kSm4Key.data() + 1, 15), COS_OK);
	ProtocalParam_HalboModule write = phase(true);
	const Bytes out = wrap(&key, &write, set);
	// The 16-byte body becomes 32 cipher bytes, a whole block of padding added. That makes 17 + 8
	// header + 32 + 2 CRC = 59.
	ASSERT_EQ(out.size(), 17u + 10u + 32u);
	EXPECT_EQ(Bytes(out.begin(), out.begin() + 17), kWritePrefix);
	// Flag 01 marks the body as encrypted, and length 0020 counts the 32 cipher bytes rather than
	// the 16 plain ones.
	EXPECT_EQ(Bytes(out.begin() + 17, out.begin() + 25), hex("EF01FFFF 00 01 0020"));
	EXPECT_EQ(Bytes(out.begin() + 25, out.begin() + 41), kSm4Cipher);

	/* The whole frame against the simulator's codec. */
	const auto body = FpSimCodec::sm4Encrypt(kSm4Key, iv, kSm4Key);
	ASSERT_TRUE(body);
	EXPECT_EQ(Bytes(out.begin() + 17, out.end()), FpSimCodec::frame(*body, 0x01));

	/* The read phase stays 17 bytes with a key. */
	ProtocalParam_HalboModule read = phase(false);
	EXPECT_EQ(wrap(&key, &read, set), kReadPrefix);
}

TEST(HalboFraming, ReadyFrameGetsItsCrc)
{
	const Bytes ready = hex("EF01FFFF 00 00 0001 81");
	CmdSet_SModuleBin set;
	ASSERT_EQ(set.compose(ready.data(), ready.size()), COS_OK);
	ProtocalParam_HalboModule write = phase(true);
	// The ready frame is sent as given, plus the CRC 9581 computed over its one-byte body.
	EXPECT_EQ(wrap(nullptr, &write, set), cat(kWritePrefix, hex("EF01FFFF 00 00 0001 81 9581")));

	/* A key does not touch a ready frame. */
	CmdCryptParam key;
	key.allocateBuffers();
	EXPECT_EQ(wrap(&key, &write, set), cat(kWritePrefix, hex("EF01FFFF 00 00 0001 81 9581")));

	ProtocalParam_HalboModule read = phase(false);
	EXPECT_EQ(wrap(nullptr, &read, set), kReadPrefix);

	/* Header alone: nothing to put a CRC on. */
	CmdSet_SModuleBin header;
	ASSERT_EQ(header.compose(ready.data(), 8), COS_OK);
	COSRet ret = COS_OK;
	wrap(nullptr, &write, header, &ret);
	EXPECT_EQ(ret, COS_ARGUMENTBAD);
}

TEST(HalboFraming, WrapRefusals)
{
	CmdProtocal_HalboModule framing;
	CmdSet_SModule set;
	ASSERT_EQ(set.compose(0x81, nullptr, 0), COS_OK);
	ProtocalParam_HalboModule write = phase(true);
	Bytes out(64);
	size_t length = out.size();

	// A null set, a null length pointer and a null record are each refused with COS_ARGUMENTBAD.
	EXPECT_EQ(framing.wrapCmd(nullptr, &write, nullptr, out.data(), &length), COS_ARGUMENTBAD);
	EXPECT_EQ(framing.wrapCmd(nullptr, &write, &set, out.data(), nullptr), COS_ARGUMENTBAD);
	EXPECT_EQ(framing.wrapCmd(nullptr, nullptr, &set, out.data(), &length), COS_ARGUMENTBAD);
	/* Another family's record is not ours. */
	ProtocalParam_WBFKey other;
	EXPECT_EQ(framing.wrapCmd(nullptr, &other, &set, out.data(), &length), COS_ARGUMENTBAD);

	CmdSet_BinStream stream;
	EXPECT_EQ(framing.wrapCmd(nullptr, &write, &stream, out.data(), &length),
		  COS_CMDSET_NOT_SUPPORT);
	// The reply side refuses the same unsupported set; a null reply set is an argument error
	// instead.
	EXPECT_EQ(framing.unwrapCmd(nullptr, &write, out.data(), out.size(), &stream),
		  COS_CMDSET_NOT_SUPPORT);
	EXPECT_EQ(framing.unwrapCmd(nullptr, &write, out.data(), out.size(), nullptr),
		  COS_ARGUMENTBAD);

	/* A body beyond the 16-bit length field is refused, not cut. */
	const Bytes big(0xFFFF, 0x11);
	// The command byte plus 0xFFFF data bytes make 0x10000, one past what the 16-bit field holds.
	// One data byte fewer makes exactly 0xFFFF and fits.
	ASSERT_EQ(set.compose(0x40, big.data(), big.size()), COS_OK);
	length = 0;
	EXPECT_EQ(framing.wrapCmd(nullptr, &write, &set, nullptr, &length), COS_DATA_LEN_ERROR);
	ASSERT_EQ(set.compose(0x40, big.data(), big.size() - 1), COS_OK);
	EXPECT_EQ(framing.wrapCmd(nullptr, &write, &set, nullptr, &length), COS_OK);
	EXPECT_EQ(length, 17u + 10u + 0xFFFFu);
}

// One reply to parse. withKey selects the all-zero key below or none at all, and status and data
// are checked only when result is COS_OK.
struct UnwrapCase {
	const char *name;
	Bytes in;
	bool withKey;
	COSRet result;
	uint8_t status;
	Bytes data;
};

/* A reply frame followed by filler, as a read of the full asked length
 * brings it. */
Bytes padded(const Bytes &frame, size_t to = 1000)
{
	// resize pads with 0x00 up to the given size; a frame already longer than that would be cut.
	Bytes out = frame;
	out.resize(to, 0x00);
	return out;
}

TEST(HalboFraming, UnwrapModuleReplies)
{
	// The cases show that a reply needs at least 11 bytes: 8 header, a status byte and 2 CRC. The
	// CRC covers the body only, high byte first, and a declared length reaching past the received
	// bytes is refused.
	const std::vector<UnwrapCase> cases = {
		{ "status only, exactly 11 bytes", hex("EF01FFFF 00 00 0001 81 9581"), false, COS_OK,
		  0x81, {} },
		{ "status and data, filler after", padded(hex("EF01FFFF 00 00 0004 00AABBCC AE0B")),
		  false, COS_OK, 0x00, hex("AABBCC") },
		{ "header bytes other than the flag are not checked",
		  hex("00000000 7F 00 0002 0012 3393"), false, COS_OK, 0x00, hex("12") },
		{ "flag clear is plain even with a key", hex("EF01FFFF 00 FE 0001 81 9581"), true,
		  COS_OK, 0x81, {} },
		{ "10 bytes", hex("EF01FFFF 00 00 0000 0000"), false, COS_RECEIVE_DATA_INVALID, 0, {} },
		{ "empty body with a good CRC", padded(hex("EF01FFFF 00 00 0000 0000"), 11), false,
		  COS_RECEIVE_DATA_INVALID, 0, {} },
		{ "one body bit flipped", hex("EF01FFFF 00 00 0001 80 9581"), false,
		  COS_RECEIVE_DATA_INVALID, 0, {} },
		{ "CRC low byte wrong", hex("EF01FFFF 00 00 0001 81 9580"), false,
		  COS_RECEIVE_DATA_INVALID, 0, {} },
		{ "CRC low-byte first", hex("EF01FFFF 00 00 0001 81 8195"), false,
		  COS_RECEIVE_DATA_INVALID, 0, {} },
		{ "body length past the received bytes", hex("EF01FFFF 00 00 0004 00AABBCC AE"),
		  false, COS_RECEIVE_DATA_INVALID, 0, {} },
		{ "body length far past the received bytes", padded(hex("EF01FFFF 00 00 FFFF 00"), 64),
		  false, COS_RECEIVE_DATA_INVALID, 0, {} },
		{ "encrypted without a key", hex("EF01FFFF 00 01 0001 81 9581"), false, COS_ARGUMENTBAD,
		  0, {} },
		{ "encrypted body that is not whole blocks", hex("EF01FFFF 00 01 0001 81 9581"), true,
		  COS_CRYPTO_FAIL, 0, {} },
	};
	/* An all-zero 16-byte key and IV. */
	const Bytes zero(16, 0x00);
	CmdCryptParam key;
	ASSERT_EQ(key.setSymmKey(CMDCRYPT_ALG_SM4, CMDCRYPT_MODE_CBC, zero.data(), 16, zero.data(), 16),
		  COS_OK);
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		CmdProtocal_HalboModule framing;
		CmdSet_SModule reply;
		ASSERT_EQ(reply.resetInData(), COS_OK);
		ASSERT_EQ(framing.unwrapCmd(c.withKey ? &key : nullptr, nullptr, c.in.data(), c.in.size(),
					    &reply),
			  c.result);
		if (c.result != COS_OK) {
			// On a refusal the response length is left at kResponseCapacity, so no partial data is
			// reported.
			EXPECT_EQ(reply.getResponseLength(), CmdSet::kResponseCapacity);
			continue;
		}
		EXPECT_EQ(reply.getStatus(), c.status);
		EXPECT_EQ(Bytes(reply.getResponseData(), reply.getResponseData() + reply.getResponseLength()),
			  c.data);
	}
}

TEST(HalboFraming, UnwrapEncryptedReply)
{
	const Bytes iv = hex("000102030405060708090a0b0c0d0e0f");
	CmdCryptParam key;
	key.allocateBuffers();
	ASSERT_EQ(key.setSymmKey(CMDCRYPT_ALG_SM4, CMDCRYPT_MODE_CBC, kSm4Key.data(), 16, iv.data(), 16),
		  COS_OK);
	// Plain body 00 5A is status 0x00 plus data 5A. It is encrypted, framed with flag 0x01 and
	// padded to 1,000 bytes, as a full read would bring it.
	const auto body = FpSimCodec::sm4Encrypt(kSm4Key, iv, hex("00 5A"));
	ASSERT_TRUE(body);
	const Bytes in = padded(FpSimCodec::frame(*body, 0x01));

	CmdProtocal_HalboModule framing;
	CmdSet_SModule reply;
	ASSERT_EQ(reply.resetInData(), COS_OK);
	ASSERT_EQ(framing.unwrapCmd(&key, nullptr, in.data(), in.size(), &reply), COS_OK);
	EXPECT_EQ(reply.getStatus(), 0x00);
	ASSERT_EQ(reply.getResponseLength(), 1u);
	EXPECT_EQ(reply.getResponseData()[0], 0x5A);

	/* A wrong key breaks the padding. */
	const Bytes zero(16, 0x00);
	CmdCryptParam other;
	ASSERT_EQ(other.setSymmKey(CMDCRYPT_ALG_SM4, CMDCRYPT_MODE_CBC, zero.data(), 16, iv.data(), 16),
		  COS_OK);
	CmdSet_SModule again;
	EXPECT_EQ(framing.unwrapCmd(&other, nullptr, in.data(), in.size(), &again), COS_CRYPTO_FAIL);
}

TEST(HalboFraming, ReplyDataAndTheSetsBuffer)
{
	const Bytes in = hex("EF01FFFF 00 00 0004 00AABBCC AE0B");
	CmdProtocal_HalboModule framing;

	/* No buffer: only the length. */
	CmdSet_SModule lengthOnly;
	// No resetInData was called, so the set has no buffer and unwrapCmd records only the response
	// length, 3.
	ASSERT_EQ(framing.unwrapCmd(nullptr, nullptr, in.data(), in.size(), &lengthOnly), COS_OK);
	EXPECT_EQ(lengthOnly.getResponseLength(), 3u);
	EXPECT_FALSE(lengthOnly.hasResponseBuffer());

	/* The set's buffer now holds 3 bytes; 4 do not fit: the status is
	 * taken, the length kept. */
	CmdSet_SModule small;
	ASSERT_EQ(small.resetInData(), COS_OK);
	ASSERT_EQ(framing.unwrapCmd(nullptr, nullptr, in.data(), in.size(), &small), COS_OK);
	// Status 07 with four data bytes; the CRC is appended high byte first to match the frame
	// format.
	Bytes withCrc = hex("EF01FFFF 00 00 0005 07AABBCCDD");
	const uint16_t crc = FpSimCodec::crc16(hex("07AABBCCDD"));
	withCrc.push_back(static_cast<unsigned char>(crc >> 8));
	withCrc.push_back(static_cast<unsigned char>(crc));
	EXPECT_EQ(framing.unwrapCmd(nullptr, nullptr, withCrc.data(), withCrc.size(), &small),
		  COS_BUFFER_TOO_SMALL);
	EXPECT_EQ(small.getStatus(), 0x07);
	EXPECT_EQ(small.getResponseLength(), 3u);
}

TEST(HalboFraming, UnwrapReadyFrameReplies)
{
	CmdProtocal_HalboModule framing;
	/* All received bytes but the last two, filler included. */
	const Bytes in = padded(hex("EF01FFFF 00 00 0001 81 9581"), 14);
	CmdSet_SModuleBin reply;
	ASSERT_EQ(reply.resetInData(), COS_OK);
	// 14 bytes in, 12 out: the whole 11-byte frame plus one filler byte. The CRC is still checked
	// against the declared body.
	ASSERT_EQ(framing.unwrapCmd(nullptr, nullptr, in.data(), in.size(), &reply), COS_OK);
	EXPECT_EQ(Bytes(reply.getResponseData(), reply.getResponseData() + reply.getResponseLength()),
		  hex("EF01FFFF 00 00 0001 81 9581 00"));

	/* Not decrypted, and no key needed. */
	const Bytes sealed = hex("EF01FFFF 00 01 0001 81 9581");
	CmdSet_SModuleBin raw;
	ASSERT_EQ(raw.resetInData(), COS_OK);
	ASSERT_EQ(framing.unwrapCmd(nullptr, nullptr, sealed.data(), sealed.size(), &raw), COS_OK);
	// 11 bytes less 2 is 9: flag 01 is ignored, and no key is needed.
	EXPECT_EQ(raw.getResponseLength(), 9u);

	// A cut CRC, a flipped body bit, and a declared length past the received bytes.
	const std::vector<Bytes> bad = {
		hex("EF01FFFF 00 00 0001 81 95"),
		hex("EF01FFFF 00 00 0001 80 9581"),
		hex("EF01FFFF 00 00 0009 81 9581"),
	};
	for (const auto &b : bad) {
		CmdSet_SModuleBin r;
		EXPECT_EQ(framing.unwrapCmd(nullptr, nullptr, b.data(), b.size(), &r),
			  COS_RECEIVE_DATA_INVALID);
	}
	CmdSet_SModuleBin r;
	// Null data with a nonzero length is refused before anything is read.
	EXPECT_EQ(framing.unwrapCmd(nullptr, nullptr, nullptr, 20, &r), COS_ARGUMENTBAD);
}

} /* namespace */
