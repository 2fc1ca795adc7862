/* The enrol and verify road through the COSAPI_* functions on a serial
 * module on a pseudo-terminal and on the Halbo module behind a simulated
 * SCSI disk; the module simulator answers on each. */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>

#include "COSAPI/COSAPI.h"
#include "COSAPI/DeviceAPI/WBFModuleFixture.h"
#include "COSAPI/DeviceIo/MassStorage.h"
#include "COSAPI/DeviceIo/UsbDeviceIds.h"
#include "COSAPI/DeviceIo/massstorage/ScsiTestBed.h"
#include "MOCRoad.h"
#include "ModuleBeds.h"
#include "sim/fpmodule/FpFingerModel.h"
#include "sim/fpmodule/FpImageSource.h"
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
	/* The time-out of the write that carried the last request of a command
	 * after the marks; each exchange is one write and one read. */
	unsigned writeTimeoutOf(uint8_t command, size_t requestMark, size_t commandMark) const
	{
		const std::vector<FpRequest> requests = sim.requests();
		size_t nth = requests.size();
		for (size_t i = requestMark; i < requests.size(); ++i)
			if (requests[i].command == command)
				nth = i - requestMark;
		std::vector<unsigned> writes;
		const auto commands = disk.commands();
		for (size_t i = commandMark; i < commands.size(); ++i)
			if (commands[i].commandBlock == cosapi::sim::ScsiFpModule::writeCommandBlock())
				writes.push_back(commands[i].timeoutMs);
		return nth < writes.size() ? writes[nth] : 0;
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

/* A caller's context of 250 ms reaches the disk unchanged where the command
 * takes the caller's time-out; the state queries wait 2,000 ms and the
 * whole images 60,000 ms. */
TEST_F(HalboOverScsi, EachCommandWaitsItsOwnTimeOut)
{
	_cosDeviceContext caller{};
	caller.hasTimeout = 1;
	caller.timeout = 250;
	_COSAPIContext *c = road.connection;
	const struct {
		const char *what;
		uint8_t command;
		std::function<void()> run;
		unsigned timeoutMs;
	} cases[] = {
		{ "enrol start", 0x31,
		  [&] {
			  const _COSAPI_EnrollFPMessage m = enrolMessage(2, 1);
			  COSAPI_EnrollFP(c, &caller, &m);
		  },
		  250 },
		{ "enrol state", 0xF1,
		  [&] {
			  _COSAPI_FPRecord r;
			  COSAPI_GetEnrollFPState(c, &caller, &r);
		  },
		  2000 },
		{ "verify start", 0x32,
		  [&] {
			  const _COSAPI_VerifyFPMessage m = verifyMessage(2);
			  COSAPI_VerifyFP(c, &caller, &m);
		  },
		  250 },
		{ "verify state", 0xF1,
		  [&] {
			  _COSAPI_VerifyFPResult r;
			  size_t n = 0;
			  COSAPI_GetVerifyFPState(c, &caller, &r, &n);
		  },
		  2000 },
		{ "abort", 0xF2, [&] { COSAPI_AbortFP(c, &caller); }, 250 },
		{ "index table", 0x1F,
		  [&] {
			  size_t n = 0;
			  COSAPI_GetFPList(c, &caller, nullptr, &n);
		  },
		  250 },
		{ "delete", 0x0C,
		  [&] {
			  std::vector<_COSAPI_FPRecord> r = indexRecords({ 2 });
			  COSAPI_DeleteFP(c, &caller, r.data(), r.size());
		  },
		  250 },
		{ "image", 0x43,
		  [&] {
			  size_t n = 0;
			  COSAPI_GetSensorImage(c, &caller, 0, nullptr, &n);
		  },
		  60000 },
		{ "chunked image", 0x47,
		  [&] {
			  size_t n = 0;
			  COSAPI_GetSensorImage(c, &caller, 3, nullptr, &n);
		  },
		  250 },
	};
	for (const auto &k : cases) {
		SCOPED_TRACE(k.what);
		const size_t requestMark = sim.requests().size();
		const size_t commandMark = disk.commands().size();
		k.run();
		EXPECT_EQ(writeTimeoutOf(k.command, requestMark, commandMark), k.timeoutMs);
		EXPECT_EQ(caller.timeout, 250u);
	}
}

/* The index table is the first 32 bytes of the reply; a shorter one is refused. */
TEST_F(HalboOverScsi, IndexTableIsTheFirst32Bytes)
{
	size_t count = 0;
	sim.script(0x1F, { FpReply::ok(Bytes(31, 0xFF)) });
	EXPECT_EQ(COSAPI_GetFPList(road.connection, nullptr, nullptr, &count),
		  COS_RECEIVE_DATA_INVALID);
	sim.script(0x1F, { FpReply::ok(cat(hex("03"), Bytes(33, 0xFF))) });
	ASSERT_EQ(COSAPI_GetFPList(road.connection, nullptr, nullptr, &count), kOK);
	EXPECT_EQ(count, 2u + 31u * 8u);
}

/* Only the CRC-error status is asked again: a state query the module does
 * not answer ends after one exchange. */
TEST_F(HalboOverScsi, AStateQueryWithoutAnswerIsNotRepeated)
{
	const _COSAPI_EnrollFPMessage enrol = enrolMessage(6, 1);
	ASSERT_EQ(COSAPI_EnrollFP(road.connection, nullptr, &enrol), kOK);
	sim.script(0xF1, { FpReply::silence(), FpReply::withStatus(0xE1) });
	const size_t before = stateQueries();
	_COSAPI_FPRecord record;
	const COSRet code = COSAPI_GetEnrollFPState(road.connection, nullptr, &record);
	EXPECT_NE(code, kOK);
	EXPECT_NE(code, COS_COMMAND_CRC_ERROR);
	EXPECT_EQ(stateQueries() - before, 1u);
}

/* A module whose firmware does not offer "verify list" (version 1). */
class HalboLegacyOverScsi : public HalboOverScsi
{
protected:
	void SetUp() override
	{
		model.setIdentity(legacyModule());
		FPModuleDevSettings::install(settingsFor(model));
		const auto found =
			cosapi::test::ScsiTestBed::enumerate(MassStorage_EnumDevice_HalboM431_Ex);
		ASSERT_EQ(found.paths.size(), 1u);
		const _COSAPI_ENUM_ELEMENT e = element(33, found.paths[0]);
		ASSERT_EQ(COSAPI_Connect(&e, nullptr, &road.connection), kOK);
	}
};

TEST_F(HalboLegacyOverScsi, IdentifiesWhateverTheFeatureFlags)
{
	std::vector<_COSAPI_FPRecord> candidates = indexRecords({ 1, 3 });
	const _COSAPI_VerifyFPMessage identify = identifyMessage(candidates);
	ASSERT_EQ(COSAPI_VerifyFP(road.connection, nullptr, &identify), kOK);
	const std::vector<FpRequest> requests = sim.requests();
	ASSERT_FALSE(requests.empty());
	EXPECT_EQ(requests.back().body, hex("33 01 03"));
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

/* The chunked capture of image kind 3: the module's chunks of a generated
 * finger come back whole through the armed channel, each 0x47 exchange
 * reading 3,500 bytes and every other exchange 1,000; the capture ends
 * with an abort, also when only the length is asked. */
TEST_F(HalboOverScsi, ChunkedCaptureReads3500BytesPerChunk)
{
	cosapi::sim::FpImageSource source(0x5EED, cosapi::sim::FpImageSource::Sensor::Tall64x80);
	const Bytes image = source.impression(3, 0);
	ASSERT_GT(image.size(), 3400u);
	ASSERT_LE(image.size(), 2u * 3400u);
	fingers.setChunkedImage(image);

	const size_t requestsBefore = sim.requests().size();
	const size_t commandsBefore = disk.commands().size();
	size_t length = 0;
	ASSERT_EQ(COSAPI_GetSensorImage(road.connection, nullptr, 3, nullptr, &length), kOK);
	EXPECT_EQ(length, image.size());
	Bytes got(image.size());
	length = got.size() - 1;
	EXPECT_EQ(COSAPI_GetSensorImage(road.connection, nullptr, 3, got.data(), &length),
		  COS_BUFFER_TOO_SMALL);
	EXPECT_EQ(length, got.size() - 1);
	length = got.size();
	ASSERT_EQ(COSAPI_GetSensorImage(road.connection, nullptr, 3, got.data(), &length), kOK);
	EXPECT_EQ(length, image.size());
	EXPECT_EQ(got, image);

	/* Start, state, two chunks, abort: three times over. */
	const std::vector<FpRequest> requests = sim.requests();
	std::vector<uint8_t> sent;
	for (size_t i = requestsBefore; i < requests.size(); ++i) {
		sent.push_back(requests[i].command);
		EXPECT_TRUE(requests[i].encrypted) << i;
	}
	const std::vector<uint8_t> capture{ 0x46, 0x47, 0x47, 0x47, 0xF2 };
	std::vector<uint8_t> expected;
	for (int i = 0; i < 3; ++i)
		expected.insert(expected.end(), capture.begin(), capture.end());
	EXPECT_EQ(sent, expected);

	/* Each exchange is one write and one read; the reads pair with the requests. */
	std::vector<size_t> readLengths;
	const auto commands = disk.commands();
	for (size_t i = commandsBefore; i < commands.size(); ++i)
		if (commands[i].commandBlock == cosapi::sim::ScsiFpModule::readCommandBlock())
			readLengths.push_back(commands[i].dataInLength);
	ASSERT_EQ(readLengths.size(), sent.size());
	for (size_t i = 0; i < sent.size(); ++i)
		EXPECT_EQ(readLengths[i], sent[i] == 0x47 ? 3500u : 1000u) << i;
	EXPECT_TRUE(scsi.protocolErrors().empty());
}

} /* namespace */
