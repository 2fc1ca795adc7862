/* A match-on-host module over the real serial transport on a
 * pseudo-terminal: start with line calibration, information, arming, the
 * module's speed switch with the host's line read back, and a silent
 * module. Time is virtual: a read waits until the module answers, and runs
 * out only when the module leaves a request unanswered. */
#include <gtest/gtest.h>
#include <termios.h>

#include <cstring>

#include "COSAPI/CommandChannel/BaseAPIEx_SerialFPModule.h"
#include "COSAPI/DeviceAPI/DevAPI_SerialMOH80FPModule.h"
#include "COSAPI/DeviceAPI/DevAPI_SerialMOHFPModule.h"
#include "COSAPI/DeviceAPI/FPModuleDevSettings.h"
#include "COSAPI/DeviceAPI/WBFModuleFixture.h"
#include "COSAPI/DeviceIo/DeviceIo.h"
#include "COSAPI/DeviceIo/serial/SerialTestContext.h"
#include "sim/fpmodule/FpSerialPump.h"
#include "sim/serial/LineClock.h"
#include "sim/serial/PtyDevice.h"

namespace {

using namespace devapitest;

constexpr uint32_t kSerialKind = 20;
constexpr _COSAPI_COSTYPE kSerialCosType = 20;

class SerialModuleOverPty : public ::testing::Test
{
protected:
	void SetUp() override
	{
		model.setIdentity(channelModule());
		model.setLoaderArguments(testLoaderV1(), testLoaderV2());
		FPModuleDevSettings::install(settingsFor(model));

		ASSERT_EQ(serialtest::connectThroughDispatcher(kSerialKind, pty.path(), 115200, &handle),
			  0u);
		context = serialtest::channelContext(150);
	}

	void TearDown() override
	{
		if (handle)
			DeviceIo_DisConnect_Ex(handle, nullptr);
		FPModuleDevSettings::restoreDefaults();
	}

	speed_t hostSpeed() const
	{
		const struct termios t = pty.lineSettings();
		return cfgetospeed(&t);
	}

	cosapi::sim::LineClock clock;
	cosapi::sim::PtyDevice pty;
	FpModuleSim sim{ FpModuleSim::Link::Serial };
	FpDeviceModel model{ sim };
	cosapi::sim::FpSerialPump pump{ sim, pty, &clock };
	DevHandle *handle = nullptr;
	BaseAPIEx_SerialFPModule adapter;
	DevAPI_SerialMOHFPModule api{ &adapter, kSerialCosType };
	_cosDeviceContext context;
};

TEST_F(SerialModuleOverPty, StartArmAndSwitchModuleSpeed)
{
	ASSERT_EQ(hostSpeed(), static_cast<speed_t>(B115200));
	ASSERT_EQ(api.initdevice(handle, &context, reinterpret_cast<const unsigned char *>("p"), 1),
		  COS_OK);
	EXPECT_EQ(model.state().calibrations, 1u);
	auto requests = sim.requests();
	ASSERT_EQ(requests.size(), 3u);
	EXPECT_EQ(requests[0].command, 0xA5);
	EXPECT_EQ(requests[0].body.size(), 201u);

	const Bytes key = hex("0F0E0D0C0B0A09080706050403020100");
	ASSERT_EQ(api.setCommCryptKey(handle, &context, key.data(), key.size()), COS_OK);
	EXPECT_EQ(model.state().key, key);
	_COSAPI_DevInfo info;
	std::memset(&info, 0, sizeof(info));
	ASSERT_EQ(api.getDeviceInfo(handle, &context, 0x8018 | 0x800, &info), COS_OK);
	EXPECT_TRUE(sim.requests().back().encrypted);
	EXPECT_EQ(Bytes(info.pbSerialNumber, info.pbSerialNumber + 32),
		  ascii("SN-0123456789ABCFPM-Z72-00000001"));
	EXPECT_EQ(info.recordCapacity, 1000u);
	EXPECT_STREQ(reinterpret_cast<const char *>(info.firmwareVersion), "KVFP-Z7 V1.12");

	/* The module moves to 57600; the host's line keeps its speed until it
	 * is reconnected. */
	ASSERT_EQ(api.switchSerialParameter(handle, &context, 57600, 0, 8, 0, 1), COS_OK);
	EXPECT_EQ(model.state().baudIndex, 3);
	EXPECT_TRUE(sim.requests().back().encrypted);
	EXPECT_EQ(hostSpeed(), static_cast<speed_t>(B115200));
	const struct termios t = pty.lineSettings();
	EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
	EXPECT_EQ(api.switchSerialParameter(handle, &context, 1200, 0, 8, 0, 1), COS_ARGUMENTBAD);
	EXPECT_TRUE(sim.protocolErrors().empty());
}

/* A silent module: the retrying exchange tries five times, the single
 * exchange of the 80-series once; the write-only loader switch does not
 * wait at all. */
TEST_F(SerialModuleOverPty, SilentModule)
{
	sim.setHandler(nullptr);
	sim.setDefaultReply(FpReply::silence());
	context.timeout = 40;
	_COSAPI_DevInfo info;
	EXPECT_EQ(api.getDeviceInfo(handle, &context, 0x10, &info), COS_DEV_TIMEOUT);
	EXPECT_EQ(sim.requests().size(), 5u);
	DevAPI_SerialMOH80FPModule moh80(&adapter, kSerialCosType);
	EXPECT_EQ(moh80.getDeviceInfo(handle, &context, 0x10, &info), COS_DEV_TIMEOUT);
	EXPECT_EQ(sim.requests().size(), 6u);
	EXPECT_EQ(api.toLoader(handle, &context, 0UL, 0UL, 1), COS_OK);
}

} /* namespace */
