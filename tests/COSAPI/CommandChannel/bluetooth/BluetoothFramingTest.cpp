/* The Bluetooth framing on literal frames: module commands plain and under
 * channel parameters, ready module frames, raw bytes, and the replies it
 * refuses. */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "../TestBytes.h"
#include "COSAPI/COSRet.h"
#include "COSAPI/CommandChannel/CmdCryptParam.h"
#include "COSAPI/CommandChannel/CmdProtocal_Bluetooth.h"
#include "COSAPI/CommandChannel/CmdSet_BinStream.h"
#include "COSAPI/CommandChannel/CmdSet_SModule.h"
#include "COSAPI/CommandChannel/CmdSet_SModuleBin.h"
#include "COSAPI/CommandChannel/CmdSet_Simplest.h"
#include "COSAPI/CommandChannel/ProtocalParam_Bluetooth.h"

namespace {

using channeltest::Bytes;
using channeltest::hex;

/* Bitwise CRC-16/KERMIT, written independently of the framing's table. */
uint16_t kermit(const Bytes &bytes)
{
	// Reflected CRC-16 with polynomial 0x8408, zero start and no final XOR, one bit at a time.
	// Tests append the result high byte first.
	uint16_t crc = 0;
	for (uint8_t b : bytes) {
		crc ^= b;
		for (int i = 0; i < 8; ++i)
			crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0x8408) : (crc >> 1);
	}
	return crc;
}

// Frames set into a 1024-byte buffer with a fresh framing object. On failure it stores the code in
// ret, if given, and returns empty bytes, so refusal tests read ret and not the result.
Bytes wrap(const CmdCryptParam *key, const CmdSet &set, COSRet *ret = nullptr)
{
	CmdProtocal_Bluetooth framing;
	ProtocalParam_Bluetooth param;
	Bytes out(1024);
	// Goes in as the room offered and comes out as the frame size, which the buffer is trimmed to.
	size_t length = out.size();
	const COSRet r = framing.wrapCmd(key, &param, &set, out.data(), &length);
	if (ret)
		*ret = r;
	if (r != COS_OK)
		return {};
	out.resize(length);
	return out;
}

// Resets the reply set, then unwraps with no crypt parameters.
COSRet unwrap(const Bytes &in, CmdSet &reply)
{
	CmdProtocal_Bluetooth framing;
	ProtocalParam_Bluetooth param;
	EXPECT_EQ(reply.resetInData(), COS_OK);
	return framing.unwrapCmd(nullptr, &param, in.data(), in.size(), &reply);
}

TEST(BluetoothFraming, Crc)
{
	const char digits[] = "123456789";
	// "123456789" is the standard check input for CRC-16/KERMIT, whose check value is 0x2189.
	EXPECT_EQ(CmdProtocal_Bluetooth::crc16_calc(reinterpret_cast<const unsigned char *>(digits), 9),
		  0x2189);
	// Zero length with a null pointer returns the zero start value.
	EXPECT_EQ(CmdProtocal_Bluetooth::crc16_calc(nullptr, 0), 0);
}

TEST(BluetoothFraming, ModuleCommands)
{
	const Bytes ab = hex("4142");
	CmdSet_SModule plain;
	ASSERT_EQ(plain.compose(0x50, ab.data(), ab.size()), COS_OK);
	EXPECT_EQ(wrap(nullptr, plain), hex("EF01FFFF 00 00 0003 504142 BD4B"));

	CmdSet_SModule bare;
	ASSERT_EQ(bare.compose(0x31, nullptr, 0), COS_OK);
	// The expected CRC is computed by the independent routine, not copied from the framing.
	const uint16_t crc = kermit({ 0x31 });
	Bytes expected = hex("EF01FFFF 00 00 0001 31");
	expected.push_back(static_cast<uint8_t>(crc >> 8));
	expected.push_back(static_cast<uint8_t>(crc));
	EXPECT_EQ(wrap(nullptr, bare), expected);

	CmdCryptParam key;
	key.allocateBuffers();
	const Bytes k = hex("00112233445566778899AABBCCDDEEFF");
	const Bytes iv = hex("0F0E0D0C0B0A09080706050403020100");
	ASSERT_EQ(key.setSymmKey(CMDCRYPT_ALG_SM4, CMDCRYPT_MODE_CBC, k.data(), 16, iv.data(), 16),
		  COS_OK);
	const Bytes sealed = wrap(&key, plain);
	// 8 header bytes, the 3-byte body padded to one 16-byte SM4 block, and 2 CRC bytes.
	ASSERT_EQ(sealed.size(), 8u + 16u + 2u);
	// The length field counts the ciphertext (0010), not the 3 plain bytes.
	EXPECT_EQ(Bytes(sealed.begin(), sealed.begin() + 8), hex("EF01FFFF 00 01 0010"));
	const Bytes body(sealed.begin() + 8, sealed.begin() + 24);
	EXPECT_NE(Bytes(body.begin(), body.begin() + 3), hex("504142"));
	// The CRC covers the encrypted body, not the plaintext.
	const uint16_t sealedCrc = kermit(body);
	EXPECT_EQ(sealed[24], sealedCrc >> 8);
	EXPECT_EQ(sealed[25], sealedCrc & 0xFF);
}

TEST(BluetoothFraming, ReadyFramesRawBytesAndRefusals)
{
	const Bytes nine = hex("EF01FFFF 01 00 0001 7A");
	CmdSet_SModuleBin ready;
	ASSERT_EQ(ready.compose(nine.data(), nine.size()), COS_OK);
	Bytes expected = nine;
	// A ready frame gets a CRC over its payload only, the byte after the 8-byte header.
	const uint16_t crc = kermit({ 0x7A });
	expected.push_back(static_cast<uint8_t>(crc >> 8));
	expected.push_back(static_cast<uint8_t>(crc));
	EXPECT_EQ(wrap(nullptr, ready), expected);

	COSRet ret = COS_OK;
	CmdSet_SModuleBin eight;
	// Eight bytes are a header with no payload, so the frame is refused.
	ASSERT_EQ(eight.compose(nine.data(), 8), COS_OK);
	wrap(nullptr, eight, &ret);
	EXPECT_EQ(ret, COS_ARGUMENTBAD);

	const Bytes raw = hex("1B40 48656C6C6F");
	CmdSet_BinStream stream;
	ASSERT_EQ(stream.compose(raw.data(), raw.size()), COS_OK);
	// Raw bytes pass through unchanged, with no header or CRC.
	EXPECT_EQ(wrap(nullptr, stream), raw);

	CmdSet_Simplest other;
	ASSERT_EQ(other.compose(0x01), COS_OK);
	wrap(nullptr, other, &ret);
	EXPECT_EQ(ret, COS_CMDSET_NOT_SUPPORT);

	/* Lengths the 16-bit field cannot carry are refused, not cut. */
	const Bytes big(0x10000, 0x11);
	CmdSet_SModule huge;
	ASSERT_EQ(huge.compose(0x50, big.data(), big.size()), COS_OK);
	wrap(nullptr, huge, &ret);
	EXPECT_EQ(ret, COS_DATA_LEN_ERROR);

	/* The caller's room, and the count-only call. */
	CmdProtocal_Bluetooth framing;
	ProtocalParam_Bluetooth param;
	size_t length = 0;
	// A null output buffer only reports the needed length in length.
	ASSERT_EQ(framing.wrapCmd(nullptr, &param, &stream, nullptr, &length), COS_OK);
	EXPECT_EQ(length, raw.size());
	unsigned char small[2];
	length = sizeof(small);
	EXPECT_EQ(framing.wrapCmd(nullptr, &param, &stream, small, &length), COS_BUFFER_TOO_SMALL);
	EXPECT_EQ(framing.wrapCmd(nullptr, &param, nullptr, small, &length), COS_ARGUMENTBAD);
	EXPECT_EQ(framing.wrapCmd(nullptr, &param, &stream, small, nullptr), COS_ARGUMENTBAD);

	/* A frame may fill the 102,400-byte work buffer, not one byte more,
	 * whatever room the caller offers. */
	Bytes room(102401);
	const Bytes fits(102400, 0x22);
	CmdSet_BinStream full;
	ASSERT_EQ(full.compose(fits.data(), fits.size()), COS_OK);
	length = room.size();
	EXPECT_EQ(framing.wrapCmd(nullptr, &param, &full, room.data(), &length), COS_OK);
	EXPECT_EQ(length, fits.size());
	const Bytes over(102401, 0x22);
	CmdSet_BinStream tooLong;
	ASSERT_EQ(tooLong.compose(over.data(), over.size()), COS_OK);
	length = room.size();
	EXPECT_EQ(framing.wrapCmd(nullptr, &param, &tooLong, room.data(), &length),
		  COS_BUFFER_TOO_SMALL);
}

TEST(BluetoothFraming, Replies)
{
	/* A ready-frame reply comes back without its CRC. */
	const Bytes header_body = hex("EF01FFFF 07 00 0003 00AABB");
	Bytes frame = header_body;
	const uint16_t crc = kermit(hex("00AABB"));
	frame.push_back(static_cast<uint8_t>(crc >> 8));
	frame.push_back(static_cast<uint8_t>(crc));
	CmdSet_SModuleBin ready;
	// The CRC is checked and stripped; header and payload are returned.
	ASSERT_EQ(unwrap(frame, ready), COS_OK);
	EXPECT_EQ(Bytes(ready.getResponseData(), ready.getResponseData() + ready.getResponseLength()),
		  header_body);

	/* A module command's reply: status byte, then data. */
	CmdSet_SModule module;
	// The same frame read as a module reply: the first payload byte, 00, is the status and the
	// rest is data.
	ASSERT_EQ(unwrap(frame, module), COS_OK);
	EXPECT_EQ(module.getStatus(), 0x00);
	EXPECT_EQ(Bytes(module.getResponseData(), module.getResponseData() + module.getResponseLength()),
		  hex("AABB"));

	struct Bad {
		const char *what;
		Bytes reply;
		COSRet expected;
	};
	Bytes wrongCrc = frame;
	wrongCrc.back() ^= 0x01;
	/* The length field claims more payload than arrived. */
	Bytes overlong = frame;
	// Byte 7 is the low byte of the length field. Setting it to 0x40 claims 64 payload bytes where
	// only 3 arrived.
	overlong[7] = 0x40;
	const Bad bad[] = {
		{ "ten bytes", hex("EF01FFFF 07 00 0000 0000"), COS_ARGUMENTBAD },
		{ "wrong CRC", wrongCrc, COS_RECEIVE_DATA_INVALID },
		{ "length past the end", overlong, COS_RECEIVE_DATA_INVALID },
	};
	for (const Bad &b : bad) {
		SCOPED_TRACE(b.what);
		CmdSet_SModuleBin reply;
		EXPECT_EQ(unwrap(b.reply, reply), b.expected);
	}

	CmdSet_BinStream stream;
	// A byte-stream reply is taken as received, both bytes kept.
	ASSERT_EQ(unwrap(hex("0102"), stream), COS_OK);
	EXPECT_EQ(stream.getResponseLength(), 2u);
}

} /* namespace */
