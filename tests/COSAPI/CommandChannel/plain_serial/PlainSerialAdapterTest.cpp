/* The three plain serial adapters through the real I/O dispatcher, over a
 * user device kind that behaves like the serial transport: writes are
 * recorded, a read delivers exactly what was asked or times out, an empty
 * write is refused. */
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>

#include "../TestBytes.h"
#include "COSAPI/CommandChannel/BaseAPIEx_Serial7361.h"
#include "COSAPI/CommandChannel/BaseAPIEx_SerialRWB.h"
#include "COSAPI/CommandChannel/BaseAPIEx_SerialSimple.h"
#include "COSAPI/CommandChannel/CmdSet_BinStream.h"
#include "COSAPI/CommandChannel/CmdSet_RWBBinCmd.h"
#include "COSAPI/CommandChannel/CmdSet_RWBTextCmd.h"
#include "COSAPI/CommandChannel/ProtocalParam_Serial7361.h"
#include "COSAPI/CommandChannel/ProtocalParam_SerialRWB.h"
#include "COSAPI/CommandChannel/ProtocalParam_SerialSimple.h"
#include "sim/fpmodule/FpSimDevice.h"
#include "sim/fpmodule/FpSimEndpoint.h"
#include "support/FakeClock.h"

namespace {

using namespace channeltest;
using cosapi::sim::FpSimDevice;

// Writes append to writes. Reads log the size asked in readSizes and consume bytes from pending,
// which shows how an adapter split its reads. failWrite makes every write time out before it is
// recorded.
class SerialLine : public cosapi::sim::FpSimEndpoint
{
public:
	DeviceIoRet sendCmd(const _deviceContext *ctx, const uint8_t *in, size_t inLength,
			    uint8_t *out, size_t *outLength) override
	{
		// ctx->mode selects the direction; any mode besides write-only and read-only is refused.
		if (ctx->mode == DEVIO_MODE_WRITE_ONLY) {
			if (!in || inLength == 0)
				return DEVIO_ARGUMENTBAD;
			if (failWrite)
				return DEVIO_TIMEOUT;
			writes.emplace_back(in, in + inLength);
			return DEVIO_OK;
		}
		if (ctx->mode != DEVIO_MODE_READ_ONLY || !out || !outLength || *outLength == 0)
			return DEVIO_ARGUMENTBAD;
		readSizes.push_back(*outLength);
		/* Whatever is there is taken; too little ends in the time-out. */
		const size_t take = std::min(*outLength, pending.size());
		for (size_t i = 0; i < take; ++i) {
			out[i] = pending.front();
			pending.pop_front();
		}
		if (take < *outLength)
			return DEVIO_TIMEOUT;
		return DEVIO_OK;
	}

	void feed(const Bytes &b) { pending.insert(pending.end(), b.begin(), b.end()); }

	std::vector<Bytes> writes;
	std::vector<size_t> readSizes;
	std::deque<uint8_t> pending;
	bool failWrite = false;
};

Bytes text(const std::string &s)
{
	return Bytes(s.begin(), s.end());
}

Bytes responseOf(const CmdSet &set)
{
	return Bytes(set.getResponseData(), set.getResponseData() + set.getResponseLength());
}

class PlainSerial : public ::testing::Test
{
protected:
	void SetUp() override
	{
		// device opens the dispatcher handle over line; on failure its status is printed in hex.
		ASSERT_NE(device.handle(), nullptr) << std::hex << device.status();
		// Zeroing the context leaves every field, the time-out settings included, at zero.
		std::memset(&context, 0, sizeof(context));
	}

	// line is declared before device, so it already exists when device is built from it.
	cosapi::test::FakeClock clock;
	SerialLine line;
	FpSimDevice device{ line };
	_cosDeviceContext context;
};

TEST_F(PlainSerial, Serial7361ReadsHeaderThenCountedBody)
{
	BaseAPIEx_Serial7361 adapter;
	ProtocalParam_Serial7361 param;
	const Bytes frame = hex("52 02 00 03 11 22 33");
	CmdSet_BinStream request, reply;
	ASSERT_EQ(request.compose(frame.data(), frame.size()), COS_OK);
	ASSERT_EQ(reply.resetInData(), COS_OK);

	/* Header 52 01 00 00: no second read, exactly 4 bytes. */
	line.feed(hex("52 01 00 00"));
	ASSERT_EQ(adapter.sendCommand(device.handle(), &context, nullptr, nullptr, &param, &request,
				      &reply),
		  COS_OK);
	ASSERT_EQ(line.writes.size(), 1u);
	// The request goes out in one write, byte for byte.
	EXPECT_EQ(line.writes[0], frame);
	EXPECT_EQ(line.readSizes, (std::vector<size_t>{ 4 }));
	EXPECT_EQ(responseOf(reply), hex("52 01 00 00"));

	/* Header 52 01 00 10: sixteen more, twenty in all. */
	line.readSizes.clear();
	// The header's last two bytes, 00 10, are the body length read big-endian: 16.
	const Bytes body(16, 0xA5);
	line.feed(cat(hex("52 01 00 10"), body));
	line.feed(hex("EE")); /* not part of this reply */
	ASSERT_EQ(reply.resetInData(), COS_OK);
	ASSERT_EQ(adapter.sendInput(device.handle(), &context, nullptr, nullptr, &param, &reply),
		  COS_OK);
	EXPECT_EQ(line.readSizes, (std::vector<size_t>{ 4, 16 }));
	EXPECT_EQ(responseOf(reply), cat(hex("52 01 00 10"), body));
	// The EE stays queued because the adapter reads only the counted bytes.
	EXPECT_EQ(line.pending.size(), 1u);

	/* The header promises more than arrives: the transport's time-out. */
	line.pending.clear();
	// Header 01 00 promises a 256-byte body, but only 2 bytes are queued.
	line.feed(hex("52 01 01 00 01 02"));
	EXPECT_EQ(adapter.sendInput(device.handle(), &context, nullptr, nullptr, &param, &reply),
		  COS_DEV_TIMEOUT);
	/* Not even a header. */
	line.pending.clear();
	line.feed(hex("52 01"));
	EXPECT_EQ(adapter.sendInput(device.handle(), &context, nullptr, nullptr, &param, &reply),
		  COS_DEV_TIMEOUT);
}

TEST_F(PlainSerial, Serial7361LargestHeaderFitsBuffer)
{
	BaseAPIEx_Serial7361 adapter;
	ProtocalParam_Serial7361 param;
	CmdSet_BinStream reply;
	ASSERT_EQ(reply.resetInData(), COS_OK);
	// FF FF, the largest 16-bit length, asks for a 65,535-byte body, 65,539 bytes in all, and the
	// reply buffer takes them.
	Bytes all = hex("52 01 FF FF");
	all.resize(4 + 0xFFFF, 0x3C);
	line.feed(all);
	ASSERT_EQ(adapter.sendInput(device.handle(), &context, nullptr, nullptr, &param, &reply),
		  COS_OK);
	EXPECT_EQ(reply.getResponseLength(), 4u + 0xFFFF);
	EXPECT_EQ(line.readSizes, (std::vector<size_t>{ 4, 0xFFFF }));
}

TEST_F(PlainSerial, SerialSimpleReadsTheResponseLength)
{
	BaseAPIEx_SerialSimple adapter;
	ProtocalParam_SerialSimple param;
	// The channel crypt param has a key buffer even though no key was set.
	EXPECT_NE(adapter.getChannelCryptParam().getKey(), nullptr);
	const Bytes cmd = hex("A0 01 02");
	CmdSet_BinStream request, reply;
	ASSERT_EQ(request.compose(cmd.data(), cmd.size()), COS_OK);
	/* A set whose response length is 8, as the caller sets it. */
	const Bytes eight(8, 0);
	ASSERT_EQ(reply.resetInData(), COS_OK);
	// Delivering eight bytes sets the response length, which is the count the adapter then reads.
	ASSERT_EQ(reply.deliverResponse(eight.data(), eight.size()), COS_OK);

	line.feed(hex("01 02 03 04 05 06 07 08 09 0A"));
	ASSERT_EQ(adapter.sendCommand(device.handle(), &context, nullptr, nullptr, &param, &request,
				      &reply),
		  COS_OK);
	EXPECT_EQ(line.writes.at(0), cmd);
	// Exactly 8 bytes are read although 10 are queued, leaving two in pending.
	EXPECT_EQ(line.readSizes, (std::vector<size_t>{ 8 }));
	EXPECT_EQ(responseOf(reply), hex("01 02 03 04 05 06 07 08"));

	/* After a reset it waits for the full 102,400 bytes and times out. */
	line.readSizes.clear();
	ASSERT_EQ(reply.resetInData(), COS_OK);
	// After resetInData the read asks for 102,400 bytes; only the two leftover bytes are queued.
	EXPECT_EQ(adapter.sendInput(device.handle(), &context, nullptr, nullptr, &param, &reply),
		  COS_DEV_TIMEOUT);
	EXPECT_EQ(line.readSizes, (std::vector<size_t>{ 102400 }));
}

TEST_F(PlainSerial, SerialSimpleRefusesALengthBeyondItsBuffer)
{
	BaseAPIEx_SerialSimple adapter;
	ProtocalParam_SerialSimple param;
	CmdSet_BinStream reply;
	/* Without a buffer a set may claim any length. */
	ASSERT_EQ(reply.deliverResponse(nullptr, 102401), COS_OK);
	// Refused before any read: 102,401 exceeds the adapter's buffer.
	EXPECT_EQ(adapter.sendInput(device.handle(), &context, nullptr, nullptr, &param, &reply),
		  COS_ARGUMENTBAD);
	EXPECT_TRUE(line.readSizes.empty());
}

TEST_F(PlainSerial, RWBCommandAndReplyLine)
{
	BaseAPIEx_SerialRWB adapter;
	ProtocalParam_SerialRWB param;
	const Bytes cmd = hex("00 60 11 52 00");
	CmdSet_RWBBinCmd request, reply;
	ASSERT_EQ(request.compose(cmd.data(), cmd.size()), COS_OK);
	ASSERT_EQ(reply.resetInData(), COS_OK);
	// Two reply lines are queued; only the first belongs to this command.
	line.feed(text("U0102039000\nU9000\n"));
	ASSERT_EQ(adapter.sendCommand(device.handle(), &context, nullptr, nullptr, &param, &request,
				      &reply),
		  COS_OK);
	// A binary command goes out as U, two upper-case hex digits per byte, and a line feed.
	EXPECT_EQ(line.writes.at(0), text("U0060115200\n"));
	// The reply line's last four hex digits are the status word 9000, and the digits before them
	// are the data 01 02 03.
	EXPECT_EQ(reply.getStatusWord(), 0x9000);
	EXPECT_EQ(responseOf(reply), hex("01 02 03"));
	/* One read per byte, and the next line left on the wire. */
	EXPECT_EQ(line.readSizes, std::vector<size_t>(12, 1));
	EXPECT_EQ(line.pending.size(), 6u);

	CmdSet_RWBTextCmd textRequest, textReply;
	const Bytes go = text("go");
	ASSERT_EQ(textRequest.compose(go.data(), go.size()), COS_OK);
	// A text command goes out as U, its text unchanged and a line feed. Its reply is the U9000
	// line left over from the first command.
	ASSERT_EQ(adapter.sendCommand(device.handle(), &context, nullptr, nullptr, &param,
				      &textRequest, &textReply),
		  COS_OK);
	EXPECT_EQ(line.writes.at(1), text("Ugo\n"));
	EXPECT_EQ(textReply.getStatusWord(), 0x9000);
	EXPECT_EQ(textReply.getResponseLength(), 0u);
}

TEST_F(PlainSerial, RWBReplyErrors)
{
	BaseAPIEx_SerialRWB adapter;
	ProtocalParam_SerialRWB param;
	CmdSet_RWBBinCmd reply;
	struct Case {
		Bytes wire;
		COSRet expected;
	};
	// Lines of the wrong length for a status word, or without the leading U, are argument errors.
	// A line with no line feed runs the read into the transport's time-out.
	const Case cases[] = {
		{ text("U900\n"), COS_ARGUMENTBAD },
		{ text("U90001\n"), COS_ARGUMENTBAD },
		{ text("9000\n"), COS_ARGUMENTBAD },
		{ text("U9000"), COS_DEV_TIMEOUT },
	};
	for (const Case &c : cases) {
		line.pending.clear();
		line.feed(c.wire);
		EXPECT_EQ(adapter.sendInput(device.handle(), &context, nullptr, nullptr, &param,
					    &reply),
			  c.expected);
	}

	/* No line feed in 102,400 bytes: the rest stays unread. */
	line.pending.clear();
	line.readSizes.clear();
	line.feed(Bytes(102400 + 3, '0'));
	EXPECT_EQ(adapter.sendInput(device.handle(), &context, nullptr, nullptr, &param, &reply),
		  COS_RECEIVE_DATA_INVALID);
	// One single-byte read per byte, stopping at 102,400.
	EXPECT_EQ(line.readSizes.size(), 102400u);
	EXPECT_EQ(line.pending.size(), 3u);
}

TEST_F(PlainSerial, WriteFailuresEndTheCommand)
{
	BaseAPIEx_Serial7361 s7361;
	ProtocalParam_Serial7361 p7361;
	BaseAPIEx_SerialRWB rwb;
	ProtocalParam_SerialRWB prwb;
	CmdSet_BinStream empty, reply;
	/* Empty stream: an empty write, which the serial line refuses. */
	EXPECT_EQ(s7361.sendCommand(device.handle(), &context, nullptr, nullptr, &p7361, &empty,
				    &reply),
		  COS_ARGUMENTBAD);
	/* Wrong set for the framing; a null set; a null reply set. */
	EXPECT_EQ(rwb.sendCommand(device.handle(), &context, nullptr, nullptr, &prwb, &empty,
				  &reply),
		  COS_CMDSET_NOT_SUPPORT);
	// Null sets are refused before anything is written or read.
	EXPECT_EQ(rwb.sendOutput(device.handle(), &context, nullptr, nullptr, &prwb, nullptr),
		  COS_ARGUMENTBAD);
	EXPECT_EQ(rwb.sendInput(device.handle(), &context, nullptr, nullptr, &prwb, nullptr),
		  COS_ARGUMENTBAD);

	/* A failed write: no read at all. */
	line.failWrite = true;
	const Bytes cmd = hex("01");
	CmdSet_BinStream request;
	ASSERT_EQ(request.compose(cmd.data(), cmd.size()), COS_OK);
	// A reply is queued, but the failed write stops the command before any read.
	line.feed(hex("52 01 00 00"));
	// The line's DEVIO_TIMEOUT reaches the caller as COS_DEV_TIMEOUT, and nothing is recorded as
	// written.
	EXPECT_EQ(s7361.sendCommand(device.handle(), &context, nullptr, nullptr, &p7361, &request,
				    &reply),
		  COS_DEV_TIMEOUT);
	EXPECT_TRUE(line.readSizes.empty());
	EXPECT_TRUE(line.writes.empty());
}

} /* namespace */
