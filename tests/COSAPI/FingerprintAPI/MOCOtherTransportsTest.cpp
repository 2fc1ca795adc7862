/* The enrol and verify road through the COSAPI_* functions on a serial
 * module on a pseudo-terminal and on the Halbo module behind a simulated
 * SCSI disk; the module simulator answers on each. */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "COSAPI/COSAPI.h"
#include "COSAPI/DeviceAPI/WBFModuleFixture.h"
#include "COSAPI/DeviceIo/MassStorage.h"
#include "COSAPI/DeviceIo/UsbDeviceIds.h"
#include "COSAPI/DeviceIo/massstorage/ScsiTestBed.h"
#include "MOCRoad.h"
#include "ModuleBeds.h"
#include "sim/fpmodule/FpFingerModel.h"
#include "sim/fpmodule/FpSerialPump.h"
#include "sim/scsi/ScsiFpModule.h"
#include "sim/serial/LineClock.h"
#include "sim/serial/PtyDevice.h"

namespace {

using namespace devapitest;
using namespace moctest;
using cosapi::sim::FpFingerModel;
using cosapi::sim::Touch;

/* --- serial module on a pseudo-terminal --- */

TEST(MOCOverPty, EnrolAndVerify)
{
	fpbeds::SerialModuleBed module;
	cosapi::sim::PtyDevice &pty = module.pty;
	FpModuleSim &sim = module.sim;
	FpFingerModel &fingers = module.fingers;
	{
		cosapi::sim::FpSerialPump pump(module.sim, module.pty, &module.clock);
		_cosDeviceContext context = fpbeds::serialContext();
		Road road(sim, fingers);
		ASSERT_NO_FATAL_FAILURE(road.connect(element(20, pty.path()), &context));
		road.enrolVerifyIdentifyDelete();
		road.disconnect();
	}
	EXPECT_TRUE(sim.protocolErrors().empty());
}

/* --- the Halbo module behind a SCSI disk --- */

class HalboOverScsi : public ::testing::Test
{
protected:
	HalboOverScsi() : disk("Krvn", "M431"), scsi(disk)
	{
		cosapi::sim::ScsiSysfsDevice entry;
		entry.vendor = "Krvn    ";
		entry.device = &disk;
		bed.tree.add(entry);
		scsi.answerWith(sim);
	}
	void SetUp() override
	{
		model.setIdentity(channelModule());
		FPModuleDevSettings::install(settingsFor(model));
		const auto found =
			cosapi::test::ScsiTestBed::enumerate(MassStorage_EnumDevice_HalboM431_Ex);
		ASSERT_EQ(found.paths.size(), 1u);
		/* Device type 33, the full Halbo Core. */
		ASSERT_NO_FATAL_FAILURE(road.connect(element(33, found.paths[0]), nullptr));
	}
	void TearDown() override
	{
		road.disconnect();
		FPModuleDevSettings::restoreDefaults();
	}
	size_t stateQueries() const
	{
		size_t n = 0;
		for (const FpRequest &r : sim.requests())
			n += r.command == 0xF1;
		return n;
	}

	cosapi::test::FakeClock clock;
	cosapi::test::ScsiTestBed bed;
	cosapi::sim::ScsiDeviceSim disk;
	cosapi::sim::ScsiFpModule scsi;
	FpModuleSim sim{ FpModuleSim::Link::Serial };
	FpDeviceModel model{ sim };
	FpFingerModel fingers{ sim, &model };
	Road road{ sim, fingers };
};

TEST_F(HalboOverScsi, EnrolAndVerify)
{
	road.enrolVerifyIdentifyDelete();
	EXPECT_TRUE(scsi.protocolErrors().empty());
}

TEST_F(HalboOverScsi, StateQueriesRepeatOnCrcErrorsElevenTimesAtMost)
{
	const _COSAPI_EnrollFPMessage enrol = enrolMessage(6, 1);
	ASSERT_EQ(COSAPI_EnrollFP(road.connection, nullptr, &enrol), kOK);

	std::vector<FpReply> tenThenOk(10, FpReply::withStatus(0xFF));
	tenThenOk.push_back(FpReply::withStatus(0xE1));
	sim.script(0xF1, tenThenOk);
	size_t before = stateQueries();
	_COSAPI_FPRecord record;
	EXPECT_EQ(COSAPI_GetEnrollFPState(road.connection, nullptr, &record), kOK);
	EXPECT_EQ(record.index, 6u);
	EXPECT_EQ(stateQueries() - before, 11u);

	sim.script(0xF1, std::vector<FpReply>(11, FpReply::withStatus(0xFF)));
	before = stateQueries();
	EXPECT_EQ(COSAPI_GetEnrollFPState(road.connection, nullptr, &record), COS_COMMAND_CRC_ERROR);
	EXPECT_EQ(stateQueries() - before, 11u);
}

TEST_F(HalboOverScsi, RefusedStartStillNamesTheSlotAndNoCalibration)
{
	sim.script(0x31, { FpReply::withStatus(0xFC) });
	const _COSAPI_EnrollFPMessage enrol = enrolMessage(5, 1);
	EXPECT_EQ(COSAPI_EnrollFP(road.connection, nullptr, &enrol), COS_COMMAND_INVALID);
	sim.script(0xF1, { FpReply::ok() });
	_COSAPI_FPRecord record;
	ASSERT_EQ(COSAPI_GetEnrollFPState(road.connection, nullptr, &record), kOK);
	EXPECT_EQ(record.index, 5u);

	const size_t before = sim.requests().size();
	EXPECT_EQ(COSAPI_CalibrateFP(road.connection, nullptr), COS_NOT_SUPPORTED);
	EXPECT_EQ(sim.requests().size(), before);
}

} /* namespace */
