/* The serial 64 x 80 match-on-host module (device type 144) connected
 * through the factory on a pseudo-terminal and driven through the COSAPI_*
 * functions: enrolment from generated images (sent as the module sends
 * them, transposed), verification of the same and another finger, deletion;
 * its decision data lives in a file of its own. */
#include <gtest/gtest.h>

#include <cstring>

#include "COSAPI/COSAPI.h"
#include "COSAPI/DeviceAPI/WBFModuleFixture.h"
#include "COSAPI/Factory/COSInstance.h"
#include "COSAPI/FingerprintAPI/FPAPI_SerialMOH80FPModule.h"
#include "MOCRoad.h"
#include "MOHRoad.h"
#include "sim/fpmodule/FpSerialPump.h"
#include "sim/serial/LineClock.h"
#include "sim/serial/PtyDevice.h"

namespace {

using namespace devapitest;
using namespace mohtest;
using cosapi::sim::FpDeviceModel;
using cosapi::sim::FpModuleSim;
using cosapi::sim::FpReply;

constexpr _COSAPI_COSTYPE kType = 144;

class MOHOverSerial : public ::testing::Test
{
protected:
	void SetUp() override
	{
		model.setIdentity(channelModule());
		FPModuleDevSettings::install(settingsFor(model));
		pump = std::make_unique<cosapi::sim::FpSerialPump>(sim, pty, &clock);
		std::memset(&context, 0, sizeof(context));
		context.serial = { 115200, 0, 3, 0, 0 };
		const _COSAPI_ENUM_ELEMENT e = moctest::element(kType, pty.path());
		ASSERT_EQ(COSAPI_Connect(&e, &context, &connection), kOK);
		ASSERT_NE(connection->instance->fpAPI(), nullptr);
		ASSERT_EQ(typeid(*connection->instance->fpAPI()), typeid(FPAPI_SerialMOH80FPModule));
	}
	void TearDown() override
	{
		if (connection) {
			EXPECT_EQ(COSAPI_DisConnect(connection, &context), kOK);
		}
		connection = nullptr;
		pump.reset();
		FPModuleDevSettings::restoreDefaults();
	}

	cosapi::sim::LineClock clock;
	HostRoot root;
	cosapi::sim::PtyDevice pty;
	FpModuleSim sim{ FpModuleSim::Link::Serial };
	FpDeviceModel model{ sim };
	FpImageModel images{ sim, &model };
	FpImageSource source{ kSeed, FpImageSource::Sensor::Tall64x80 };
	std::unique_ptr<cosapi::sim::FpSerialPump> pump;
	_cosDeviceContext context;
	_COSAPIContext *connection = nullptr;
};

TEST_F(MOHOverSerial, EnrolVerifyDelete)
{
	const std::string own = root.path("/etc/kvfingeralg/") + "/kvfingeralg/./RO520//dec_data.bin";
	enrolVerifyDelete(connection, &context, images, source, root, own);
	/* Never the G3 modules' file of the same sensor. */
	EXPECT_FALSE(exists(root.path("/etc/kvfingeralg/RO520/dec_data.bin")));
}

TEST_F(MOHOverSerial, SilentModuleEndsTheEnrolment)
{
	const _COSAPI_EnrollFPMessage m = moctest::enrolMessage(2, 0);
	ASSERT_EQ(COSAPI_EnrollFP(connection, &context, &m), kOK);
	sim.script(0x21, { FpReply::silence() });
	clock.quietOnce();
	_COSAPI_FPRecord record;
	const COSRet code = COSAPI_GetEnrollFPState(connection, &context, &record);
	EXPECT_NE(code, kOK);
	EXPECT_FALSE(moctest::pollAgain(code)) << std::hex << code;
	/* The enrolment is over on the host whatever became of the abort on the
	 * line. */
	EXPECT_EQ(COSAPI_GetEnrollFPState(connection, &context, &record), COS_DEV_STATE_INVALID);
}

} /* namespace */
