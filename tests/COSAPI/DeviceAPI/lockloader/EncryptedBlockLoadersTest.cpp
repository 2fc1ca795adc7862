/* The three encrypted-block boot loaders (HID, serial module line, serial
 * lock line), built by the factory on a loader model that decrypts and
 * joins the image and checks its digest. */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "BlockLoaderRoads.h"
#include "COSAPI/DeviceAPI/DevAPI_HIDLockCommonLoader.h"
#include "COSAPI/DeviceAPI/DevAPI_SerialFP2Loader.h"
#include "COSAPI/DeviceAPI/DevAPI_SerialLock2Loader.h"
#include "FactoryBed.h"

namespace {

using namespace lockloadertest;
using Kind = BlockRoad::Kind;

// Pairs a simulated road with the device type code for which the factory builds the loader bundle.
struct RoadRow {
	Kind kind;
	_COSAPI_COSTYPE costype;
};

// 231 builds the HID loader, 227 the serial module loader and 213 the serial lock loader, each on
// its matching simulator.
const RoadRow kRoads[] = {
	{ Kind::Hid, 231 },
	{ Kind::SerialModule, 227 },
	{ Kind::SerialLock, 213 },
};

// Expected traffic for one image size: each command's sub-operation P1, each command's data
// length, and every progress report.
struct ImageCase {
	size_t length;
	std::vector<uint8_t> subOperations;
	std::vector<size_t> cipherLengths; /* of the blocks, then 33 */
	std::vector<unsigned long> progress;
};

// Images go out in 4096-byte blocks, each sent 8 bytes longer: 4096 gives 4104, the 1808-byte tail
// of 10000 gives 1816, and a lone 1000 gives 1008. P1 is 0 for the first block, 1 for later full
// blocks, 2 for a short tail after the first block, and 3 for the closing 33-byte command. Before
// each block, progress is the bytes already sent times 100 over the length, rounded down (4096 of
// 10000 is 40, 8192 is 81), then 100 at the end. An empty image sends only the closing command.
const ImageCase kImages[] = {
	{ 10000, { 0, 1, 2, 3 }, { 4104, 4104, 1816, 33 }, { 0, 40, 81, 100 } },
	{ 8192, { 0, 1, 3 }, { 4104, 4104, 33 }, { 0, 50, 100 } },
	{ 4096, { 0, 3 }, { 4104, 33 }, { 0, 100 } },
	{ 1000, { 0, 3 }, { 1008, 33 }, { 0, 100 } },
	{ 0, { 3 }, { 33 }, { 100 } },
};

TEST(EncryptedBlockLoaders, EveryRoadReassemblesEveryImage)
{
	for (const RoadRow &road : kRoads) {
		for (const ImageCase &image : kImages) {
			SCOPED_TRACE(testing::Message() << "device type " << road.costype << ", "
							<< image.length << " bytes");
			BlockRoad sim(road.kind);
			auto made = sim.bed(road.costype);
			FactoryBed &bed = *made;
			ASSERT_TRUE(bed.ready());
			// imageData keeps the empty case from handing the library a null pointer, which it
			// refuses.
			const Bytes bytes = syntheticImage(image.length, road.costype);
			ProgressLog log;
			ASSERT_EQ(COSAPI_FPModule_UpdateCOS(&bed.context, &bed.cosContext, imageData(bytes),
							    bytes.size(), &ProgressLog::callback, &log),
				  COS_OK);
			// The model's decrypted and joined blocks must equal the input byte for byte.
			EXPECT_EQ(sim.model.image(), bytes);
			EXPECT_TRUE(sim.model.finished());
			EXPECT_EQ(log.reports, image.progress);
			const auto commands = sim.model.commands();
			ASSERT_EQ(commands.size(), image.subOperations.size());
			for (size_t i = 0; i < commands.size(); ++i) {
				EXPECT_EQ(commands[i].p1, image.subOperations[i]);
				EXPECT_EQ(commands[i].dataLength, image.cipherLengths[i]);
				// Only the closing sub-operation 3 carries P2 = 1.
				EXPECT_EQ(commands[i].p2, image.subOperations[i] == 3 ? 1 : 0);
			}
		}
	}
}

TEST(EncryptedBlockLoaders, FirstFailureEndsTheUpdate)
{
	for (const RoadRow &road : kRoads) {
		SCOPED_TRACE(testing::Message() << "device type " << road.costype);
		const Bytes bytes = syntheticImage(10000, 7);

		/* The second block fails: nothing follows, no further report. */
		{
			BlockRoad sim(road.kind);
			// failAt(1, 0x6581) answers the second command with that status word. On the serial
			// roads it reaches the loader as module status E9, yet every road returns
			// COS_DEV_STORAGE_ERROR.
			sim.model.failAt(1, 0x6581);
			auto made = sim.bed(road.costype);
			FactoryBed &bed = *made;
			ProgressLog log;
			EXPECT_EQ(COSAPI_FPModule_UpdateCOS(&bed.context, &bed.cosContext, bytes.data(),
							    bytes.size(), &ProgressLog::callback, &log),
				  COS_DEV_STORAGE_ERROR);
			EXPECT_EQ(sim.model.commands().size(), 2u);
			// The failing command is the last one sent. The report 40 came before it, so no 81
			// follows.
			EXPECT_EQ(log.reports, (std::vector<unsigned long>{ 0, 40 }));
		}
		/* A refused digest reports no 100. */
		{
			BlockRoad sim(road.kind);
			// Index 3 is the closing command of a 10000-byte image, so all three blocks and their
			// reports go through and only the final 100 is missing.
			sim.model.failAt(3, 0x6581);
			auto made = sim.bed(road.costype);
			FactoryBed &bed = *made;
			ProgressLog log;
			EXPECT_EQ(COSAPI_FPModule_UpdateCOS(&bed.context, &bed.cosContext, bytes.data(),
							    bytes.size(), &ProgressLog::callback, &log),
				  COS_DEV_STORAGE_ERROR);
			EXPECT_EQ(log.reports, (std::vector<unsigned long>{ 0, 40, 81 }));
		}
		/* Only the selector 1 updates. */
		{
			BlockRoad sim(road.kind);
			auto made = sim.bed(road.costype);
			FactoryBed &bed = *made;
			// Calling the loader's updateCOS directly with selector 3 is refused before any
			// command reaches the model.
			EXPECT_EQ(bed.dev()->updateCOS(bed.device.handle(), &bed.cosContext, bytes.data(),
						       bytes.size(), kNoCallback, kNoUser, 3),
				  COS_ARGUMENTBAD);
			EXPECT_TRUE(sim.model.commands().empty());
		}
	}
}

TEST(EncryptedBlockLoaders, VersionText)
{
	for (const RoadRow &road : kRoads) {
		SCOPED_TRACE(testing::Message() << "device type " << road.costype);
		BlockRoad sim(road.kind);
		sim.model.setVersion(textBytes("BL-05.11"));
		auto made = sim.bed(road.costype);
			FactoryBed &bed = *made;
		_COSAPI_DevInfo info;
		// Info type 0x8 is refused without any traffic; only the firmware version is answered.
		EXPECT_EQ(COSAPI_GetDeviceInfo(&bed.context, &bed.cosContext, 0x8, &info),
			  COS_NOT_SUPPORTED);
		EXPECT_TRUE(sim.model.commands().empty());
		ASSERT_EQ(COSAPI_GetDeviceInfo(&bed.context, &bed.cosContext,
					       COSAPI_DEVINFO_FIRMWAREVERSION, &info),
			  COS_OK);
		/* HID: the reply data; serial: the data less its last two bytes. */
		EXPECT_STREQ(info.firmwareVersion, "BL-05.11");
		ASSERT_EQ(sim.model.commands().size(), 1u);
		// The version comes from a single command with INS 04.
		EXPECT_EQ(sim.model.commands()[0].ins, 0x04);
	}
}

/* Every command of the update and the version request waits 1,000 ms,
 * on a copy: the caller's context stays as it was. */
TEST(EncryptedBlockLoaders, CommandsWaitOneSecond)
{
	const Bytes bytes = syntheticImage(5000, 3);
	for (const RoadRow &road : kRoads) {
		SCOPED_TRACE(testing::Message() << "device type " << road.costype);
		BlockRoad sim(road.kind);
		sim.model.setVersion(textBytes("BL-1"));
		// The serial module simulator keeps each request's time-out itself. The HID and lock
		// simulators are wrapped in a TimeoutRecorder, which logs the time-out from the transport
		// context.
		std::unique_ptr<TimeoutRecorder> recorder;
		std::unique_ptr<FactoryBed> bed;
		if (road.kind == Kind::SerialModule) {
			bed = sim.bed(road.costype);
		} else {
			// The cast gives both arms of the conditional their common base type.
			cosapi::sim::FpSimEndpoint &inner =
				road.kind == Kind::Hid ? static_cast<cosapi::sim::FpSimEndpoint &>(sim.hid)
						       : sim.lock;
			recorder = std::make_unique<TimeoutRecorder>(inner);
			bed = std::make_unique<FactoryBed>(*recorder, road.costype);
		}
		ASSERT_TRUE(bed->ready());
		// The caller asks for 200 ms, so a 1000 in the log shows the loader's own value, and the
		// final check shows it was set on a copy.
		bed->cosContext.hasTimeout = 1;
		bed->cosContext.timeout = 200;
		ASSERT_EQ(COSAPI_FPModule_UpdateCOS(&bed->context, &bed->cosContext, bytes.data(),
						    bytes.size(), nullptr, nullptr),
			  COS_OK);
		_COSAPI_DevInfo info;
		ASSERT_EQ(COSAPI_GetDeviceInfo(&bed->context, &bed->cosContext,
					       COSAPI_DEVINFO_FIRMWAREVERSION, &info),
			  COS_OK);
		std::vector<uint64_t> timeouts;
		if (recorder) {
			timeouts = recorder->timeouts;
		} else {
			// A request sent without a time-out is logged as 0, which fails the 1000 check.
			for (const auto &r : sim.module.requests())
				timeouts.push_back(r.hasTimeout ? r.timeoutMs : 0);
		}
		ASSERT_FALSE(timeouts.empty());
		for (uint64_t t : timeouts)
			EXPECT_EQ(t, 1000u);
		EXPECT_EQ(bed->cosContext.timeout, 200u);
	}
}

/* Raw commands: the HID loader passes the bytes as they are, the serial
 * module loader takes a ready module frame and adds its CRC. */
TEST(EncryptedBlockLoaders, RawCommandsPerRoad)
{
	// A ready module frame ending in command byte A9, without a CRC. The HID road passes it on as
	// it is.
	const Bytes frame = hex("EF01FFFF 00 00 0001 A9");
	{
		BlockRoad sim(Kind::Hid);
		Bytes seen;
		// Replaces the model's handler so the test can capture the raw request and answer a bare
		// 9000.
		sim.hid.setHandler([&](const Bytes &request) {
			seen = request;
			return Bytes{ 0x90, 0x00 };
		});
		FactoryBed bed(sim.hid, 231);
		Bytes out(16);
		size_t length = out.size();
		ASSERT_EQ(COSAPI_SendCommand(&bed.context, &bed.cosContext, frame.data(), frame.size(),
					     out.data(), &length),
			  COS_OK);
		EXPECT_EQ(seen, frame);
		// length comes back as 2, and the reply bytes are passed through unchanged with their
		// status word.
		EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<long>(length)), hex("9000"));
	}
	{
		BlockRoad sim(Kind::SerialModule);
		FactoryBed bed(sim.module, 227);
		Bytes out(64);
		size_t length = out.size();
		ASSERT_EQ(COSAPI_SendCommand(&bed.context, &bed.cosContext, frame.data(), frame.size(),
					     out.data(), &length),
			  COS_OK);
		const auto requests = sim.module.requests();
		ASSERT_EQ(requests.size(), 1u);
		// The serial loader sent one module frame whose CRC the simulator found correct, carrying
		// the frame's command A9.
		EXPECT_TRUE(requests[0].moduleFrame);
		EXPECT_TRUE(requests[0].crcOk);
		EXPECT_EQ(requests[0].command, 0xA9);
	}
}

/* A version reply whose status word is no success is the loader's code. */
TEST(EncryptedBlockLoaders, HidVersionRefused)
{
	BlockRoad sim(Kind::Hid);
	// Data BL-9 followed by the failing status word 6581 maps to COS_DEV_STORAGE_ERROR, the same
	// as a failed block.
	sim.hid.setHandler([](const Bytes &) { return cat(textBytes("BL-9"), { 0x65, 0x81 }); });
	FactoryBed bed(sim.hid, 231);
	_COSAPI_DevInfo info;
	EXPECT_EQ(COSAPI_GetDeviceInfo(&bed.context, &bed.cosContext, COSAPI_DEVINFO_FIRMWAREVERSION,
				       &info),
		  COS_DEV_STORAGE_ERROR);
}

TEST(EncryptedBlockLoaders, HidReplyWithoutStatusWord)
{
	BlockRoad sim(Kind::Hid);
	// One byte cannot hold a two-byte status word, so the update's first command already fails as
	// invalid data.
	sim.hid.setHandler([](const Bytes &) { return Bytes{ 0x90 }; });
	FactoryBed bed(sim.hid, 231);
	const Bytes bytes = syntheticImage(100, 1);
	EXPECT_EQ(COSAPI_FPModule_UpdateCOS(&bed.context, &bed.cosContext, bytes.data(), bytes.size(),
					    nullptr, nullptr),
		  COS_RECEIVE_DATA_INVALID);
}

TEST(EncryptedBlockLoaders, SerialVersionReplyTooShort)
{
	BlockRoad sim(Kind::SerialModule);
	sim.module.setHandler(
		[](const cosapi::sim::FpRequest &) { return cosapi::sim::FpReply::ok({ 0x31 }); });
	FactoryBed bed(sim.module, 227);
	_COSAPI_DevInfo info;
	EXPECT_EQ(COSAPI_GetDeviceInfo(&bed.context, &bed.cosContext, COSAPI_DEVINFO_FIRMWAREVERSION,
				       &info),
		  COS_RECEIVE_DATA_INVALID);
}

} /* namespace */
