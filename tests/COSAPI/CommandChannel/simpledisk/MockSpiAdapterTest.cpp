/* The mock-SPI adapter over a recording transport: the mode of each phase,
 * the bytes written and the reply read back. */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "../RecordingKind.h"
#include "../TestBytes.h"
#include "COSAPI/COSRet.h"
#include "COSAPI/CommandChannel/BaseAPIEx_USBMockSPI.h"
#include "COSAPI/CommandChannel/CmdSet_Simplest.h"
#include "COSAPI/CommandChannel/ProtocalParam_USBMockSPI.h"
#include "COSAPI/DeviceIo/DeviceIo.h"

namespace {

using channeltest::Bytes;
using channeltest::hex;

constexpr uint32_t kRecordingKind = 93 + 200;

// References to the recording transport's shared globals, not copies: each transfer it saw (mode
// and input bytes), the bytes it hands back, and the status it returns. Writing g_reply or
// g_result here changes what the next transfer gets.
std::vector<channeltest::recording::Send> &g_transfers = channeltest::recording::g_sends;
Bytes &g_reply = channeltest::recording::g_reply;
DeviceIoRet &g_result = channeltest::recording::g_result;

class MockSpiAdapter : public channeltest::recording::Fixture
{
protected:
	// The fixture connects the handle the tests use. ReplyTo::ReadOnly is the setting it is given
	// for which transfers receive g_reply.
	MockSpiAdapter()
		: Fixture(kRecordingKind, "bridge", channeltest::recording::ReplyTo::ReadOnly)
	{
	}

	BaseAPIEx_USBMockSPI adapter;
	ProtocalParam_USBMockSPI param;
};

TEST_F(MockSpiAdapter, WriteThenReadAreSeparateTransfers)
{
	const Bytes data = hex("0A0B0C");
	CmdSet_Simplest request;
	ASSERT_EQ(request.compose(0x42, data.data(), data.size()), COS_OK);
	// sendOutput makes one write-only transfer of the framed request: the command byte, a two-byte
	// big-endian length (0x0003 for three data bytes), then the data.
	ASSERT_EQ(adapter.sendOutput(handle, nullptr, nullptr, nullptr, &param, &request), COS_OK);

	// The reply is set before sendInput because the read transfer returns it. The first byte 00 is
	// the status, and 1122 is the data.
	g_reply = hex("00 1122");
	CmdSet_Simplest reply;
	ASSERT_EQ(reply.resetInData(), COS_OK);
	ASSERT_EQ(adapter.sendInput(handle, nullptr, nullptr, nullptr, &param, &reply), COS_OK);
	EXPECT_EQ(reply.getStatus(), 0x00);
	EXPECT_EQ(Bytes(reply.getResponseData(), reply.getResponseData() + reply.getResponseLength()),
		  hex("1122"));

	// Exactly two transfers, so the write phase reads nothing and the read phase writes no input
	// bytes.
	ASSERT_EQ(g_transfers.size(), 2u);
	EXPECT_EQ(g_transfers[0].mode, DEVIO_MODE_WRITE_ONLY);
	EXPECT_EQ(g_transfers[0].input, hex("42 0003 0A0B0C"));
	EXPECT_EQ(g_transfers[1].mode, DEVIO_MODE_READ_ONLY);
	EXPECT_TRUE(g_transfers[1].input.empty());
}

TEST_F(MockSpiAdapter, EmptyReplyAndRefusals)
{
	CmdSet_Simplest reply;
	ASSERT_EQ(reply.resetInData(), COS_OK);
	// Nothing is put in g_reply, so the read brings no status byte and the unwrap has nothing to
	// take one from.
	EXPECT_EQ(adapter.sendInput(handle, nullptr, nullptr, nullptr, &param, &reply),
		  COS_RECEIVE_DATA_INVALID);

	CmdSet_Simplest request;
	ASSERT_EQ(request.compose(0x01), COS_OK);
	const size_t before = g_transfers.size();
	// This adapter has no combined write-then-read exchange. A null request is refused before
	// framing, and neither refusal reaches the transport.
	EXPECT_EQ(adapter.sendCommand(handle, nullptr, nullptr, nullptr, &param, &request, &reply),
		  COS_NOT_SUPPORTED);
	EXPECT_EQ(adapter.sendOutput(handle, nullptr, nullptr, nullptr, &param, nullptr),
		  COS_ARGUMENTBAD);
	EXPECT_EQ(g_transfers.size(), before);

	// A failure code from the transport comes back converted to a COS code rather than passed
	// through.
	g_result = DEVIO_CALL_NOT_SUPPORTED;
	EXPECT_EQ(adapter.sendOutput(handle, nullptr, nullptr, nullptr, &param, &request),
		  COS_NOT_SUPPORTED);
}

/* A transport that fills the room it was given and claims more is not
 * believed: nothing past the room is read. */
TEST_F(MockSpiAdapter, TransportClaimingMoreThanItsRoomIsRefused)
{
	g_reply = hex("00");
	// The transport is made to report more bytes than the room it was given. The adapter refuses
	// the reply instead of using the claimed length.
	channeltest::recording::g_overstate = 1;
	CmdSet_Simplest reply;
	ASSERT_EQ(reply.resetInData(), COS_OK);
	EXPECT_EQ(adapter.sendInput(handle, nullptr, nullptr, nullptr, &param, &reply),
		  COS_RECEIVE_DATA_INVALID);
}

} /* namespace */
