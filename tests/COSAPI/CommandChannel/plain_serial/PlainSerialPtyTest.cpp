/* BaseAPIEx_SerialRWB (and an empty raw write) over the real serial
 * transport on a pseudo-terminal. The device's reply is put on the line
 * before the command; the port only drops stale input when it is opened.
 * Time is virtual: a read runs out only when the test says the line stays
 * quiet. */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "../TestBytes.h"
#include "COSAPI/CommandChannel/BaseAPIEx_SerialRWB.h"
#include "COSAPI/CommandChannel/BaseAPIEx_SerialSimple.h"
#include "COSAPI/CommandChannel/CmdSet_BinStream.h"
#include "COSAPI/CommandChannel/CmdSet_RWBBinCmd.h"
#include "COSAPI/CommandChannel/CmdSet_RWBTextCmd.h"
#include "COSAPI/CommandChannel/ProtocalParam_SerialRWB.h"
#include "COSAPI/CommandChannel/ProtocalParam_SerialSimple.h"
#include "COSAPI/DeviceIo/DeviceIo.h"
#include "COSAPI/DeviceIo/serial/SerialTestContext.h"
#include "sim/serial/LineClock.h"
#include "sim/serial/PtyDevice.h"

namespace {

using namespace channeltest;

constexpr uint32_t kSerialKind = 20;

Bytes text(const std::string &s)
{
	return Bytes(s.begin(), s.end());
}

class RWBOverPty : public ::testing::Test
{
protected:
	void SetUp() override
	{
		ASSERT_EQ(serialtest::connectThroughDispatcher(kSerialKind, pty.path(), 115200, &handle),
			  0u);
		context = serialtest::channelContext(200);
	}

	void TearDown() override
	{
		if (handle)
			DeviceIo_DisConnect_Ex(handle, nullptr);
	}

	cosapi::sim::LineClock clock;
	cosapi::sim::PtyDevice pty;
	DevHandle *handle = nullptr;
	_cosDeviceContext context;
	BaseAPIEx_SerialRWB adapter;
	ProtocalParam_SerialRWB param;
};

TEST_F(RWBOverPty, BinaryCommandRoundTrip)
{
	const Bytes cmd = hex("00 60 11 52 00");
	CmdSet_RWBBinCmd request, reply;
	ASSERT_EQ(request.compose(cmd.data(), cmd.size()), COS_OK);
	ASSERT_EQ(reply.resetInData(), COS_OK);
	ASSERT_TRUE(pty.write(text("UA1B2c3D49000\nU")));
	ASSERT_EQ(adapter.sendCommand(handle, &context, nullptr, nullptr, &param, &request, &reply),
		  COS_OK);
	EXPECT_EQ(pty.read(12, 1000), text("U0060115200\n"));
	EXPECT_EQ(reply.getStatusWord(), 0x9000);
	EXPECT_EQ(Bytes(reply.getResponseData(), reply.getResponseData() + reply.getResponseLength()),
		  hex("A1 B2 C3 D4"));

	/* The "U" left over starts a line that never ends: the port's time-out. */
	CmdSet_RWBTextCmd textReply;
	clock.quietFromNowOn();
	EXPECT_EQ(adapter.sendInput(handle, &context, nullptr, nullptr, &param, &textReply),
		  COS_DEV_TIMEOUT);
}

TEST_F(RWBOverPty, BadReplyLineAndEmptyRawWrite)
{
	const Bytes ver = text("ver");
	CmdSet_RWBTextCmd request, reply;
	ASSERT_EQ(request.compose(ver.data(), ver.size()), COS_OK);
	ASSERT_TRUE(pty.write(text("U12\n")));
	EXPECT_EQ(adapter.sendCommand(handle, &context, nullptr, nullptr, &param, &request, &reply),
		  COS_ARGUMENTBAD);
	EXPECT_EQ(pty.read(5, 1000), text("Uver\n"));

	/* An empty raw stream: the port refuses the empty write, nothing goes out. */
	BaseAPIEx_SerialSimple simple;
	ProtocalParam_SerialSimple simpleParam;
	CmdSet_BinStream empty, rawReply;
	EXPECT_EQ(simple.sendCommand(handle, &context, nullptr, nullptr, &simpleParam, &empty,
				     &rawReply),
		  COS_ARGUMENTBAD);
	EXPECT_TRUE(pty.readAvailable(50).empty());
}

} /* namespace */
