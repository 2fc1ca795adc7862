/* The sector framing on its own: exact request bytes, the sector limits,
 * the reply rules of each set, the differences between the Lumo and the
 * secure-disk framings, and the sector cipher. Expected sectors are written
 * out by hand or built with the emulator's own codec. */
#include <gtest/gtest.h>

#include <vector>

#include "../TestBytes.h"
#include "COSAPI/COSRet.h"
#include "COSAPI/CommandChannel/BaseAPIEx_Lumo.h"
#include "COSAPI/CommandChannel/BaseAPIEx_LumoKV.h"
#include "COSAPI/CommandChannel/BaseAPIEx_SafeDisk.h"
#include "COSAPI/CommandChannel/CmdProtocal_Lumo.h"
#include "COSAPI/CommandChannel/CmdProtocal_SafeDisk.h"
#include "COSAPI/CommandChannel/CmdSet_BinStream.h"
#include "COSAPI/CommandChannel/CmdSet_UKey.h"
#include "COSAPI/CommandChannel/CmdSet_UKeyBin.h"
#include "COSAPI/CommandChannel/CmdSet_UKeyEx.h"
#include "COSAPI/CommandChannel/CmdSet_Velaro.h"
#include "COSAPI/CommandChannel/ProtocalParam_Lumo.h"
#include "COSAPI/CommandChannel/ProtocalParam_SafeDisk.h"
#include "sim/disk/DiskSimCodec.h"

namespace {

using channeltest::Bytes;
using channeltest::cat;
using channeltest::hex;
using cosapi::sim::DiskSimCodec;

// Fixed 16-byte write and read command blocks; each wrapped request starts with the byte 0x10
// followed by one of them.
const Bytes kWriteBlock = hex("3B020500000000000000000000014F00");
const Bytes kReadBlock = hex("3C010500000000000000000000014F00");

Bytes zeros(size_t n)
{
	return Bytes(n, 0x00);
}

/* The write-phase bytes the framing makes for one request. */
COSRet wrap(CmdProtocal &framing, const CmdSet *request, Bytes &out, bool raw = false,
	    const CmdCryptParam *key = nullptr, bool write = true)
{
	// Builds the record wrap passes: raw mode as asked, hasCommand set for the write phase, and
	// the matching command block.
	ProtocalParam_Lumo param;
	param.rawMode = raw;
	param.hasCommand = write;
	param.commandBlock = write ? kWriteBlock.data() : kReadBlock.data();
	param.commandBlockLength = 16;
	// The output starts as 102400 bytes of 0xEE; length goes in as that capacity and comes back as
	// the bytes written.
	out.assign(102400, 0xEE);
	size_t length = out.size();
	const COSRet ret = framing.wrapCmd(key, &param, request, out.data(), &length);
	// On failure out is emptied, so a refused wrap is never compared with stale bytes.
	out.resize(ret == COS_OK ? length : 0);
	return ret;
}

COSRet unwrap(CmdProtocal &framing, const Bytes &in, CmdSet *reply, bool raw = false,
	      const CmdCryptParam *key = nullptr)
{
	// Only rawMode is set; the rest of the record keeps its defaults.
	ProtocalParam_SafeDisk param;
	param.rawMode = raw;
	return framing.unwrapCmd(key, &param, in.data(), in.size(), reply);
}

Bytes delivered(const CmdSet &set)
{
	return Bytes(set.getResponseData(), set.getResponseData() + set.getResponseLength());
}

TEST(SectorFraming, DiskCommandSectorByteForByte)
{
	CmdProtocal_Lumo framing;
	CmdSet_Velaro request;
	const Bytes data = hex("AABB");
	ASSERT_EQ(request.compose(0x10, data.data(), data.size()), COS_OK);
	Bytes out;
	ASSERT_EQ(wrap(framing, &request, out), COS_OK);
	// 14 bytes of header, data and check, 494 zeros, then a 4-byte trailer: 14 + 494 + 4 = 512.
	const Bytes sector = cat(cat(hex("000C 55AA 00 10 0000 0002 AABB 91EA"), zeros(508 - 14)),
				 hex("F62855AA"));
	EXPECT_EQ(out, cat(cat(hex("10"), kWriteBlock), sector));
	// 1 + 16 + 512 = 529 bytes: the lead byte, the write block, one sector.
	EXPECT_EQ(out.size(), 529u);

	/* The read phase is the command block alone. */
	ASSERT_EQ(wrap(framing, &request, out, false, nullptr, false), COS_OK);
	EXPECT_EQ(out, cat(hex("10"), kReadBlock));
}

// Limits shared by both framings: a command body fills the 512-byte sector at 496 bytes and a
// stream at 504, leaving 16 and 8 bytes for framing. One more byte is COS_DATA_LEN_ERROR, and an
// empty stream is COS_ARGUMENTBAD.
TEST(SectorFraming, SectorLimitsAreExactAndCheckedBeforeSending)
{
	struct Case {
		const char *what;
		bool stream;
		size_t length;
		COSRet expected;
	};
	const Case cases[] = {
		{ "disk command filling the sector", false, 496, COS_OK },
		{ "disk command one byte over", false, 497, COS_DATA_LEN_ERROR },
		{ "stream filling the sector", true, 504, COS_OK },
		{ "stream one byte over", true, 505, COS_DATA_LEN_ERROR },
		{ "empty stream", true, 0, COS_ARGUMENTBAD },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		for (int family = 0; family < 2; ++family) {
			CmdProtocal_Lumo lumo;
			CmdProtocal_SafeDisk safe;
			// family 0 is the Lumo framing, 1 the secure-disk one; the cast gives both operands of
			// ?: the same type.
			CmdProtocal &framing = family ? static_cast<CmdProtocal &>(safe) : lumo;
			const Bytes data(c.length, 0x5A);
			CmdSet_Velaro velaro;
			CmdSet_BinStream stream;
			if (c.stream)
				ASSERT_EQ(stream.compose(c.length ? data.data() : nullptr, c.length), COS_OK);
			else
				ASSERT_EQ(velaro.compose(0x20, data.data(), data.size()), COS_OK);
			Bytes out;
			EXPECT_EQ(wrap(framing, c.stream ? static_cast<CmdSet *>(&stream) : &velaro, out),
				  c.expected);
			if (c.expected != COS_OK)
				continue;
			// Skip the lead byte and the 16-byte block to keep the sector alone, which the
			// emulator's codec must parse back to the same body.
			const Bytes sector(out.begin() + 17, out.end());
			ASSERT_EQ(sector.size(), 512u);
			const auto parsed = c.stream ? DiskSimCodec::parseStream(sector)
						     : DiskSimCodec::parseCommand(sector);
			EXPECT_TRUE(parsed.ok) << parsed.error;
			EXPECT_EQ(parsed.body, data);
		}
	}
}

TEST(SectorFraming, ApduTravelsAsCommandZeroAndItsReplyEndsWithTheStatusWord)
{
	CmdProtocal_SafeDisk framing;
	CmdSet_UKeyEx request;
	const Bytes body = hex("0102");
	// compose(class, INS, P1, P2, data, 2, 0x10) becomes the body 80CA0102, the length 000002, the
	// data 0102 and 0010, carried as command 0x00.
	ASSERT_EQ(request.compose(0x80, 0xCA, 0x01, 0x02, body.data(), body.size(), 0x10), COS_OK);
	Bytes out;
	ASSERT_EQ(wrap(framing, &request, out), COS_OK);
	const auto parsed = DiskSimCodec::parseCommand(Bytes(out.begin() + 17, out.end()));
	ASSERT_TRUE(parsed.ok) << parsed.error;
	EXPECT_EQ(parsed.command, 0x00);
	EXPECT_EQ(parsed.body, hex("80CA0102 000002 0102 0010"));

	CmdSet_UKeyEx reply;
	ASSERT_EQ(reply.resetInData(), COS_OK);
	// answer(command, status, body): the last two body bytes 9000 become the status word and only
	// CAFE is delivered.
	ASSERT_EQ(unwrap(framing, DiskSimCodec::answer(0x00, 0x00, hex("CAFE 9000")), &reply), COS_OK);
	EXPECT_EQ(reply.getStatusWord(), 0x9000);
	EXPECT_EQ(delivered(reply), hex("CAFE"));

	/* A body too short for a status word is refused, not read below zero. */
	CmdSet_UKey shortReply;
	EXPECT_EQ(unwrap(framing, DiskSimCodec::answer(0x00, 0x00, hex("90")), &shortReply),
		  COS_RECEIVE_DATA_INVALID);
}

TEST(SectorFraming, ReplyRulesOfEachSet)
{
	CmdProtocal_SafeDisk framing;
	// One answer sector, command 0x52 and status 0x0D, read through each reply set in turn.
	const Bytes sector = DiskSimCodec::answer(0x52, 0x0D, hex("0005"));

	CmdSet_Velaro velaro;
	ASSERT_EQ(velaro.resetInData(), COS_OK);
	ASSERT_EQ(unwrap(framing, sector, &velaro), COS_OK);
	EXPECT_EQ(velaro.getCommand(), 0x52);
	EXPECT_EQ(velaro.getStatus(), 0x0D);
	EXPECT_EQ(delivered(velaro), hex("0005"));

	CmdSet_BinStream stream;
	ASSERT_EQ(stream.resetInData(), COS_OK);
	ASSERT_EQ(unwrap(framing, sector, &stream), COS_OK);
	// The stream set gets the sector's first 10 bytes as they are, undecoded.
	EXPECT_EQ(delivered(stream), Bytes(sector.begin(), sector.begin() + 10));

	CmdSet_UKeyBin ready;
	ASSERT_EQ(ready.resetInData(), COS_OK);
	ASSERT_EQ(unwrap(framing, sector, &ready), COS_OK);
	// The ready-APDU set gets the body alone.
	EXPECT_EQ(delivered(ready), hex("0005"));

	/* Raw mode: the bytes as read, no idle check, no CRC. */
	CmdSet_Velaro raw;
	ASSERT_EQ(raw.resetInData(), COS_OK);
	const Bytes idle = DiskSimCodec::idle();
	ASSERT_EQ(unwrap(framing, idle, &raw, true), COS_OK);
	EXPECT_EQ(delivered(raw), idle);
}

TEST(SectorFraming, BadRepliesGetAClearCode)
{
	CmdProtocal_Lumo framing;
	Bytes badCrc = DiskSimCodec::answer(0x05, 0x00, hex("010203"));
	// Flipping byte 9 spoils the check value while the length stays valid.
	badCrc[9] ^= 0xFF;
	Bytes longM = DiskSimCodec::answer(0x05, 0x00, hex("01"));
	longM[6] = 0x02; /* claims 512 body bytes: past the sector */
	struct Case {
		const char *what;
		Bytes in;
		COSRet expected;
	};
	const Case cases[] = {
		{ "idle marker", DiskSimCodec::idle(), COS_DEV_RETURN_IDLE },
		{ "CRC mismatch", badCrc, COS_RECEIVE_DATA_INVALID },
		{ "length past the received bytes", longM, COS_RECEIVE_DATA_INVALID },
		{ "shorter than a header", hex("00000005"), COS_RECEIVE_DATA_INVALID },
		{ "empty", Bytes(), COS_RECEIVE_DATA_INVALID },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		CmdSet_Velaro reply;
		ASSERT_EQ(reply.resetInData(), COS_OK);
		// An empty input is passed as a valid one-byte address with length zero, so the framing
		// sees a non-null pointer.
		const unsigned char none = 0;
		ProtocalParam_Lumo param;
		EXPECT_EQ(framing.unwrapCmd(nullptr, &param, c.in.empty() ? &none : c.in.data(),
					    c.in.size(), &reply),
			  c.expected);
	}
}

// Lumo refuses the ready-APDU set with COS_CMDSET_NOT_SUPPORT, while the secure-disk framing
// carries it as a command body.
TEST(SectorFraming, FamiliesDifferInReadyApdusAndMissingSets)
{
	CmdProtocal_Lumo lumo;
	CmdProtocal_SafeDisk safe;
	CmdSet_UKeyBin ready;
	const Bytes apdu = hex("00A4040000");
	ASSERT_EQ(ready.compose(apdu.data(), apdu.size()), COS_OK);
	Bytes out;
	EXPECT_EQ(wrap(lumo, &ready, out), COS_CMDSET_NOT_SUPPORT);
	ASSERT_EQ(wrap(safe, &ready, out), COS_OK);
	EXPECT_EQ(DiskSimCodec::parseCommand(Bytes(out.begin() + 17, out.end())).body, apdu);

	/* The Lumo read phase needs no set and reports idle without one. */
	EXPECT_EQ(wrap(lumo, nullptr, out, false, nullptr, false), COS_OK);
	EXPECT_EQ(out, cat(hex("10"), kReadBlock));
	EXPECT_EQ(wrap(safe, nullptr, out, false, nullptr, false), COS_ARGUMENTBAD);
	const Bytes idle = DiskSimCodec::idle();
	EXPECT_EQ(unwrap(lumo, idle, nullptr), COS_DEV_RETURN_IDLE);
	EXPECT_EQ(unwrap(safe, idle, nullptr), COS_ARGUMENTBAD);
	// Lumo accepts a missing set only for the idle answer; a real answer with no set to take it is
	// COS_ARGUMENTBAD.
	EXPECT_EQ(unwrap(lumo, DiskSimCodec::answer(1, 0, {}), nullptr), COS_ARGUMENTBAD);
}

TEST(SectorFraming, SectorCipherByAdapterKey)
{
	BaseAPIEx_Lumo lumo;
	BaseAPIEx_LumoKV kv;
	BaseAPIEx_SafeDisk safe;
	CmdProtocal_Lumo framing;
	CmdSet_Velaro request;
	const Bytes data = hex("AABB");
	ASSERT_EQ(request.compose(0x10, data.data(), data.size()), COS_OK);
	Bytes plain, underLumo, underKv, underSafe;
	ASSERT_EQ(wrap(framing, &request, plain), COS_OK);
	ASSERT_EQ(wrap(framing, &request, underLumo, false, lumo.getCryptParam()), COS_OK);
	ASSERT_EQ(wrap(framing, &request, underKv, false, kv.getCryptParam()), COS_OK);
	ASSERT_EQ(wrap(framing, &request, underSafe, false, safe.getCryptParam()), COS_OK);
	// The KV and secure-disk adapters produce identical ciphertext and Lumo's differs, so the
	// first two share a key.
	EXPECT_EQ(underKv, underSafe);
	EXPECT_NE(underKv, underLumo);

	/* 32 independent blocks under the key, deciphered by the emulator's
	 * own AES. */
	const Bytes key(kv.getCryptParam()->getKey(), kv.getCryptParam()->getKey() + 32);
	// The 17 leading bytes stay clear; only the sector is enciphered.
	const Bytes sector(underKv.begin() + 17, underKv.end());
	// 512 bytes deciphered as 32 separate 16-byte ECB blocks must give back the plain sector.
	EXPECT_EQ(DiskSimCodec::aes256Ecb(key, sector, false), Bytes(plain.begin() + 17, plain.end()));

	/* A reply is deciphered before the idle check. */
	CmdSet_Velaro reply;
	ASSERT_EQ(reply.resetInData(), COS_OK);
	EXPECT_EQ(unwrap(framing, DiskSimCodec::aes256Ecb(key, DiskSimCodec::idle(), true), &reply,
			 false, kv.getCryptParam()),
		  COS_DEV_RETURN_IDLE);

	/* Raw data that is not whole blocks cannot be enciphered. */
	CmdSet_Velaro odd;
	const Bytes three = hex("010203");
	ASSERT_EQ(odd.compose(0x00, three.data(), three.size()), COS_OK);
	// Three raw bytes are not a whole 16-byte block, so enciphering fails with COS_CRYPTO_FAIL;
	// without a key the same bytes follow the lead byte and block unframed.
	EXPECT_EQ(wrap(framing, &odd, plain, true, kv.getCryptParam()), COS_CRYPTO_FAIL);
	ASSERT_EQ(wrap(framing, &odd, plain, true), COS_OK);
	EXPECT_EQ(plain, cat(cat(hex("10"), kWriteBlock), three));
}

} /* namespace */
