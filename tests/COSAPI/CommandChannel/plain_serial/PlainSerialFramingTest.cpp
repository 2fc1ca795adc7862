/* The plain serial framings on their own: pass-through of raw streams and
 * the RWB text lines, with hand-made wire bytes. */
#include <gtest/gtest.h>

#include <string>

#include "../TestBytes.h"
#include "COSAPI/CommandChannel/CmdProtocal_Serial7361.h"
#include "COSAPI/CommandChannel/CmdProtocal_SerialRWB.h"
#include "COSAPI/CommandChannel/CmdProtocal_SerialSimple.h"
#include "COSAPI/CommandChannel/CmdSet_BinStream.h"
#include "COSAPI/CommandChannel/CmdSet_PureBinStream.h"
#include "COSAPI/CommandChannel/CmdSet_RWBBinCmd.h"
#include "COSAPI/CommandChannel/CmdSet_RWBTextCmd.h"

namespace {

using namespace channeltest;

// Builds a byte vector from the string's characters without a terminating NUL, so text("U\n") is
// exactly two bytes and can be compared directly with wire output.
Bytes text(const std::string &s)
{
	return Bytes(s.begin(), s.end());
}

// Typed fixture: each type listed in PassThroughKinds gets its own fresh protocal instance for
// every test.
template<typename P>
class PassThrough : public ::testing::Test
{
protected:
	P protocal;
};
using PassThroughKinds = ::testing::Types<CmdProtocal_Serial7361, CmdProtocal_SerialSimple>;
// Every TYPED_TEST below runs twice, once with CmdProtocal_Serial7361 and once with
// CmdProtocal_SerialSimple, so both must behave the same.
TYPED_TEST_SUITE(PassThrough, PassThroughKinds);

TYPED_TEST(PassThrough, WrapsBytesUnchanged)
{
	const Bytes data = hex("52 01 00 10 AA BB");
	CmdSet_BinStream set;
	ASSERT_EQ(set.compose(data.data(), data.size()), COS_OK);
	size_t length = 0;
	// A null output buffer is a size query: wrapCmd only writes the needed size into length, here
	// 6 for the six composed bytes.
	ASSERT_EQ(this->protocal.wrapCmd(nullptr, nullptr, &set, nullptr, &length), COS_OK);
	EXPECT_EQ(length, 6u);
	Bytes out(6);
	// length still holds 6 from the query, which exactly matches the buffer, so the bytes are
	// copied unchanged.
	ASSERT_EQ(this->protocal.wrapCmd(nullptr, nullptr, &set, out.data(), &length), COS_OK);
	EXPECT_EQ(out, data);
	Bytes small(5);
	// On input, length carries the buffer's capacity: 5 is one short of 6, so the wrap fails.
	length = small.size();
	EXPECT_EQ(this->protocal.wrapCmd(nullptr, nullptr, &set, small.data(), &length),
		  COS_BUFFER_TOO_SMALL);

	CmdSet_BinStream empty;
	length = 4;
	// A set that was never composed wraps to zero bytes and succeeds, even with a buffer given and
	// a capacity of 4.
	ASSERT_EQ(this->protocal.wrapCmd(nullptr, nullptr, &empty, out.data(), &length), COS_OK);
	EXPECT_EQ(length, 0u);
}

// Only CmdSet_BinStream is accepted; the related CmdSet_PureBinStream is refused when wrapping and
// when unwrapping, and a null set, data or length pointer is a bad argument.
TYPED_TEST(PassThrough, RefusesMissingArgumentsAndOtherSets)
{
	CmdSet_BinStream set;
	const Bytes data = hex("01");
	ASSERT_EQ(set.compose(data.data(), 1), COS_OK);
	Bytes out(8);
	size_t length = out.size();
	EXPECT_EQ(this->protocal.wrapCmd(nullptr, nullptr, nullptr, out.data(), &length),
		  COS_ARGUMENTBAD);
	EXPECT_EQ(this->protocal.wrapCmd(nullptr, nullptr, &set, out.data(), nullptr),
		  COS_ARGUMENTBAD);
	CmdSet_PureBinStream other;
	EXPECT_EQ(this->protocal.wrapCmd(nullptr, nullptr, &other, out.data(), &length),
		  COS_CMDSET_NOT_SUPPORT);
	EXPECT_EQ(this->protocal.unwrapCmd(nullptr, nullptr, data.data(), 1, &other),
		  COS_CMDSET_NOT_SUPPORT);
	// Null data with a nonzero length is a bad argument, not an empty reply.
	EXPECT_EQ(this->protocal.unwrapCmd(nullptr, nullptr, nullptr, 1, &set), COS_ARGUMENTBAD);
	EXPECT_EQ(this->protocal.unwrapCmd(nullptr, nullptr, data.data(), 1, nullptr),
		  COS_ARGUMENTBAD);
}

TYPED_TEST(PassThrough, UnwrapFollowsResponseBufferRule)
{
	const Bytes reply = hex("52 01 00 02 90 00");
	CmdSet_BinStream set;
	/* Without a buffer only the length is taken. */
	ASSERT_EQ(this->protocal.unwrapCmd(nullptr, nullptr, reply.data(), reply.size(), &set),
		  COS_OK);
	EXPECT_EQ(set.getResponseLength(), 6u);
	EXPECT_FALSE(set.hasResponseBuffer());

	// resetInData prepares the set to receive data, so the next unwrap copies the six reply bytes
	// instead of only recording their count.
	ASSERT_EQ(set.resetInData(), COS_OK);
	ASSERT_EQ(this->protocal.unwrapCmd(nullptr, nullptr, reply.data(), reply.size(), &set),
		  COS_OK);
	EXPECT_EQ(Bytes(set.getResponseData(), set.getResponseData() + set.getResponseLength()),
		  reply);
	/* The buffer now holds 6: a longer reply does not fit, length kept. */
	const Bytes longer(7, 0x11);
	// A seven-byte reply is larger than the six bytes the set now holds, so it is refused and the
	// earlier length is left in place.
	EXPECT_EQ(this->protocal.unwrapCmd(nullptr, nullptr, longer.data(), longer.size(), &set),
		  COS_BUFFER_TOO_SMALL);
	EXPECT_EQ(set.getResponseLength(), 6u);
}

// The RWB binary line is 'U', two upper-case hex digits per byte, then '\n'. Five bytes give 1 +
// 10 + 1 = 12.
TEST(RWBFraming, BinaryCommandIsUpperCaseHexLine)
{
	CmdProtocal_SerialRWB protocal;
	CmdSet_RWBBinCmd set;
	const Bytes cmd = hex("00 60 11 52 00");
	ASSERT_EQ(set.compose(cmd.data(), cmd.size()), COS_OK);
	size_t length = 0;
	ASSERT_EQ(protocal.wrapCmd(nullptr, nullptr, &set, nullptr, &length), COS_OK);
	EXPECT_EQ(length, 12u);
	Bytes out(12);
	ASSERT_EQ(protocal.wrapCmd(nullptr, nullptr, &set, out.data(), &length), COS_OK);
	EXPECT_EQ(out, text("U0060115200\n"));

	// These are the bytes 0xAB 0xCD; the wrapper still writes their digits in upper case.
	const Bytes lower = hex("ab cd");
	ASSERT_EQ(set.compose(lower.data(), lower.size()), COS_OK);
	length = out.size();
	ASSERT_EQ(protocal.wrapCmd(nullptr, nullptr, &set, out.data(), &length), COS_OK);
	EXPECT_EQ(Bytes(out.begin(), out.begin() + length), text("UABCD\n"));
	// "UABCD\n" needs six bytes, so a five-byte buffer is too small.
	Bytes small(5);
	length = small.size();
	EXPECT_EQ(protocal.wrapCmd(nullptr, nullptr, &set, small.data(), &length),
		  COS_BUFFER_TOO_SMALL);
}

TEST(RWBFraming, TextCommandPassesAsItIs)
{
	CmdProtocal_SerialRWB protocal;
	CmdSet_RWBTextCmd set;
	// The text is copied as it is between 'U' and '\n': twelve characters give a fourteen-byte
	// line.
	const Bytes cmd = text("erase 0 1000");
	ASSERT_EQ(set.compose(cmd.data(), cmd.size()), COS_OK);
	Bytes out(64);
	size_t length = out.size();
	ASSERT_EQ(protocal.wrapCmd(nullptr, nullptr, &set, out.data(), &length), COS_OK);
	EXPECT_EQ(Bytes(out.begin(), out.begin() + length), text("Uerase 0 1000\n"));

	/* Empty text with a pointer is "U\n"; without a pointer it is refused. */
	ASSERT_EQ(set.compose(cmd.data(), 0), COS_OK);
	length = out.size();
	ASSERT_EQ(protocal.wrapCmd(nullptr, nullptr, &set, out.data(), &length), COS_OK);
	EXPECT_EQ(Bytes(out.begin(), out.begin() + length), text("U\n"));
	CmdSet_RWBTextCmd none;
	length = out.size();
	EXPECT_EQ(protocal.wrapCmd(nullptr, nullptr, &none, out.data(), &length), COS_ARGUMENTBAD);
	EXPECT_EQ(protocal.wrapCmd(nullptr, nullptr, &set, out.data(), nullptr), COS_ARGUMENTBAD);
	CmdSet_BinStream other;
	EXPECT_EQ(protocal.wrapCmd(nullptr, nullptr, &other, out.data(), &length),
		  COS_CMDSET_NOT_SUPPORT);
	EXPECT_EQ(protocal.wrapCmd(nullptr, nullptr, nullptr, out.data(), &length),
		  COS_ARGUMENTBAD);
	/* An empty binary command has no hex text: the utility's refusal. */
	CmdSet_RWBBinCmd emptyBin;
	const Bytes b = hex("00");
	// Composing a zero-length binary command succeeds; the refusal only comes when the command is
	// wrapped.
	ASSERT_EQ(emptyBin.compose(b.data(), 0), COS_OK);
	EXPECT_EQ(protocal.wrapCmd(nullptr, nullptr, &emptyBin, out.data(), &length),
		  COS_ARGUMENTBAD);
}

// One reply line with its expected result. For a successful line, data holds the hex of the bytes
// before the last four digits, and statusWord holds the value of those four digits. data is null
// in failing rows and is never read because the loop skips them.
struct ReplyCase {
	const char *line;
	COSRet expected;
	const char *data;
	uint16_t statusWord;
};

TEST(RWBFraming, ReplyLines)
{
	// A valid line is 'U', an even number of hex digits in either case, then '\n'. The final four
	// digits are the status word, so "Uabcd6a82\n" gives data AB CD and status 0x6A82. The failing
	// rows are too short, have an odd digit count, contain a non-hex character, use a wrong lead
	// byte or terminator, or carry extra newlines.
	const ReplyCase cases[] = {
		{ "U9000\n", COS_OK, "", 0x9000 },
		{ "U0102039000\n", COS_OK, "010203", 0x9000 },
		{ "Uabcd6a82\n", COS_OK, "ABCD", 0x6A82 },
		{ "U900\n", COS_ARGUMENTBAD, nullptr, 0 },	/* 5 bytes */
		{ "U90001\n", COS_ARGUMENTBAD, nullptr, 0 },	/* odd digit count */
		{ "U90G0\n", COS_ARGUMENTBAD, nullptr, 0 },	/* not hex */
		{ "X9000\n", COS_ARGUMENTBAD, nullptr, 0 },
		{ "U9000\r", COS_ARGUMENTBAD, nullptr, 0 },
		{ "U90\n\n\n", COS_ARGUMENTBAD, nullptr, 0 },
	};
	CmdProtocal_SerialRWB protocal;
	for (const ReplyCase &c : cases) {
		SCOPED_TRACE(c.line);
		const Bytes line = text(c.line);
		CmdSet_RWBBinCmd bin;
		CmdSet_RWBTextCmd txt;
		// Only bin is prepared for receiving, so its response bytes can be compared; txt, which is
		// not prepared, is checked by response length alone.
		ASSERT_EQ(bin.resetInData(), COS_OK);
		ASSERT_EQ(protocal.unwrapCmd(nullptr, nullptr, line.data(), line.size(), &bin),
			  c.expected);
		// Both RWB sets must give the same verdict on the same line.
		EXPECT_EQ(protocal.unwrapCmd(nullptr, nullptr, line.data(), line.size(), &txt),
			  c.expected);
		if (c.expected != COS_OK)
			continue;
		EXPECT_EQ(bin.getStatusWord(), c.statusWord);
		EXPECT_EQ(txt.getStatusWord(), c.statusWord);
		EXPECT_EQ(Bytes(bin.getResponseData(),
				bin.getResponseData() + bin.getResponseLength()),
			  hex(c.data));
		EXPECT_EQ(txt.getResponseLength(), hex(c.data).size());
	}
}

TEST(RWBFraming, ReplyWithNulInsideIsRefused)
{
	CmdProtocal_SerialRWB protocal;
	// Nine bytes with a NUL after the status digits: the line must be refused rather than cut
	// short at the NUL.
	const Bytes line = { 'U', '9', '0', '0', '0', 0, '1', '1', '\n' };
	CmdSet_RWBBinCmd set;
	EXPECT_EQ(protocal.unwrapCmd(nullptr, nullptr, line.data(), line.size(), &set),
		  COS_ARGUMENTBAD);
	// Even a well-formed line is refused for a set type the RWB framing does not support.
	CmdSet_BinStream other;
	const Bytes ok = text("U9000\n");
	EXPECT_EQ(protocal.unwrapCmd(nullptr, nullptr, ok.data(), ok.size(), &other),
		  COS_CMDSET_NOT_SUPPORT);
	EXPECT_EQ(protocal.unwrapCmd(nullptr, nullptr, nullptr, 6, &set), COS_ARGUMENTBAD);
}

} /* namespace */
