/* The CCID key framing alone: request bytes of every form, the unwrap of
 * replies into each set, and a mutation loop over the unwrap. */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "COSAPI/CommandChannel/CmdProtocal_CCIDKey.h"
#include "COSAPI/CommandChannel/CmdSet_BinStream.h"
#include "COSAPI/CommandChannel/CmdSet_UKey.h"
#include "COSAPI/CommandChannel/CmdSet_UKeyEx.h"
#include "COSAPI/CommandChannel/CmdSet_UKeyEx2.h"
#include "COSAPI/CommandChannel/CmdSet_UKeyBin.h"
#include "COSAPI/CommandChannel/ProtocalParam_CCIDKey.h"
#include "COSAPI/CommandChannel/ProtocalParam_HIDKey.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Tests CmdProtocal_CCIDKey alone, with no device or handle. wrapCmd writes a command set's bytes
// into a caller buffer whose length is passed in and out. unwrapCmd splits a reply into the set's
// response data and status word, except for BinStream, which keeps every byte. This helper fills
// 512 bytes with 0xEE and offers all of them. It then trims to the returned length on success, or
// to nothing on failure, so each comparison sees exactly what was written. The tests cover each
// APDU form, the length handshake, refused arguments and sets, the unwrap into each set, and a
// seeded random loop over the unwrap.
Bytes wrap(CmdProtocal_CCIDKey &framing, ProtocalParam *param, const CmdSet &set, COSRet &ret)
{
	Bytes out(512, 0xEE);
	size_t length = out.size();
	ret = framing.wrapCmd(nullptr, param, &set, out.data(), &length);
	out.resize(ret == COS_OK ? length : 0);
	return out;
}

// extended picks CmdSet_UKeyEx over CmdSet_UKey; form selects the compose overload below (1 header
// only, 2 with Le, 3 with data, 4 with both).
struct ApduCase {
	const char *what;
	bool extended;
	int form; /* 1..4 */
	Bytes expected;
};

TEST(CcidKeyFraming, ApduBytesPerForm)
{
	const unsigned char data[3] = { 0xAA, 0xBB, 0xCC };
	// Short forms put Lc and Le in one byte each (Le 25 is 0x19). Extended forms write a 00 and
	// then a two-byte Lc. Le takes three bytes (00 00 19) without data and two (00 19) after data.
	// Case 1 is the bare header in both.
	const ApduCase cases[] = {
		{ "short case 1", false, 1, { 0x00, 0xA4, 0x04, 0x00 } },
		{ "short case 2", false, 2, { 0x00, 0xA4, 0x04, 0x00, 0x19 } },
		{ "short case 3", false, 3, { 0x00, 0xA4, 0x04, 0x00, 0x03, 0xAA, 0xBB, 0xCC } },
		{ "short case 4", false, 4, { 0x00, 0xA4, 0x04, 0x00, 0x03, 0xAA, 0xBB, 0xCC, 0x19 } },
		{ "extended case 1", true, 1, { 0x00, 0xA4, 0x04, 0x00 } },
		{ "extended case 2", true, 2, { 0x00, 0xA4, 0x04, 0x00, 0x00, 0x00, 0x19 } },
		{ "extended case 3", true, 3,
		  { 0x00, 0xA4, 0x04, 0x00, 0x00, 0x00, 0x03, 0xAA, 0xBB, 0xCC } },
		{ "extended case 4", true, 4,
		  { 0x00, 0xA4, 0x04, 0x00, 0x00, 0x00, 0x03, 0xAA, 0xBB, 0xCC, 0x00, 0x19 } },
	};
	CmdProtocal_CCIDKey framing;
	ProtocalParam_CCIDKey param;
	for (const ApduCase &c : cases) {
		SCOPED_TRACE(c.what);
		CmdSet_UKey shortSet;
		CmdSet_UKeyEx extendedSet;
		// Both sets are built each round; the reference picks one through their common base so one
		// switch serves both.
		CmdSetApdu &set = c.extended ? static_cast<CmdSetApdu &>(extendedSet) : shortSet;
		switch (c.form) {
		case 1: set.compose(0x00, 0xA4, 0x04, 0x00); break;
		case 2: set.compose(0x00, 0xA4, 0x04, 0x00, 25); break;
		case 3: set.compose(0x00, 0xA4, 0x04, 0x00, data, 3); break;
		// Form 4: 3 data bytes and Le 25.
		default: set.compose(0x00, 0xA4, 0x04, 0x00, data, 3, 25); break;
		}
		COSRet ret = 0;
		EXPECT_EQ(wrap(framing, &param, set, ret), c.expected);
		EXPECT_EQ(ret, COS_OK);
	}
}

TEST(CcidKeyFraming, BinStreamPassesThrough)
{
	CmdProtocal_CCIDKey framing;
	ProtocalParam_CCIDKey param;
	const Bytes raw = { 0x80, 0xCA, 0x9F, 0x7F, 0x00 };
	CmdSet_BinStream set;
	set.compose(raw.data(), raw.size());
	COSRet ret = 0;
	EXPECT_EQ(wrap(framing, &param, set, ret), raw);
	EXPECT_EQ(ret, COS_OK);

	// Nothing was composed, so nothing is written: the call succeeds and length drops from 7 to 0.
	CmdSet_BinStream empty;
	size_t length = 7;
	unsigned char out[8];
	EXPECT_EQ(framing.wrapCmd(nullptr, &param, &empty, out, &length), COS_OK);
	EXPECT_EQ(length, 0u);
}

TEST(CcidKeyFraming, WrapLengthRules)
{
	CmdProtocal_CCIDKey framing;
	ProtocalParam_CCIDKey param;
	CmdSet_UKey set;
	set.compose(0x80, 0x30, 0x00, 0x00, 25);

	size_t length = 0;
	// With a null buffer, only the needed length (5) comes back.
	EXPECT_EQ(framing.wrapCmd(nullptr, &param, &set, nullptr, &length), COS_OK);
	EXPECT_EQ(length, 5u) << "a null buffer asks for the length";

	unsigned char small[4] = { 0xEE, 0xEE, 0xEE, 0xEE };
	length = sizeof(small);
	// A 4-byte room is refused. Unlike resetReader, length is left at 4 rather than raised to 5,
	// and no byte is written.
	EXPECT_EQ(framing.wrapCmd(nullptr, &param, &set, small, &length), COS_BUFFER_TOO_SMALL);
	EXPECT_EQ(length, 4u);
	EXPECT_EQ(small[0], 0xEE) << "nothing written into a short buffer";

	unsigned char exact[5];
	length = sizeof(exact);
	ASSERT_EQ(framing.wrapCmd(nullptr, &param, &set, exact, &length), COS_OK);
	EXPECT_EQ(Bytes(exact, exact + 5), (Bytes{ 0x80, 0x30, 0x00, 0x00, 0x19 }));
}

TEST(CcidKeyFraming, WrapRefusals)
{
	CmdProtocal_CCIDKey framing;
	ProtocalParam_CCIDKey param;
	ProtocalParam_HIDKey otherRecord;
	unsigned char out[64];
	size_t length = sizeof(out);

	CmdSet_UKey apdu;
	apdu.compose(0x00, 0x84, 0x00, 0x00, 8);
	// Missing param, a param of another protocol's type, a null set or a null length pointer all
	// end in COS_ARGUMENTBAD.
	EXPECT_EQ(framing.wrapCmd(nullptr, nullptr, &apdu, out, &length), COS_ARGUMENTBAD);
	EXPECT_EQ(framing.wrapCmd(nullptr, &otherRecord, &apdu, out, &length), COS_ARGUMENTBAD);
	EXPECT_EQ(framing.wrapCmd(nullptr, &param, nullptr, out, &length), COS_ARGUMENTBAD);
	EXPECT_EQ(framing.wrapCmd(nullptr, &param, &apdu, out, nullptr), COS_ARGUMENTBAD);

	CmdSet_UKeyEx2 ex2;
	ex2.compose(0x00, 0x84, 0x00, 0x00, 8);
	// Other APDU set classes are refused by type, even when composed.
	EXPECT_EQ(framing.wrapCmd(nullptr, &param, &ex2, out, &length), COS_CMDSET_NOT_SUPPORT);
	CmdSet_UKeyBin bin;
	EXPECT_EQ(framing.wrapCmd(nullptr, &param, &bin, out, &length), COS_CMDSET_NOT_SUPPORT);

	// An uncomposed set gets through the type check, and the error from its own serializer is
	// returned.
	CmdSet_UKey neverComposed;
	EXPECT_EQ(framing.wrapCmd(nullptr, &param, &neverComposed, out, &length),
		  COS_CMD_TYPE_INVALID)
		<< "the serializer's failure is returned unchanged";
}

TEST(CcidKeyFraming, UnwrapApduSplitsStatusWord)
{
	CmdProtocal_CCIDKey framing;
	ProtocalParam_CCIDKey param;
	const Bytes reply = { 0x01, 0x02, 0x03, 0x6A, 0x82 };

	CmdSet_UKey shortSet;
	shortSet.resetInData();
	// Even an error status such as 6A82 gives COS_OK. The three bytes before it become the data,
	// and judging the status is up to the caller.
	ASSERT_EQ(framing.unwrapCmd(nullptr, &param, reply.data(), reply.size(), &shortSet), COS_OK);
	EXPECT_EQ(shortSet.getStatusWord(), 0x6A82) << "an error status is left to the caller";
	ASSERT_EQ(shortSet.getResponseLength(), 3u);
	EXPECT_EQ(Bytes(shortSet.getResponseData(), shortSet.getResponseData() + 3),
		  (Bytes{ 0x01, 0x02, 0x03 }));

	CmdSet_UKeyEx extendedSet; /* no buffer: only the length */
	ASSERT_EQ(framing.unwrapCmd(nullptr, &param, reply.data(), reply.size(), &extendedSet),
		  COS_OK);
	EXPECT_EQ(extendedSet.getStatusWord(), 0x6A82);
	EXPECT_EQ(extendedSet.getResponseLength(), 3u);

	// A bare status reply gives length 0 and only the status word.
	CmdSet_UKey bare;
	const Bytes statusOnly = { 0x90, 0x00 };
	ASSERT_EQ(framing.unwrapCmd(nullptr, &param, statusOnly.data(), 2, &bare), COS_OK);
	EXPECT_EQ(bare.getStatusWord(), 0x9000);
	EXPECT_EQ(bare.getResponseLength(), 0u);

	CmdSet_UKey tooShort;
	// Fewer than two bytes cannot hold a status word. A null input pointer is a bad argument even
	// with a non-zero length.
	EXPECT_EQ(framing.unwrapCmd(nullptr, &param, reply.data(), 1, &tooShort),
		  COS_RECEIVE_DATA_INVALID);
	EXPECT_EQ(framing.unwrapCmd(nullptr, &param, reply.data(), 0, &tooShort),
		  COS_RECEIVE_DATA_INVALID);
	EXPECT_EQ(framing.unwrapCmd(nullptr, &param, nullptr, 5, &tooShort), COS_ARGUMENTBAD);
	EXPECT_EQ(framing.unwrapCmd(nullptr, nullptr, reply.data(), 5, &tooShort), COS_ARGUMENTBAD);
	EXPECT_EQ(framing.unwrapCmd(nullptr, &param, reply.data(), 5, nullptr), COS_ARGUMENTBAD);

	CmdSet_UKeyEx2 other;
	EXPECT_EQ(framing.unwrapCmd(nullptr, &param, reply.data(), 5, &other),
		  COS_CMDSET_NOT_SUPPORT);
}

TEST(CcidKeyFraming, UnwrapBinStreamKeepsEveryByte)
{
	CmdProtocal_CCIDKey framing;
	ProtocalParam_CCIDKey param;
	const Bytes reply = { 0x3B, 0x90, 0x00 };
	CmdSet_BinStream set;
	set.resetInData();
	// All three bytes, including 90 00, stay in the data, and no status word is split off.
	ASSERT_EQ(framing.unwrapCmd(nullptr, &param, reply.data(), reply.size(), &set), COS_OK);
	ASSERT_EQ(set.getResponseLength(), 3u);
	EXPECT_EQ(Bytes(set.getResponseData(), set.getResponseData() + 3), reply);
}

TEST(CcidKeyFraming, ResponseBufferTooSmallKeepsLength)
{
	CmdProtocal_CCIDKey framing;
	ProtocalParam_CCIDKey param;
	// One data byte more than the set holds, plus a status word: the unwrap fails, and the
	// recorded length is capped at the capacity instead of the 1 byte more the reply carried.
	Bytes reply(CmdSet::kResponseCapacity + 1, 0x5A);
	reply.push_back(0x90);
	reply.push_back(0x00);
	CmdSet_UKey set;
	set.resetInData();
	EXPECT_EQ(framing.unwrapCmd(nullptr, &param, reply.data(), reply.size(), &set),
		  COS_BUFFER_TOO_SMALL);
	EXPECT_EQ(set.getResponseLength(), CmdSet::kResponseCapacity);
}

/* Random and truncated replies: the unwrap either fails cleanly or delivers
 * exactly the bytes before the last two with them as status word. */
TEST(CcidKeyFraming, UnwrapFuzz)
{
	// A fixed seed makes the 2000 rounds repeat exactly; lengths run from 0 to 299.
	std::mt19937 rng(0xCC1D);
	CmdProtocal_CCIDKey framing;
	ProtocalParam_CCIDKey param;
	for (int i = 0; i < 2000; ++i) {
		Bytes in(rng() % 300);
		for (auto &b : in)
			b = static_cast<uint8_t>(rng());
		/* Short reads hide behind exact-size heap copies for ASan. */
		std::unique_ptr<unsigned char[]> exact(new unsigned char[in.size()]);
		std::copy(in.begin(), in.end(), exact.get());

		CmdSet_UKey apdu;
		apdu.resetInData();
		const COSRet ret = framing.unwrapCmd(nullptr, &param, exact.get(), in.size(), &apdu);
		// Lengths 0 and 1 must fail. The zero-length heap copy is still a valid pointer, so the
		// length rule is what refuses it.
		if (in.size() < 2) {
			EXPECT_EQ(ret, COS_RECEIVE_DATA_INVALID);
			continue;
		}
		ASSERT_EQ(ret, COS_OK);
		const size_t n = in.size() - 2;
		// The last two bytes form the status word high byte first; a reply ending 90 00 gives
		// 0x9000.
		EXPECT_EQ(apdu.getStatusWord(), (in[n] << 8) | in[n + 1]);
		ASSERT_EQ(apdu.getResponseLength(), n);
		EXPECT_TRUE(std::equal(in.begin(), in.begin() + static_cast<long>(n),
				       apdu.getResponseData()));

		CmdSet_BinStream raw;
		raw.resetInData();
		// The same bytes into BinStream must succeed and keep the whole length.
		ASSERT_EQ(framing.unwrapCmd(nullptr, &param, exact.get(), in.size(), &raw), COS_OK);
		EXPECT_EQ(raw.getResponseLength(), in.size());
	}
}

} /* namespace */
