/* The module simulator's own codec against published and hand-made
 * vectors, so that the adapter tests compare the library with something
 * known to be right. */
#include <gtest/gtest.h>

#include <string>

#include "TestBytes.h"
#include "sim/fpmodule/FpModuleSim.h"
#include "sim/fpmodule/FpSimCodec.h"

namespace {

using namespace channeltest;
using cosapi::sim::FpModuleSim;
using cosapi::sim::FpReply;
using cosapi::sim::FpSimCodec;

TEST(FpSimCodec, CrcAndCipherVectors)
{
	const std::string digits = "123456789";
	// An empty input returns the starting value 0, so the register starts cleared.
	EXPECT_EQ(FpSimCodec::crc16(Bytes(digits.begin(), digits.end())), 0x2189);
	EXPECT_EQ(FpSimCodec::crc16(hex("B1")), 0xA402);
	EXPECT_EQ(FpSimCodec::crc16({}), 0);

	/* The SM4 reference vector: key = plaintext = 0123...3210; CBC with a
	 * zero IV gives the ECB block first. */
	const Bytes ref = hex("0123456789abcdeffedcba9876543210");
	// With key, plaintext and a zero IV all equal to the reference block, the first CBC block is
	// the ECB result; 16 bytes in give 32 out, so a block-aligned input still gets a whole padding
	// block.
	auto out = FpSimCodec::sm4Encrypt(ref, Bytes(16, 0), ref);
	ASSERT_TRUE(out);
	EXPECT_EQ(Bytes(out->begin(), out->begin() + 16), hex("681edf34d206965e86b3e94f536e4246"));
	EXPECT_EQ(out->size(), 32u);

	// One byte pads out to a single 16-byte block, which must decrypt back to that byte.
	out = FpSimCodec::sm4Encrypt(testKey(), testIv(), hex("B1"));
	ASSERT_TRUE(out);
	EXPECT_EQ(*out, hex("e7ff3456807e379d96e11fbd8e2c0bfa"));
	auto back = FpSimCodec::sm4Decrypt(testKey(), testIv(), *out);
	ASSERT_TRUE(back);
	EXPECT_EQ(*back, hex("B1"));
	EXPECT_FALSE(FpSimCodec::sm4Decrypt(testKey(), testIv(),
					    hex("00112233445566778899aabbccddeeff")));
}

TEST(FpSimCodec, Frames)
{
	// Flag 0 sits in the byte before the big-endian body length 0001, and the CRC B483 covers the
	// body alone.
	EXPECT_EQ(FpSimCodec::frame(hex("A1"), 0), hex("EF01FFFF 00 00 0001 A1 B483"));
	EXPECT_EQ(FpSimCodec::tagged(hex("0102")), hex("4B52564E C0 0002 0102"));
	// The trailing 99 is ignored: size counts 4 sync, 2 header, 2 length, 3 body and 2 CRC bytes,
	// 13 in all.
	auto f = FpSimCodec::parseFrame(hex("EF01FFFF 00 01 0003 000102 3ACA 99"));
	ASSERT_TRUE(f);
	EXPECT_EQ(f->flag, 1);
	EXPECT_TRUE(f->crcOk);
	EXPECT_EQ(f->size, 13u);
	EXPECT_FALSE(FpSimCodec::parseFrame(hex("EF01FFFF 00 00 0003 0001")));
	EXPECT_FALSE(FpSimCodec::parseFrame(hex("EF01FFFE 00 00 0000 0000")));
}

TEST(FpModuleSim, AnswersAndRecords)
{
	FpModuleSim sim(FpModuleSim::Link::Usb);
	sim.script(0xB1, { FpReply::ok({ 0x07 }) });
	_deviceContext ctx = {};
	ctx.mode = 1;
	ctx.hasTimeout = 1;
	ctx.timeout = 42;
	// Tagged length 000B is the 11-byte frame after it; mode 1 only writes, and mode 2 below reads
	// the scripted reply.
	const Bytes request = hex("4B52564E C0 000B EF01FFFF 00 00 0001 B1 A402");
	ASSERT_EQ(sim.sendCmd(&ctx, request.data(), request.size(), nullptr, nullptr), 0u);
	ctx.mode = 2;
	unsigned char out[64];
	size_t length = sizeof(out);
	ASSERT_EQ(sim.sendCmd(&ctx, nullptr, 0, out, &length), 0u);
	EXPECT_EQ(Bytes(out, out + length), hex("4B52564E C0 000C EF01FFFF 00 00 0002 0007 74BF"));
	/* Nothing more queued: silence. */
	length = sizeof(out);
	EXPECT_EQ(sim.sendCmd(&ctx, nullptr, 0, out, &length), DEVIO_TIMEOUT);

	const auto requests = sim.requests();
	ASSERT_EQ(requests.size(), 1u);
	EXPECT_EQ(requests[0].command, 0xB1);
	EXPECT_TRUE(requests[0].moduleFrame);
	EXPECT_TRUE(requests[0].hasTimeout);
	EXPECT_EQ(requests[0].timeoutMs, 42u);
	// One write, the answered read and the silent read.
	EXPECT_EQ(sim.transfers().size(), 3u);

	/* A request with a broken CRC is answered with the CRC-error status. */
	const Bytes broken = hex("4B52564E C0 000B EF01FFFF 00 00 0001 B1 A403");
	ctx.mode = 1;
	ASSERT_EQ(sim.sendCmd(&ctx, broken.data(), broken.size(), nullptr, nullptr), 0u);
	ctx.mode = 2;
	length = sizeof(out);
	ASSERT_EQ(sim.sendCmd(&ctx, nullptr, 0, out, &length), 0u);
	// Offset 15 is the status byte: 7 bytes of tag, C0 and length, then 4 sync, 2 header and 2
	// length bytes.
	EXPECT_EQ(out[15], 0xFF);
	EXPECT_EQ(sim.protocolErrors().size(), 1u);
}

} /* namespace */
