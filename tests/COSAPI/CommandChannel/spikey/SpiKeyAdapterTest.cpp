/* The SPI key adapter over the simulated key behind the I/O dispatcher:
 * one write per request, single-byte polling until the tag, then length and
 * body in one read each; pauses and time-outs on the fake clock. */
#include <gtest/gtest.h>

#include <vector>

#include "../TestBytes.h"
#include "COSAPI/COSRet.h"
#include "COSAPI/CommandChannel/BaseAPIEx_SPIKey.h"
#include "COSAPI/CommandChannel/CmdSet_BinStream.h"
#include "COSAPI/CommandChannel/CmdSet_UKeyEx.h"
#include "COSAPI/CommandChannel/ProtocalParam_SPIKey.h"
#include "sim/fpmodule/FpSimDevice.h"
#include "sim/spikey/SpiKeySim.h"
#include "support/FakeClock.h"

namespace {

using channeltest::Bytes;
using channeltest::hex;
using cosapi::sim::SpiKeySim;

const Bytes kTag = hex("4B52564E C0");

Bytes cat(Bytes a, const Bytes &b)
{
	a.insert(a.end(), b.begin(), b.end());
	return a;
}

Bytes dataOf(const CmdSet &set)
{
	return Bytes(set.getResponseData(), set.getResponseData() + set.getResponseLength());
}

class SpiKeyAdapter : public ::testing::Test
{
protected:
	void SetUp() override { ASSERT_NE(device.handle(), nullptr); }

	/* The key answers every request with the given raw bytes. */
	void answerRaw(const Bytes &bytes)
	{
		sim.setAnswerHandler([bytes](const Bytes &) {
			SpiKeySim::Answer answer;
			answer.before = bytes;
			return answer;
		});
	}

	COSRet state(BaseAPIEx_SPIKey &adapter, ProtocalParam_SPIKey &param, CmdSet_UKeyEx &reply)
	{
		CmdSet_UKeyEx request;
		EXPECT_EQ(request.compose(0x80, 0xF5, 0x00, 0x00, 0), COS_OK);
		EXPECT_EQ(reply.resetInData(), COS_OK);
		return adapter.sendCommand(device.handle(), nullptr, nullptr, nullptr, &param,
					   &request, &reply);
	}

	cosapi::test::FakeClock clock;
	SpiKeySim sim;
	cosapi::sim::FpSimDevice device{ sim };
};

TEST_F(SpiKeyAdapter, PollsByteByByteUntilTheTag)
{
	answerRaw(hex("0000 4B52564E C0 0004 1122 9000"));
	BaseAPIEx_SPIKey adapter;
	ProtocalParam_SPIKey param;
	CmdSet_UKeyEx reply;
	ASSERT_EQ(state(adapter, param, reply), COS_OK);
	EXPECT_EQ(reply.getStatusWord(), 0x9000);
	EXPECT_EQ(dataOf(reply), hex("1122"));

	ASSERT_EQ(sim.requests().size(), 1u);
	EXPECT_EQ(sim.requests()[0], hex("80F50000 000000"));
	/* Two noise bytes and five tag bytes one at a time, then length and
	 * body in one read each. */
	EXPECT_EQ(sim.readSizes(), (std::vector<size_t>{ 1, 1, 1, 1, 1, 1, 1, 2, 4 }));
	/* A pause before each read while nothing of the tag has matched: the
	 * two noise bytes and the first tag byte. */
	EXPECT_EQ(clock.sleeps(), (std::vector<uint64_t>{ 100000, 100000, 100000 }));
	EXPECT_EQ(sim.violations(), 0u);
}

TEST_F(SpiKeyAdapter, RawStreamsBothWays)
{
	sim.setHandler([](const Bytes &payload) { return cat(payload, hex("EE")); });
	BaseAPIEx_SPIKey adapter;
	ProtocalParam_SPIKey param;
	const Bytes raw = hex("010203");
	CmdSet_BinStream request;
	ASSERT_EQ(request.compose(raw.data(), raw.size()), COS_OK);
	CmdSet_BinStream reply;
	ASSERT_EQ(reply.resetInData(), COS_OK);
	ASSERT_EQ(adapter.sendCommand(device.handle(), nullptr, nullptr, nullptr, &param, &request,
				      &reply),
		  COS_OK);
	EXPECT_EQ(dataOf(reply), hex("010203EE"));
	EXPECT_EQ(sim.requests().at(0), raw);
}

TEST_F(SpiKeyAdapter, BrokenTagMustStartAgainFromItsFirstByte)
{
	/* "KRV" then a stray byte: the match is dropped, the stray byte too,
	 * and the following full tag is found. */
	answerRaw(cat(hex("4B5256 00"), SpiKeySim::frame(hex("9000"))));
	BaseAPIEx_SPIKey adapter;
	ProtocalParam_SPIKey param;
	CmdSet_UKeyEx reply;
	EXPECT_EQ(state(adapter, param, reply), COS_OK);
	EXPECT_EQ(reply.getStatusWord(), 0x9000);

	/* "KRV" straight into a full tag: the 'K' that breaks the match is
	 * dropped with it, so no tag is ever completed. */
	answerRaw(cat(hex("4B5256"), SpiKeySim::frame(hex("9000"))));
	CmdSet_UKeyEx lost;
	EXPECT_EQ(state(adapter, param, lost), COS_DEV_TIMEOUT);
}

TEST_F(SpiKeyAdapter, SilentKeyTimesOut)
{
	sim.setAnswerHandler([](const Bytes &) { return SpiKeySim::Answer{}; });
	BaseAPIEx_SPIKey adapter(200);
	ProtocalParam_SPIKey param;
	CmdSet_UKeyEx reply;
	const uint64_t start = clock.nowMs();
	EXPECT_EQ(state(adapter, param, reply), COS_DEV_TIMEOUT);
	/* The limit is measured on the clock: a little past 10 s, one poll
	 * interval at a time; no pause after a failed read phase. */
	EXPECT_GT(clock.nowMs() - start, 10000u);
	EXPECT_LE(clock.nowMs() - start, 10100u);
	for (uint64_t sleep : clock.sleeps())
		EXPECT_EQ(sleep, 100000u);
}

TEST_F(SpiKeyAdapter, NoTimeLimitWhenTheTimeOutIsZero)
{
	/* 200 idle bytes at 100 ms each: 20 s, twice the default limit. */
	answerRaw(cat(Bytes(200, 0x00), SpiKeySim::frame(hex("9000"))));
	BaseAPIEx_SPIKey adapter;
	ProtocalParam_SPIKey param;
	param.timeout = 0;
	CmdSet_UKeyEx reply;
	EXPECT_EQ(state(adapter, param, reply), COS_OK);
	EXPECT_EQ(reply.getStatusWord(), 0x9000);
}

TEST_F(SpiKeyAdapter, PauseAfterEverySuccessfulReadOnly)
{
	sim.setHandler([](const Bytes &) { return hex("9000"); });
	BaseAPIEx_SPIKey adapter(200);
	EXPECT_EQ(adapter.getPostReadSleep(), 200u);
	ProtocalParam_SPIKey param;
	CmdSet_UKeyEx reply;
	ASSERT_EQ(state(adapter, param, reply), COS_OK);
	ASSERT_FALSE(clock.sleeps().empty());
	EXPECT_EQ(clock.sleeps().back(), 200000u);

	const size_t before = clock.sleeps().size();
	/* A reply that arrives whole but does not unwrap: no pause. */
	answerRaw(hex("4B52564E C0 0001 90"));
	CmdSet_UKeyEx bad;
	EXPECT_EQ(state(adapter, param, bad), COS_RECEIVE_DATA_INVALID);
	sim.failNextRead(DEVIO_COMMUNICATE_FAIL);
	CmdSet_UKeyEx failed;
	EXPECT_EQ(state(adapter, param, failed), COS_COMMUNICATE_FAIL);
	for (size_t i = before; i < clock.sleeps().size(); ++i)
		EXPECT_NE(clock.sleeps()[i], 200000u);
}

TEST_F(SpiKeyAdapter, ShortLengthOrBodyIsInvalid)
{
	sim.setHandler([](const Bytes &) { return hex("112233 9000"); });
	BaseAPIEx_SPIKey adapter;
	ProtocalParam_SPIKey param;
	/* A whole exchange first: what it leaves in the reply buffer must not
	 * stand in for bytes that did not arrive. */
	CmdSet_UKeyEx whole;
	ASSERT_EQ(state(adapter, param, whole), COS_OK);
	struct Case {
		const char *what;
		size_t asked;
	};
	for (const Case &c : { Case{ "length field", 2 }, Case{ "body", 5 } }) {
		SCOPED_TRACE(c.what);
		sim.shortenNextReadOf(c.asked, c.asked - 1);
		CmdSet_UKeyEx reply;
		EXPECT_EQ(state(adapter, param, reply), COS_RECEIVE_DATA_INVALID);
	}
}

TEST_F(SpiKeyAdapter, TransportFailuresAreConverted)
{
	BaseAPIEx_SPIKey adapter;
	ProtocalParam_SPIKey param;
	sim.failNextRead(DEVIO_TIMEOUT);
	CmdSet_UKeyEx reply;
	EXPECT_EQ(state(adapter, param, reply), COS_DEV_TIMEOUT);
	sim.failNextRead(DEVIO_CONNECT_FAIL);
	CmdSet_UKeyEx again;
	EXPECT_EQ(state(adapter, param, again), COS_CONNECT_FAIL);
}

TEST_F(SpiKeyAdapter, Refusals)
{
	BaseAPIEx_SPIKey adapter;
	CmdSet_UKeyEx request;
	ASSERT_EQ(request.compose(0x80, 0xF5, 0x00, 0x00, 0), COS_OK);
	CmdSet_UKeyEx reply;
	ASSERT_EQ(reply.resetInData(), COS_OK);
	EXPECT_EQ(adapter.sendInput(device.handle(), nullptr, nullptr, nullptr, nullptr, &reply),
		  COS_ARGUMENTBAD);
	ProtocalParam_SPIKey param;
	EXPECT_EQ(adapter.sendOutput(device.handle(), nullptr, nullptr, nullptr, &param, nullptr),
		  COS_ARGUMENTBAD);
	EXPECT_EQ(sim.writes(), 0u);
	EXPECT_TRUE(sim.readSizes().empty());
}

} /* namespace */
