/*
 * Checks the serial framing CmdProtocal_SerialFPModule: its two CRC-16 routines, the four sync
 * bytes a receiver matches, and how command sets are wrapped and replies unwrapped or refused. A
 * module frame is four sync bytes, a 00 byte, a flag byte, a 16-bit body length, the body and a
 * CRC over the body alone. Each TEST_F gets a framing object, a parameter record and a channel key
 * from FramingFixture, and either uses its wrap and unwrap helpers or calls wrapCmd and unwrapCmd
 * directly. With the key, the flag reads 01 and the body is replaced by whole 16-byte cipher
 * blocks.
 */
#include <gtest/gtest.h>

#include <string>

#include "COSAPI/CommandChannel/CmdCryptParam.h"
#include "COSAPI/CommandChannel/CmdProtocal_SerialFPModule.h"
#include "COSAPI/CommandChannel/CmdSet_BinStream.h"
#include "COSAPI/CommandChannel/CmdSet_SModule.h"
#include "COSAPI/CommandChannel/CmdSet_SModuleBin.h"
#include "COSAPI/CommandChannel/CmdSet_UKey.h"
#include "COSAPI/CommandChannel/CmdSet_UKeyBin.h"
#include "COSAPI/CommandChannel/CmdSet_UKeyEx.h"
#include "COSAPI/CommandChannel/ProtocalParam_SerialFPModule.h"
#include "FramingFixture.h"
#include "TestBytes.h"

namespace {

using namespace channeltest;

using SerialFraming = FramingFixture<CmdProtocal_SerialFPModule, ProtocalParam_SerialFPModule>;

TEST(SerialCrc, KermitAndArc)
{
	// 0x2189 and 0xBB3D are the well-known check values of CRC-16/KERMIT and CRC-16/ARC over
	// "123456789", which pins crc16_calc and crc16_ibm to those two variants.
	const std::string digits = "123456789";
	const auto *d = reinterpret_cast<const unsigned char *>(digits.data());
	EXPECT_EQ(CmdProtocal_SerialFPModule::crc16_calc(d, digits.size()), 0x2189);
	EXPECT_EQ(CmdProtocal_SerialFPModule::crc16_ibm(d, digits.size()), 0xBB3D);
	const unsigned char a1 = 0xA1;
	// B483 is also the CRC at the end of the one-byte A1 frame below, so the frame CRC covers the
	// body only and not the header.
	EXPECT_EQ(CmdProtocal_SerialFPModule::crc16_calc(&a1, 1), 0xB483);
}

TEST_F(SerialFraming, SyncBytes)
{
	size_t n = 0;
	// The count comes back through the pointer, so a null pointer is refused with the bad-argument
	// code 0x80000002.
	EXPECT_EQ(framing.getSyncByteLen(&n), 0u);
	EXPECT_EQ(n, 4u);
	EXPECT_EQ(framing.getSyncByteLen(nullptr), 0x80000002u);
	const Bytes sync = hex("EF01FFFF");
	for (size_t i = 0; i < 4; ++i) {
		EXPECT_EQ(framing.checkSyncByte(sync[i], i), 0u);
		// Flipping the low bit of the expected byte must fail, so each position is compared
		// exactly against its own sync byte.
		EXPECT_EQ(framing.checkSyncByte(static_cast<unsigned char>(sync[i] ^ 1), i), 0x8000000Fu);
	}
	EXPECT_EQ(framing.checkSyncByte(0xEF, 4), 0x8000000Fu);
	EXPECT_EQ(framing.checkSyncBytes(sync.data(), 4), 0u);
	// Three correct bytes are not enough: all four must be present.
	EXPECT_EQ(framing.checkSyncBytes(sync.data(), 3), 0x8000000Fu);
	EXPECT_EQ(framing.checkSyncBytes(hex("EF01FFFE").data(), 4), 0x8000000Fu);
	EXPECT_EQ(framing.checkSyncBytes(nullptr, 4), 0x80000002u);
}

TEST_F(SerialFraming, Wrappers)
{
	Bytes out;
	CmdSet_SModule cmd;
	cmd.compose(0xA1, nullptr, 0);
	ASSERT_EQ(wrap(cmd, out), 0u);
	EXPECT_EQ(out, hex("EF01FFFF 00 00 0001 A1 B483"));
	cmd.compose(0xB1, nullptr, 0);
	// With the key, the one-byte body becomes one 16-byte block, so the length reads 0010 and the
	// CRC C496 is taken over the cipher text.
	ASSERT_EQ(wrap(cmd, out, &key), 0u);
	EXPECT_EQ(out, hex("EF01FFFF 00 01 0010 e7ff3456807e379d96e11fbd8e2c0bfa C496"));

	CmdSet_UKeyEx apdu;
	apdu.compose(0x00, 0x84, 0x00, 0x00);
	// The serialized APDU becomes the body, and a prebuilt APDU in CmdSet_UKeyBin yields the
	// identical frame.
	ASSERT_EQ(wrap(apdu, out), 0u);
	EXPECT_EQ(out, hex("EF01FFFF 00 00 0004 00840000 6F8D"));
	CmdSet_UKeyBin bin;
	const Bytes ready = hex("00840000");
	bin.compose(ready.data(), ready.size());
	ASSERT_EQ(wrap(bin, out), 0u);
	EXPECT_EQ(out, hex("EF01FFFF 00 00 0004 00840000 6F8D"));

	/* A ready frame is sent unchanged, never encrypted, plus its CRC. */
	const Bytes header = hex("EF01FFFF 00 00 0001 A1");
	CmdSet_SModuleBin smb;
	smb.compose(header.data(), header.size());
	ASSERT_EQ(wrap(smb, out, &key), 0u);
	EXPECT_EQ(out, hex("EF01FFFF 00 00 0001 A1 B483"));

	CmdSet_BinStream stream;
	const Bytes raw = hex("55AA01");
	stream.compose(raw.data(), raw.size());
	ASSERT_EQ(wrap(stream, out, &key), 0u);
	// A byte stream goes out as it is, with no header or CRC, even when a key is given.
	EXPECT_EQ(out, raw);
}

TEST_F(SerialFraming, WrapRefusals)
{
	size_t length = 0;
	CmdSet_UKey shortApdu;
	shortApdu.compose(0, 0, 0, 0);
	// CmdSet_UKey is not carried by this framing, and it gets its own code before any size is
	// worked out.
	EXPECT_EQ(framing.wrapCmd(nullptr, &param, &shortApdu, nullptr, &length), 0x80000058u);
	EXPECT_EQ(framing.wrapCmd(nullptr, &param, nullptr, nullptr, &length), 0x80000002u);
	CmdSet_SModule cmd;
	cmd.compose(0xA1, nullptr, 0);
	EXPECT_EQ(framing.wrapCmd(nullptr, &param, &cmd, nullptr, nullptr), 0x80000002u);
	unsigned char small[10];
	length = sizeof(small);
	// The frame needs 11 bytes, so a 10-byte buffer is refused and the length is left as the
	// caller set it.
	EXPECT_EQ(framing.wrapCmd(nullptr, &param, &cmd, small, &length), 0x80000008u);
	EXPECT_EQ(length, sizeof(small));

	const Bytes header = hex("EF01FFFF 00 00 0001");
	CmdSet_SModuleBin smb;
	smb.compose(header.data(), header.size());
	// The ready header has a body length but no body byte, so it is refused as a bad argument.
	EXPECT_EQ(framing.wrapCmd(nullptr, &param, &smb, nullptr, &length), 0x80000002u);

	/* A body that does not fit the 16-bit length is refused. */
	const Bytes data(70000, 1);
	// The body is the command byte plus 65534 data bytes, 65535 in all, which is the 16-bit
	// maximum; the header and CRC add 10 more bytes.
	cmd.compose(0x40, data.data(), 65534);
	EXPECT_EQ(framing.wrapCmd(nullptr, &param, &cmd, nullptr, &length), 0u);
	EXPECT_EQ(length, 10u + 65535u);
	cmd.compose(0x40, data.data(), 65535);
	// One more data byte makes the body 65536, which the length field cannot hold.
	EXPECT_EQ(framing.wrapCmd(nullptr, &param, &cmd, nullptr, &length), 0x80000035u);
}

TEST_F(SerialFraming, UnwrapReplies)
{
	CmdSet_SModule reply;
	reply.resetInData();
	// Body 00 01 02: the first byte is the status and the other two are the response data.
	ASSERT_EQ(unwrap(hex("EF01FFFF 00 00 0003 000102 3ACA"), reply), 0u);
	EXPECT_EQ(reply.getStatus(), 0x00);
	EXPECT_EQ(reply.getResponseLength(), 2u);
	reply.resetInData();
	ASSERT_EQ(unwrap(hex("EF01FFFF 00 01 0010 ae79ff86fe388bd80d25154781b7a417 71F2"), reply, &key),
		  0u);
	EXPECT_EQ(reply.getResponseLength(), 2u);
	EXPECT_EQ(reply.getResponseData()[0], 0x01);

	CmdSet_UKeyEx apdu;
	apdu.resetInData();
	// For an APDU set, the last two body bytes are SW1 SW2, so only AA stays as data.
	ASSERT_EQ(unwrap(hex("EF01FFFF 00 00 0003 AA9000 65F0"), apdu), 0u);
	EXPECT_EQ(apdu.getStatusWord(), 0x9000);
	EXPECT_EQ(apdu.getResponseLength(), 1u);

	CmdSet_UKeyBin bin;
	bin.resetInData();
	ASSERT_EQ(unwrap(hex("EF01FFFF 00 00 0003 AA9000 65F0"), bin), 0u);
	EXPECT_EQ(Bytes(bin.getResponseData(), bin.getResponseData() + bin.getResponseLength()),
		  hex("AA9000"));

	CmdSet_SModuleBin smb;
	smb.resetInData();
	// A ready-frame set receives the whole frame minus its CRC, and flag 01 does not make it
	// decrypt.
	ASSERT_EQ(unwrap(hex("EF01FFFF 00 01 0003 000102 3ACA"), smb), 0u);
	EXPECT_EQ(Bytes(smb.getResponseData(), smb.getResponseData() + smb.getResponseLength()),
		  hex("EF01FFFF 00 01 0003 000102"));

	CmdSet_BinStream stream;
	stream.resetInData();
	ASSERT_EQ(unwrap(hex("0102"), stream), 0u);
	EXPECT_EQ(stream.getResponseLength(), 2u);
}

TEST_F(SerialFraming, UnwrapRefusals)
{
	CmdSet_SModule reply;
	const struct {
		const char *what;
		std::string bytes;
		COSRet code;
	} cases[] = {
		{ "empty body (10 bytes)", "EF01FFFF 00 00 0000 0000", 0x8000000Fu },
		{ "bad CRC", "EF01FFFF 00 00 0001 A1 B484", 0x8000000Fu },
		{ "body beyond received", "EF01FFFF 00 00 0009 A1 B483", 0x8000000Fu },
		{ "flag without key", "EF01FFFF 00 01 0001 A1 B483", 0x80000002u },
		{ "bad padding", "EF01FFFF 00 01 0010 00112233445566778899aabbccddeeff 20FB", 0x80000002u },
	};
	// Each malformed frame must return its own code.
	for (const auto &c : cases)
		EXPECT_EQ(unwrap(hex(c.bytes), reply), c.code) << c.what;
	// With a key, the same bad-padding frame fails in decryption instead of as a bad argument.
	EXPECT_EQ(unwrap(hex("EF01FFFF 00 01 0010 00112233445566778899aabbccddeeff 20FB"), reply, &key),
		  0x80000019u);

	CmdSet_UKeyEx apdu;
	EXPECT_EQ(unwrap(hex("EF01FFFF 00 00 0001 55 0528"), apdu), 0x8000000Fu);
	/* Eleven bytes are too short for a status word before any decryption. */
	EXPECT_EQ(unwrap(hex("EF01FFFF 00 01 0001 AA 0A50"), apdu, &key), 0x8000000Fu);
	// 195E is a wrong CRC. With 195D, a body that is only a status word delivers zero data bytes.
	EXPECT_EQ(unwrap(hex("EF01FFFF 00 00 0002 9000 195E"), apdu), 0x8000000Fu);
	apdu.resetInData();
	EXPECT_EQ(unwrap(hex("EF01FFFF 00 00 0002 9000 195D"), apdu), 0u);
	EXPECT_EQ(apdu.getResponseLength(), 0u);
	CmdSet_SModuleBin smb;
	/* A ready-frame reply shorter than 11 bytes is a bad argument. */
	EXPECT_EQ(unwrap(hex("EF01FFFF 00 00 0000 00"), smb), 0x80000002u);
	EXPECT_EQ(unwrap(hex("EF01FFFF 00 00 0000 0000"), smb), 0x80000002u);
	EXPECT_EQ(unwrap(hex("EF01FFFF 00 00 0001 B1 A403"), smb), 0x8000000Fu);
	smb.resetInData();
	EXPECT_EQ(unwrap(hex("EF01FFFF 00 00 0001 B1 A402"), smb), 0u);
	// The 11-byte frame less its 2-byte CRC leaves 9 bytes.
	EXPECT_EQ(smb.getResponseLength(), 9u);
	CmdSet_UKey shortApdu;
	// CmdSet_UKey is refused on unwrap just as it is on wrap.
	EXPECT_EQ(unwrap(hex("EF01FFFF 00 00 0001 55 0528"), shortApdu), 0x80000058u);
	EXPECT_EQ(framing.unwrapCmd(nullptr, &param, nullptr, 0, &reply), 0x80000002u);
}

} /* namespace */
