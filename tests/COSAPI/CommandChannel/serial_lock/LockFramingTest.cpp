/* CmdProtocal_SerialLockFPModule on hand-made packets: lock packets with
 * hand-summed checksums, the boot loader's module frames with their
 * CRC-16/KERMIT, and every length field against the bytes received. */
#include <gtest/gtest.h>

#include <cstring>

#include "../TestBytes.h"
#include "COSAPI/CommandChannel/CmdProtocal_SerialLockFPModule.h"
#include "COSAPI/CommandChannel/CmdSet_BinStream.h"
#include "COSAPI/CommandChannel/CmdSet_LockModule.h"
#include "COSAPI/CommandChannel/CmdSet_LockModuleBin.h"
#include "COSAPI/CommandChannel/CmdSet_SModule.h"
#include "COSAPI/CommandChannel/CmdSet_UKey.h"
#include "COSAPI/CommandChannel/ProtocalParam_SerialLockFPModule.h"

namespace {

using namespace channeltest;

// Drives the framing directly, with no device, using a single parameter object.
class LockFraming : public ::testing::Test
{
protected:
	COSRet wrap(const CmdSet *set, Bytes &out)
	{
		// The large buffer fits every packet here, including long ones. On failure out is emptied,
		// so a later comparison cannot match stale bytes.
		out.assign(200000, 0);
		size_t length = out.size();
		COSRet ret = framing.wrapCmd(nullptr, &param, set, out.data(), &length);
		out.resize(ret == COS_OK ? length : 0);
		return ret;
	}

	/* The received bytes sit in a buffer of exactly their size, so a read
	 * past them is caught by the address sanitizer. */
	COSRet unwrap(const Bytes &in, CmdSet *set)
	{
		// For empty input the array has size zero, so any access to its bytes is out of bounds.
		std::unique_ptr<unsigned char[]> exact(new unsigned char[in.size()]);
		if (!in.empty())
			std::memcpy(exact.get(), in.data(), in.size());
		return framing.unwrapCmd(nullptr, &param, exact.get(), in.size(), set);
	}

	static Bytes response(const CmdSet &set)
	{
		return Bytes(set.getResponseData(), set.getResponseData() + set.getResponseLength());
	}

	CmdProtocal_SerialLockFPModule framing;
	ProtocalParam_SerialLockFPModule param;
};

TEST_F(LockFraming, SyncBytes)
{
	size_t count = 0;
	EXPECT_EQ(framing.getSyncByteLen(&count), COS_OK);
	EXPECT_EQ(count, 2u);
	EXPECT_EQ(framing.getSyncByteLen(nullptr), COS_ARGUMENTBAD);

	// Only the first two bytes are checked against EF 01; any bytes after them are ignored, as the
	// three- and four-byte inputs show.
	const Bytes good = hex("EF 01 FF");
	EXPECT_EQ(framing.checkSyncBytes(good.data(), 2), COS_OK);
	EXPECT_EQ(framing.checkSyncBytes(good.data(), 3), COS_OK);
	EXPECT_EQ(framing.checkSyncBytes(good.data(), 1), COS_ARGUMENTBAD);
	EXPECT_EQ(framing.checkSyncBytes(nullptr, 2), COS_ARGUMENTBAD);
	const Bytes shifted = hex("00 EF 01");
	// Sync is not searched for: EF 01 starting at the second byte still fails.
	EXPECT_EQ(framing.checkSyncBytes(shifted.data(), 3), COS_ARGUMENTBAD);
	const Bytes secondWrong = hex("EF 02");
	EXPECT_EQ(framing.checkSyncBytes(secondWrong.data(), 2), COS_ARGUMENTBAD);
	const Bytes moduleSync = hex("EF 01 FF FF");
	EXPECT_EQ(framing.checkSyncBytes(moduleSync.data(), 4), COS_OK);
	/* Single-byte sync checks are not this channel's. */
	EXPECT_EQ(framing.checkSyncByte(0xEF, 0), COS_NOT_SUPPORTED);
}

TEST_F(LockFraming, LockPacketsAreWrittenWithTheirSum)
{
	struct Case {
		const char *what;
		uint32_t type;
		const char *address;
		unsigned char code;
		const char *data;
		const char *wire;
	};
	/* Sums added by hand over identifier, length and content. */
	const Case cases[] = {
		{ "command KRVN", 1, "FFFFFFFF", 0xFE, "4B52564E",
		  "EF01 FFFFFFFF 01 0007 FE 4B52564E 0247" },
		/* 02+00+04+AA+BB = 0x016B */
		{ "data", 2, "12345678", 0x99, "AABB", "EF01 12345678 02 0004 AABB 016B" },
		/* 08+00+03+01 = 0x000C; the code is not sent */
		{ "end of data", 3, "FFFFFFFF", 0x55, "01", "EF01 FFFFFFFF 08 0003 01 000C" },
		/* 07+00+03+00 = 0x000A */
		{ "acknowledge", 4, "FFFFFFFF", 0x00, "", "EF01 FFFFFFFF 07 0003 00 000A" },
		/* 01+00+03+FF = 0x0103 */
		{ "command without data", 1, "00000001", 0xFF, "", "EF01 00000001 01 0003 FF 0103" },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		const Bytes address = hex(c.address), data = hex(c.data);
		CmdSet_LockModule set;
		ASSERT_EQ(set.compose_package(static_cast<_PackageType>(c.type), address.data(), c.code,
					      data.data(), data.size()),
			  COS_OK);
		Bytes out;
		ASSERT_EQ(wrap(&set, out), COS_OK);
		EXPECT_EQ(out, hex(c.wire));
	}
}

TEST_F(LockFraming, LockPacketOutputRulesAndTypes)
{
	const Bytes address = hex("FFFFFFFF"), data = hex("4B52564E");
	CmdSet_LockModule set;
	ASSERT_EQ(set.compose_package(PACKAGE_COMMAND, address.data(), 0xFE, data.data(), 4), COS_OK);

	size_t length = 0;
	EXPECT_EQ(framing.wrapCmd(nullptr, &param, &set, nullptr, &length), COS_OK);
	// 2 sync + 4 address + 1 identifier + 2 length + 1 code + 4 data + 2 sum = 16 bytes.
	EXPECT_EQ(length, 16u);
	Bytes small(15, 0);
	length = small.size();
	EXPECT_EQ(framing.wrapCmd(nullptr, &param, &set, small.data(), &length),
		  COS_BUFFER_TOO_SMALL);
	EXPECT_EQ(framing.wrapCmd(nullptr, &param, &set, small.data(), nullptr), COS_ARGUMENTBAD);
	EXPECT_EQ(framing.wrapCmd(nullptr, &param, nullptr, small.data(), &length),
		  COS_ARGUMENTBAD);

	// Types 0, 5 and 7 are refused even though they compose without error.
	for (uint32_t type : { 0u, 5u, 7u }) {
		CmdSet_LockModule odd;
		ASSERT_EQ(odd.compose_package(static_cast<_PackageType>(type), address.data(), 1,
					      nullptr, 0),
			  COS_OK);
		Bytes out;
		EXPECT_EQ(wrap(&odd, out), COS_NOT_SUPPORTED) << type;
	}
}

TEST_F(LockFraming, OtherWrappers)
{
	/* Ready packet plus the sum of bytes 6..: 01+00+03+0D = 0x0011. */
	const Bytes ready = hex("EF01 FFFFFFFF 01 0003 0D");
	CmdSet_LockModuleBin bin;
	ASSERT_EQ(bin.compose(ready.data(), ready.size()), COS_OK);
	Bytes out;
	ASSERT_EQ(wrap(&bin, out), COS_OK);
	EXPECT_EQ(out, hex("EF01 FFFFFFFF 01 0003 0D 0011"));
	CmdSet_LockModuleBin shortBin;
	// Eight bytes do not reach the length field, so the packet is refused.
	ASSERT_EQ(shortBin.compose(ready.data(), 8), COS_OK);
	EXPECT_EQ(wrap(&shortBin, out), COS_ARGUMENTBAD);

	/* Module frame: B4 83 is CRC-16/KERMIT of A1, high byte first. */
	CmdSet_SModule module;
	ASSERT_EQ(module.compose(0xA1, nullptr, 0), COS_OK);
	ASSERT_EQ(wrap(&module, out), COS_OK);
	EXPECT_EQ(out, hex("EF01 FFFF0000 00 0003 A1 B483"));
	/* Body 5A 00 12 34; D8 3E worked out bit by bit. */
	const Bytes moduleData = hex("001234");
	// The body is the command byte 5A and three data bytes, so the length is 4 + 2 = 0006.
	ASSERT_EQ(module.compose(0x5A, moduleData.data(), moduleData.size()), COS_OK);
	ASSERT_EQ(wrap(&module, out), COS_OK);
	EXPECT_EQ(out, hex("EF01 FFFF0000 00 0006 5A 001234 D83E"));

	const Bytes raw = hex("01 02 03");
	CmdSet_BinStream stream;
	ASSERT_EQ(stream.compose(raw.data(), raw.size()), COS_OK);
	// A raw stream goes out unchanged, with no framing or sum added.
	ASSERT_EQ(wrap(&stream, out), COS_OK);
	EXPECT_EQ(out, raw);

	CmdSet_UKey ukey;
	// CmdSet_UKey is refused both when wrapping and when unwrapping, even for a well-formed
	// acknowledge.
	EXPECT_EQ(wrap(&ukey, out), COS_CMDSET_NOT_SUPPORT);
	ukey.resetInData();
	EXPECT_EQ(unwrap(hex("EF01 FFFFFFFF 07 0003 00 000A"), &ukey), COS_CMDSET_NOT_SUPPORT);
}

// Failing rows give only what, wire and result; type, code and data take their defaults and are
// never checked.
struct LockReplyCase {
	const char *what;
	const char *wire;
	COSRet result;
	uint32_t type = 0;
	unsigned char code = 0;
	const char *data = "";
};

TEST_F(LockFraming, LockRepliesAreCheckedAgainstWhatArrived)
{
	// A reply is accepted only if it starts with EF 01, has a known identifier, and its length
	// field equals the received size minus 9. Its sum must also match, high byte first. The
	// shortest reply accepted is eleven bytes. A command or acknowledge must also carry its code
	// byte.
	const LockReplyCase cases[] = {
		{ "acknowledge", "EF01 FFFFFFFF 07 0003 00 000A", COS_OK, 4, 0x00, "" },
		/* 07+00+05+01+AA+BB = 0x0172 */
		{ "acknowledge with data", "EF01 FFFFFFFF 07 0005 01 AABB 0172", COS_OK, 4, 0x01,
		  "AABB" },
		/* 01+00+04+FE+11 = 0x0114 */
		{ "command", "EF01 12345678 01 0004 FE 11 0114", COS_OK, 1, 0xFE, "11" },
		/* 02+00+05+01+02+03 = 0x000D */
		{ "data", "EF01 FFFFFFFF 02 0005 010203 000D", COS_OK, 2, 0x00, "010203" },
		/* 08+00+03+09 = 0x0014 */
		{ "end of data", "EF01 FFFFFFFF 08 0003 09 0014", COS_OK, 3, 0x00, "09" },
		/* 02+00+02 = 0x0004: eleven bytes, an empty data package. */
		{ "data without content", "EF01 FFFFFFFF 02 0002 0004", COS_OK, 2, 0x00, "" },
		{ "ten bytes", "EF01 FFFFFFFF 07 0001 00", COS_RECEIVE_DATA_INVALID },
		{ "shifted by one", "00 EF01 FFFFFFFF 07 0003 00 000A", COS_RECEIVE_DATA_INVALID },
		{ "identifier 05", "EF01 FFFFFFFF 05 0003 00 0008", COS_RECEIVE_DATA_INVALID },
		{ "sum off", "EF01 FFFFFFFF 07 0003 00 000B", COS_RECEIVE_DATA_INVALID },
		{ "sum low byte first", "EF01 FFFFFFFF 07 0003 00 0A00", COS_RECEIVE_DATA_INVALID },
		/* Length announces more than arrived: not read past the end. */
		{ "length too long", "EF01 FFFFFFFF 07 0004 00 000B", COS_RECEIVE_DATA_INVALID },
		{ "length huge", "EF01 FFFFFFFF 07 FFFF 00 0105", COS_RECEIVE_DATA_INVALID },
		/* Length announces less: the stray byte is refused. */
		{ "trailing byte", "EF01 FFFFFFFF 07 0003 00 000A 00", COS_RECEIVE_DATA_INVALID },
		/* Length below the checksum's own two bytes. */
		{ "length one", "EF01 FFFFFFFF 07 0001 00 0008", COS_RECEIVE_DATA_INVALID },
		/* 01+00+02 = 3: a command package without its code. */
		{ "command without code", "EF01 FFFFFFFF 01 0002 0003 00",
		  COS_RECEIVE_DATA_INVALID },
	};
	for (const LockReplyCase &c : cases) {
		SCOPED_TRACE(c.what);
		CmdSet_LockModule reply;
		EXPECT_EQ(unwrap(hex(c.wire), &reply), c.result);
		if (c.result != COS_OK)
			continue;
		EXPECT_EQ(reply.getPackageType(), c.type);
		EXPECT_EQ(reply.getCode(), c.code);
		EXPECT_EQ(reply.getPackageData(), hex(c.data));
		const Bytes wire = hex(c.wire);
		// Wire bytes 2 to 5 are the address, and they must be copied into the reply.
		EXPECT_TRUE(std::equal(wire.begin() + 2, wire.begin() + 6,
				       reply.getAddress().begin()));
	}

	CmdSet_LockModule reply;
	EXPECT_EQ(unwrap(hex("EF01 FFFFFFFF 07 0003 00 000A"), nullptr), COS_ARGUMENTBAD);
	// Null data is a bad argument even with a plausible length of 12.
	EXPECT_EQ(framing.unwrapCmd(nullptr, &param, nullptr, 12, &reply), COS_ARGUMENTBAD);
}

TEST_F(LockFraming, OtherUnwrappers)
{
	CmdSet_LockModuleBin bin;
	bin.resetInData();
	EXPECT_EQ(unwrap(hex("EF01 FFFFFFFF 07 0003 00 000A"), &bin), COS_OK);
	// The response is the whole packet without its two sum bytes.
	EXPECT_EQ(response(bin), hex("EF01 FFFFFFFF 07 0003 00"));
	EXPECT_EQ(unwrap(hex("EF01 FFFFFFFF 07 0003 00 000B"), &bin), COS_RECEIVE_DATA_INVALID);
	EXPECT_EQ(unwrap(hex("EF01 FFFFFFFF 07 0004 00 000A"), &bin), COS_RECEIVE_DATA_INVALID);
	/* Ten bytes or fewer: a bad argument. */
	EXPECT_EQ(unwrap(hex("EF01 FFFFFFFF 07 0001 00"), &bin), COS_ARGUMENTBAD);
	EXPECT_EQ(unwrap(hex("EF01 FFFFFFFF 07 0002 00"), &bin), COS_ARGUMENTBAD);
	EXPECT_EQ(unwrap(hex("EF01 FFFFFFFF 07 0002 0009"), &bin), COS_OK);
	// An eleven-byte packet with L = 2 leaves the nine header bytes as the response.
	EXPECT_EQ(response(bin), hex("EF01 FFFFFFFF 07 0002"));
	EXPECT_EQ(framing.unwrapCmd(nullptr, &param, nullptr, 11, &bin), COS_ARGUMENTBAD);

	/* L = 5: status 00 and exactly two data bytes; D1 86 = CRC of 00 12 34. */
	CmdSet_SModule module;
	module.resetInData();
	EXPECT_EQ(unwrap(hex("EF01 FFFF0000 00 0005 00 1234 D186"), &module), COS_OK);
	EXPECT_EQ(module.getStatus(), 0x00);
	EXPECT_EQ(response(module), hex("1234"));
	module.resetInData();
	// The same CRC with its bytes swapped must be refused, because the CRC is read high byte
	// first.
	EXPECT_EQ(unwrap(hex("EF01 FFFF0000 00 0005 00 1234 86D1"), &module),
		  COS_RECEIVE_DATA_INVALID);
	/* An empty body (CRC 0) has no status byte. */
	EXPECT_EQ(unwrap(hex("EF01 FFFF0000 00 0002 0000"), &module), COS_RECEIVE_DATA_INVALID);
	// A length of 6 announces one byte more than arrived.
	EXPECT_EQ(unwrap(hex("EF01 FFFF0000 00 0006 00 1234 D186"), &module),
		  COS_RECEIVE_DATA_INVALID);
	// A wrong first sync byte is refused for module frames too.
	EXPECT_EQ(unwrap(hex("FE01 FFFF0000 00 0005 00 1234 D186"), &module),
		  COS_RECEIVE_DATA_INVALID);

	const Bytes twelve = hex("EF01 FFFFFFFF 07 0003 00 000A");
	ASSERT_EQ(twelve.size(), 12u);
	CmdSet_BinStream stream;
	stream.resetInData();
	EXPECT_EQ(unwrap(twelve, &stream), COS_OK);
	// A raw stream takes all twelve received bytes, sum included.
	EXPECT_EQ(response(stream), twelve);
	// Null data is refused even when the length is zero.
	EXPECT_EQ(framing.unwrapCmd(nullptr, &param, nullptr, 0, &stream), COS_ARGUMENTBAD);
}

} /* namespace */
