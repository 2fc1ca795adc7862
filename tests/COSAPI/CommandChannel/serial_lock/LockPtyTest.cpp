/* BaseAPIEx_SerialLockFPModule over the real serial transport, on a
 * pseudo-terminal whose far end is the simulated lock module. Time is
 * virtual: a read waits until the module answers, and runs out only when
 * the test says the line stays quiet. */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "../TestBytes.h"
#include "COSAPI/CommandChannel/BaseAPIEx_SerialLockFPModule.h"
#include "COSAPI/CommandChannel/CmdSet_LockModule.h"
#include "COSAPI/CommandChannel/ProtocalParam_SerialLockFPModule.h"
#include "COSAPI/DeviceIo/DeviceIo.h"
#include "COSAPI/DeviceIo/serial/SerialTestContext.h"
#include "sim/lockmodule/LockModuleSim.h"
#include "sim/lockmodule/LockSerialPump.h"
#include "sim/serial/PtyDevice.h"
#include "sim/serial/LineClock.h"

namespace {

using namespace channeltest;
using cosapi::sim::LockModuleSim;

constexpr uint32_t kSerialKind = 20;

class LockOverPty : public ::testing::Test
{
protected:
	void SetUp() override
	{
		ASSERT_EQ(serialtest::connectThroughDispatcher(kSerialKind, pty.path(), 57600, &handle),
			  0u);

		context = serialtest::channelContext(200);
		const Bytes address = hex("FFFFFFFF"), krvn = hex("4B52564E");
		ASSERT_EQ(request.compose_package(PACKAGE_COMMAND, address.data(), 0xFE, krvn.data(),
						  krvn.size()),
			  COS_OK);
	}

	void TearDown() override
	{
		if (handle)
			DeviceIo_DisConnect_Ex(handle, nullptr);
	}

	COSRet read()
	{
		return adapter.sendInput(handle, &context, nullptr, nullptr, &param, &reply);
	}

	cosapi::sim::LineClock clock;
	cosapi::sim::PtyDevice pty;
	LockModuleSim sim;
	cosapi::sim::LockSerialPump pump{ sim, pty, &clock };
	DevHandle *handle = nullptr;
	BaseAPIEx_SerialLockFPModule adapter;
	ProtocalParam_SerialLockFPModule param;
	_cosDeviceContext context;
	CmdSet_LockModule request;
	CmdSet_LockModule reply;
};

TEST_F(LockOverPty, AcknowledgeThenDataPackets)
{
	/* One command answered by an acknowledge, a data and an end packet
	 * back to back on the line; each read takes exactly one of them. */
	const std::array<uint8_t, 4> all = { 0xFF, 0xFF, 0xFF, 0xFF };
	Bytes stream = hex("EF01 FFFFFFFF 07 0003 00 000A");
	const Bytes data(200, 0x5A), tail = { 0x01, 0x02 };
	stream = cat(stream, LockModuleSim::packet(all, 0x02, data));
	stream = cat(stream, LockModuleSim::packet(all, 0x08, tail));
	sim.queueReply(stream);

	ASSERT_EQ(adapter.sendCommand(handle, &context, nullptr, nullptr, &param, &request, &reply),
		  COS_OK);
	EXPECT_EQ(reply.getPackageType(), PACKAGE_ACK);
	EXPECT_EQ(reply.getCode(), 0x00);
	EXPECT_TRUE(reply.getPackageData().empty());
	ASSERT_EQ(sim.requests().size(), 1u);
	EXPECT_TRUE(sim.requests()[0].checkOk);
	EXPECT_EQ(sim.requests()[0].content, hex("FE 4B52564E"));

	ASSERT_EQ(read(), COS_OK);
	EXPECT_EQ(reply.getPackageType(), PACKAGE_DATA);
	EXPECT_EQ(reply.getPackageData(), data);
	ASSERT_EQ(read(), COS_OK);
	EXPECT_EQ(reply.getPackageType(), PACKAGE_END_OF_DATA);
	EXPECT_EQ(reply.getPackageData(), tail);

	/* The line is quiet now. */
	clock.quietFromNowOn();
	EXPECT_EQ(read(), COS_DEV_TIMEOUT);
}

TEST_F(LockOverPty, ShiftedReplyFailsItsSyncCheck)
{
	sim.queueReply(hex("00 EF01 FFFFFFFF 07 0003 00 000A"));
	EXPECT_EQ(adapter.sendCommand(handle, &context, nullptr, nullptr, &param, &request, &reply),
		  COS_RECEIVE_DATA_INVALID);
	/* Sent once: no retry. */
	EXPECT_EQ(sim.requests().size(), 1u);
}

} /* namespace */
