/* The SPI key framing on literal bytes: tagged requests for APDUs and raw
 * bytes, replies split into data and status word, and the refusals. */
#include <gtest/gtest.h>

#include <vector>

#include "../TestBytes.h"
#include "COSAPI/COSRet.h"
#include "COSAPI/CommandChannel/BaseAPIEx_SPIKey.h"
#include "COSAPI/CommandChannel/CmdProtocal_SPIKey.h"
#include "COSAPI/CommandChannel/CmdSet_BinStream.h"
#include "COSAPI/CommandChannel/CmdSet_SModule.h"
#include "COSAPI/CommandChannel/CmdSet_UKeyEx.h"
#include "COSAPI/CommandChannel/ProtocalParam_SPIKey.h"

namespace {

using channeltest::Bytes;
using channeltest::hex;

const Bytes kTag = hex("4B52564E C0"); /* "KRVN" C0 */

// Sizes the frame with a first call that passes no output buffer and gets back only the length,
// then fills a buffer of that size and trims it to the length written back. EXPECT is used here
// because gtest's ASSERT macros can only return from functions that return void.
Bytes wrap(CmdProtocal_SPIKey &framing, ProtocalParam_SPIKey &param, const CmdSet &set)
{
	size_t length = 0;
	EXPECT_EQ(framing.wrapCmd(nullptr, &param, &set, nullptr, &length), COS_OK);
	Bytes out(length);
	EXPECT_EQ(framing.wrapCmd(nullptr, &param, &set, out.data(), &length), COS_OK);
	out.resize(length);
	return out;
}

// Requests and replies use the same tag by default, so a reply is recognised by the same leading
// bytes a request starts with.
TEST(SpiKeyFraming, RecordDefaults)
{
	ProtocalParam_SPIKey param;
	EXPECT_EQ(Bytes(param.sendPrefix.begin(), param.sendPrefix.end()), kTag);
	EXPECT_EQ(Bytes(param.recvPrefix.begin(), param.recvPrefix.end()), kTag);
	EXPECT_EQ(param.pollInterval, 100u);
	EXPECT_EQ(param.readSize, 256u);
	EXPECT_EQ(param.lengthWidth, 2u);
	EXPECT_EQ(param.timeout, 10000u);
}

// Each request is the tag, then a two-byte big-endian body length, then the command bytes
// unchanged. The state command composes to 7 bytes, giving 0007; adding the two-byte id makes 9
// bytes, giving 0009.
TEST(SpiKeyFraming, RequestsBehindTheTag)
{
	CmdProtocal_SPIKey framing;
	ProtocalParam_SPIKey param;

	// A raw stream's bytes become the body as they are, with no header or status of their own.
	const Bytes raw = hex("010203");
	CmdSet_BinStream bin;
	ASSERT_EQ(bin.compose(raw.data(), raw.size()), COS_OK);
	EXPECT_EQ(wrap(framing, param, bin), hex("4B52564E C0 0003 010203"));

	CmdSet_UKeyEx state;
	ASSERT_EQ(state.compose(0x80, 0xF5, 0x00, 0x00, 0), COS_OK);
	EXPECT_EQ(wrap(framing, param, state), hex("4B52564E C0 0007 80F50000 000000"));

	const Bytes id = hex("0102");
	CmdSet_UKeyEx withData;
	ASSERT_EQ(withData.compose(0x80, 0xF2, 0x00, 0x00, id.data(), id.size()), COS_OK);
	EXPECT_EQ(wrap(framing, param, withData), hex("4B52564E C0 0009 80F20000 000002 0102"));

	/* An empty raw request still needs its data pointer. */
	const unsigned char none = 0;
	CmdSet_BinStream empty;
	ASSERT_EQ(empty.compose(&none, 0), COS_OK);
	// With no data, the frame ends right after the length field 0000.
	EXPECT_EQ(wrap(framing, param, empty), hex("4B52564E C0 0000"));
}

TEST(SpiKeyFraming, WrapRefusals)
{
	CmdProtocal_SPIKey framing;
	ProtocalParam_SPIKey param;
	CmdSet_UKeyEx state;
	ASSERT_EQ(state.compose(0x80, 0xF5, 0x00, 0x00, 0), COS_OK);

	// The framed state command needs 5 tag bytes, 2 length bytes and 7 body bytes, 14 in all, so a
	// buffer of 3 is refused rather than filled in part.
	size_t length = 3;
	unsigned char small[3];
	EXPECT_EQ(framing.wrapCmd(nullptr, &param, &state, small, &length), COS_BUFFER_TOO_SMALL);
	// Without a place to report the length, the call is refused even though an output buffer is
	// given.
	EXPECT_EQ(framing.wrapCmd(nullptr, &param, &state, small, nullptr), COS_ARGUMENTBAD);
	EXPECT_EQ(framing.wrapCmd(nullptr, nullptr, &state, nullptr, &length), COS_ARGUMENTBAD);
	EXPECT_EQ(framing.wrapCmd(nullptr, &param, nullptr, nullptr, &length), COS_ARGUMENTBAD);
	// A record with no send prefix is refused, so the framing never emits an untagged request.
	ProtocalParam_SPIKey noPrefix;
	noPrefix.sendPrefix.clear();
	EXPECT_EQ(framing.wrapCmd(nullptr, &noPrefix, &state, nullptr, &length), COS_ARGUMENTBAD);

	// A command set of another kind gets its own code, apart from the argument errors.
	CmdSet_SModule module;
	EXPECT_EQ(framing.wrapCmd(nullptr, &param, &module, nullptr, &length),
		  COS_CMDSET_NOT_SUPPORT);

	/* A raw stream needs a data pointer, even for no bytes. */
	CmdSet_BinStream noData;
	EXPECT_EQ(framing.wrapCmd(nullptr, &param, &noData, nullptr, &length), COS_ARGUMENTBAD);

	/* A composed set is needed. */
	CmdSet_UKeyEx blank;
	// A UKeyEx that was never composed gives a command-type error, not an argument error.
	EXPECT_EQ(framing.wrapCmd(nullptr, &param, &blank, nullptr, &length), COS_CMD_TYPE_INVALID);
}

// The body 1122 9000 is four bytes, matching the length 0004. Its last two bytes become the status
// word and the rest becomes the response data.
TEST(SpiKeyFraming, ApduReplySplitsStatusWord)
{
	CmdProtocal_SPIKey framing;
	ProtocalParam_SPIKey param;
	const Bytes in = hex("4B52564E C0 0004 1122 9000");
	CmdSet_UKeyEx reply;
	ASSERT_EQ(reply.resetInData(), COS_OK);
	ASSERT_EQ(framing.unwrapCmd(nullptr, &param, in.data(), in.size(), &reply), COS_OK);
	EXPECT_EQ(reply.getStatusWord(), 0x9000);
	EXPECT_EQ(Bytes(reply.getResponseData(), reply.getResponseData() + reply.getResponseLength()),
		  hex("1122"));
}

// A raw reply keeps every body byte; nothing is taken off as a status word.
TEST(SpiKeyFraming, RawReplyKeepsTheWholeBody)
{
	CmdProtocal_SPIKey framing;
	ProtocalParam_SPIKey param;
	const Bytes in = hex("4B52564E C0 0003 AABBCC");
	CmdSet_BinStream reply;
	ASSERT_EQ(reply.resetInData(), COS_OK);
	ASSERT_EQ(framing.unwrapCmd(nullptr, &param, in.data(), in.size(), &reply), COS_OK);
	EXPECT_EQ(Bytes(reply.getResponseData(), reply.getResponseData() + reply.getResponseLength()),
		  hex("AABBCC"));
}

// Each input is tried with both reply kinds. They differ only where the body is shorter than two
// bytes: a raw reply accepts it, but an APDU reply needs a status word. The wrong-tag row differs
// from the tag only in its last byte. The last row declares 0x10, that is 16 body bytes, where
// only two follow.
TEST(SpiKeyFraming, BadRepliesAreRefused)
{
	struct Case {
		const char *what;
		Bytes in;
		COSRet apdu;
		COSRet raw;
	};
	const std::vector<Case> cases = {
		{ "one byte", hex("4B"), COS_RECEIVE_DATA_INVALID, COS_RECEIVE_DATA_INVALID },
		{ "prefix only", hex("4B52564E C0"), COS_RECEIVE_DATA_INVALID,
		  COS_RECEIVE_DATA_INVALID },
		{ "wrong tag", hex("4B52564E C1 0002 9000"), COS_RECEIVE_DATA_INVALID,
		  COS_RECEIVE_DATA_INVALID },
		{ "cut length", hex("4B52564E C0 00"), COS_RECEIVE_DATA_INVALID,
		  COS_RECEIVE_DATA_INVALID },
		{ "body of one byte", hex("4B52564E C0 0001 90"), COS_RECEIVE_DATA_INVALID, COS_OK },
		{ "empty body", hex("4B52564E C0 0000"), COS_RECEIVE_DATA_INVALID, COS_OK },
		{ "length past the bytes", hex("4B52564E C0 0010 9000"), COS_RECEIVE_DATA_INVALID,
		  COS_RECEIVE_DATA_INVALID },
	};
	CmdProtocal_SPIKey framing;
	ProtocalParam_SPIKey param;
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		CmdSet_UKeyEx apdu;
		ASSERT_EQ(apdu.resetInData(), COS_OK);
		EXPECT_EQ(framing.unwrapCmd(nullptr, &param, c.in.data(), c.in.size(), &apdu), c.apdu);
		CmdSet_BinStream raw;
		ASSERT_EQ(raw.resetInData(), COS_OK);
		EXPECT_EQ(framing.unwrapCmd(nullptr, &param, c.in.data(), c.in.size(), &raw), c.raw);
	}

	const Bytes good = hex("4B52564E C0 0002 9000");
	CmdSet_UKeyEx apdu;
	// A null reply set, a null record and a null input are each refused with the argument error.
	EXPECT_EQ(framing.unwrapCmd(nullptr, &param, good.data(), good.size(), nullptr),
		  COS_ARGUMENTBAD);
	EXPECT_EQ(framing.unwrapCmd(nullptr, nullptr, good.data(), good.size(), &apdu),
		  COS_ARGUMENTBAD);
	EXPECT_EQ(framing.unwrapCmd(nullptr, &param, nullptr, 0, &apdu), COS_ARGUMENTBAD);
	CmdSet_SModule module;
	EXPECT_EQ(framing.unwrapCmd(nullptr, &param, good.data(), good.size(), &module),
		  COS_CMDSET_NOT_SUPPORT);
}

// position is where a match starts in the data, and match is how many prefix bytes agree there. A
// prefix cut off by the end of the data counts as a partial match: in 0000AB only AB's first byte
// fits, giving position 2 and match 1. A lone CD in 00CD00 does not count, because a match must
// begin with the prefix's first byte.
TEST(SpiKeyFraming, HeaderSearch)
{
	const Bytes prefix = hex("ABCD");
	struct Case {
		Bytes data;
		COSRet ret;
		size_t position;
		size_t match;
	};
	const std::vector<Case> cases = {
		{ hex("00ABCD"), COS_OK, 1, 2 },
		{ hex("0000AB"), COS_OK, 2, 1 },
		{ hex("ABCD00"), COS_OK, 0, 2 },
		{ hex("00CD00"), COS_DEV_DATA_NOT_FOUND, 0, 0 },
	};
	for (const Case &c : cases) {
		// Both outputs start at 99 so that an unwritten value would show; they are checked only
		// when the search succeeds.
		size_t position = 99, match = 99;
		EXPECT_EQ(BaseAPIEx_SPIKey::input_header_search(prefix.data(), prefix.size(),
								c.data.data(), c.data.size(),
								&position, &match),
			  c.ret);
		if (c.ret == COS_OK) {
			EXPECT_EQ(position, c.position);
			EXPECT_EQ(match, c.match);
		}
	}
	size_t position = 0, match = 0;
	const Bytes data = hex("ABCD");
	// An empty prefix, a null prefix and a null position output are each refused.
	EXPECT_EQ(BaseAPIEx_SPIKey::input_header_search(prefix.data(), 0, data.data(), data.size(),
							&position, &match),
		  COS_ARGUMENTBAD);
	EXPECT_EQ(BaseAPIEx_SPIKey::input_header_search(nullptr, 2, data.data(), data.size(),
							&position, &match),
		  COS_ARGUMENTBAD);
	EXPECT_EQ(BaseAPIEx_SPIKey::input_header_search(prefix.data(), 2, data.data(), data.size(),
							nullptr, &match),
		  COS_ARGUMENTBAD);
}

} /* namespace */
