/*
 * Checks CmdProtocal_WBFKey, which does no sync search and wraps its payloads after a five-byte
 * prefix (4B52564E, then tag C0) and a 16-bit length. Module commands and UART-key APDUs travel
 * inside the serial module frame of sync bytes, flag, body length, body and CRC. Plain APDUs and
 * BinStream data sit directly after the length, CmdSet_PureBinStream goes bare, and lock-module
 * packets use their own frame: two sync bytes, a four-byte address, an id, a length, the content
 * and an additive checksum. The tests wrap with and without the fixture key, push each length
 * field to its limit, and unwrap good and malformed replies to pin each returned code.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <string>

#include "COSAPI/CommandChannel/CmdCryptParam.h"
#include "COSAPI/CommandChannel/CmdProtocal_WBFKey.h"
#include "COSAPI/CommandChannel/CmdSet_BinStream.h"
#include "COSAPI/CommandChannel/CmdSet_LockModule.h"
#include "COSAPI/CommandChannel/CmdSet_LockModuleBin.h"
#include "COSAPI/CommandChannel/CmdSet_PureBinStream.h"
#include "COSAPI/CommandChannel/CmdSet_Reader.h"
#include "COSAPI/CommandChannel/CmdSet_SModule.h"
#include "COSAPI/CommandChannel/CmdSet_SModuleBin.h"
#include "COSAPI/CommandChannel/CmdSet_UKey.h"
#include "COSAPI/CommandChannel/CmdSet_UKeyEx.h"
#include "COSAPI/CommandChannel/CmdSet_UKeyEx2.h"
#include "COSAPI/CommandChannel/CmdSet_UartUKeyEx.h"
#include "COSAPI/CommandChannel/ProtocalParam_WBFKey.h"
#include "FramingFixture.h"
#include "TestBytes.h"

namespace {

using namespace channeltest;

using WBFFraming = FramingFixture<CmdProtocal_WBFKey, ProtocalParam_WBFKey>;

TEST(WBFCrc, KermitHighByteFirst)
{
	const std::string digits = "123456789";
	// Same KERMIT check value as the serial framing. A402 is the CRC that closes the one-byte B1
	// frame below, and empty input yields 0.
	EXPECT_EQ(CmdProtocal_WBFKey::crc16_calc(
			  reinterpret_cast<const unsigned char *>(digits.data()), digits.size()),
		  0x2189);
	const unsigned char b1 = 0xB1;
	EXPECT_EQ(CmdProtocal_WBFKey::crc16_calc(&b1, 1), 0xA402);
	EXPECT_EQ(CmdProtocal_WBFKey::crc16_calc(nullptr, 0), 0);
}

/* Only the serial framings search a byte stream for a frame start. */
TEST_F(WBFFraming, NoSyncBytes)
{
	size_t count = 7;
	const unsigned char sync[2] = { 0xEF, 0x01 };
	// Every sync call returns 0x8000000C here, whatever its arguments.
	EXPECT_EQ(framing.getSyncByteLen(&count), 0x8000000Cu);
	EXPECT_EQ(framing.checkSyncBytes(sync, sizeof(sync)), 0x8000000Cu);
	EXPECT_EQ(framing.checkSyncByte(0xEF, 0), 0x8000000Cu);
}

TEST_F(WBFFraming, ModuleFramePlainAndEncrypted)
{
	CmdSet_SModule cmd;
	ASSERT_EQ(cmd.compose(0xB1, nullptr, 0), 0u);
	Bytes out;
	ASSERT_EQ(wrap(cmd, out), 0u);
	// The outer length 000B counts the 11-byte module frame that follows: 4 sync bytes, 00, flag,
	// length 0001, body B1 and CRC A402.
	EXPECT_EQ(out, hex("4B52564E C0 000B EF01FFFF 00 00 0001 B1 A402"));

	ASSERT_EQ(wrap(cmd, out, &key), 0u);
	// Encrypted, the inner frame is 10 header and CRC bytes plus one 16-byte block, 26 bytes, so
	// the outer length reads 001A.
	EXPECT_EQ(out, hex("4B52564E C0 001A EF01FFFF 00 01 0010"
			   "e7ff3456807e379d96e11fbd8e2c0bfa C496"));

	/* A 16-byte plain body gains a whole padding block. */
	const Bytes data = hex("0102030405060708090a0b0c0d0e0f");
	ASSERT_EQ(cmd.compose(0x20, data.data(), data.size()), 0u);
	// 15 data bytes plus the command byte make exactly 16, so padding adds a second block: the
	// cipher text is 0020 bytes and the outer length 002A (10 + 32).
	ASSERT_EQ(wrap(cmd, out, &key), 0u);
	EXPECT_EQ(out, hex("4B52564E C0 002A EF01FFFF 00 01 0020"
			   "17b751cdd973987d0c338e9bf4fab1b7cd96aa50d827a54ca409e44b49a5684e 86F8"));
}

TEST_F(WBFFraming, ChannelKeyOfAnotherLengthThanTheCiphersIsRefused)
{
	/* The cipher takes 16 bytes of key and IV: a record holding fewer must
	 * not be topped up with whatever the buffers held before. */
	struct Case {
		size_t keyLength;
		size_t ivLength;
	};
	// Each case gives a key or IV length other than 16, some shorter and some longer.
	const Case cases[] = { { 8, 16 }, { 15, 16 }, { 17, 16 }, { 32, 16 }, { 16, 8 }, { 16, 32 } };
	const Bytes filler(32, 0x5A);
	CmdSet_SModule cmd;
	ASSERT_EQ(cmd.compose(0xB1, nullptr, 0), 0u);
	const Bytes encrypted =
		hex("4B52564EC0 001A EF01FFFF 00 01 0010 ae79ff86fe388bd80d25154781b7a417 71F2");
	for (const Case &c : cases) {
		SCOPED_TRACE(::testing::Message() << "key " << c.keyLength << ", IV " << c.ivLength);
		CmdCryptParam odd;
		const Bytes k = testKey(), iv = testIv();
		// Loading 32 bytes of 0x5A first leaves stale bytes in the record's buffers, so a short
		// key would pick them up if it were topped up instead of refused.
		ASSERT_EQ(odd.setSymmKey(CMDCRYPT_ALG_SM4, CMDCRYPT_MODE_CBC, filler.data(), 32,
					 filler.data(), 32),
			  0u);
		Bytes key(filler), vector(filler);
		std::copy(k.begin(), k.end(), key.begin());
		// The real test key and IV head each 32-byte buffer, but only the first keyLength or
		// ivLength bytes are passed to setSymmKey.
		std::copy(iv.begin(), iv.end(), vector.begin());
		ASSERT_EQ(odd.setSymmKey(CMDCRYPT_ALG_SM4, CMDCRYPT_MODE_CBC, key.data(), c.keyLength,
					 vector.data(), c.ivLength),
			  0u);
		Bytes out;
		EXPECT_EQ(wrap(cmd, out, &odd), 0x80000035u);
		CmdSet_SModule reply;
		reply.resetInData();
		// Both wrapping and unwrapping refuse with 0x80000035, the same code used for lengths that
		// do not fit.
		EXPECT_EQ(unwrap(encrypted, reply, &odd), 0x80000035u);
	}
}

TEST_F(WBFFraming, OtherWrappers)
{
	Bytes out;
	const Bytes raw = hex("DEADBEEF");

	CmdSet_BinStream bin;
	bin.compose(raw.data(), raw.size());
	ASSERT_EQ(wrap(bin, out), 0u);
	// A BinStream gets the prefix and the length but no inner frame or CRC.
	EXPECT_EQ(out, hex("4B52564EC0 0004 DEADBEEF"));

	CmdSet_PureBinStream pure;
	pure.compose(raw.data(), raw.size());
	ASSERT_EQ(wrap(pure, out), 0u);
	EXPECT_EQ(out, raw);

	CmdSet_UKeyEx apdu;
	apdu.compose(0x00, 0x84, 0x00, 0x00, 8);
	ASSERT_EQ(wrap(apdu, out), 0u);
	// CmdSet_UKeyEx writes a 00 marker before Le 0008, making 7 bytes; CmdSet_UKeyEx2 leaves the
	// marker out, making 6.
	EXPECT_EQ(out, hex("4B52564EC0 0007 0084000000 0008"));
	CmdSet_UKeyEx2 apdu2;
	apdu2.compose(0x00, 0x84, 0x00, 0x00, 8);
	ASSERT_EQ(wrap(apdu2, out), 0u);
	EXPECT_EQ(out, hex("4B52564EC0 0006 00840000 0008"));

	/* The UART key's APDU travels inside a module frame. */
	CmdSet_UartUKeyEx uart;
	uart.compose(0x00, 0x84, 0x00, 0x00);
	ASSERT_EQ(wrap(uart, out), 0u);
	// 000E is 14: the 10 bytes of module header and CRC plus the 4-byte APDU.
	EXPECT_EQ(out, hex("4B52564EC0 000E EF01FFFF 00 00 0004 00840000 6F8D"));

	/* A ready header and body: the framing adds the CRC of the body. */
	const Bytes ready = hex("EF01FFFF 00 00 0001 B1");
	CmdSet_SModuleBin smb;
	smb.compose(ready.data(), ready.size());
	ASSERT_EQ(wrap(smb, out), 0u);
	EXPECT_EQ(out, hex("4B52564E C0 000B EF01FFFF 00 00 0001 B1 A402"));
}

TEST_F(WBFFraming, LockPackets)
{
	const unsigned char address[4] = { 0xFF, 0xFF, 0xFF, 0xFF };
	CmdSet_LockModule pkg;
	Bytes out;
	pkg.compose_package(PACKAGE_COMMAND, address, 0x01, nullptr, 0);
	ASSERT_EQ(wrap(pkg, out), 0u);
	// Length 0003 counts the code byte and the 2-byte sum. The sum is id + length bytes + code: 01
	// + 00 + 03 + 01 = 0005.
	EXPECT_EQ(out, hex("EF01 FFFFFFFF 01 0003 01 0005"));

	const Bytes data = hex("AABB");
	pkg.compose_package(PACKAGE_DATA, address, 0x55, data.data(), data.size());
	ASSERT_EQ(wrap(pkg, out), 0u);
	// A data packet does not write the code 0x55. Its length 0004 is two data bytes plus the sum,
	// and the sum is 02 + 00 + 04 + AA + BB = 0x016B.
	EXPECT_EQ(out, hex("EF01 FFFFFFFF 02 0004 AABB 016B"));
	pkg.compose_package(PACKAGE_END_OF_DATA, address, 0x55, data.data(), data.size());
	ASSERT_EQ(wrap(pkg, out), 0u);
	// The end-of-data id 08 is 6 more than 02, so the sum rises by 6 to 0x0171.
	EXPECT_EQ(out, hex("EF01 FFFFFFFF 08 0004 AABB 0171"));
	pkg.compose_package(static_cast<_PackageType>(5), address, 0, nullptr, 0);
	// Package type 5 has no id in this framing and is refused as not supported.
	EXPECT_EQ(wrap(pkg, out), 0x8000000Cu);

	const Bytes ready = hex("EF01 FFFFFFFF 01 0003 01");
	CmdSet_LockModuleBin bin;
	bin.compose(ready.data(), ready.size());
	ASSERT_EQ(wrap(bin, out), 0u);
	EXPECT_EQ(out, hex("EF01 FFFFFFFF 01 0003 01 0005"));
}

TEST_F(WBFFraming, WrapRefusals)
{
	size_t length = 100;
	unsigned char small[4];
	CmdSet_SModule cmd;
	cmd.compose(0xB1, nullptr, 0);
	// A null command, a null length pointer or a null parameter record is each refused before any
	// size is worked out.
	EXPECT_EQ(framing.wrapCmd(nullptr, &param, nullptr, small, &length), 0x80000002u);
	EXPECT_EQ(framing.wrapCmd(nullptr, &param, &cmd, small, nullptr), 0x80000002u);
	EXPECT_EQ(framing.wrapCmd(nullptr, nullptr, &cmd, nullptr, &length), 0x80000002u);
	length = sizeof(small);
	// The frame is 18 bytes, so a 4-byte buffer is refused and the length is left unchanged.
	EXPECT_EQ(framing.wrapCmd(nullptr, &param, &cmd, small, &length), 0x80000008u);
	EXPECT_EQ(length, sizeof(small));

	/* A set this framing does not carry writes nothing. */
	CmdSet_UKey shortApdu;
	shortApdu.compose(0, 0, 0, 0);
	CmdSet_Reader reader;
	unsigned char out[64] = {};
	length = sizeof(out);
	EXPECT_EQ(framing.wrapCmd(nullptr, &param, &shortApdu, out, &length), 0x80000058u);
	EXPECT_EQ(framing.wrapCmd(nullptr, &param, &reader, out, &length), 0x80000058u);
	// A refused set leaves the output buffer untouched.
	EXPECT_EQ(out[0], 0);

	/* Byte streams need a data pointer even for no bytes. */
	CmdSet_BinStream bin;
	EXPECT_EQ(framing.wrapCmd(nullptr, &param, &bin, nullptr, &length), 0x80000002u);
	CmdSet_PureBinStream pure;
	EXPECT_EQ(framing.wrapCmd(nullptr, &param, &pure, nullptr, &length), 0x80000002u);
	/* Ready frames must hold more than a header. */
	const Bytes header = hex("EF01FFFF 00 00 0000");
	CmdSet_SModuleBin smb;
	smb.compose(header.data(), header.size());
	EXPECT_EQ(framing.wrapCmd(nullptr, &param, &smb, nullptr, &length), 0x80000002u);
	/* A never-composed APDU fails in its serializer. */
	CmdSet_UKeyEx never;
	// The serializer's code for an APDU that was never composed passes through unchanged.
	EXPECT_EQ(framing.wrapCmd(nullptr, &param, &never, nullptr, &length), 0x80000057u);
}

TEST_F(WBFFraming, LengthsThatDoNotFitAreRefused)
{
	const Bytes data(70000, 0x33);
	CmdSet_SModule cmd;
	size_t length = 0;
	/* Frame length 10 + body must fit 16 bits: body 65525 at most. */
	cmd.compose(0x40, data.data(), 65524);
	// The body is 65525 bytes, so the inner frame is 10 + 65525 = 65535, the outer field's limit;
	// the prefix and length add 7 more.
	EXPECT_EQ(framing.wrapCmd(nullptr, &param, &cmd, nullptr, &length), 0u);
	EXPECT_EQ(length, 7u + 65535u);
	cmd.compose(0x40, data.data(), 65525);
	EXPECT_EQ(framing.wrapCmd(nullptr, &param, &cmd, nullptr, &length), 0x80000035u);
	/* Encrypted, the padded body counts. */
	cmd.compose(0x40, data.data(), 65509);
	// 65509 data bytes plus the command byte make 65510, which pads to 65520 (4095 blocks). The
	// inner frame is then 65530 bytes, which fits.
	EXPECT_EQ(framing.wrapCmd(&key, &param, &cmd, nullptr, &length), 0u);
	EXPECT_EQ(length, 7u + 10u + 65520u);
	cmd.compose(0x40, data.data(), 65520);
	// 65521 plain bytes pad to 65536, which is over the limit.
	EXPECT_EQ(framing.wrapCmd(&key, &param, &cmd, nullptr, &length), 0x80000035u);

	CmdSet_BinStream bin;
	bin.compose(data.data(), 65535);
	EXPECT_EQ(framing.wrapCmd(nullptr, &param, &bin, nullptr, &length), 0u);
	bin.compose(data.data(), 65536);
	EXPECT_EQ(framing.wrapCmd(nullptr, &param, &bin, nullptr, &length), 0x80000035u);

	CmdSet_UKeyEx apdu;
	apdu.compose(0x00, 0xD6, 0x00, 0x00, data.data(), 65535);
	// The extended APDU is 4 + 3 + 65535 = 65542 bytes. It serializes on its own, but it is too
	// long for the outer length.
	EXPECT_EQ(framing.wrapCmd(nullptr, &param, &apdu, nullptr, &length), 0x80000035u);

	const unsigned char address[4] = {};
	CmdSet_LockModule pkg;
	pkg.compose_package(PACKAGE_DATA, address, 0, data.data(), 65533);
	// The data plus the 2-byte sum must fit the packet length: 65533 + 2 = 65535.
	EXPECT_EQ(framing.wrapCmd(nullptr, &param, &pkg, nullptr, &length), 0u);
	pkg.compose_package(PACKAGE_DATA, address, 0, data.data(), 65534);
	EXPECT_EQ(framing.wrapCmd(nullptr, &param, &pkg, nullptr, &length), 0x80000035u);
}

TEST_F(WBFFraming, UnwrapModuleReplies)
{
	CmdSet_SModule reply;
	reply.resetInData();
	// The outer length 000D covers the 13-byte inner frame, which carries status 00 and data 0102.
	ASSERT_EQ(unwrap(hex("4B52564EC0 000D EF01FFFF 00 00 0003 000102 3ACA"), reply), 0u);
	EXPECT_EQ(reply.getStatus(), 0x00);
	EXPECT_EQ(Bytes(reply.getResponseData(), reply.getResponseData() + reply.getResponseLength()),
		  hex("0102"));

	const Bytes encrypted =
		hex("4B52564EC0 001A EF01FFFF 00 01 0010 ae79ff86fe388bd80d25154781b7a417 71F2");
	reply.resetInData();
	ASSERT_EQ(unwrap(encrypted, reply, &key), 0u);
	EXPECT_EQ(reply.getStatus(), 0x00);
	EXPECT_EQ(reply.getResponseLength(), 2u);
	EXPECT_EQ(reply.getResponseData()[1], 0x02);

	/* Encrypted without a key is ARGUMENTBAD; a plain reply is taken on an
	 * armed channel; only bit 0 of the flag counts. */
	EXPECT_EQ(unwrap(encrypted, reply), 0x80000002u);
	reply.resetInData();
	// A plain reply is still accepted when a key is given.
	EXPECT_EQ(unwrap(hex("4B52564EC0 000B EF01FFFF 00 00 0001 55 0528"), reply, &key), 0u);
	EXPECT_EQ(reply.getStatus(), 0x55);
	EXPECT_EQ(reply.getResponseLength(), 0u);
	// Only bit 0 of the flag is tested: FE has it clear and is read as plain, while 03 has it set
	// and is decrypted.
	EXPECT_EQ(unwrap(hex("4B52564EC0 000B EF01FFFF 00 FE 0001 55 0528"), reply, &key), 0u);
	reply.resetInData();
	ASSERT_EQ(unwrap(hex("4B52564EC0 001A EF01FFFF 00 03 0010 ae79ff86fe388bd80d25154781b7a417 71F2"),
			 reply, &key),
		  0u);
	EXPECT_EQ(reply.getResponseLength(), 2u);
	EXPECT_EQ(reply.getResponseData()[1], 0x02);

	/* A body that does not decrypt (bad padding) is CRYPTO_FAIL. */
	EXPECT_EQ(unwrap(hex("4B52564EC0 001A EF01FFFF 00 01 0010 00112233445566778899aabbccddeeff 20FB"),
			 reply, &key),
		  0x80000019u);

	/* Without a response buffer only the length is reported. */
	CmdSet_SModule bare;
	ASSERT_EQ(unwrap(hex("4B52564EC0 000D EF01FFFF 00 00 0003 000102 3ACA"), bare), 0u);
	EXPECT_EQ(bare.getResponseLength(), 2u);
}

TEST_F(WBFFraming, UnwrapModuleRefusals)
{
	CmdSet_SModule reply;
	const struct {
		const char *what;
		std::string bytes;
		COSRet code;
	} cases[] = {
		{ "prefix only", "4B52564EC0", 0x8000000Fu },
		{ "wrong tag", "4B52564EC1 000B EF01FFFF 00 00 0001 B1 A402", 0x8000000Fu },
		{ "frame length 10", "4B52564EC0 000A EF01FFFF 00 00 0000 0000", 0x8000000Fu },
		{ "bad CRC", "4B52564EC0 000B EF01FFFF 00 00 0001 B1 A403", 0x8000000Fu },
		{ "frame longer than received", "4B52564EC0 00FF EF01FFFF 00 00 0001 B1 A402", 0x8000000Fu },
		{ "body longer than frame", "4B52564EC0 000B EF01FFFF 00 00 00F0 B1 A402", 0x8000000Fu },
		{ "empty body", "4B52564EC0 000C EF01FFFF 00 00 0000 0000 0000", 0x8000000Fu },
	};
	// Each malformed reply must return the bad-data code. "frame length 10" and "empty body" fail
	// because the body is empty, and "body longer than frame" because the inner length exceeds
	// what the outer length allows.
	for (const auto &c : cases)
		EXPECT_EQ(unwrap(hex(c.bytes), reply), c.code) << c.what;

	const Bytes good = hex("4B52564EC0 000B EF01FFFF 00 00 0001 B1 A402");
	EXPECT_EQ(framing.unwrapCmd(nullptr, &param, good.data(), good.size(), nullptr), 0x80000002u);
	EXPECT_EQ(framing.unwrapCmd(nullptr, nullptr, good.data(), good.size(), &reply), 0x80000002u);
	EXPECT_EQ(framing.unwrapCmd(nullptr, &param, nullptr, 0, &reply), 0x80000002u);
	CmdSet_Reader reader;
	// CmdSet_Reader is not carried, on unwrap as on wrap.
	EXPECT_EQ(unwrap(good, reader), 0x80000058u);

	/* The status is set even when the data does not fit. */
	CmdSet_SModule tiny;
	tiny.resetInData();
	const unsigned char one = 0;
	ASSERT_EQ(tiny.deliverResponse(&one, 1), 0u); /* capacity now 1 */
	// Status E4 is stored first; the 2 data bytes then exceed the capacity of 1, so the
	// buffer-size code is returned and the length stays 1.
	EXPECT_EQ(unwrap(hex("4B52564EC0 000D EF01FFFF 00 00 0003 E40102 500A"), tiny), 0x80000008u);
	EXPECT_EQ(tiny.getStatus(), 0xE4);
	EXPECT_EQ(tiny.getResponseLength(), 1u);
}

TEST_F(WBFFraming, UnwrapApduAndStreams)
{
	CmdSet_UKeyEx apdu;
	apdu.resetInData();
	// In a bare APDU reply, the last two bytes of the payload are the status word and the rest is
	// data.
	ASSERT_EQ(unwrap(hex("4B52564EC0 0004 AABB 9000"), apdu), 0u);
	EXPECT_EQ(apdu.getStatusWord(), 0x9000);
	EXPECT_EQ(apdu.getResponseLength(), 2u);
	ASSERT_EQ(unwrap(hex("4B52564EC0 0002 6A82"), apdu), 0u);
	EXPECT_EQ(apdu.getStatusWord(), 0x6A82);
	EXPECT_EQ(apdu.getResponseLength(), 0u);
	// Refused in turn: one byte is too short for a status word, 0010 is more than was received, a
	// lone 4B is shorter than the prefix, and C1 is the wrong tag.
	EXPECT_EQ(unwrap(hex("4B52564EC0 0001 90"), apdu), 0x8000000Fu);
	EXPECT_EQ(unwrap(hex("4B52564EC0 0010 AABB9000"), apdu), 0x8000000Fu);
	EXPECT_EQ(unwrap(hex("4B"), apdu), 0x8000000Fu);
	EXPECT_EQ(unwrap(hex("4B52564EC1 0002 9000"), apdu), 0x8000000Fu);

	CmdSet_BinStream bin;
	bin.resetInData();
	// Bytes past the stated length, here FFFF, are ignored.
	ASSERT_EQ(unwrap(hex("4B52564EC0 0003 010203 FFFF"), bin), 0u);
	EXPECT_EQ(bin.getResponseLength(), 3u);
	EXPECT_EQ(unwrap(hex("4B52564EC0 0009 010203"), bin), 0x8000000Fu);

	CmdSet_PureBinStream pure;
	pure.resetInData();
	ASSERT_EQ(unwrap(hex("0102030405"), pure), 0u);
	EXPECT_EQ(pure.getResponseLength(), 5u);

	/* The UART key's reply: data and SW1 SW2 inside a module frame. */
	CmdSet_UartUKeyEx uart;
	uart.resetInData();
	ASSERT_EQ(unwrap(hex("4B52564EC0 000D EF01FFFF 00 00 0003 AA9000 65F0"), uart), 0u);
	EXPECT_EQ(uart.getStatusWord(), 0x9000);
	EXPECT_EQ(uart.getResponseLength(), 1u);
	EXPECT_EQ(uart.getResponseData()[0], 0xAA);
	// A one-byte inner body is too short for SW1 SW2.
	EXPECT_EQ(unwrap(hex("4B52564EC0 000B EF01FFFF 00 00 0001 55 0528"), uart), 0x8000000Fu);
}

TEST_F(WBFFraming, UnwrapReadyFrames)
{
	CmdSet_SModuleBin smb;
	smb.resetInData();
	const Bytes reply = hex("4B52564EC0 000D EF01FFFF 00 00 0003 000102 3ACA");
	// A ready-frame set receives the inner frame minus its CRC, header included.
	ASSERT_EQ(unwrap(reply, smb), 0u);
	EXPECT_EQ(Bytes(smb.getResponseData(), smb.getResponseData() + smb.getResponseLength()),
		  hex("EF01FFFF 00 00 0003 000102"));
	/* Shorter than the tag, its length and an 11-byte frame (18 bytes): a
	 * bad argument, not bad data. */
	EXPECT_EQ(unwrap(hex("4B52564EC0 000A EF01FFFF 00 00 0000"), smb), 0x80000002u);
	EXPECT_EQ(unwrap(hex("4B52564EC0 000A EF01FFFF 00 00 0000 0000"), smb), 0x80000002u);
	// A wrong tag counts as bad data, not as a bad argument.
	EXPECT_EQ(unwrap(hex("4B52564EC1 000B EF01FFFF 00 00 0001 B1 A402"), smb), 0x8000000Fu);
	smb.resetInData();
	ASSERT_EQ(unwrap(hex("4B52564EC0 000B EF01FFFF 00 00 0001 B1 A402"), smb), 0u);
	EXPECT_EQ(smb.getResponseLength(), 9u);
	// Refused in turn: a bad CRC, an outer length beyond what was received, and an inner length
	// beyond the frame.
	EXPECT_EQ(unwrap(hex("4B52564EC0 000D EF01FFFF 00 00 0003 000102 3ACB"), smb), 0x8000000Fu);
	EXPECT_EQ(unwrap(hex("4B52564EC0 00FD EF01FFFF 00 00 0003 000102 3ACA"), smb), 0x8000000Fu);
	EXPECT_EQ(unwrap(hex("4B52564EC0 000D EF01FFFF 00 00 00FF 000102 3ACA"), smb), 0x8000000Fu);
}

TEST_F(WBFFraming, UnwrapLockPackets)
{
	CmdSet_LockModule pkg;
	// An ack packet has id 07 and code 33 with no data, and its sum is 07 + 00 + 03 + 33 = 0x3D.
	ASSERT_EQ(unwrap(hex("EF01 FFFFFFFF 07 0003 33 003D"), pkg), 0u);
	EXPECT_EQ(pkg.getPackageType(), PACKAGE_ACK);
	EXPECT_EQ(pkg.getCode(), 0x33);
	EXPECT_TRUE(pkg.getPackageData().empty());

	ASSERT_EQ(unwrap(hex("EF01 12345678 02 0004 AABB 016B"), pkg), 0u);
	EXPECT_EQ(pkg.getPackageType(), PACKAGE_DATA);
	// A data packet carries no code, so getCode reads 0, and the address is taken from the packet.
	EXPECT_EQ(pkg.getCode(), 0);
	EXPECT_EQ(pkg.getPackageData(), hex("AABB"));
	EXPECT_EQ(pkg.getAddress()[0], 0x12);
	ASSERT_EQ(unwrap(hex("EF01 FFFFFFFF 08 0004 AABB 0171"), pkg), 0u);
	EXPECT_EQ(pkg.getPackageType(), PACKAGE_END_OF_DATA);

	const struct {
		const char *what;
		std::string bytes;
		COSRet code;
	} cases[] = {
		{ "ten bytes", "EF01 FFFFFFFF 07 0002 00", 0x8000000Fu },
		{ "no sync", "EE01 FFFFFFFF 07 0003 33 003D", 0x8000000Fu },
		{ "bad sum", "EF01 FFFFFFFF 07 0003 33 003E", 0x8000000Fu },
		{ "unknown id", "EF01 FFFFFFFF 03 0003 33 0039", 0x8000000Fu },
		{ "length beyond packet", "EF01 FFFFFFFF 07 0030 33 006A", 0x8000000Fu },
		{ "length below 2", "EF01 FFFFFFFF 02 0001 33 0036", 0x8000000Fu },
		{ "ack without code", "EF01 FFFFFFFF 07 0002 0009", 0x8000000Fu },
	};
	for (const auto &c : cases)
		EXPECT_EQ(unwrap(hex(c.bytes), pkg), c.code) << c.what;
	// Failed unwraps leave the fields of the last good packet in place.
	EXPECT_EQ(pkg.getPackageType(), PACKAGE_END_OF_DATA);

	CmdSet_LockModuleBin bin;
	bin.resetInData();
	ASSERT_EQ(unwrap(hex("EF01 FFFFFFFF 07 0003 33 003D"), bin), 0u);
	// The 12-byte packet less its 2-byte sum is delivered.
	EXPECT_EQ(bin.getResponseLength(), 10u);
	EXPECT_EQ(unwrap(hex("EF01 FFFFFFFF 07 0003 33 003C"), bin), 0x8000000Fu);
	EXPECT_EQ(unwrap(hex("EF01 FFFFFFFF 07 0033 33 003C"), bin), 0x8000000Fu);
	/* Fewer than 11 bytes: a bad argument. */
	EXPECT_EQ(unwrap(hex("EF01 FFFFFFFF 07 00"), bin), 0x80000002u);
	// Fewer than 11 bytes is refused as a bad argument, not as bad data.
	EXPECT_EQ(unwrap(hex("EF01 FFFFFFFF 07 0002 00"), bin), 0x80000002u);
}

} /* namespace */
