/* BaseAPIEx_SerialFPModule over the real serial transport, on a
 * pseudo-terminal whose far end is the simulated module. Time is virtual:
 * a read waits until the module answers, and runs out only when the module
 * leaves a request unanswered. */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "COSAPI/CommandChannel/BaseAPIEx_SerialFPModule.h"
#include "COSAPI/CommandChannel/CmdSet_SModule.h"
#include "COSAPI/CommandChannel/ProtocalParam_SerialFPModule.h"
#include "COSAPI/CommandChannel/RecvParser_SModule.h"
#include "COSAPI/DeviceIo/DeviceIo.h"
#include "TestBytes.h"
#include "COSAPI/DeviceIo/serial/SerialTestContext.h"
#include "sim/fpmodule/FpModuleSim.h"
#include "sim/fpmodule/FpSerialPump.h"
#include "sim/serial/PtyDevice.h"
#include "sim/serial/LineClock.h"

namespace {

using namespace channeltest;
using cosapi::sim::FpModuleSim;
using cosapi::sim::FpReply;

constexpr uint32_t kSerialKind = 20;

class SerialOverPty : public ::testing::Test
{
protected:
	void SetUp() override
	{
		ASSERT_EQ(serialtest::connectThroughDispatcher(kSerialKind, pty.path(), 115200, &handle),
			  0u);

		context = serialtest::channelContext(200);
		request.compose(0xA1, nullptr, 0);
		reply.resetInData();
		adapter.setLowPowerPrefix(true);
	}

	void TearDown() override
	{
		if (handle)
			DeviceIo_DisConnect_Ex(handle, nullptr);
	}

	COSRet exchange()
	{
		return adapter.sendCommand(handle, &context, nullptr, nullptr, &param, &request, &reply,
					   &parser);
	}

	cosapi::sim::LineClock clock;
	cosapi::sim::PtyDevice pty;
	FpModuleSim sim{ FpModuleSim::Link::Serial };
	cosapi::sim::FpSerialPump pump{ sim, pty, &clock };
	DevHandle *handle = nullptr;
	BaseAPIEx_SerialFPModule adapter;
	ProtocalParam_SerialFPModule param;
	RecvParser_SModule parser;
	_cosDeviceContext context;
	CmdSet_SModule request;
	CmdSet_SModule reply;
};

TEST_F(SerialOverPty, WakePrefixSyncSearchAndRetries)
{
	/* Noise with a stray EF in front of the first reply. */
	FpReply first = FpReply::withStatus(0xE4, { 0x21, 0x22 });
	first.noise = hex("00 55 EF");
	sim.script(0xA1, { first });
	ASSERT_EQ(exchange(), 0u);
	EXPECT_EQ(reply.getStatus(), 0xE4);
	EXPECT_EQ(Bytes(reply.getResponseData(), reply.getResponseData() + reply.getResponseLength()),
		  hex("2122"));
	auto requests = sim.requests();
	ASSERT_EQ(requests.size(), 1u);
	EXPECT_TRUE(requests[0].wakePrefix);
	EXPECT_EQ(requests[0].wire, hex("EF01FFFF 00 00 0001 A1 B483"));

	/* Silence once, then two CRC-error statuses, then the answer. */
	sim.script(0xA1, { FpReply::silence(), FpReply::withStatus(0xFF), FpReply::withStatus(0xFF),
			   FpReply::ok({ 0x33 }) });
	reply.resetInData();
	ASSERT_EQ(exchange(), 0u);
	EXPECT_EQ(reply.getStatus(), 0x00);
	EXPECT_EQ(reply.getResponseData()[0], 0x33);
	requests = sim.requests();
	EXPECT_EQ(requests.size(), 1u + 4u);
	for (const auto &r : requests)
		EXPECT_TRUE(r.wakePrefix);
	EXPECT_TRUE(sim.protocolErrors().empty());
}

TEST_F(SerialOverPty, SilentModule)
{
	sim.setDefaultReply(FpReply::silence());
	EXPECT_EQ(exchange(), 0x8000001Au);
	EXPECT_EQ(sim.requests().size(), 5u);
}

} /* namespace */
