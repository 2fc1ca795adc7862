/* The sector adapters over the real SCSI generic transport: the disk is
 * found on a fake sysfs, opened through the dispatcher, and the emulated
 * disk answers the vendor commands. Idle polling runs on the fake clock. */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "../../DeviceIo/massstorage/ScsiTestBed.h"
#include "../TestBytes.h"
#include "COSAPI/COSRet.h"
#include "COSAPI/CommandChannel/BaseAPIEx_LumoKV.h"
#include "COSAPI/CommandChannel/BaseAPIEx_SafeDisk.h"
#include "COSAPI/CommandChannel/CmdControlParam.h"
#include "COSAPI/CommandChannel/CmdSet_Velaro.h"
#include "COSAPI/CommandChannel/ProtocalParam_Lumo.h"
#include "COSAPI/CommandChannel/ProtocalParam_SafeDisk.h"
#include "COSAPI/DeviceIo/DeviceIo.h"
#include "sim/disk/DiskSim.h"
#include "support/FakeClock.h"

namespace {

using channeltest::Bytes;
using channeltest::hex;
using cosapi::sim::DiskAnswer;
using cosapi::sim::DiskCipher;
using cosapi::sim::DiskSim;
using cosapi::sim::ScsiDeviceSim;
using cosapi::sim::ScsiSysfsDevice;
using cosapi::test::ScsiTestBed;

// Fixture with one emulated SCSI device in a fake sysfs tree and the disk emulator answering
// through it; each test starts with a handle already connected to that device. Members initialise
// in declaration order, so scsi must stay declared above disk, which is built from it.
class SectorAdapter : public ::testing::Test
{
protected:
	SectorAdapter() : scsi("KRVN", "FPDisk"), disk(scsi)
	{
		// The entry holds scsi by address, so enumeration finds the very device the disk emulator
		// answers through.
		ScsiSysfsDevice entry;
		entry.device = &scsi;
		bed.tree.add(entry);
	}

	void SetUp() override
	{
		// The KV-disk enumeration must find exactly the one emulated disk, at /dev/sdb; any other
		// result stops the test before connecting.
		const auto found = ScsiTestBed::enumerate(MassStorage_EnumDevice_KVDisk_Ex);
		ASSERT_EQ(found.paths, std::vector<std::string>{ "/dev/sdb" });
		DevEnumRecord record{};
		record.devType = 108;
		// snprintf truncates to the record's buffer and always NUL-terminates, so a long path
		// cannot overrun the record.
		std::snprintf(record.path, sizeof(record.path), "%s", found.paths[0].c_str());
		// If connecting fails the ASSERT returns early and handle stays null, which TearDown
		// checks before disconnecting.
		ASSERT_EQ(DeviceIo_Connect_Ex(&record, nullptr, &handle), DEVIO_OK);
	}

	void TearDown() override
	{
		// Disconnect only a handle SetUp actually obtained.
		if (handle) {
			EXPECT_EQ(DeviceIo_DisConnect_Ex(handle, nullptr), DEVIO_OK);
		}
	}

	/* Reads of the framed exchange the disk saw. */
	size_t framedReads() const
	{
		// Counts the logged commands whose command block equals the disk's read block, one per
		// read of a framed exchange.
		size_t n = 0;
		for (const auto &c : disk.log())
			n += c.cdb == DiskSim::readBlock();
		return n;
	}

	// Copies the reply's response bytes, getResponseLength of them, so tests can compare them with
	// whole byte vectors.
	static Bytes data(const CmdSet &set)
	{
		return Bytes(set.getResponseData(), set.getResponseData() + set.getResponseLength());
	}

	// Idle polling sleeps on this clock; tests read sleptUs and monotonicUs to measure waits
	// without real delay.
	cosapi::test::FakeClock clock;
	ScsiTestBed bed;
	ScsiDeviceSim scsi;
	DiskSim disk;
	DevHandle *handle = nullptr;
	// Zero-initialised context, passed unchanged to every adapter call.
	_cosDeviceContext context{};
};

// The handler answers two idle sectors before the real answer, so the adapter must keep reading:
// three reads in all, then command 0x05 with data 0307. The first SCSI command is the write of one
// 512-byte sector and the second is the first 512-byte read.
TEST_F(SectorAdapter, FramedCommandReadsPastIdleAnswers)
{
	disk.onCommand(0x05, [](const Bytes &) {
		return DiskSim::Answers{ DiskAnswer::idleSector(), DiskAnswer::idleSector(),
					 DiskAnswer::ok(hex("0307")) };
	});
	BaseAPIEx_LumoKV adapter;
	CmdSet_Velaro request;
	ASSERT_EQ(request.compose(0x05, nullptr, 0), COS_OK);
	CmdSet_Velaro reply;
	ASSERT_EQ(reply.resetInData(), COS_OK);
	ProtocalParam_Lumo param;
	ASSERT_EQ(adapter.sendCommand(handle, &context, nullptr, nullptr, &param, &request, &reply),
		  COS_OK);
	EXPECT_EQ(reply.getCommand(), 0x05);
	EXPECT_EQ(data(reply), hex("0307"));
	EXPECT_EQ(framedReads(), 3u);
	EXPECT_FALSE(param.hasCommand); /* the caller's record is not touched */
	EXPECT_EQ(param.commandBlock, nullptr);

	// commands[0] is the write phase and commands[1] the first of the reads.
	const auto commands = scsi.commands();
	ASSERT_GE(commands.size(), 2u);
	EXPECT_EQ(commands[0].commandBlock, DiskSim::writeBlock());
	EXPECT_EQ(commands[0].dataOut.size(), 512u);
	EXPECT_EQ(commands[1].commandBlock, DiskSim::readBlock());
	EXPECT_EQ(commands[1].dataInLength, 512u);
	EXPECT_TRUE(disk.protocolErrors().empty());
}

/* The read of a framed command: the Lumo family follows the caller's
 * record, the secure disk always reads one sector. */
TEST_F(SectorAdapter, CommandReadLengthPerFamily)
{
	// A single OK answer, so each adapter makes exactly one write and one read, and back() is that
	// read.
	disk.onCommand(0x05, [](const Bytes &) { return DiskSim::reply(DiskAnswer::ok(hex("0307"))); });
	CmdSet_Velaro request;
	ASSERT_EQ(request.compose(0x05, nullptr, 0), COS_OK);
	CmdSet_Velaro reply;
	ASSERT_EQ(reply.resetInData(), COS_OK);

	BaseAPIEx_LumoKV lumo;
	ProtocalParam_Lumo param;
	// With hasReadLength set, the Lumo read asks for readLength bytes: 1024 here.
	param.hasReadLength = true;
	param.readLength = 1024;
	ASSERT_EQ(lumo.sendCommand(handle, &context, nullptr, nullptr, &param, &request, &reply),
		  COS_OK);
	EXPECT_EQ(scsi.commands().back().dataInLength, 1024u);

	BaseAPIEx_SafeDisk safe;
	ProtocalParam_SafeDisk safeParam;
	safeParam.readLength = 2048;
	// The reply set is reset before it is reused for the second adapter.
	ASSERT_EQ(reply.resetInData(), COS_OK);
	ASSERT_EQ(safe.sendCommand(handle, &context, nullptr, nullptr, &safeParam, &request, &reply),
		  COS_OK);
	// 512, not the record's 2048.
	EXPECT_EQ(scsi.commands().back().dataInLength, 512u);
}

// With wait 0 the adapter reads once, meets the idle answer, and returns COS_DEV_RETURN_IDLE at
// once: one framed read and no sleep on the fake clock.
TEST_F(SectorAdapter, WaitFlagClearReadsOnceAndReportsIdle)
{
	BaseAPIEx_LumoKV adapter;
	CmdSet_Velaro reply;
	ProtocalParam_Lumo param;
	// The disk's own 16-byte read block serves as the read-phase command block.
	param.commandBlock = DiskSim::readBlock().data();
	param.commandBlockLength = 16;
	CmdControlParam control;
	control.wait = 0;
	EXPECT_EQ(adapter.sendInput(handle, &context, nullptr, &control, &param, &reply),
		  COS_DEV_RETURN_IDLE);
	EXPECT_EQ(framedReads(), 1u);
	EXPECT_EQ(clock.sleptUs(), 0u);
}

// The handler answers idle forever, so each adapter polls until it gives up with COS_DEV_TIMEOUT;
// the fake time spent must lie strictly between 15000 and 15100 ms.
TEST_F(SectorAdapter, DiskThatStaysIdleTimesOutAfterFifteenSeconds)
{
	/* Both adapters: the secure disk gets the same limit. */
	BaseAPIEx_LumoKV lumo;
	BaseAPIEx_SafeDisk safe;
	BaseAPIEx_Sector *adapters[] = { &lumo, &safe };
	for (BaseAPIEx_Sector *adapter : adapters) {
		// Registered again on each pass so both adapters meet the same idle-only disk.
		disk.onCommand(0x07, [](const Bytes &) { return DiskSim::reply(DiskAnswer::idleSector()); });
		CmdSet_Velaro request;
		ASSERT_EQ(request.compose(0x07, nullptr, 0), COS_OK);
		CmdSet_Velaro reply;
		ProtocalParam_Lumo param;
		// Taken per adapter, because the fake clock keeps the time the first adapter spent.
		const uint64_t before = clock.monotonicUs();
		EXPECT_EQ(adapter->sendCommand(handle, &context, nullptr, nullptr, &param, &request,
					       &reply),
			  COS_DEV_TIMEOUT);
		// Microseconds to milliseconds, truncating.
		const uint64_t waitedMs = (clock.monotonicUs() - before) / 1000;
		EXPECT_GT(waitedMs, 15000u);
		EXPECT_LT(waitedMs, 15100u);
	}
}

TEST_F(SectorAdapter, ReadLengthRules)
{
	// Raw reads whose command block starts 3C 02 are answered with as many 0x42 bytes as asked, so
	// the reply length shows the length the adapter requested.
	disk.onRawRead({ 0x3C, 0x02 }, DiskCipher::Plain,
		       [](const Bytes &, size_t n) { return std::optional<Bytes>(Bytes(n, 0x42)); });
	const Bytes block = hex("3C020000000000000000000000000000");
	CmdSet_Velaro reply;
	ASSERT_EQ(reply.resetInData(), COS_OK);

	/* Lumo: 512 bytes unless the flag names the length. */
	BaseAPIEx_LumoKV lumo;
	ProtocalParam_Lumo param;
	// Raw mode with readLength 1024 but hasReadLength still false: the Lumo adapter reads 512
	// bytes.
	param.rawMode = true;
	param.readLength = 1024;
	param.commandBlock = block.data();
	param.commandBlockLength = 16;
	ASSERT_EQ(lumo.sendInput(handle, &context, nullptr, nullptr, &param, &reply), COS_OK);
	EXPECT_EQ(reply.getResponseLength(), 512u);
	param.hasReadLength = true;
	ASSERT_EQ(reply.resetInData(), COS_OK);
	ASSERT_EQ(lumo.sendInput(handle, &context, nullptr, nullptr, &param, &reply), COS_OK);
	EXPECT_EQ(reply.getResponseLength(), 1024u);

	/* Secure disk: always the record's length. */
	BaseAPIEx_SafeDisk safe;
	ProtocalParam_SafeDisk safeParam;
	safeParam.rawMode = true;
	safeParam.readLength = 2048;
	safeParam.commandBlock = block.data();
	safeParam.commandBlockLength = 16;
	ASSERT_EQ(reply.resetInData(), COS_OK);
	ASSERT_EQ(safe.sendInput(handle, &context, nullptr, nullptr, &safeParam, &reply), COS_OK);
	EXPECT_EQ(data(reply), Bytes(2048, 0x42));

	/* A read above the work buffer is refused before anything is sent. */
	const size_t before = scsi.commandCount();
	// One byte more than 102400.
	safeParam.readLength = 102401;
	EXPECT_EQ(safe.sendInput(handle, &context, nullptr, nullptr, &safeParam, &reply),
		  COS_BUFFER_TOO_SMALL);
	EXPECT_EQ(scsi.commandCount(), before);
}

/* Raw data-in is taken as it arrives. SCSI generic does not report a short
 * transfer, so what a disk leaves unsent after a short answer must read as
 * zeros, never as the bytes of an earlier, longer answer. */
TEST_F(SectorAdapter, ShortRawAnswerAfterALongOneCarriesNoStaleBytes)
{
	// respondWith bypasses the disk emulator and answers each SCSI command with the next entry;
	// at() throws if a third command arrives.
	const std::vector<Bytes> answers = { Bytes(1024, 0xAA), hex("5566 7788") };
	size_t next = 0;
	scsi.respondWith([&](const cosapi::sim::ScsiCommand &) {
		cosapi::sim::ScsiReply reply;
		reply.data = answers.at(next++);
		return reply;
	});
	const Bytes block = hex("3C020000000000000000000000000000");
	BaseAPIEx_SafeDisk adapter;
	ProtocalParam_SafeDisk param;
	param.rawMode = true;
	param.readLength = 1024;
	param.commandBlock = block.data();
	param.commandBlockLength = 16;
	CmdSet_Velaro reply;
	ASSERT_EQ(reply.resetInData(), COS_OK);
	ASSERT_EQ(adapter.sendInput(handle, &context, nullptr, nullptr, &param, &reply), COS_OK);
	EXPECT_EQ(data(reply), Bytes(1024, 0xAA));

	ASSERT_EQ(reply.resetInData(), COS_OK);
	// Second read asks for 1024 again but only four bytes come back; the other 1020 must be zeros,
	// not the 0xAA left from the first answer.
	ASSERT_EQ(adapter.sendInput(handle, &context, nullptr, nullptr, &param, &reply), COS_OK);
	EXPECT_EQ(data(reply), channeltest::cat(hex("5566 7788"), Bytes(1020, 0x00)));
}

// The disk is given the adapter's own 32-byte key and expects enciphered sectors. The handler
// records the body the disk deciphered, which must equal the clear PIN, and answers with status
// 0x0D.
TEST_F(SectorAdapter, EncipheredChannelBothWays)
{
	BaseAPIEx_LumoKV adapter;
	const CmdCryptParam *key = adapter.getCryptParam();
	disk.setKey(Bytes(key->getKey(), key->getKey() + 32));
	disk.setChannelEnciphered(true);
	Bytes seen;
	disk.onCommand(0x53, [&seen](const Bytes &body) {
		seen = body;
		return DiskSim::reply(DiskAnswer::withStatus(0x0D));
	});
	CmdSet_Velaro request;
	const Bytes pin = hex("31323334");
	ASSERT_EQ(request.compose(0x53, pin.data(), pin.size()), COS_OK);
	CmdSet_Velaro reply;
	ProtocalParam_Lumo param;
	// Passing the adapter's crypt parameter enciphers the outgoing sector.
	ASSERT_EQ(adapter.sendCommand(handle, &context, adapter.getCryptParam(), nullptr, &param,
				      &request, &reply),
		  COS_OK);
	EXPECT_EQ(seen, pin);
	EXPECT_EQ(reply.getStatus(), 0x0D);
	/* The PIN is not on the wire in clear. */
	const Bytes wire = scsi.commands()[0].dataOut;
	// std::search returns end() when the PIN's four bytes occur nowhere in the written data.
	EXPECT_EQ(std::search(wire.begin(), wire.end(), pin.begin(), pin.end()), wire.end());

	/* A plain sector to a disk that expects enciphered ones is refused. */
	EXPECT_NE(adapter.sendCommand(handle, &context, nullptr, nullptr, &param, &request, &reply),
		  COS_OK);
	EXPECT_FALSE(disk.protocolErrors().empty());
}

TEST_F(SectorAdapter, TransportFailureIsReturnedAndEndsTheCommand)
{
	// No key is passed, so the sector is written plain to a disk expecting ciphertext; the failed
	// write must end the command with its error and no framed read may follow.
	BaseAPIEx_SafeDisk adapter;
	CmdSet_Velaro request;
	ASSERT_EQ(request.compose(0x01, nullptr, 0), COS_OK);
	CmdSet_Velaro reply;
	ProtocalParam_SafeDisk param;
	/* Plain sector, enciphered disk: the write fails, no read follows. */
	disk.setKey(Bytes(32, 0x01));
	disk.setChannelEnciphered(true);
	const COSRet ret =
		adapter.sendCommand(handle, &context, nullptr, nullptr, &param, &request, &reply);
	EXPECT_NE(ret, COS_OK);
	EXPECT_EQ(framedReads(), 0u);
}

} /* namespace */
