/* The simple-disk adapter over the real SCSI generic transport: one vendor
 * command block per transfer, write and read phases only. */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "../../DeviceIo/massstorage/ScsiTestBed.h"
#include "../TestBytes.h"
#include "COSAPI/COSRet.h"
#include "COSAPI/CommandChannel/BaseAPIEx_SimpleDisk.h"
#include "COSAPI/CommandChannel/CmdSet_QXW.h"
#include "COSAPI/CommandChannel/ProtocalParam_SimpleDisk.h"
#include "COSAPI/DeviceIo/DeviceIo.h"

namespace {

using channeltest::Bytes;
using channeltest::hex;
using cosapi::sim::ScsiCommand;
using cosapi::sim::ScsiDeviceSim;
using cosapi::sim::ScsiReply;
using cosapi::sim::ScsiSysfsDevice;
using cosapi::test::ScsiTestBed;

class SimpleDiskAdapter : public ::testing::Test
{
protected:
	// The constructor body runs after every member is built, so the entry's device pointer refers
	// to a live disk when it is added to the tree. The vendor is padded with spaces to the eight
	// characters of a SCSI vendor field.
	SimpleDiskAdapter() : disk("KRVN", "Loader")
	{
		ScsiSysfsDevice entry;
		entry.vendor = "KRVN    ";
		entry.device = &disk;
		bed.tree.add(entry);
	}

	void SetUp() override
	{
		// Exactly one device must be enumerated, namely the entry added above. The connect then
		// uses the path it reports.
		const auto found = ScsiTestBed::enumerate(MassStorage_EnumDevice_Ex);
		ASSERT_EQ(found.result, DEVIO_OK);
		ASSERT_EQ(found.paths.size(), 1u);
		DevEnumRecord record{};
		record.devType = 16;
		// snprintf bounds the copy to the record's path array and always terminates it.
		std::snprintf(record.path, sizeof(record.path), "%s", found.paths[0].c_str());
		ASSERT_EQ(DeviceIo_Connect_Ex(&record, nullptr, &handle), DEVIO_OK);
	}

	void TearDown() override
	{
		// The handle stays null when SetUp failed before connecting, so there is nothing to
		// disconnect.
		if (handle) {
			EXPECT_EQ(DeviceIo_DisConnect_Ex(handle, nullptr), DEVIO_OK);
		}
	}

	ScsiTestBed bed;
	ScsiDeviceSim disk;
	DevHandle *handle = nullptr;
	BaseAPIEx_SimpleDisk adapter;
	_cosDeviceContext context{};
};

TEST_F(SimpleDiskAdapter, WritePhaseSendsBlockAndDataOut)
{
	// A default reply answers the write with no data and the default status.
	disk.respondWith([](const ScsiCommand &) { return ScsiReply{}; });
	const Bytes parameters = hex("0102");
	const Bytes payload = hex("A1A2A3A4");
	CmdSet_QXW request;
	ASSERT_EQ(request.compose(0x31, parameters.data(), parameters.size(), payload.data(),
				  payload.size()),
		  COS_OK);
	ProtocalParam_SimpleDisk param;
	ASSERT_EQ(adapter.sendOutput(handle, &context, nullptr, nullptr, &param, &request), COS_OK);

	const std::vector<ScsiCommand> commands = disk.commands();
	ASSERT_EQ(commands.size(), 1u);
	// One SCSI command carries both the block and the payload. The block is FC, the command, and
	// the parameters zero-padded to sixteen bytes, with no length byte in front.
	EXPECT_EQ(commands[0].commandBlock, hex("FC31 0102 000000000000000000000000"));
	EXPECT_EQ(commands[0].sgDirection, SG_DXFER_TO_DEV);
	EXPECT_EQ(commands[0].dataOut, payload);
}

TEST_F(SimpleDiskAdapter, ReadPhaseAsksForTheRecordLengthAndKeepsTheBytes)
{
	// The simulated disk pads its six-byte answer with zeros up to the length the command asked
	// for.
	disk.respondWith([](const ScsiCommand &command) {
		ScsiReply reply;
		reply.data = hex("4B52564E 0042");
		reply.data.resize(command.dataInLength, 0);
		return reply;
	});
	CmdSet_QXW reply;
	ASSERT_EQ(reply.compose(0x02, nullptr, 0, nullptr, 0), COS_OK);
	ASSERT_EQ(reply.resetInData(), COS_OK);
	ProtocalParam_SimpleDisk param;
	// readLength decides how many bytes the read phase asks for, and the reply keeps all of them,
	// padding included.
	param.readLength = 8;
	ASSERT_EQ(adapter.sendInput(handle, &context, nullptr, nullptr, &param, &reply), COS_OK);
	EXPECT_EQ(Bytes(reply.getResponseData(), reply.getResponseData() + reply.getResponseLength()),
		  hex("4B52564E 0042 0000"));

	const std::vector<ScsiCommand> commands = disk.commands();
	ASSERT_EQ(commands.size(), 1u);
	// Without parameters the read block is only FC and the command, two bytes.
	EXPECT_EQ(commands[0].commandBlock, hex("FC02"));
	EXPECT_EQ(commands[0].sgDirection, SG_DXFER_FROM_DEV);
	EXPECT_EQ(commands[0].dataInLength, 8u);
}

/* SCSI generic does not report a short transfer: what the disk leaves
 * unsent after a short answer reads as zeros, never as the bytes of an
 * earlier, longer answer. */
TEST_F(SimpleDiskAdapter, ShortAnswerAfterALongOneCarriesNoStaleBytes)
{
	const std::vector<Bytes> answers = { Bytes(64, 0xAA), hex("4B52 564E") };
	size_t next = 0;
	// The counter is captured by reference, so the first command gets 64 bytes of AA and the
	// second gets four bytes. at() throws if a third command arrives.
	disk.respondWith([&](const ScsiCommand &) {
		ScsiReply reply;
		reply.data = answers.at(next++);
		return reply;
	});
	CmdSet_QXW reply;
	ASSERT_EQ(reply.compose(0x02, nullptr, 0, nullptr, 0), COS_OK);
	ProtocalParam_SimpleDisk param;
	param.readLength = 64;
	const auto data = [&reply] {
		return Bytes(reply.getResponseData(),
			     reply.getResponseData() + reply.getResponseLength());
	};
	ASSERT_EQ(reply.resetInData(), COS_OK);
	ASSERT_EQ(adapter.sendInput(handle, &context, nullptr, nullptr, &param, &reply), COS_OK);
	EXPECT_EQ(data(), Bytes(64, 0xAA));

	ASSERT_EQ(reply.resetInData(), COS_OK);
	ASSERT_EQ(adapter.sendInput(handle, &context, nullptr, nullptr, &param, &reply), COS_OK);
	// Both reads ask for 64 bytes. The second answer fills four of them, and the other 60 must
	// read as zeros, not the AA left by the first answer.
	EXPECT_EQ(data(), channeltest::cat(hex("4B52 564E"), Bytes(60, 0x00)));
}

TEST_F(SimpleDiskAdapter, RefusalsTouchNoDevice)
{
	CmdSet_QXW request;
	ASSERT_EQ(request.compose(0x01, nullptr, 0, nullptr, 0), COS_OK);
	CmdSet_QXW reply;
	ASSERT_EQ(reply.resetInData(), COS_OK);
	ProtocalParam_SimpleDisk param;
	EXPECT_EQ(adapter.sendCommand(handle, &context, nullptr, nullptr, &param, &request, &reply),
		  COS_NOT_SUPPORTED);
	EXPECT_EQ(adapter.sendOutput(handle, &context, nullptr, nullptr, nullptr, &request),
		  COS_ARGUMENTBAD);
	EXPECT_EQ(adapter.sendInput(handle, &context, nullptr, nullptr, &param, nullptr),
		  COS_ARGUMENTBAD);
	// Fifteen parameters exceed the fourteen the command block holds, as in the framing tests.
	const Bytes tooMany(15, 0x11);
	CmdSet_QXW long_;
	ASSERT_EQ(long_.compose(0x01, tooMany.data(), tooMany.size(), nullptr, 0), COS_OK);
	EXPECT_EQ(adapter.sendOutput(handle, &context, nullptr, nullptr, &param, &long_),
		  COS_DATA_LEN_ERROR);
	// The size is checked before any transfer, so the refusal comes back as COS_BUFFER_TOO_SMALL.
	param.readLength = 102401; /* beyond one work buffer */
	EXPECT_EQ(adapter.sendInput(handle, &context, nullptr, nullptr, &param, &reply),
		  COS_BUFFER_TOO_SMALL);
	// Every refusal above is decided before the disk is reached.
	EXPECT_EQ(disk.commandCount(), 0u);
}

TEST_F(SimpleDiskAdapter, DeviceFailureComesBackConverted)
{
	disk.respondWith([](const ScsiCommand &) {
		ScsiReply reply;
		// The disk answers with a check condition and sense data. The test requires only that the
		// adapter does not report success, not which code it returns.
		reply.status = ScsiDeviceSim::kCheckCondition;
		reply.sense = ScsiDeviceSim::senseData(0x05, 0x20, 0x00);
		return reply;
	});
	CmdSet_QXW request;
	ASSERT_EQ(request.compose(0x01, nullptr, 0, nullptr, 0), COS_OK);
	ProtocalParam_SimpleDisk param;
	EXPECT_NE(adapter.sendOutput(handle, &context, nullptr, nullptr, &param, &request), COS_OK);
}

} /* namespace */
