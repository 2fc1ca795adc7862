/* The Taveno adapter over the simulated device kind: one write of the
 * padded frame, reads until the device stops answering busy, pauses on the
 * fake clock, and the bounds of the request. */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../TestBytes.h"
#include "COSAPI/COSRet.h"
#include "COSAPI/CommandChannel/BaseAPIEx_7362Taveno.h"
#include "COSAPI/CommandChannel/CmdSet_BinStream.h"
#include "COSAPI/CommandChannel/CmdSet_UKeyEx.h"
#include "COSAPI/CommandChannel/ProtocalParam_7362Taveno.h"
#include "COSAPI/DeviceIo/DeviceIo.h"
#include "sim/taveno/TavenoSimDevice.h"
#include "support/FakeClock.h"

namespace {

using channeltest::Bytes;
using channeltest::hex;
using cosapi::sim::TavenoRequest;
using cosapi::sim::TavenoSimDevice;

constexpr uint32_t kKind = 114 + 300;

// SetUp registers the simulated device, connects to it through DeviceIo by kind and path, and sets
// the tag that is later checked in the written frame. TearDown disconnects only when the connect
// produced a handle.
class TavenoAdapter : public ::testing::Test
{
protected:
	void SetUp() override
	{
		ASSERT_EQ(device.registered(), DEVIO_OK);
		DevEnumRecord record{};
		record.devType = kKind;
		// snprintf cuts the path to the size of the record's field and always ends it with a
		// terminator.
		std::snprintf(record.path, sizeof(record.path), "%s", device.path().c_str());
		ASSERT_EQ(DeviceIo_Connect_Ex(&record, nullptr, &handle), DEVIO_OK);
		param.tag = 0x4242;
	}
	void TearDown() override
	{
		if (handle) {
			EXPECT_EQ(DeviceIo_DisConnect_Ex(handle, nullptr), DEVIO_OK);
		}
	}

	// Makes one APDU round trip with expected length 8. The reply's input state is reset first so
	// that each call starts empty.
	COSRet sendApdu(CmdSet_UKeyEx &reply)
	{
		CmdSet_UKeyEx request;
		EXPECT_EQ(request.compose(0x80, 0x50, 0x00, 0x00, 8), COS_OK);
		EXPECT_EQ(reply.resetInData(), COS_OK);
		return adapter.sendCommand(handle, nullptr, nullptr, nullptr, &param, &request, &reply);
	}

	cosapi::test::FakeClock clock;
	TavenoSimDevice device{ kKind, "taveno-adapter" };
	DevHandle *handle = nullptr;
	BaseAPIEx_7362Taveno adapter;
	ProtocalParam_7362Taveno param;
};

// The front end sees only the APDU body. The adapter wraps it in one 8192-byte frame carrying the
// fixture's tag, the default command word 70 04 and a valid checksum. The first read answers, so
// no pause is taken.
TEST_F(TavenoAdapter, ApduExchange)
{
	device.setFrontEnd([](const TavenoRequest &request) {
		TavenoSimDevice::Answer answer;
		EXPECT_EQ(request.body, hex("80500000 000008"));
		answer.body = hex("0102030405060708 9000");
		return answer;
	});
	CmdSet_UKeyEx reply;
	ASSERT_EQ(sendApdu(reply), COS_OK);
	EXPECT_EQ(reply.getStatusWord(), 0x9000);
	EXPECT_EQ(Bytes(reply.getResponseData(), reply.getResponseData() + reply.getResponseLength()),
		  hex("0102030405060708"));
	const auto requests = device.requests();
	ASSERT_EQ(requests.size(), 1u);
	EXPECT_EQ(requests[0].tag, 0x4242);
	EXPECT_EQ(requests[0].commandWord[0], 0x70);
	EXPECT_EQ(requests[0].commandWord[1], 0x04);
	EXPECT_TRUE(requests[0].checksumOk);
	EXPECT_EQ(requests[0].frameLength, 8192u);
	EXPECT_EQ(device.reads(), 1u);
	EXPECT_TRUE(clock.sleeps().empty());
}

// Three busy replies cost three more reads. The pause before each one grows by 1000 on the fake
// clock: 1000, 2000, then 3000.
TEST_F(TavenoAdapter, BusyRepliesAreReadAgainWithGrowingPauses)
{
	device.queueBusy(3);
	CmdSet_UKeyEx reply;
	ASSERT_EQ(sendApdu(reply), COS_OK);
	EXPECT_EQ(device.reads(), 4u);
	EXPECT_EQ(clock.sleeps(), (std::vector<uint64_t>{ 1000, 2000, 3000 }));
}

TEST_F(TavenoAdapter, ReadsThatAreNoReplyFrameAreTracedAndReadAgain)
{
	// Each read that is not a reply frame is printed as hex on stdout and then read again. Two
	// such reads plus the good one make three reads.
	device.queueNotAFrame(2);
	CmdSet_UKeyEx reply;
	testing::internal::CaptureStdout();
	const COSRet ret = sendApdu(reply);
	const std::string out = testing::internal::GetCapturedStdout();
	ASSERT_EQ(ret, COS_OK);
	EXPECT_EQ(device.reads(), 3u);
	EXPECT_EQ(out, "invalid response: 5a5a5a5a5a5a5a5a5a5a5a5a\n"
		       "invalid response: 5a5a5a5a5a5a5a5a5a5a5a5a\n");
}

// Reads stop at 100, with 99 pauses between them growing from 1000 to 99000. Their sum is 1000 ×
// (1 + … + 99) = 1000 × 4950 = 4950000 microseconds on the fake clock.
TEST_F(TavenoAdapter, SilentDeviceTimesOutAfterAHundredReads)
{
	/* The front end's answer is dropped: the device stays silent. */
	device.queueNotAFrame(1000);
	CmdSet_UKeyEx reply;
	testing::internal::CaptureStdout();
	const COSRet ret = sendApdu(reply);
	// The hundred trace lines are captured and dropped so they do not reach the test output.
	testing::internal::GetCapturedStdout();
	EXPECT_EQ(ret, COS_DEV_TIMEOUT);
	EXPECT_EQ(device.reads(), 100u);
	const auto sleeps = clock.sleeps();
	ASSERT_EQ(sleeps.size(), 99u);
	EXPECT_EQ(sleeps.front(), 1000u);
	EXPECT_EQ(sleeps.back(), 99000u);
	EXPECT_EQ(clock.sleptUs(), 4950000u);
}

// Each arm call affects only the next exchange, so the cases run one after another on the same
// connection. A wrong tag passes for an APDU reply but fails a raw one. A failing read and a
// failing write both map to the same communication error.
TEST_F(TavenoAdapter, FaultsOfTheReply)
{
	struct Case {
		const char *name;
		void (*arm)(TavenoSimDevice &);
		bool raw;
		COSRet expected;
	};
	const std::vector<Case> cases = {
		{ "broken checksum", [](TavenoSimDevice &d) { d.breakChecksumOnce(); }, false,
		  COS_DEV_CHECKDATA_FAIL },
		{ "wrong tag, apdu", [](TavenoSimDevice &d) { d.echoWrongTagOnce(); }, false, COS_OK },
		{ "wrong tag, raw", [](TavenoSimDevice &d) { d.echoWrongTagOnce(); }, true,
		  COS_RECEIVE_DATA_INVALID },
		{ "read fails", [](TavenoSimDevice &d) { d.failNextRead(DEVIO_COMMUNICATE_FAIL); },
		  false, COS_COMMUNICATE_FAIL },
		{ "write fails", [](TavenoSimDevice &d) { d.failNextWrite(DEVIO_COMMUNICATE_FAIL); },
		  false, COS_COMMUNICATE_FAIL },
	};
	for (const Case &c : cases) {
		c.arm(device);
		if (c.raw) {
			const Bytes data = hex("A1A2");
			CmdSet_BinStream request, reply;
			ASSERT_EQ(request.compose(data.data(), data.size()), COS_OK);
			ASSERT_EQ(reply.resetInData(), COS_OK);
			EXPECT_EQ(adapter.sendCommand(handle, nullptr, nullptr, nullptr, &param, &request,
						      &reply),
				  c.expected)
				<< c.name;
		} else {
			CmdSet_UKeyEx reply;
			EXPECT_EQ(sendApdu(reply), c.expected) << c.name;
		}
	}
}

// A frame status of 5 maps to a command-type error and is not retried: the device is read only
// once.
TEST_F(TavenoAdapter, FrameStatusFromTheDevice)
{
	device.setFrontEnd([](const TavenoRequest &) {
		TavenoSimDevice::Answer answer;
		answer.status = 5;
		return answer;
	});
	CmdSet_UKeyEx reply;
	EXPECT_EQ(sendApdu(reply), COS_CMD_TYPE_INVALID);
	EXPECT_EQ(device.reads(), 1u);
}

// 8180 bytes is the most data one 8192-byte frame holds after its 12 header bytes. One byte more
// is refused before anything is written, although the framing alone would build a 16384-byte frame
// for it.
TEST_F(TavenoAdapter, OversizedRequestIsRefusedBeforeWriting)
{
	const Bytes data(8181, 0x11);
	CmdSet_BinStream request, reply;
	ASSERT_EQ(request.compose(data.data(), data.size()), COS_OK);
	ASSERT_EQ(reply.resetInData(), COS_OK);
	EXPECT_EQ(adapter.sendCommand(handle, nullptr, nullptr, nullptr, &param, &request, &reply),
		  COS_BUFFER_TOO_SMALL);
	EXPECT_TRUE(device.requests().empty());
	EXPECT_EQ(device.malformedWrites(), 0u);

	const Bytes fits(8180, 0x11);
	ASSERT_EQ(request.compose(fits.data(), fits.size()), COS_OK);
	EXPECT_EQ(adapter.sendCommand(handle, nullptr, nullptr, nullptr, &param, &request, &reply),
		  COS_OK);
	ASSERT_EQ(device.requests().size(), 1u);
	EXPECT_EQ(device.requests()[0].body.size(), 8180u);
}

// A missing record is refused, and the adapter offers no separate write or read phase. None of
// these calls writes a request.
TEST_F(TavenoAdapter, RefusalsAndPhasesNotOffered)
{
	CmdSet_UKeyEx request, reply;
	ASSERT_EQ(request.compose(0x80, 0x04, 0, 0, 0), COS_OK);
	EXPECT_EQ(adapter.sendCommand(handle, nullptr, nullptr, nullptr, nullptr, &request, &reply),
		  COS_ARGUMENTBAD);
	EXPECT_EQ(adapter.sendOutput(handle, nullptr, nullptr, nullptr, &param, &request),
		  COS_NOT_SUPPORTED);
	EXPECT_EQ(adapter.sendInput(handle, nullptr, nullptr, nullptr, &param, &reply),
		  COS_NOT_SUPPORTED);
	EXPECT_TRUE(device.requests().empty());
}

} /* namespace */
