/* The USB mass-storage Bulk-Only transport through the real libusb against
 * an emulated device that speaks the Bulk-Only protocol. */
#include <gtest/gtest.h>

#include <errno.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "BulkOnlyTestBed.h"
#include "COSAPI/DeviceIo/MassStorage.h"
#include "sim/scsi/BulkOnlyDevice.h"
#include "sim/scsi/ScsiDeviceSim.h"
#include "sim/usb/UsbTestbed.h"
#include "support/FakeClock.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Stage = cosapi::sim::BulkOnlyDevice::Stage;
using StatusFault = cosapi::sim::BulkOnlyDevice::StatusFault;
using cosapi::sim::BulkOnlyDevice;
using cosapi::sim::EmulatedUsbDevice;
using cosapi::sim::ScsiCommand;
using cosapi::sim::ScsiDeviceSim;
using cosapi::sim::ScsiReply;
using cosapi::sim::UsbDeviceDesc;
using cosapi::sim::UsbTestbed;
using cosapi::sim::kUsbBulk;
using namespace cosapi::test;

// The loader's path as bus, device address and interface, with the address in four hex digits.
// plugLoader puts the loader at address 5, so this names its interface 0.
const char *const kPath = "0001:0005:00";

// The enumeration writes count NUL-terminated paths back to back. Each path is read from pos, and
// pos then steps over the path and its terminator, so for two 12-character paths the second starts
// at 13. The buffer must really hold count terminated strings.
std::vector<std::string> splitPaths(const std::vector<char> &buffer, size_t count)
{
	std::vector<std::string> paths;
	size_t pos = 0;
	for (size_t i = 0; i < count; ++i) {
		paths.emplace_back(buffer.data() + pos);
		pos += paths.back().size() + 1;
	}
	return paths;
}

/* Data the disk returns for a read: 0, 1, 2, ... */
Bytes pattern(size_t length)
{
	// Byte i is i * 7 + 1 cut to 8 bits: 1, 8, 15, ..., then 253 at i = 36 and 4 at i = 37 (260 -
	// 256). A shifted or repeated byte in a read therefore shows up in the comparison.
	Bytes data(length);
	for (size_t i = 0; i < length; ++i)
		data[i] = static_cast<uint8_t>(i * 7 + 1);
	return data;
}

// Fixture with one emulated disk behind one Bulk-Only device. Each case plugs it with plugLoader,
// opens it with connect and drives it through send, write or read; TearDown disconnects whatever
// handle is still set.
class BulkOnly : public ::testing::Test
{
protected:
	void SetUp() override
	{
		// The testbed must report itself redirected, which needs umockdev-wrapper; without that
		// the case stops here.
		bed = std::make_unique<UsbTestbed>();
		ASSERT_TRUE(bed->redirected()) << "run under umockdev-wrapper";
		// The reply is built per command from the fixture's current readData and commandStatus, so
		// a case can change what the disk answers between two commands. Reads get readData when it
		// is set, and otherwise pattern at the asked length.
		disk.respondWith([this](const ScsiCommand &command) {
			ScsiReply reply;
			if (!command.toDevice)
				reply.data = readData.empty() ? pattern(command.dataInLength) : readData;
			reply.status = commandStatus;
			return reply;
		});
	}
	void TearDown() override
	{
		// Cases that disconnect on their own set handle to nullptr, so this does not disconnect
		// twice.
		if (handle) {
			EXPECT_EQ(MassStorage_DisConnect_Ex_Libusb(handle, nullptr), DEVIO_OK);
		}
		// Members are destroyed in reverse order, so disk and bot, declared after bed and handed
		// to it as &bot, would go before it. Resetting bed here removes the devices first.
		bed.reset();
	}

	// Address 5 matches kPath. kernelDriver marks interface 0 as bound to a kernel driver, which
	// the detach case needs. usb keeps the emulated device for its open, claim and driver
	// counters.
	void plugLoader(bool kernelDriver = false)
	{
		UsbDeviceDesc spec = massStorageSpec(kLoaderVendor, kLoaderProduct, 5);
		spec.interfaces[0].kernelDriver = kernelDriver;
		usb = &bed->addDevice(spec, &bot);
	}

	void connect()
	{
		ASSERT_EQ(MassStorage_Connect_Ex_Libusb(kPath, nullptr, &handle), DEVIO_OK);
		ASSERT_NE(handle, nullptr);
	}

	DeviceIoRet send(const _deviceContext &context, const Bytes &input, size_t capacity = 0)
	{
		// The buffer is one byte larger than the capacity and filled with 0xEE. An untouched
		// buffer shows nothing was handed out, and output[capacity] still at 0xEE shows nothing
		// was written beyond the room given. outputLength goes in as the room and comes back as
		// what the call reports.
		output.assign(capacity + 1, 0xEE);
		outputLength = capacity;
		// The call gets a writable copy, and the caller's context stays as it was.
		_deviceContext ctx = context;
		return MassStorage_SendCmd_Ex_Libusb(handle, &ctx, input.data(), input.size(),
						     output.data(), &outputLength);
	}
	// There is no capacity, so outputLength is 0 going in; a timeoutMs of 0 puts no time-out in
	// the context.
	DeviceIoRet write(const Bytes &input, uint64_t timeoutMs = 0)
	{
		return send(bulkContext(DEVIO_MODE_WRITE_ONLY, timeoutMs), input);
	}
	DeviceIoRet read(const Bytes &input, size_t capacity, uint64_t timeoutMs = 0)
	{
		return send(bulkContext(DEVIO_MODE_READ_ONLY, timeoutMs), input, capacity);
	}

	FakeClock clock;
	std::unique_ptr<UsbTestbed> bed;
	ScsiDeviceSim disk;
	// Built on disk, which is declared before it and so already exists.
	BulkOnlyDevice bot{ disk };
	EmulatedUsbDevice *usb = nullptr;
	void *handle = nullptr;
	Bytes output;
	size_t outputLength = 0;
	// While this is empty, reads answer with pattern at the asked length.
	Bytes readData;
	// The disk gives this status to every command until a case changes it.
	uint8_t commandStatus = 0;
	/* Devices of single cases; they outlive the testbed. */
	std::vector<std::unique_ptr<ScsiDeviceSim>> extraDisks;
	std::vector<std::unique_ptr<BulkOnlyDevice>> extraBots;
};

// Devices 5 and 8 are the loaders listed; device 8 carries Bulk-Only on interface 1, behind an
// interrupt-only interface 0. Device 6 has another product, 7 another protocol, 9 another vendor
// and 10 subclass 2.
TEST_F(BulkOnly, EnumerationListsTheLoadersMassStorageInterface)
{
	plugLoader();                                                             /* 5 */
	bed->addDevice(massStorageSpec(kLoaderVendor, 0x8000, 6), &bot);          /* other product */
	bed->addDevice(massStorageSpec(kLoaderVendor, kLoaderProduct, 7, 0x06, 0x01)); /* CBI */
	UsbDeviceDesc twoInterfaces = massStorageSpec(kLoaderVendor, kLoaderProduct, 8, 0x01, 0x50, 1);
	twoInterfaces.interfaces.insert(twoInterfaces.interfaces.begin(),
					{ 0, 0, 0x03, { { 0x83, cosapi::sim::kUsbInterrupt, 64 } } });
	bed->addDevice(twoInterfaces);
	bed->addDevice(massStorageSpec(0x1234, 0x5678, 9));                       /* other vendor */
	bed->addDevice(massStorageSpec(kLoaderVendor, kLoaderProduct, 10, 0x02, 0x50)); /* subclass 2 */

	std::vector<char> buffer(256, '\x7f');
	size_t length = buffer.size();
	size_t count = 0;
	ASSERT_EQ(MassStorage_EnumDevice_FPDiskLoader_Ex_Libusb(nullptr, buffer.data(), &length,
								&count),
		  DEVIO_OK);
	EXPECT_EQ(count, 2u);
	// Two paths of 12 characters, each with its NUL, plus one closing NUL give 13 + 13 + 1 = 27,
	// and buffer[26] is that last NUL.
	EXPECT_EQ(length, 13u + 13u + 1u);
	EXPECT_EQ(splitPaths(buffer, count),
		  (std::vector<std::string>{ "0001:0005:00", "0001:0008:01" }));
	EXPECT_EQ(buffer[26], '\0');

	/* Without a predicate every Bulk-Only device is listed. */
	length = buffer.size();
	// Without a predicate, vendor and product no longer filter: devices 6 and 9 join, while 7 and
	// 10 stay out. Only subclass 6 with protocol 0x50 counts as Bulk-Only.
	ASSERT_EQ(MassStorage_Inner_EnumDevice_Ex_Libusb(nullptr, nullptr, buffer.data(), &length,
							 &count),
		  DEVIO_OK);
	EXPECT_EQ(splitPaths(buffer, count),
		  (std::vector<std::string>{ "0001:0005:00", "0001:0006:00", "0001:0008:01",
					     "0001:0009:00" }));

	/* Length and count alone, and a buffer one byte short. */
	length = 0;
	// With a null buffer, the call still reports the 27 bytes and the count that the full list
	// needs.
	ASSERT_EQ(MassStorage_EnumDevice_FPDiskLoader_Ex_Libusb(nullptr, nullptr, &length, &count),
		  DEVIO_OK);
	EXPECT_EQ(length, 27u);
	EXPECT_EQ(count, 2u);
	// A length one byte short of 27 is refused, and length comes back as the 27 bytes needed.
	length = 26;
	EXPECT_EQ(MassStorage_EnumDevice_FPDiskLoader_Ex_Libusb(nullptr, buffer.data(), &length,
								&count),
		  DEVIO_BUFFER_TOO_SMALL);
	EXPECT_EQ(length, 27u);
	EXPECT_EQ(MassStorage_EnumDevice_FPDiskLoader_Ex_Libusb(nullptr, buffer.data(), nullptr,
								&count),
		  DEVIO_ARGUMENTBAD);
	EXPECT_EQ(MassStorage_EnumDevice_FPDiskLoader_Ex_Libusb(nullptr, buffer.data(), &length,
								nullptr),
		  DEVIO_ARGUMENTBAD);

	/* Connecting follows the same rules: no Bulk-Only interface, no path. */
	void *other = nullptr;
	// Connect applies the same interface test. Device 7's protocol, interface 0 of device 8 and
	// device 10 (address 10 is 000a in hex) are all refused, and other stays null.
	EXPECT_EQ(MassStorage_Connect_Ex_Libusb("0001:0007:00", nullptr, &other), DEVIO_UNKOWN);
	EXPECT_EQ(MassStorage_Connect_Ex_Libusb("0001:0008:00", nullptr, &other), DEVIO_UNKOWN);
	EXPECT_EQ(MassStorage_Connect_Ex_Libusb("0001:000a:00", nullptr, &other), DEVIO_UNKOWN);
	EXPECT_EQ(other, nullptr);
}

TEST_F(BulkOnly, EmptyBusListsNothing)
{
	std::vector<char> buffer(16, '\x7f');
	size_t length = buffer.size();
	// count starts at 9, so the 0 below shows the call wrote it. With no paths, length is 0, not 1
	// for a closing NUL.
	size_t count = 9;
	ASSERT_EQ(MassStorage_EnumDevice_FPDiskLoader_Ex_Libusb(nullptr, buffer.data(), &length,
								&count),
		  DEVIO_OK);
	EXPECT_EQ(count, 0u);
	EXPECT_EQ(length, 0u);
}

TEST_F(BulkOnly, ConnectOpensWithoutClaiming)
{
	plugLoader();
	// Device 6 has only a bulk IN endpoint, so connecting to it is refused.
	UsbDeviceDesc noBulkOut = massStorageSpec(kLoaderVendor, kLoaderProduct, 6);
	noBulkOut.interfaces[0].endpoints = { { kBulkIn, kUsbBulk, 512 } };
	bed->addDevice(noBulkOut, &bot);

	// A non-null marker: failed connects must leave the output handle as it was.
	void *out = reinterpret_cast<void *>(0x1);
	EXPECT_EQ(MassStorage_Connect_Ex_Libusb(nullptr, nullptr, &out), DEVIO_ARGUMENTBAD);
	EXPECT_EQ(MassStorage_Connect_Ex_Libusb("", nullptr, &out), DEVIO_ARGUMENTBAD);
	EXPECT_EQ(MassStorage_Connect_Ex_Libusb(kPath, nullptr, nullptr), DEVIO_ARGUMENTBAD);
	EXPECT_EQ(MassStorage_Connect_Ex_Libusb("0001:0005:01", nullptr, &out), DEVIO_UNKOWN);
	EXPECT_EQ(MassStorage_Connect_Ex_Libusb("0001:0006:00", nullptr, &out), DEVIO_UNKOWN);
	EXPECT_EQ(out, reinterpret_cast<void *>(0x1));
	// Refused paths, including interface 01 of device 5, open nothing on device 5.
	EXPECT_EQ(usb->opens(), 0u);

	connect();
	// Connect opens the device once but leaves the interface unclaimed; claims come later, when a
	// wrapper is refused.
	EXPECT_EQ(usb->opens(), 1u);
	EXPECT_EQ(usb->claims(), 0u);
	// Sleeps are recorded in microseconds, so 100000 is the 100 ms wait.
	const auto sleeps = clock.sleeps();
	EXPECT_NE(std::find(sleeps.begin(), sleeps.end(), 100000u), sleeps.end())
		<< "connect waits 100 ms before the first command";
	// Reset on a fresh connection submits no transfer.
	EXPECT_EQ(MassStorage_Reset_Ex_Libusb(handle, nullptr, nullptr, nullptr), DEVIO_OK);
	EXPECT_EQ(usb->submitted(), 0u);

	EXPECT_EQ(MassStorage_DisConnect_Ex_Libusb(handle, nullptr), DEVIO_OK);
	handle = nullptr;
	// After disconnect no client holds the device open, and handle is cleared so TearDown does not
	// disconnect again.
	EXPECT_EQ(usb->openClients(), 0u);
	EXPECT_EQ(MassStorage_DisConnect_Ex_Libusb(nullptr, nullptr), DEVIO_ARGUMENTBAD);

	/* Only bulk endpoints carry the protocol: an interrupt IN endpoint
	 * listed before the bulk IN one is not taken for it. */
	UsbDeviceDesc withInterrupt = massStorageSpec(kLoaderVendor, kLoaderProduct, 7);
	withInterrupt.interfaces[0].endpoints = { { 0x83, cosapi::sim::kUsbInterrupt, 64 },
						  { kBulkIn, kUsbBulk, 512 },
						  { kBulkOut, kUsbBulk, 512 } };
	bed->addDevice(withInterrupt, &bot);
	ASSERT_EQ(MassStorage_Connect_Ex_Libusb("0001:0007:00", nullptr, &handle), DEVIO_OK);
	EXPECT_EQ(write({ 0x01, 0x00 }, 2000), DEVIO_OK);
	// Four pattern bytes coming back show the read used bulk IN 0x81, not the interrupt endpoint
	// 0x83 listed first.
	EXPECT_EQ(read({ 0x01, 0xC5 }, 4, 2000), DEVIO_OK);
	EXPECT_EQ(Bytes(output.begin(), output.begin() + 4), pattern(4));
}

TEST_F(BulkOnly, WriteSendsWrapperDataAndReadsStatus)
{
	plugLoader();
	connect();
	// The input is n, then n command-block bytes, then the data. Here n = 6, the block is F1 02 03
	// 04 05 06 and the data is the four bytes AA BB CC DD.
	ASSERT_EQ(write({ 0x06, 0xF1, 0x02, 0x03, 0x04, 0x05, 0x06, 0xAA, 0xBB, 0xCC, 0xDD }),
		  DEVIO_OK);
	/* No data after the command block: no data stage. */
	ASSERT_EQ(write({ 0x01, 0x00 }), DEVIO_OK);

	const std::vector<Bytes> wrappers = bot.wrappers();
	ASSERT_EQ(wrappers.size(), 2u);
	// In the 31-byte wrappers the tag at byte 4 is 1 then 2, and the data length at byte 8 is 4
	// then 0. Byte 12 is 0 for host to device, byte 14 holds n (6 then 1), and the block follows
	// from byte 15, padded with zeros.
	const Bytes first = { 0x55, 0x53, 0x42, 0x43, 0x01, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00,
			      0x00, 0x00, 0x00, 0x06, 0xF1, 0x02, 0x03, 0x04, 0x05, 0x06, 0x00,
			      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00 };
	const Bytes second = { 0x55, 0x53, 0x42, 0x43, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
			       0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
			       0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00 };
	EXPECT_EQ(wrappers[0], first);
	EXPECT_EQ(wrappers[1], second);
	// Only the first command carried data, so there is one data stage but a status for each
	// command.
	EXPECT_EQ(bot.dataReceived(), std::vector<Bytes>{ (Bytes{ 0xAA, 0xBB, 0xCC, 0xDD }) });
	EXPECT_EQ(bot.statusSent().size(), 2u);
	EXPECT_EQ(bot.protocolError(), "");
	EXPECT_EQ(outputLength, 0u) << "a write leaves the output length alone";
}

TEST_F(BulkOnly, ReadTakesDataAndStatusFromOneStream)
{
	plugLoader();
	connect();
	/* 512 bytes are whole packets: the status runs on in the same transfer. */
	const Bytes read10 = { 0x0A, 0x28, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x01, 0x00 };
	// n = 10, and 512 bytes of room.
	ASSERT_EQ(read(read10, 512), DEVIO_OK);
	EXPECT_EQ(outputLength, 512u);
	EXPECT_EQ(Bytes(output.begin(), output.begin() + 512), pattern(512));
	EXPECT_EQ(output[512], 0xEE) << "nothing beyond the data";
	// Data and status arrive in one IN transfer.
	EXPECT_EQ(bot.inTransfers(), 1u);
	// The data length in bytes 8 to 11 is 00 02 00 00, which is 512 little-endian. 0x80 at byte 12
	// marks a device-to-host transfer, and byte 14 is n = 10.
	const Bytes wrapper = { 0x55, 0x53, 0x42, 0x43, 0x01, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00,
				0x00, 0x80, 0x00, 0x0A, 0x28, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
				0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00 };
	EXPECT_EQ(bot.wrappers().at(0), wrapper);

	/* A short last packet ends the data; the status comes next. */
	ASSERT_EQ(read({ 0x01, 0xC5 }, 100), DEVIO_OK);
	EXPECT_EQ(outputLength, 100u);
	EXPECT_EQ(Bytes(output.begin(), output.begin() + 100), pattern(100));
	// The 100 bytes end in a short packet, so data and status take one transfer each: 1 + 2 = 3.
	EXPECT_EQ(bot.inTransfers(), 3u);

	/* Data in small pieces is gathered until all has come. */
	bot.deliverInPieces(5);
	ASSERT_EQ(read({ 0x01, 0xC6 }, 8), DEVIO_OK);
	EXPECT_EQ(Bytes(output.begin(), output.begin() + 8), pattern(8));
	// The five further transfers fit pieces of at most 5 bytes: 5 + 3 for the 8 data bytes and 5 +
	// 5 + 3 for the 13-byte status.
	EXPECT_EQ(bot.inTransfers(), 3u + 5u);

	/* Tags run on across commands of the record. */
	const std::vector<Bytes> wrappers = bot.wrappers();
	ASSERT_EQ(wrappers.size(), 3u);
	for (uint8_t i = 0; i < 3; ++i)
		EXPECT_EQ(wrappers[i][4], i + 1);
	EXPECT_EQ(bot.protocolError(), "");
}

TEST_F(BulkOnly, LogicalUnitComesFromTheContext)
{
	plugLoader();
	connect();
	_deviceContext ctx = bulkContext(DEVIO_MODE_WRITE_ONLY);
	ctx.hasLun = 1;
	// Only the low byte of 0x0102, 0x02, lands in wrapper byte 13, and the disk sees LUN 2.
	ctx.lun = 0x0102;
	ASSERT_EQ(send(ctx, { 0x01, 0x00 }), DEVIO_OK);
	// With hasLun at 0 the lun field is ignored, and byte 13 is 0.
	ctx.hasLun = 0;
	ctx.lun = 7;
	ASSERT_EQ(send(ctx, { 0x01, 0x00 }), DEVIO_OK);
	const std::vector<Bytes> wrappers = bot.wrappers();
	ASSERT_EQ(wrappers.size(), 2u);
	EXPECT_EQ(wrappers[0][13], 0x02);
	EXPECT_EQ(wrappers[1][13], 0x00);
	EXPECT_EQ(disk.commands().at(0).lun, 2u);
}

TEST_F(BulkOnly, StatusWrapperVerdicts)
{
	plugLoader();
	connect();
	struct Case {
		const char *what;
		StatusFault fault;
		DeviceIoRet write;
		DeviceIoRet read;
	};
	// Builds a StatusFault with only the one field each case sets; the rest keep their defaults.
	auto fault = [](auto set) {
		StatusFault f;
		set(f);
		return f;
	};
	// Status 1 is a failed command; 2 and any other value are a communication failure. A tag one
	// off in either direction is invalid received data.
	const std::vector<Case> cases = {
		{ "failed", fault([](StatusFault &f) { f.status = 1; }), DEVIO_COMMAND_INVALID,
		  DEVIO_COMMAND_INVALID },
		{ "phase error", fault([](StatusFault &f) { f.status = 2; }), DEVIO_COMMUNICATE_FAIL,
		  DEVIO_COMMUNICATE_FAIL },
		{ "status 0xff", fault([](StatusFault &f) { f.status = 0xFF; }),
		  DEVIO_COMMUNICATE_FAIL, DEVIO_COMMUNICATE_FAIL },
		{ "previous tag", fault([](StatusFault &f) { f.tagDelta = -1; }),
		  DEVIO_RECEIVE_DATA_INVALID, DEVIO_RECEIVE_DATA_INVALID },
		{ "next tag", fault([](StatusFault &f) { f.tagDelta = 1; }),
		  DEVIO_RECEIVE_DATA_INVALID, DEVIO_RECEIVE_DATA_INVALID },
		/* Neither the signature nor the residue is looked at. */
		{ "signature", fault([](StatusFault &f) { f.badSignature = true; }), DEVIO_OK,
		  DEVIO_OK },
		{ "residue beyond the transfer",
		  fault([](StatusFault &f) { f.residue = 0xFFFFFFFF; }), DEVIO_OK, DEVIO_OK },
		/* A short status: refused on a write; a read waits for the rest. */
		{ "12-byte status", fault([](StatusFault &f) { f.length = 12; }),
		  DEVIO_RECEIVE_DATA_INVALID, DEVIO_TIMEOUT },
		{ "empty status", fault([](StatusFault &f) { f.length = 0; }),
		  DEVIO_RECEIVE_DATA_INVALID, DEVIO_TIMEOUT },
	};
	for (const Case &c : cases) {
		// Armed again before the read, so the read's status is spoiled as well as the write's.
		bot.spoilNextStatus(c.fault);
		EXPECT_EQ(write({ 0x02, 0xF1, 0x00, 0x55 }, 200), c.write) << c.what;
		bot.spoilNextStatus(c.fault);
		// The 200 ms time-out lets the short-status reads end with DEVIO_TIMEOUT instead of
		// waiting on.
		EXPECT_EQ(read({ 0x01, 0xC5 }, 24, 200), c.read) << c.what;
		if (c.read == DEVIO_OK) {
			EXPECT_EQ(outputLength, 24u) << c.what;
			EXPECT_EQ(Bytes(output.begin(), output.begin() + 24), pattern(24)) << c.what;
			EXPECT_EQ(output[24], 0xEE) << c.what;
		} else {
			/* Data of a failed read are not handed out. */
			EXPECT_EQ(outputLength, 24u) << c.what;
			// output has 25 bytes, so this also covers the guard byte past the 24 of room.
			EXPECT_TRUE(std::all_of(output.begin(), output.end(),
						[](uint8_t b) { return b == 0xEE; }))
				<< c.what;
		}
	}
}

TEST_F(BulkOnly, DeviceStatusFromTheDisk)
{
	plugLoader();
	connect();
	// A check condition from the disk fails the command in either direction with
	// DEVIO_COMMAND_INVALID. Setting the status back to 0 shows the next read is not affected.
	commandStatus = ScsiDeviceSim::kCheckCondition;
	EXPECT_EQ(write({ 0x01, 0xF1 }), DEVIO_COMMAND_INVALID);
	EXPECT_EQ(read({ 0x01, 0xC5 }, 16), DEVIO_COMMAND_INVALID);
	commandStatus = 0;
	EXPECT_EQ(read({ 0x01, 0xC5 }, 16), DEVIO_OK);
}

TEST_F(BulkOnly, StallsAreClearedAndTheTransferRepeated)
{
	plugLoader();
	connect();
	struct Case {
		const char *what;
		Stage stage;
		unsigned stalls;
		bool readMode;
		DeviceIoRet expected;
		uint8_t endpoint;
	};
	// Up to four stalls per stage are cleared and the transfer repeated. A fifth ends the command:
	// DEVIO_UNKOWN on the wrapper and data stages, DEVIO_COMMUNICATE_FAIL on the status stage.
	const std::vector<Case> cases = {
		{ "wrapper x4", Stage::Wrapper, 4, false, DEVIO_OK, kBulkOut },
		{ "wrapper x5", Stage::Wrapper, 5, false, DEVIO_UNKOWN, kBulkOut },
		{ "data out x4", Stage::DataOut, 4, false, DEVIO_OK, kBulkOut },
		{ "data out x5", Stage::DataOut, 5, false, DEVIO_UNKOWN, kBulkOut },
		{ "status x4", Stage::Status, 4, false, DEVIO_OK, kBulkIn },
		{ "status x5", Stage::Status, 5, false, DEVIO_COMMUNICATE_FAIL, kBulkIn },
		{ "data in x1", Stage::DataIn, 1, true, DEVIO_OK, kBulkIn },
		{ "data in x5", Stage::DataIn, 5, true, DEVIO_UNKOWN, kBulkIn },
	};
	uint8_t address = 20;
	for (const Case &c : cases) {
		/* Each case on a device of its own, so that leftovers of a failed
		 * one do not spill into the next. */
		extraDisks.push_back(std::make_unique<ScsiDeviceSim>());
		extraDisks.back()->respondWith([](const ScsiCommand &command) {
			ScsiReply reply;
			if (!command.toDevice)
				reply.data = pattern(command.dataInLength);
			return reply;
		});
		extraBots.push_back(std::make_unique<BulkOnlyDevice>(*extraDisks.back()));
		BulkOnlyDevice &caseBot = *extraBots.back();
		bed->addDevice(massStorageSpec(kLoaderVendor, kLoaderProduct, address), &caseBot);
		char path[16];
		// Address 20 gives "0001:0014:00", and each case takes the next address.
		std::snprintf(path, sizeof(path), "0001:%04x:00", address++);
		void *device = nullptr;
		ASSERT_EQ(MassStorage_Connect_Ex_Libusb(path, nullptr, &device), DEVIO_OK);

		// The stage's transfer fails with -EPIPE the given number of times in a row.
		caseBot.failNext(c.stage, -EPIPE, c.stalls);
		Bytes out(40, 0xEE);
		size_t length = c.readMode ? 32 : 0;
		_deviceContext ctx = bulkContext(c.readMode ? DEVIO_MODE_READ_ONLY
							    : DEVIO_MODE_WRITE_ONLY);
		const Bytes input = c.readMode ? Bytes{ 0x01, 0xC5 } : Bytes{ 0x01, 0xF1, 1, 2, 3 };
		EXPECT_EQ(MassStorage_SendCmd_Ex_Libusb(device, &ctx, input.data(), input.size(),
							out.data(), &length),
			  c.expected)
			<< c.what;
		// At most four halts are cleared on the stage's endpoint, even when a fifth stall follows:
		// five stalls still count four.
		const unsigned cleared = std::min(c.stalls, 4u);
		EXPECT_EQ(caseBot.clearHalts(c.endpoint), cleared) << c.what;
		if (c.expected == DEVIO_OK && c.readMode) {
			EXPECT_EQ(Bytes(out.begin(), out.begin() + 32), pattern(32)) << c.what;
		}
		if (c.expected == DEVIO_OK && !c.readMode) {
			EXPECT_EQ(caseBot.dataReceived(), std::vector<Bytes>{ (Bytes{ 1, 2, 3 }) })
				<< c.what;
		}
		EXPECT_EQ(MassStorage_DisConnect_Ex_Libusb(device, nullptr), DEVIO_OK);
	}
}

TEST_F(BulkOnly, AWrapperTheDeviceDoesNotTakeClaimsTheInterface)
{
	plugLoader();
	connect();
	/* An I/O error: claim, and one more try. */
	bot.failNext(Stage::Wrapper, -EPROTO, 1);
	EXPECT_EQ(write({ 0x01, 0xF1 }), DEVIO_OK);
	EXPECT_EQ(usb->claims(), 1u);
	EXPECT_EQ(bot.wrappers().size(), 1u);

	/* Twice: the second failure is the answer (the interface is ours
	 * already, so the claim asks nothing of the device). */
	bot.failNext(Stage::Wrapper, -EPROTO, 2);
	EXPECT_EQ(read({ 0x01, 0xC5 }, 8), DEVIO_COMMUNICATE_FAIL);
	EXPECT_EQ(usb->claims(), 1u);
	EXPECT_EQ(bot.wrappers().size(), 1u);

	/* A time-out is no reason to claim. */
	bot.hold(kBulkOut, true);
	EXPECT_EQ(write({ 0x01, 0xF1 }, 50), DEVIO_TIMEOUT);
	bot.hold(kBulkOut, false);
	// The time-out brought neither a claim nor a recorded wrapper.
	EXPECT_EQ(usb->claims(), 1u);
	EXPECT_EQ(bot.wrappers().size(), 1u);
}

TEST_F(BulkOnly, AKernelDriverIsDetachedAndGivenBackAtDisconnect)
{
	plugLoader(true);
	connect();
	// Connect leaves the kernel driver in place.
	EXPECT_TRUE(usb->kernelDriverBound(0));
	/* The driver holds the interface: the wrapper meets EBUSY. */
	EXPECT_EQ(write({ 0x01, 0xF1, 0x42 }), DEVIO_OK);
	// The driver is detached once, on the first wrapper.
	EXPECT_EQ(usb->detaches(), 1u);
	EXPECT_FALSE(usb->kernelDriverBound(0));
	EXPECT_EQ(read({ 0x01, 0xC5 }, 4), DEVIO_OK);
	// Later commands need no second detach.
	EXPECT_EQ(usb->detaches(), 1u);

	EXPECT_EQ(MassStorage_DisConnect_Ex_Libusb(handle, nullptr), DEVIO_OK);
	handle = nullptr;
	// Disconnect reattaches the driver it detached.
	EXPECT_EQ(usb->attaches(), 1u);
	EXPECT_TRUE(usb->kernelDriverBound(0));

	/* A driver that will not let go: the wrapper meets EBUSY twice, and
	 * the device is busy. */
	usb->pinKernelDrivers(true);
	connect();
	// With the driver pinned, the command ends with DEVIO_DEV_BUSY. The detach count stays at the
	// one from before and the driver stays bound; TearDown then disconnects this handle.
	EXPECT_EQ(write({ 0x01, 0xF1 }), DEVIO_DEV_BUSY);
	EXPECT_EQ(usb->detaches(), 1u);
	EXPECT_TRUE(usb->kernelDriverBound(0));
}

TEST_F(BulkOnly, TimeOuts)
{
	plugLoader();
	connect();
	/* The status never comes. */
	bot.hold(kBulkIn, true);
	// A status that does not arrive within 50 ms ends a write with DEVIO_COMMUNICATE_FAIL, not
	// DEVIO_TIMEOUT.
	EXPECT_EQ(write({ 0x01, 0xF1 }, 50), DEVIO_COMMUNICATE_FAIL);
	bot.hold(kBulkIn, false);
	/* Its late status then answers the next command: wrong tag. */
	EXPECT_EQ(read({ 0x01, 0xC5 }, 0), DEVIO_RECEIVE_DATA_INVALID);
	bot.flush();

	/* Fewer data bytes than asked: the read waits for the rest. */
	readData = pattern(10);
	// The disk gives 10 data bytes against the 64 asked, so the read waits for the other 54 and
	// runs out of its 100 ms.
	EXPECT_EQ(read({ 0x01, 0xC5 }, 64, 100), DEVIO_TIMEOUT);
}

TEST_F(BulkOnly, SlowDataRunsOutOfTheTimeOut)
{
	plugLoader();
	struct Case {
		uint64_t timeoutMs; /* 0: none in the context */
		unsigned transfers;
	};
	/* Every IN transfer brings one byte and takes 20 s. After k transfers
	 * 20,000 k ms have passed; the read gives up once that exceeds T. */
	const std::vector<Case> cases = { { 0, 4 }, { 60000, 4 }, { 30000, 2 }, { 100000, 6 } };
	connect();
	// Each IN transfer carries one byte and moves the fake clock on by 20000 ms.
	bot.deliverInPieces(1, [this] { clock.advanceMs(20000); });
	for (const Case &c : cases) {
		const unsigned before = bot.inTransfers();
		EXPECT_EQ(read({ 0x01, 0xC5 }, 8, c.timeoutMs), DEVIO_TIMEOUT) << c.timeoutMs;
		// inTransfers keeps counting across commands, so each case counts the difference from
		// before.
		EXPECT_EQ(bot.inTransfers() - before, c.transfers) << c.timeoutMs;
		bot.flush();
	}
}

TEST_F(BulkOnly, RefusedInputSendsNothing)
{
	plugLoader();
	connect();
	struct Case {
		const char *what;
		uint32_t mode;
		bool withContext;
		Bytes input;
		bool nullInput;
		bool nullOutput;
		bool nullLength;
		DeviceIoRet expected;
	};
	// n must be 1 to 16, a write must carry at least n bytes after it and a read exactly n; for
	// example, Bytes(20, 0x11) starts with n = 0x11 = 17. Modes 1 and 2 are accepted. Modes 0, 3
	// and 4, and a missing context, give DEVIO_CALL_NOT_SUPPORTED.
	const std::vector<Case> cases = {
		{ "n = 0 write", 1, true, { 0x00, 0xAA }, false, false, false, DEVIO_ARGUMENTBAD },
		{ "n = 0 read", 2, true, { 0x00 }, false, false, false, DEVIO_ARGUMENTBAD },
		{ "n = 17 write", 1, true, Bytes(20, 0x11), false, false, false, DEVIO_ARGUMENTBAD },
		{ "n = 17 read", 2, true, Bytes(18, 0x11), false, false, false, DEVIO_ARGUMENTBAD },
		{ "write short of n", 1, true, { 0x04, 1, 2, 3 }, false, false, false,
		  DEVIO_ARGUMENTBAD },
		{ "read with data", 2, true, { 0x01, 0x12, 0x00 }, false, false, false,
		  DEVIO_ARGUMENTBAD },
		{ "empty input", 1, true, {}, false, false, false, DEVIO_ARGUMENTBAD },
		{ "null input", 1, true, { 1, 0 }, true, false, false, DEVIO_ARGUMENTBAD },
		{ "write null output", 1, true, { 1, 0 }, false, true, false, DEVIO_ARGUMENTBAD },
		{ "write null length", 1, true, { 1, 0 }, false, false, true, DEVIO_ARGUMENTBAD },
		{ "read null output", 2, true, { 1, 0 }, false, true, false, DEVIO_ARGUMENTBAD },
		{ "no context", 1, false, { 1, 0 }, false, false, false, DEVIO_CALL_NOT_SUPPORTED },
		{ "mode 4", 4, true, { 1, 0 }, false, false, false, DEVIO_CALL_NOT_SUPPORTED },
		{ "mode 0", 0, true, { 1, 0 }, false, false, false, DEVIO_CALL_NOT_SUPPORTED },
		{ "mode 3", 3, true, { 1, 0 }, false, false, false, DEVIO_CALL_NOT_SUPPORTED },
	};
	Bytes out(16, 0);
	for (const Case &c : cases) {
		_deviceContext ctx = bulkContext(c.mode);
		size_t length = 8;
		EXPECT_EQ(MassStorage_SendCmd_Ex_Libusb(handle, c.withContext ? &ctx : nullptr,
							c.nullInput ? nullptr : c.input.data(),
							c.input.size(), c.nullOutput ? nullptr : out.data(),
							c.nullLength ? nullptr : &length),
			  c.expected)
			<< c.what;
	}
	_deviceContext ctx = bulkContext(1);
	size_t length = 0;
	// A null handle is refused too.
	EXPECT_EQ(MassStorage_SendCmd_Ex_Libusb(nullptr, &ctx, out.data(), 2, out.data(), &length),
		  DEVIO_ARGUMENTBAD);
	// None of the refused calls put a transfer on the bus.
	EXPECT_EQ(usb->submitted(), 0u);

	/* Refusals take no tag. */
	ASSERT_EQ(write({ 0x01, 0x00 }), DEVIO_OK);
	// After all those refusals, the first accepted command still gets tag 1.
	EXPECT_EQ(bot.wrappers().at(0)[4], 1u);
}

TEST_F(BulkOnly, MangledStatusWrappersGetAClearAnswer)
{
	/* Status wrappers with random bytes changed, cut short or lengthened:
	 * each answer follows from the bytes the host could read, and nothing
	 * is handed out of a failed read. */
	plugLoader();
	connect();
	// A fixed seed makes a failing round repeat.
	std::mt19937 random(4242);
	// Each round sends exactly one command, and wrapper tags run 1, 2, 3, ..., so this counter
	// tracks the tag the host expects back.
	uint32_t tag = 0;
	for (int round = 0; round < 150; ++round) {
		const bool readMode = round % 3 == 0;
		Bytes sent;
		StatusFault fault;
		// Changes 0 to 2 random bytes, and in one round of four cuts or pads the wrapper to 0 to
		// 20 bytes, padding with 0x5A. sent keeps exactly what the device then sends.
		fault.rewrite = [&](Bytes &wrapper) {
			const int edits = static_cast<int>(random() % 3);
			for (int e = 0; e < edits; ++e)
				wrapper[random() % wrapper.size()] = static_cast<uint8_t>(random());
			if (random() % 4 == 0)
				wrapper.resize(random() % 21, 0x5A);
			/* A read only meets whole wrappers here; short ones make it
			 * wait (covered above). */
			if (readMode && wrapper.size() < 13)
				wrapper.resize(13, 0x00);
			sent = wrapper;
		};
		bot.spoilNextStatus(fault);
		tag++;
		const DeviceIoRet rc = readMode ? read({ 0x01, 0xC5 }, 20) : write({ 0x01, 0xF1 });

		/* What the host saw: at most the 13 bytes it asked for. */
		DeviceIoRet expected;
		// The tag is in bytes 4 to 7, little-endian, and the status in byte 12: 0 succeeds, 1 is a
		// failed command and any other value a communication failure. Edits to the other bytes
		// have no effect.
		const Bytes seen(sent.begin(), sent.begin() + std::min<size_t>(sent.size(), 13));
		if (seen.size() < 13) {
			expected = DEVIO_RECEIVE_DATA_INVALID;
		} else {
			const uint32_t replyTag = seen[4] | (seen[5] << 8) | (seen[6] << 16) |
						  (uint32_t(seen[7]) << 24);
			if (replyTag != tag)
				expected = DEVIO_RECEIVE_DATA_INVALID;
			else if (seen[12] == 0)
				expected = DEVIO_OK;
			else if (seen[12] == 1)
				expected = DEVIO_COMMAND_INVALID;
			else
				expected = DEVIO_COMMUNICATE_FAIL;
		}
		ASSERT_EQ(rc, expected) << "round " << round;
		if (readMode && rc != DEVIO_OK) {
			ASSERT_TRUE(std::all_of(output.begin(), output.end(),
						[](uint8_t b) { return b == 0xEE; }))
				<< "round " << round;
		}
		// Called between rounds, so that bytes of a wrapper longer than 13 (up to 7 more for 20
		// bytes) do not reach the next command.
		bot.flush();
	}
}

// In this table, 0 alone gives DEVIO_OK. Positive results and codes without their own entry, such
// as -13 and -100, give DEVIO_UNKOWN.
TEST(BulkOnlyResults, LibusbResultTable)
{
	const std::vector<std::pair<int, DeviceIoRet>> cases = {
		{ 0, DEVIO_OK },                  { -1, DEVIO_COMMUNICATE_FAIL },
		{ -2, DEVIO_ARGUMENTBAD },        { -3, DEVIO_PERMISSION_INVALID },
		{ -4, DEVIO_UNKOWN },             { -5, DEVIO_UNKOWN },
		{ -6, DEVIO_DEV_BUSY },           { -7, DEVIO_TIMEOUT },
		{ -8, DEVIO_UNKOWN },             { -9, DEVIO_UNKOWN },
		{ -10, DEVIO_COMMUNICATE_FAIL },  { -11, DEVIO_HOST_MEMORY },
		{ -12, DEVIO_CALL_NOT_SUPPORTED }, { -13, DEVIO_UNKOWN },
		{ -99, DEVIO_UNKOWN },            { -100, DEVIO_UNKOWN },
		{ 1, DEVIO_UNKOWN },
	};
	for (const auto &c : cases)
		EXPECT_EQ(MassStorage_Inner_Ret_Libusb2DeviceIo(c.first), c.second) << c.first;
}

} /* namespace */
