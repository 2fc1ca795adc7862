/* The Taveno framing on literal frames: header, checksum, padding, frame
 * status, tag echo and the bounds of the reply. */
#include <gtest/gtest.h>

#include <vector>

#include "../TestBytes.h"
#include "COSAPI/COSRet.h"
#include "COSAPI/CommandChannel/CmdProtocal_7362Taveno.h"
#include "COSAPI/CommandChannel/CmdSet_BinStream.h"
#include "COSAPI/CommandChannel/CmdSet_UKeyEx.h"
#include "COSAPI/CommandChannel/CmdSet_UartUKeyEx.h"
#include "COSAPI/CommandChannel/ProtocalParam_7362Taveno.h"
#include "COSAPI/CommandChannel/ProtocalParam_USBMockSPI.h"

namespace {

using channeltest::Bytes;
using channeltest::cat;
using channeltest::hex;

// Asks for the length with no buffer, then fills a buffer of that size. On a refusal, the code is
// stored in ret when ret is given, and the result is empty.
Bytes wrap(const CmdSet &set, ProtocalParam_7362Taveno &record, COSRet *ret = nullptr)
{
	CmdProtocal_7362Taveno framing;
	size_t length = 0;
	COSRet r = framing.wrapCmd(nullptr, &record, &set, nullptr, &length);
	Bytes out(length);
	if (r == COS_OK)
		r = framing.wrapCmd(nullptr, &record, &set, out.data(), &length);
	if (ret)
		*ret = r;
	out.resize(r == COS_OK ? length : 0);
	return out;
}

/* A reply frame with the checksum the device would put there. */
Bytes replyFrame(const std::string &tagAndStatus, const Bytes &body)
{
	// The reply header is the magic, the tag, the status, a big-endian body length and two
	// checksum bytes at offsets 10 and 11. Those two bytes are zero while summing; the complement
	// of the sum over header and body is then stored, low 16 bits only. The reply magic is the
	// request magic with its four bytes reversed.
	Bytes frame = cat(hex("45464153") /* EFAS */, hex(tagAndStatus));
	frame.push_back(static_cast<unsigned char>(body.size() >> 8));
	frame.push_back(static_cast<unsigned char>(body.size()));
	frame.push_back(0);
	frame.push_back(0);
	frame = cat(frame, body);
	uint32_t sum = 0;
	for (unsigned char b : frame)
		sum += b;
	sum = ~sum;
	frame[10] = static_cast<unsigned char>(sum >> 8);
	frame[11] = static_cast<unsigned char>(sum);
	return frame;
}

// The literal frame is the magic, tag 1234, command word 7004, length 0002, checksum FE21, then
// the data and zeros up to 8192 bytes. The header and data bytes sum to 0x1DE, and ~0x1DE in 16
// bits is FE21.
TEST(TavenoFraming, RawStreamFrameIsTheLiteralOne)
{
	const Bytes data = hex("0102");
	CmdSet_BinStream stream;
	ASSERT_EQ(stream.compose(data.data(), data.size()), COS_OK);
	ProtocalParam_7362Taveno record;
	record.tag = 0x1234;
	const Bytes frame = wrap(stream, record);
	ASSERT_EQ(frame.size(), 8192u);
	EXPECT_EQ(Bytes(frame.begin(), frame.begin() + 14), hex("53414645 1234 7004 0002 FE21 0102"));
	for (size_t i = 14; i < frame.size(); ++i)
		ASSERT_EQ(frame[i], 0) << i;
}

// The body is the composed APDU, 11 bytes long, so the length field is 000B. Setting
// commandWord[1] changes the second command byte to 05.
TEST(TavenoFraming, ApduBodyAndCommandWord)
{
	const Bytes data = hex("0102");
	CmdSet_UKeyEx apdu;
	ASSERT_EQ(apdu.compose(0x80, 0x14, 0x00, 0x01, data.data(), data.size(), 3), COS_OK);
	ProtocalParam_7362Taveno record;
	record.tag = 0x0001;
	record.commandWord[1] = 0x05;
	const Bytes frame = wrap(apdu, record);
	ASSERT_EQ(frame.size(), 8192u);
	const Bytes body = hex("80140001 000002 0102 0003");
	EXPECT_EQ(Bytes(frame.begin(), frame.begin() + 10), hex("53414645 0001 7005 000B"));
	EXPECT_EQ(Bytes(frame.begin() + 12, frame.begin() + 12 + body.size()), body);
	/* The checksum covers the header with zero checksum bytes and the body. */
	uint32_t sum = 0;
	for (size_t i = 0; i < 12 + body.size(); ++i)
		sum += (i == 10 || i == 11) ? 0 : frame[i];
	EXPECT_EQ(frame[10], static_cast<unsigned char>(~sum >> 8));
	EXPECT_EQ(frame[11], static_cast<unsigned char>(~sum));
}

// Frames come in whole 8192-byte blocks. 12 header bytes plus 8180 fill one block exactly, and
// 8181 spills into a second block, 16384 bytes in all. An empty stream still takes a full block,
// and its data pointer may be null.
TEST(TavenoFraming, BlockBoundaries)
{
	ProtocalParam_7362Taveno record;
	struct Case {
		size_t body;
		size_t frame;
	};
	for (const Case c : { Case{ 0, 8192 }, Case{ 8180, 8192 }, Case{ 8181, 16384 } }) {
		const Bytes data(c.body, 0xA5);
		CmdSet_BinStream stream;
		ASSERT_EQ(stream.compose(data.empty() ? nullptr : data.data(), data.size()), COS_OK);
		EXPECT_EQ(wrap(stream, record).size(), c.frame) << c.body;
	}
	/* The 16-bit length field cannot say more. */
	const Bytes huge(0x10000, 1);
	CmdSet_BinStream stream;
	ASSERT_EQ(stream.compose(huge.data(), huge.size()), COS_OK);
	COSRet ret = COS_OK;
	wrap(stream, record, &ret);
	EXPECT_EQ(ret, COS_DATA_LEN_ERROR);
}

// These are refused: no command set, a set of another kind, no record, a record of another
// protocol's type, and no length output. The stream here is never composed, yet sizing it still
// asks for one whole block, so 8191 bytes are too small.
TEST(TavenoFraming, WrapRefusals)
{
	CmdProtocal_7362Taveno framing;
	ProtocalParam_7362Taveno record;
	CmdSet_BinStream stream;
	CmdSet_UartUKeyEx other;
	ProtocalParam_USBMockSPI foreign;
	size_t length = 0;
	EXPECT_EQ(framing.wrapCmd(nullptr, &record, nullptr, nullptr, &length), COS_ARGUMENTBAD);
	EXPECT_EQ(framing.wrapCmd(nullptr, &record, &other, nullptr, &length),
		  COS_CMDSET_NOT_SUPPORT);
	EXPECT_EQ(framing.wrapCmd(nullptr, nullptr, &stream, nullptr, &length), COS_ARGUMENTBAD);
	EXPECT_EQ(framing.wrapCmd(nullptr, &foreign, &stream, nullptr, &length), COS_ARGUMENTBAD);
	EXPECT_EQ(framing.wrapCmd(nullptr, &record, &stream, nullptr, nullptr), COS_ARGUMENTBAD);
	Bytes small(8191);
	length = small.size();
	EXPECT_EQ(framing.wrapCmd(nullptr, &record, &stream, small.data(), &length),
		  COS_BUFFER_TOO_SMALL);
}

// The result is the 32-bit complement of the byte sum, so empty input gives 0xFFFFFFFF. In the
// 13-byte frame, bytes 01 through 0A plus 0B sum to 0x42. With skip, the two FF bytes at offsets
// 10 and 11 are left out; without it, they add 0x1FE.
TEST(TavenoFraming, ChecksumOfEmptyInputAndSkip)
{
	EXPECT_EQ(CmdProtocal_7362Taveno::calc_checksum(nullptr, 0, false), 0xFFFFFFFFu);
	const Bytes frame = hex("01 02 03 04 05 06 07 08 09 0A FF FF 0B");
	EXPECT_EQ(CmdProtocal_7362Taveno::calc_checksum(frame, true), ~uint32_t(0x42));
	EXPECT_EQ(CmdProtocal_7362Taveno::calc_checksum(frame, false), ~uint32_t(0x42 + 0x1FE));
}

struct StatusCase {
	uint16_t status;
	COSRet expected;
};

class TavenoFrameStatus : public ::testing::TestWithParam<StatusCase>
{
};

// Offsets 6 and 7 hold the status. A nonzero status decides the result even though the checksum is
// broken, while status 0 goes on to the checksum and fails there.
TEST_P(TavenoFrameStatus, MapsBeforeTheBodyIsLookedAt)
{
	const StatusCase c = GetParam();
	Bytes frame = replyFrame("0000 0000", hex("9000"));
	frame[6] = static_cast<unsigned char>(c.status >> 8);
	frame[7] = static_cast<unsigned char>(c.status);
	/* A broken checksum shows that the status is judged first. */
	frame[11] ^= 0xFF;
	CmdProtocal_7362Taveno framing;
	ProtocalParam_7362Taveno record;
	CmdSet_UKeyEx reply;
	ASSERT_EQ(reply.resetInData(), COS_OK);
	const COSRet ret = framing.unwrapCmd(nullptr, &record, frame.data(), frame.size(), &reply);
	EXPECT_EQ(ret, c.status == 0 ? COS_DEV_CHECKDATA_FAIL : c.expected);
}

// Status 7 has no mapping of its own in this table and gives the unknown code.
INSTANTIATE_TEST_SUITE_P(Table, TavenoFrameStatus,
			 ::testing::Values(StatusCase{ 0, COS_OK },
					   StatusCase{ 1, COS_COMMAND_INVALID },
					   StatusCase{ 2, COS_DEV_TIMEOUT },
					   StatusCase{ 3, COS_COMMUNICATE_FAIL },
					   StatusCase{ 4, COS_DEV_BUSY },
					   StatusCase{ 5, COS_CMD_TYPE_INVALID },
					   StatusCase{ 7, COS_UNKOWN }));

// The body AABBCC 6983 splits into three data bytes and the status 6983. The 40 zero bytes after
// the frame are ignored, because the length field bounds the body. A body holding only a status
// word gives status 9000 and no data.
TEST(TavenoFraming, ApduReplySplitsTheStatusWord)
{
	CmdProtocal_7362Taveno framing;
	ProtocalParam_7362Taveno record;
	record.tag = 0x1111;
	/* The APDU path does not compare the tag. */
	const Bytes frame = cat(replyFrame("2222 0000", hex("AABBCC 6983")), Bytes(40, 0));
	CmdSet_UKeyEx reply;
	ASSERT_EQ(reply.resetInData(), COS_OK);
	ASSERT_EQ(framing.unwrapCmd(nullptr, &record, frame.data(), frame.size(), &reply), COS_OK);
	EXPECT_EQ(reply.getStatusWord(), 0x6983);
	EXPECT_EQ(Bytes(reply.getResponseData(), reply.getResponseData() + reply.getResponseLength()),
		  hex("AABBCC"));

	const Bytes onlyStatus = replyFrame("0000 0000", hex("9000"));
	CmdSet_UKeyEx bare;
	ASSERT_EQ(bare.resetInData(), COS_OK);
	ASSERT_EQ(framing.unwrapCmd(nullptr, &record, onlyStatus.data(), onlyStatus.size(), &bare),
		  COS_OK);
	EXPECT_EQ(bare.getStatusWord(), 0x9000);
	EXPECT_EQ(bare.getResponseLength(), 0u);
}

// A raw reply must carry the record's tag, BEEF here, and its body is kept whole, status bytes
// included. A reply tagged BEEE is refused.
TEST(TavenoFraming, RawReplyMustEchoTheTag)
{
	CmdProtocal_7362Taveno framing;
	ProtocalParam_7362Taveno record;
	record.tag = 0xBEEF;
	CmdSet_BinStream reply;
	ASSERT_EQ(reply.resetInData(), COS_OK);
	const Bytes good = replyFrame("BEEF 0000", hex("0102039000"));
	ASSERT_EQ(framing.unwrapCmd(nullptr, &record, good.data(), good.size(), &reply), COS_OK);
	EXPECT_EQ(Bytes(reply.getResponseData(), reply.getResponseData() + reply.getResponseLength()),
		  hex("0102039000"));
	const Bytes other = replyFrame("BEEE 0000", hex("01"));
	EXPECT_EQ(framing.unwrapCmd(nullptr, &record, other.data(), other.size(), &reply),
		  COS_RECEIVE_DATA_INVALID);
}

// Eleven bytes is one short of the 12-byte header. For an APDU reply, a body under two bytes has
// no status word. The truncated frame ends one byte short of its length field. Setting the first
// byte to 'S' makes it the request magic's first byte; that also breaks the checksum, yet the
// result is a data error, not a checksum failure.
TEST(TavenoFraming, ShortAndInconsistentReplies)
{
	CmdProtocal_7362Taveno framing;
	ProtocalParam_7362Taveno record;
	CmdSet_UKeyEx reply;
	ASSERT_EQ(reply.resetInData(), COS_OK);
	struct Case {
		const char *name;
		Bytes frame;
		COSRet expected;
	};
	Bytes truncated = replyFrame("0000 0000", hex("01029000"));
	truncated.pop_back();
	Bytes wrongMagic = replyFrame("0000 0000", hex("9000"));
	wrongMagic[0] = 'S';
	const std::vector<Case> cases = {
		{ "eleven bytes", Bytes(11, 0), COS_RECEIVE_DATA_INVALID },
		{ "header only, apdu", replyFrame("0000 0000", {}), COS_RECEIVE_DATA_INVALID },
		{ "one body byte, apdu", replyFrame("0000 0000", hex("90")), COS_RECEIVE_DATA_INVALID },
		{ "body beyond the bytes", truncated, COS_RECEIVE_DATA_INVALID },
		{ "request magic", wrongMagic, COS_RECEIVE_DATA_INVALID },
	};
	for (const Case &c : cases)
		EXPECT_EQ(framing.unwrapCmd(nullptr, &record, c.frame.data(), c.frame.size(), &reply),
			  c.expected)
			<< c.name;
	// A null record, a null input and a null reply set are each refused, and a command set of
	// another kind gets its own code.
	const Bytes ok = replyFrame("0000 0000", hex("9000"));
	EXPECT_EQ(framing.unwrapCmd(nullptr, nullptr, ok.data(), ok.size(), &reply), COS_ARGUMENTBAD);
	EXPECT_EQ(framing.unwrapCmd(nullptr, &record, nullptr, 0, &reply), COS_ARGUMENTBAD);
	EXPECT_EQ(framing.unwrapCmd(nullptr, &record, ok.data(), ok.size(), nullptr),
		  COS_ARGUMENTBAD);
	CmdSet_UartUKeyEx other;
	EXPECT_EQ(framing.unwrapCmd(nullptr, &record, ok.data(), ok.size(), &other),
		  COS_CMDSET_NOT_SUPPORT);
}

// Unlike the other reply sets in this file, this one is never reset, so it is given a 300-byte
// body that is larger than a small buffer.
TEST(TavenoFraming, ReplyLargerThanTheResponseBuffer)
{
	CmdProtocal_7362Taveno framing;
	ProtocalParam_7362Taveno record;
	/* No response buffer: only the length is recorded. */
	CmdSet_BinStream lengthOnly;
	const Bytes frame = replyFrame("0000 0000", Bytes(300, 7));
	ASSERT_EQ(framing.unwrapCmd(nullptr, &record, frame.data(), frame.size(), &lengthOnly),
		  COS_OK);
	EXPECT_EQ(lengthOnly.getResponseLength(), 300u);
}

} /* namespace */
