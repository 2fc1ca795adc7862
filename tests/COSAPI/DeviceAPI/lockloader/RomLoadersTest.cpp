/* The chips' own boot ROMs: the 7361 ROM on a serial line and a sensor's
 * ROM on the vendor-class USB link, and the raw USB download tool, each
 * built by the factory on its simulated device. */
#include <gtest/gtest.h>

#include "COSAPI/DeviceAPI/DevAPI_Serial7361Loader.h"
#include "COSAPI/DeviceAPI/DevAPI_USBDownloadTool.h"
#include "COSAPI/DeviceAPI/DevAPI_USBZediBootLoader.h"
#include "COSAPI/DeviceAPI/Loader/LoaderSettings.h"
#include "FactoryBed.h"
#include "sim/fploader/FpLoaderSim.h"
#include "sim/loaders/BootRomSim.h"
#include "sim/loaders/Rom7361Sim.h"

namespace {

using namespace lockloadertest;
using cosapi::loader::LoaderSettings;
using cosapi::sim::BootRomSim;
using cosapi::sim::Rom7361Sim;

// Copies the 7361 routine out of the current loader settings, read fresh through
// LoaderSettings::current() on each call. Every simulated 7361 ROM in this file is built from
// these bytes.
Bytes installedRoutine()
{
	const auto settings = LoaderSettings::current();
	return Bytes(settings.rom7361Routine.begin(), settings.rom7361Routine.end());
}

// One recorded ROM operation reduced to opcode, 16-bit offset and data length. Time-outs, payloads
// and reply lengths are dropped, so a whole download sequence can be compared in a single
// EXPECT_EQ; those other fields are checked one by one on the raw ops.
struct Step {
	uint8_t opcode;
	uint16_t offset;
	size_t dataLength;
};

// Keeps the ops in the order the simulator recorded them, because the expected sequences are
// compared position by position.
std::vector<Step> steps(const std::vector<Rom7361Sim::Op> &ops)
{
	std::vector<Step> out;
	for (const auto &op : ops)
		out.push_back({ op.opcode, op.offset, op.dataLength });
	return out;
}

// Field-by-field equality, which EXPECT_EQ needs to compare vectors of Step.
bool operator==(const Step &a, const Step &b)
{
	return a.opcode == b.opcode && a.offset == b.offset && a.dataLength == b.dataLength;
}

// Lets gtest print a mismatching Step readably. The opcode goes through int() so a uint8_t prints
// as a number rather than a character. Opcode and offset are hex, and std::dec is restored before
// the length so 2048 prints as 2048.
std::ostream &operator<<(std::ostream &os, const Step &s)
{
	return os << std::hex << "{" << int(s.opcode) << " " << s.offset << " " << std::dec
		  << s.dataLength << "}";
}

TEST(Rom7361Loader, DownloadProgramsVerifiesAndRestarts)
{
	Rom7361Sim rom(installedRoutine());
	FactoryBed bed(rom, 233);
	ASSERT_TRUE(bed.ready());
	// A non-null cast shows the factory built the serial 7361 loader for this device, not another
	// loader.
	EXPECT_NE(bed.devAs<DevAPI_Serial7361Loader>(), nullptr);
	const Bytes image = syntheticImage(5000, 61);
	ProgressLog log;
	ASSERT_EQ(COSAPI_FPModule_DownloadCOS(&bed.context, &bed.cosContext, image.data(),
					      image.size(), &ProgressLog::callback, &log),
		  COS_OK);
	// The default base is 0x10001000. The set-base ops carry its high half (0x1000), and the ops
	// after them carry the low half as their offset.
	EXPECT_EQ(rom.memory(0x10001000, image.size()), image);
	const auto boot = LoaderSettings::current().rom7361BootConfig;
	// The 32-byte boot config goes to 0x200004BC, which matches set-base 0x2000 followed by {0x31,
	// 0x04BC, 32} in the sequence below.
	EXPECT_EQ(rom.memory(0x200004BC, boot.size()), Bytes(boot.begin(), boot.end()));
	EXPECT_TRUE(rom.wasReset());
	// Progress is the whole percentage sent, rounded down: 2,048/5,000 gives 40.96, reported as
	// 40; 4,096/5,000 gives 81.92, reported as 81; the last 904-byte chunk brings it to 100.
	EXPECT_EQ(log.reports, (std::vector<unsigned long>{ 0, 40, 81, 100 }));
	// Three program chunks of 2,048, 2,048 and 904 bytes add up to the 5,000-byte image. The
	// digest op carries 9 data bytes: a 4-byte address, a 4-byte length and a 1-byte mode. Index
	// 15 (0x30) is the read that the failure table below calls the marker.
	const std::vector<Step> expected = {
		{ 0x20, 0x2000, 0 },  { 0x31, 0x04BC, 32 }, { 0x20, 0x1000, 0 },
		{ 0x42, 0x1000, 4 },  { 0x20, 0x1000, 0 },  { 0x45, 0x1000, 2048 },
		{ 0x45, 0x1800, 2048 }, { 0x45, 0x2000, 904 }, { 0x82, 0, 9 },
		{ 0x83, 0, 0 },       { 0x20, 0x2000, 0 },  { 0x31, 0x2000, 212 },
		{ 0x20, 0x2000, 0 },  { 0x81, 0x2000, 0 },  { 0x20, 0x2000, 0 },
		{ 0x30, 0x3000, 0 },  { 0x84, 0, 0 },
	};
	EXPECT_EQ(steps(rom.ops()), expected);
	/* The erase and the digest take the long time-out. */
	const auto ops = rom.ops();
	// Index 3 is the erase (0x42) and index 8 the digest (0x82); both get 20,000 ms. A program
	// chunk gets 5,000 ms and a set-base 3,000 ms.
	EXPECT_EQ(ops[3].timeoutMs, 20000u);
	EXPECT_EQ(ops[8].timeoutMs, 20000u);
	EXPECT_EQ(ops[5].timeoutMs, 5000u);
	EXPECT_EQ(ops[0].timeoutMs, 3000u);
	/* 59 pages whatever the image; the digest of 5,000 bytes (0x1388) from
	 * 0x10001000 in mode 0; the reply lengths asked for. */
	EXPECT_EQ(ops[3].data, hex("0000003B"));
	EXPECT_EQ(ops[8].data, hex("10001000 00001388 00"));
	// Reply lengths requested: 4 for a set-base echo, 32 for the digest read (0x83), 512 for the
	// marker read.
	EXPECT_EQ(ops[0].length, 4u);
	EXPECT_EQ(ops[9].length, 32u);
	EXPECT_EQ(ops[15].length, 512u);
}

TEST(Rom7361Loader, EmptyImageAndMovedBase)
{
	{
		Rom7361Sim rom(installedRoutine());
		FactoryBed bed(rom, 233);
		ProgressLog log;
		const Bytes none;
		ASSERT_EQ(COSAPI_FPModule_DownloadCOS(&bed.context, &bed.cosContext, imageData(none), 0,
						      &ProgressLog::callback, &log),
			  COS_OK);
		// An empty image still completes: no chunk reports, just 100, and the chip is still
		// restarted.
		EXPECT_EQ(log.reports, (std::vector<unsigned long>{ 100 }));
		EXPECT_TRUE(rom.wasReset());
	}
	Rom7361Sim rom(installedRoutine());
	FactoryBed bed(rom, 233);
	// Setting the base sends nothing to the chip; it only moves where the next download goes.
	ASSERT_EQ(COSAPI_FPModule_SetDownloadBaseAddress(&bed.context, &bed.cosContext, 0x10010000),
		  COS_OK);
	EXPECT_TRUE(rom.ops().empty());
	const Bytes image = syntheticImage(3000, 9);
	ASSERT_EQ(COSAPI_FPModule_DownloadCOS(&bed.context, &bed.cosContext, image.data(),
					      image.size(), nullptr, nullptr),
		  COS_OK);
	EXPECT_EQ(rom.memory(0x10010000, image.size()), image);
	const auto ops = rom.ops();
	// 0x10010000 splits into high half 0x1001 for the set-base and low half 0x0000 as the erase
	// offset.
	EXPECT_EQ(ops[2].offset, 0x1001);
	EXPECT_EQ(ops[3].offset, 0x0000);
}

TEST(Rom7361Loader, ChunksNeverCrossA64KiBBoundary)
{
	Rom7361Sim rom(installedRoutine());
	FactoryBed bed(rom, 233);
	// With this base, a 4,000-byte image runs from 0x1000FC00 to 0x10010B9F. Only its first 1,024
	// bytes sit below 0x10010000, which a 16-bit offset under high half 0x1000 cannot pass. The
	// memory check therefore holds only if the download splits at the boundary.
	ASSERT_EQ(COSAPI_FPModule_SetDownloadBaseAddress(&bed.context, &bed.cosContext, 0x1000FC00),
		  COS_OK);
	const Bytes image = syntheticImage(4000, 3);
	ASSERT_EQ(COSAPI_FPModule_DownloadCOS(&bed.context, &bed.cosContext, image.data(),
					      image.size(), nullptr, nullptr),
		  COS_OK);
	EXPECT_EQ(rom.memory(0x1000FC00, image.size()), image);
}

TEST(Rom7361Loader, ChipAnswersThatStopTheDownload)
{
	/* Op indexes of the default 5,000-byte download (see above). */
	const struct {
		const char *what;
		size_t index;
		Bytes reply;
	} rows[] = {
		{ "set-base echo", 2, { 0x00, 0x00, 0x00, 0x20 } },
		{ "program with data", 6, { 0x01 } },
		{ "marker", 15, { 0x55, 0xAA, 0x55, 0xAA } },
	};
	// Each row gives one abnormal reply at one op index. The download must fail at that op and
	// send nothing more, and the chip must not be restarted.
	for (const auto &row : rows) {
		SCOPED_TRACE(row.what);
		Rom7361Sim rom(installedRoutine());
		rom.replyAt(row.index, row.reply);
		FactoryBed bed(rom, 233);
		const Bytes image = syntheticImage(5000, 61);
		EXPECT_EQ(COSAPI_FPModule_DownloadCOS(&bed.context, &bed.cosContext, image.data(),
						      image.size(), nullptr, nullptr),
			  COS_DEV_RUN_COMMAND_FAIL);
		// Index + 1 ops means the failing op was the last one sent.
		EXPECT_EQ(rom.ops().size(), row.index + 1);
		EXPECT_FALSE(rom.wasReset());
	}
	/* A chip that holds other bytes than were sent is not started. */
	Rom7361Sim rom(installedRoutine());
	rom.corruptDigest();
	FactoryBed bed(rom, 233);
	const Bytes image = syntheticImage(100, 4);
	EXPECT_EQ(COSAPI_FPModule_DownloadCOS(&bed.context, &bed.cosContext, image.data(),
					      image.size(), nullptr, nullptr),
		  COS_DEV_RUN_COMMAND_FAIL);
	EXPECT_FALSE(rom.wasReset());
	// The download stops at the digest read (0x83). Nothing after the mismatching digest is sent,
	// including the reset.
	EXPECT_EQ(rom.ops().back().opcode, 0x83);
}

TEST(Rom7361Loader, VersionSpeedAndRaw)
{
	Rom7361Sim rom(installedRoutine());
	rom.setVersion(textBytes("ROM7361 v2"));
	FactoryBed bed(rom, 233);
	_COSAPI_DevInfo info;
	ASSERT_EQ(COSAPI_GetDeviceInfo(&bed.context, &bed.cosContext, COSAPI_DEVINFO_FIRMWAREVERSION,
				       &info),
		  COS_OK);
	EXPECT_STREQ(info.firmwareVersion, "ROM7361 v2");
	// The version request asks for a 36-byte reply.
	EXPECT_EQ(rom.ops().back().length, 36);

	// 14,400 baud has no entry in the rate table, so it is refused.
	EXPECT_EQ(COSAPI_SwitchSerialParameter(&bed.context, &bed.cosContext, 14400, 0, 8, 0, 1),
		  COS_NOT_SUPPORTED);
	const struct {
		uint32_t baud;
		Bytes bytes;
	} rates[] = {
		{ 9600, hex("01041B") },  { 19200, hex("00820D") },  { 38400, hex("004107") },
		{ 57600, hex("002B1A") }, { 115200, hex("00152D") },
	};
	// Each supported rate sends exactly one 0x10 op carrying 3 bytes. The bytes are compared
	// against the table as given.
	for (const auto &rate : rates) {
		SCOPED_TRACE(rate.baud);
		const size_t before = rom.ops().size();
		ASSERT_EQ(COSAPI_SwitchSerialParameter(&bed.context, &bed.cosContext, rate.baud, 0, 8, 0,
						       1),
			  COS_OK);
		ASSERT_EQ(rom.ops().size(), before + 1);
		EXPECT_EQ(rom.ops().back().opcode, 0x10);
		EXPECT_EQ(rom.ops().back().length, 3u);
		EXPECT_EQ(rom.ops().back().data, rate.bytes);
	}

	// Updating a COS is not offered by this loader; only a download is.
	EXPECT_EQ(COSAPI_FPModule_UpdateCOS(&bed.context, &bed.cosContext, info.pbSerialNumber, 4,
					    nullptr, nullptr),
		  COS_NOT_SUPPORTED);
	/* A raw frame goes as it is; the reply comes back whole. */
	const Bytes frame = hex("52 14 0000 0024");
	// Length goes in as the buffer's capacity (64) and comes back as the reply's length, and
	// resize trims the buffer to it.
	Bytes out(64);
	size_t length = out.size();
	ASSERT_EQ(COSAPI_SendCommandEx(&bed.context, &bed.cosContext, COSAPI_CMDSET_RAW,
				       frame.data(), frame.size(), out.data(), &length),
		  COS_OK);
	out.resize(length);
	// The reply is a 4-byte length 0x0000000A (10) followed by the 10 characters of "ROM7361 v2".
	EXPECT_EQ(out, cat(hex("0000 000A"), textBytes("ROM7361 v2")));
	// Only the raw command set passes frames; the binary set is refused.
	EXPECT_EQ(COSAPI_SendCommandEx(&bed.context, &bed.cosContext, COSAPI_CMDSET_BINARY,
				       frame.data(), frame.size(), out.data(), &length),
		  COS_NOT_SUPPORTED);
}

TEST(BootRomLoader, DownloadWritesTheFlashChunkByChunk)
{
	// Writes are 4,096-byte chunks at 0x80000000 + 4,096·i, and there are always length/4,096
	// (rounded down) + 1 of them. So 10,000 gives 2 + 1 writes, the last of 1,808 bytes. An exact
	// multiple like 8,192 ends with an empty write, and its progress repeats 100. A 0-byte image
	// sends a single empty write.
	const struct {
		size_t length;
		std::vector<size_t> writes;
		std::vector<unsigned long> progress;
	} rows[] = {
		{ 10000, { 4096, 4096, 1808 }, { 0, 40, 81, 100 } },
		{ 8192, { 4096, 4096, 0 }, { 0, 50, 100, 100 } },
		{ 4096, { 4096, 0 }, { 0, 100, 100 } },
		{ 0, { 0 }, { 0, 100 } },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.length);
		BootRomSim rom;
		// The factory builds the boot-ROM loader on this simulator, which the devAs check below
		// confirms.
		FactoryBed bed(rom, 160);
		ASSERT_TRUE(bed.ready());
		EXPECT_NE(bed.devAs<DevAPI_USBZediBootLoader>(), nullptr);
		const Bytes image = syntheticImage(row.length, 17);
		ProgressLog log;
		ASSERT_EQ(COSAPI_FPModule_DownloadCOS(&bed.context, &bed.cosContext, imageData(image),
						      image.size(), &ProgressLog::callback, &log),
			  COS_OK);
		EXPECT_EQ(rom.flash(), image);
		EXPECT_TRUE(rom.erased());
		EXPECT_TRUE(rom.running());
		EXPECT_EQ(log.reports, row.progress);
		const auto commands = rom.commands();
		// Three commands frame the writes: one before the erase, the erase itself (rom.erased()
		// holds afterwards), and the final run command that leaves rom.running() true.
		ASSERT_EQ(commands.size(), 3 + row.writes.size());
		EXPECT_EQ(commands[0].wire, hex("10"));
		EXPECT_EQ(commands[1].wire, hex("22 00000080 00001000 000000"));
		for (size_t i = 0; i < row.writes.size(); ++i) {
			EXPECT_EQ(commands[2 + i].code, 0x21);
			EXPECT_EQ(commands[2 + i].address, 0x80000000u + 4096u * i);
			EXPECT_EQ(commands[2 + i].length, row.writes[i]);
		}
		EXPECT_EQ(commands.back().wire, hex("1201"));
	}
}

TEST(BootRomLoader, RefusalsAndChecks)
{
	{
		BootRomSim rom;
		// Refusing the first command stops the download before anything else is sent.
		rom.replyAt(0, { 0x00, 0x01 });
		FactoryBed bed(rom, 160);
		const Bytes image = syntheticImage(100, 1);
		EXPECT_EQ(COSAPI_FPModule_DownloadCOS(&bed.context, &bed.cosContext, image.data(),
						      image.size(), nullptr, nullptr),
			  COS_DEV_RUN_COMMAND_FAIL);
		EXPECT_EQ(rom.commands().size(), 1u);
	}
	{
		/* A reply too short to hold 00 00 confirms nothing. */
		BootRomSim rom;
		// Index 2 is the only write for a 100-byte image. Its one-byte reply fails the download
		// before the run command.
		rom.replyAt(2, { 0x00 });
		FactoryBed bed(rom, 160);
		const Bytes image = syntheticImage(100, 1);
		EXPECT_EQ(COSAPI_FPModule_DownloadCOS(&bed.context, &bed.cosContext, image.data(),
						      image.size(), nullptr, nullptr),
			  COS_DEV_RUN_COMMAND_FAIL);
		EXPECT_FALSE(rom.running());
	}
	{
		/* The run reply is not examined. */
		BootRomSim rom;
		// For a 100-byte image, index 3 is the run command. Its reply is ignored, so a non-zero
		// answer still gives COS_OK.
		rom.replyAt(3, { 0x6F, 0x00 });
		FactoryBed bed(rom, 160);
		const Bytes image = syntheticImage(100, 1);
		EXPECT_EQ(COSAPI_FPModule_DownloadCOS(&bed.context, &bed.cosContext, image.data(),
						      image.size(), nullptr, nullptr),
			  COS_OK);
	}
	BootRomSim rom;
	FactoryBed bed(rom, 160);
	/* More than the erased megabyte is refused before anything goes. */
	const Bytes big(0x100001, 0xA5);
	EXPECT_EQ(COSAPI_FPModule_DownloadCOS(&bed.context, &bed.cosContext, big.data(), big.size(),
					      nullptr, nullptr),
		  COS_DATA_LEN_ERROR);
	EXPECT_TRUE(rom.commands().empty());
	_COSAPI_DevInfo info;
	// Info type 0 is answered by this loader and 0x8 is refused. The call goes straight to the
	// device object, bypassing the dispatcher.
	EXPECT_EQ(bed.dev()->getDeviceInfo(bed.device.handle(), &bed.cosContext, 0, &info), COS_OK);
	EXPECT_EQ(bed.dev()->getDeviceInfo(bed.device.handle(), &bed.cosContext, 0x8, &info),
		  COS_NOT_SUPPORTED);
	size_t length = 0;
	// The APDU command set is refused without sending, even though 4 bytes of data are given.
	EXPECT_EQ(COSAPI_SendCommandEx(&bed.context, &bed.cosContext, COSAPI_CMDSET_APDU, big.data(),
				       4, nullptr, &length),
		  COS_NOT_SUPPORTED);
	EXPECT_TRUE(rom.commands().empty());
}

TEST(USBDownloadTool, PassesRawCommands)
{
	cosapi::sim::FpLoaderSim tool(cosapi::sim::FpLoaderSim::Kind::TextLines);
	// The factory builds the raw USB download tool for 207 on this simulator.
	FactoryBed bed(tool, 207);
	ASSERT_TRUE(bed.ready());
	EXPECT_NE(bed.devAs<DevAPI_USBDownloadTool>(), nullptr);
	const Bytes command = hex("A0 01 02 03");
	size_t length = 0;
	ASSERT_EQ(COSAPI_SendCommand(&bed.context, &bed.cosContext, command.data(), command.size(),
				     nullptr, &length),
		  COS_OK);
	// A null output buffer still reports a reply length.
	EXPECT_GT(length, 0u);
	ASSERT_EQ(tool.requests().size(), 1u);
	// The command reaches the tool byte for byte, with no framing of its own.
	EXPECT_EQ(tool.requests()[0].payload, command);
	_COSAPI_DevInfo info;
	// The tool answers no device-info type 0, no COS download and no command set 3.
	EXPECT_EQ(bed.dev()->getDeviceInfo(bed.device.handle(), &bed.cosContext, 0, &info),
		  COS_NOT_SUPPORTED);
	EXPECT_EQ(COSAPI_FPModule_DownloadCOS(&bed.context, &bed.cosContext, command.data(),
					      command.size(), nullptr, nullptr),
		  COS_NOT_SUPPORTED);
	EXPECT_EQ(COSAPI_SendCommandEx(&bed.context, &bed.cosContext, 3, command.data(),
				       command.size(), nullptr, &length),
		  COS_NOT_SUPPORTED);

	/* The boot-ROM loader's raw command is a ready module frame: the
	 * framing adds its CRC-16/KERMIT over the body (B7: C1 34). */
	cosapi::sim::FpLoaderSim rom(cosapi::sim::FpLoaderSim::Kind::TextLines);
	FactoryBed romBed(rom, 160);
	ASSERT_TRUE(romBed.ready());
	const Bytes frame = hex("EF01FFFF 00 00 0001 B7");
	length = 0;
	(void)COSAPI_SendCommand(&romBed.context, &romBed.cosContext, frame.data(), frame.size(),
				 nullptr, &length);
	ASSERT_EQ(rom.requests().size(), 1u);
	// The frame goes out as given, with only the two CRC bytes appended.
	EXPECT_EQ(rom.requests()[0].payload, cat(frame, { 0xC1, 0x34 }));
}

} /* namespace */
