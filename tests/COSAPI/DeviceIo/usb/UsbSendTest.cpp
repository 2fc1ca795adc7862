/* Connect, send, reset and disconnect of the vendor-class USB transport
 * against an emulated device, through the real libusb. */
#include <gtest/gtest.h>

#include <errno.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "COSAPI/DeviceIo/DeviceIo.h"
#include "COSAPI/DeviceIo/USBWBF.h"
#include "COSAPI/DeviceIo/USBWBFLockTable.h"
#include "COSAPI/DeviceIo/UsbDeviceIds.h"
#include "COSAPI/DeviceIo/usb/UsbTransportTestSupport.h"
#include "sim/usb/ScriptedUsbDevice.h"
#include "sim/usb/UsbTestbed.h"
#include "support/FakeClock.h"
#include "support/TempDir.h"

namespace {

using cosapi::sim::EmulatedUsbDevice;
using cosapi::sim::ScriptedUsbDevice;
using cosapi::sim::UsbDeviceDesc;
using cosapi::sim::UsbTestbed;
using cosapi::sim::kUsbBulk;
using cosapi::sim::kUsbInterrupt;
using cosapi::usbwbf::USBWBFLockTable;

constexpr uint16_t kMaker = COSAPI_USB_VID_MAKER;
constexpr uint8_t kBulkOut = 0x02;
// Under the bit-7 direction rule, 0x81 is the bulk IN endpoint and 0x83 is the interrupt IN
// endpoint that interrupt-read mode uses.
constexpr uint8_t kBulkIn = 0x81;
constexpr uint8_t kInterruptIn = 0x83;
// The middle field is the emulated device's address in four hex digits, as the stall test builds
// it. The last field selects the interface, so this path names interface 0 of the device at
// address 5.
const char *const kPath = "0001:0005:00";

using usbtest::Bytes;
using usbtest::contextFor;
using usbtest::reversed;

class UsbSend : public usbtest::UsbTransportFixture<ScriptedUsbDevice>
{
protected:
	// The fixture is given the transport's connect, disconnect and send entry points, plus a
	// vendor-class device at address 5 that answers on the path above.
	UsbSend()
		: UsbTransportFixture({ USBWBF_Connect_Ex, USBWBF_DisConnect_Ex, USBWBF_SendCmd_Ex },
				      UsbDeviceDesc::vendorClass(kMaker, 0x0201, 5), kPath)
	{
	}
};

TEST_F(UsbSend, ConnectOpensClaimsAndSettles)
{
	connect();
	EXPECT_EQ(device->opens(), 1u);
	EXPECT_EQ(device->openClients(), 1u);
	EXPECT_EQ(device->claims(), 1u);
	// The clock records sleeps in microseconds, so 100000 is the 100 ms settle after connect.
	const auto sleeps = clock.sleeps();
	EXPECT_NE(std::find(sleeps.begin(), sleeps.end(), 100000u), sleeps.end())
		<< "connect waits 100 ms before first use";
	// Reset succeeds without submitting any transfer to the device.
	EXPECT_EQ(USBWBF_Reset_Ex(transport, nullptr, nullptr, nullptr), DEVIO_OK);
	EXPECT_EQ(device->submitted(), 0u);

	EXPECT_EQ(USBWBF_DisConnect_Ex(transport, nullptr), DEVIO_OK);
	transport = nullptr;
	EXPECT_EQ(device->openClients(), 0u);
	EXPECT_EQ(USBWBF_DisConnect_Ex(nullptr, nullptr), DEVIO_ARGUMENTBAD);
}

TEST_F(UsbSend, ConnectRefusals)
{
	UsbDeviceDesc noBulkOut = UsbDeviceDesc::vendorClass(kMaker, 0x0201, 6);
	// This device keeps bulk IN and interrupt IN but has no bulk OUT endpoint, which is why
	// connecting to address 6 below is refused.
	noBulkOut.interfaces[0].endpoints = { { 0x81, kUsbBulk, 512 }, { 0x83, kUsbInterrupt, 64 } };
	bed->addDevice(noBulkOut, &module);

	// The handle is seeded with a marker so the checks can confirm that no refused connect writes
	// to it.
	void *handle = reinterpret_cast<void *>(0x1);
	EXPECT_EQ(USBWBF_Connect_Ex(nullptr, nullptr, &handle), DEVIO_ARGUMENTBAD);
	EXPECT_EQ(USBWBF_Connect_Ex("", nullptr, &handle), DEVIO_ARGUMENTBAD);
	EXPECT_EQ(USBWBF_Connect_Ex(kPath, nullptr, nullptr), DEVIO_ARGUMENTBAD);
	// The refusals cover no device at address 9, no interface 1 on address 5, and the device at
	// address 6 that lacks bulk OUT.
	EXPECT_EQ(USBWBF_Connect_Ex("0001:0009:00", nullptr, &handle), DEVIO_UNKOWN);
	EXPECT_EQ(USBWBF_Connect_Ex("0001:0005:01", nullptr, &handle), DEVIO_UNKOWN);
	EXPECT_EQ(USBWBF_Connect_Ex("0001:0006:00", nullptr, &handle), DEVIO_UNKOWN);
	EXPECT_EQ(handle, reinterpret_cast<void *>(0x1));
	EXPECT_EQ(device->opens(), 0u);
}

TEST_F(UsbSend, WriteThenReadIsTheDefaultMode)
{
	connect();
	Bytes reply;
	ASSERT_EQ(send(nullptr, { 1, 2, 3, 4 }, reply), DEVIO_OK);
	EXPECT_EQ(reply, (Bytes{ 4, 3, 2, 1 }));
	// Modes 0, 3 and 5, like a null context, each write and then read. That makes four OUT
	// transfers in all, one per send.
	for (uint32_t mode : { 0u, 3u, 5u }) {
		_deviceContext ctx = contextFor(mode);
		ASSERT_EQ(send(&ctx, { 9, static_cast<uint8_t>(mode) }, reply), DEVIO_OK) << mode;
		EXPECT_EQ(reply, (Bytes{ static_cast<uint8_t>(mode), 9 })) << mode;
	}
	EXPECT_EQ(module.received(kBulkOut).size(), 4u);
}

TEST_F(UsbSend, WriteOnlyReadOnlyAndInterruptRead)
{
	connect();
	_deviceContext write = contextFor(DEVIO_MODE_WRITE_ONLY);
	const unsigned char request[3] = { 7, 8, 9 };
	ASSERT_EQ(USBWBF_SendCmd_Ex(transport, &write, request, 3, nullptr, nullptr), DEVIO_OK);
	ASSERT_EQ(module.received(kBulkOut).size(), 1u);
	EXPECT_EQ(module.received(kBulkOut)[0], (Bytes{ 7, 8, 9 }));

	/* A zero-length write is one empty transfer. */
	ASSERT_EQ(USBWBF_SendCmd_Ex(transport, &write, request, 0, nullptr, nullptr), DEVIO_OK);
	ASSERT_EQ(module.received(kBulkOut).size(), 2u);
	EXPECT_TRUE(module.received(kBulkOut)[1].empty());

	_deviceContext read = contextFor(DEVIO_MODE_READ_ONLY);
	Bytes reply;
	// The read-only send collects the reply that the scripted module queued for the earlier write
	// of 7, 8, 9.
	ASSERT_EQ(send(&read, {}, reply), DEVIO_OK);
	EXPECT_EQ(reply, (Bytes{ 9, 8, 7 }));

	module.queueIn(kInterruptIn, { 0xA5, 0x5A });
	_deviceContext interrupt = contextFor(USBWBF_MODE_INTERRUPT_READ);
	ASSERT_EQ(send(&interrupt, {}, reply), DEVIO_OK);
	EXPECT_EQ(reply, (Bytes{ 0xA5, 0x5A }));
}

TEST_F(UsbSend, InterruptReadWithoutEndpoint83ReturnsNothing)
{
	// The final false yields a device without the interrupt IN endpoint 0x83. Interrupt-read mode
	// then succeeds with zero bytes and submits nothing.
	bed->addDevice(UsbDeviceDesc::vendorClass(kMaker, 0x0201, 6, false), &module);
	ASSERT_EQ(USBWBF_Connect_Ex("0001:0006:00", nullptr, &transport), DEVIO_OK);
	_deviceContext interrupt = contextFor(USBWBF_MODE_INTERRUPT_READ);
	Bytes reply;
	ASSERT_EQ(send(&interrupt, {}, reply), DEVIO_OK);
	EXPECT_EQ(replyLength, 0u);
	EXPECT_EQ(device->submitted(), 0u);

	/* An interrupt IN endpoint at another address is not the one. */
	ScriptedUsbDevice other;
	UsbDeviceDesc at84 = UsbDeviceDesc::vendorClass(kMaker, 0x0201, 7);
	// Data waits on 0x84, but interrupt-read mode uses only 0x83, so the send returns no bytes and
	// submits nothing.
	at84.interfaces[0].endpoints = { { kBulkOut, kUsbBulk, 512 }, { kBulkIn, kUsbBulk, 512 },
					 { 0x84, kUsbInterrupt, 64 } };
	EmulatedUsbDevice &dev84 = bed->addDevice(at84, &other);
	other.queueIn(0x84, { 0x11 });
	void *handle = nullptr;
	ASSERT_EQ(USBWBF_Connect_Ex("0001:0007:00", nullptr, &handle), DEVIO_OK);
	unsigned char out[8];
	size_t length = sizeof(out);
	EXPECT_EQ(USBWBF_SendCmd_Ex(handle, &interrupt, nullptr, 0, out, &length), DEVIO_OK);
	EXPECT_EQ(length, 0u);
	EXPECT_EQ(dev84.submitted(), 0u);
	EXPECT_EQ(USBWBF_DisConnect_Ex(handle, nullptr), DEVIO_OK);
}

TEST_F(UsbSend, ReplyLongerThanTheCallersBuffer)
{
	connect();
	Bytes hundred(100);
	for (size_t i = 0; i < hundred.size(); ++i)
		hundred[i] = static_cast<uint8_t>(i);
	module.queueIn(kBulkIn, hundred);
	_deviceContext read = contextFor(DEVIO_MODE_READ_ONLY);
	Bytes reply;
	// A 100-byte reply does not fit a 64-byte buffer. The send reports the needed length of 100
	// and leaves the buffer with the fill it was sent with.
	EXPECT_EQ(send(&read, {}, reply, 64), DEVIO_BUFFER_TOO_SMALL);
	EXPECT_EQ(replyLength, 100u);
	EXPECT_EQ(reply, Bytes(64, 0xEE)) << "nothing copied";

	module.queueIn(kBulkIn, hundred);
	ASSERT_EQ(send(&read, {}, reply, 100), DEVIO_OK);
	EXPECT_EQ(reply, hundred);

	/* A full receive buffer's worth in one reply. */
	Bytes big(102400);
	for (size_t i = 0; i < big.size(); ++i)
		big[i] = static_cast<uint8_t>(i * 7);
	module.respondWith([&](const Bytes &) { return big; });
	ASSERT_EQ(send(nullptr, Bytes(60000, 1), reply, 102400), DEVIO_OK);
	EXPECT_EQ(reply, big);
	EXPECT_EQ(module.received(kBulkOut).back().size(), 60000u);
}

TEST_F(UsbSend, ArgumentChecksComeBeforeAnyTransfer)
{
	connect();
	_deviceContext write = contextFor(DEVIO_MODE_WRITE_ONLY);
	_deviceContext read = contextFor(DEVIO_MODE_READ_ONLY);
	_deviceContext both = contextFor(0);
	const unsigned char request[2] = { 1, 2 };
	unsigned char reply[8];
	size_t length = sizeof(reply);
	// The rejected calls are a null transport, a write with no request, a read with no reply
	// buffer or length, and a write-then-read missing any of the three. Each fails before anything
	// reaches the device.
	EXPECT_EQ(USBWBF_SendCmd_Ex(nullptr, &both, request, 2, reply, &length), DEVIO_ARGUMENTBAD);
	EXPECT_EQ(USBWBF_SendCmd_Ex(transport, &write, nullptr, 2, nullptr, nullptr),
		  DEVIO_ARGUMENTBAD);
	EXPECT_EQ(USBWBF_SendCmd_Ex(transport, &read, request, 2, nullptr, &length),
		  DEVIO_ARGUMENTBAD);
	EXPECT_EQ(USBWBF_SendCmd_Ex(transport, &read, request, 2, reply, nullptr), DEVIO_ARGUMENTBAD);
	EXPECT_EQ(USBWBF_SendCmd_Ex(transport, &both, request, 2, nullptr, &length),
		  DEVIO_ARGUMENTBAD);
	EXPECT_EQ(USBWBF_SendCmd_Ex(transport, &both, request, 2, reply, nullptr), DEVIO_ARGUMENTBAD);
	EXPECT_EQ(USBWBF_SendCmd_Ex(transport, &both, nullptr, 2, reply, &length), DEVIO_ARGUMENTBAD);
	EXPECT_EQ(device->submitted(), 0u);
}

TEST_F(UsbSend, TimedOutReadsAreNotRetried)
{
	connect();
	// The second argument sets a time-out of 40. A timed-out read is discarded once and not
	// retried, so each of the two reads adds exactly one discard.
	_deviceContext interrupt = contextFor(USBWBF_MODE_INTERRUPT_READ, 40);
	Bytes reply;
	EXPECT_EQ(send(&interrupt, {}, reply), DEVIO_TIMEOUT);
	EXPECT_EQ(device->discarded(), 1u);
	_deviceContext read = contextFor(DEVIO_MODE_READ_ONLY, 40);
	EXPECT_EQ(send(&read, {}, reply), DEVIO_TIMEOUT);
	EXPECT_EQ(device->discarded(), 2u);
	EXPECT_EQ(device->opens(), 1u) << "a time-out does not reopen";

	/* What arrives later is read normally (no time-out: it is due). */
	module.queueIn(kInterruptIn, { 1 });
	// No time-out is set here, and the data is already queued on 0x83.
	_deviceContext due = contextFor(USBWBF_MODE_INTERRUPT_READ);
	ASSERT_EQ(send(&due, {}, reply), DEVIO_OK);
	EXPECT_EQ(reply, Bytes{ 1 });
}

TEST_F(UsbSend, TimedOutWriteIsRepeatedOnceAfterAClaim)
{
	connect();
	// The module holds OUT transfers, so writes time out until it is released.
	module.holdOut(true);
	_deviceContext write = contextFor(DEVIO_MODE_WRITE_ONLY, 40);
	Bytes reply;
	EXPECT_EQ(send(&write, { 1 }, reply), DEVIO_TIMEOUT);
	/* Two writes (the claim between them is a no-op on a claimed
	 * interface), no reopen. */
	EXPECT_EQ(device->discarded(), 2u);
	EXPECT_EQ(device->opens(), 1u);
	module.holdOut(false);
	EXPECT_EQ(send(&write, { 1 }, reply), DEVIO_OK);
}

TEST_F(UsbSend, StalledWriteRetryCloseAndReopen)
{
	// stalls counts the -EPIPE failures queued on bulk OUT. For example, with 2 stalls the write
	// fails, a claim follows and the write fails again; the handle is then closed, the code sleeps
	// 32 ms and reopens, and the third write succeeds. That gives 3 attempts and 2 opens. From 4
	// stalls on, all four attempts fail.
	struct Case {
		unsigned stalls;
		DeviceIoRet result;
		unsigned attempts; /* OUT transfers the device saw */
		unsigned opens;
	};
	/* Write, claim and write again; on a second failure close, wait 32 ms,
	 * reopen and make one more such pass. */
	const Case cases[] = {
		{ 0, DEVIO_OK, 1, 1 },
		{ 1, DEVIO_OK, 2, 1 },
		{ 2, DEVIO_OK, 3, 2 },
		{ 3, DEVIO_OK, 4, 2 },
		{ 4, DEVIO_COMMUNICATE_FAIL, 4, 2 },
		{ 9, DEVIO_COMMUNICATE_FAIL, 4, 2 },
	};
	for (const Case &c : cases) {
		ScriptedUsbDevice side;
		// Each case gets a fresh device at address 10 plus the stall count, so its counters start
		// at zero.
		UsbDeviceDesc spec = UsbDeviceDesc::vendorClass(kMaker, 0x0201, 10 + c.stalls);
		EmulatedUsbDevice &dev = bed->addDevice(spec, &side);
		char path[16];
		std::snprintf(path, sizeof(path), "0001:%04x:00", spec.address);
		void *handle = nullptr;
		ASSERT_EQ(USBWBF_Connect_Ex(path, nullptr, &handle), DEVIO_OK);
		side.failNext(kBulkOut, -EPIPE, c.stalls);
		const size_t sleepsBefore = clock.sleeps().size();

		_deviceContext write = contextFor(DEVIO_MODE_WRITE_ONLY);
		const unsigned char request[2] = { 0xC0, 0xDE };
		EXPECT_EQ(USBWBF_SendCmd_Ex(handle, &write, request, 2, nullptr, nullptr), c.result)
			<< c.stalls << " stalls";
		EXPECT_EQ(side.attempts(kBulkOut), c.attempts) << c.stalls << " stalls";
		EXPECT_EQ(dev.opens(), c.opens) << c.stalls << " stalls";
		// Even when the write fails, the reopen succeeded, so the handle is open.
		EXPECT_EQ(dev.openClients(), 1u) << c.stalls << " stalls";
		const auto sleeps = clock.sleeps();
		// Exactly one 32000 µs sleep since the case began means the close-and-reopen pass ran.
		const bool paused = std::count(sleeps.begin() + static_cast<long>(sleepsBefore),
					       sleeps.end(), 32000u) == 1;
		EXPECT_EQ(paused, c.opens == 2) << c.stalls << " stalls";
		EXPECT_EQ(USBWBF_DisConnect_Ex(handle, nullptr), DEVIO_OK);
	}
}

TEST_F(UsbSend, WriteThenReadRetriesTheWriteButNeverReopens)
{
	connect();
	// One stall is absorbed by the write's retry after a claim. Two stalls fail without the reopen
	// that write-only mode would make.
	module.failNext(kBulkOut, -EPIPE, 1);
	Bytes reply;
	ASSERT_EQ(send(nullptr, { 1, 2 }, reply), DEVIO_OK);
	EXPECT_EQ(reply, (Bytes{ 2, 1 }));

	module.failNext(kBulkOut, -EPIPE, 2);
	EXPECT_EQ(send(nullptr, { 1, 2 }, reply), DEVIO_COMMUNICATE_FAIL);
	EXPECT_EQ(device->opens(), 1u);

	/* A failing read in this mode is returned as it is. */
	module.failNext(kBulkIn, -EPIPE, 1);
	EXPECT_EQ(send(nullptr, { 3 }, reply), DEVIO_COMMUNICATE_FAIL);
	EXPECT_EQ(device->opens(), 1u);
}

TEST_F(UsbSend, FailedReadReopensAndStillFails)
{
	connect();
	// Each read mode closes and reopens after a failed read, yet still reports the failure, and
	// the reopened handle then serves the next read.
	for (uint32_t mode : { DEVIO_MODE_READ_ONLY, USBWBF_MODE_INTERRUPT_READ }) {
		const uint8_t endpoint = mode == DEVIO_MODE_READ_ONLY ? kBulkIn : kInterruptIn;
		const unsigned opensBefore = device->opens();
		module.failNext(endpoint, -EPIPE, 1);
		_deviceContext read = contextFor(mode);
		Bytes reply;
		EXPECT_EQ(send(&read, {}, reply), DEVIO_COMMUNICATE_FAIL) << mode;
		EXPECT_EQ(device->opens(), opensBefore + 1) << mode;
		EXPECT_EQ(device->openClients(), 1u) << mode;
		/* The reopened device serves the next read. */
		module.queueIn(endpoint, { 0x42 });
		ASSERT_EQ(send(&read, {}, reply), DEVIO_OK) << mode;
		EXPECT_EQ(reply, Bytes{ 0x42 });
	}
}

TEST_F(UsbSend, VanishedDevice)
{
	connect();
	device->unplug();
	_deviceContext write = contextFor(DEVIO_MODE_WRITE_ONLY);
	_deviceContext read = contextFor(DEVIO_MODE_READ_ONLY);
	Bytes reply;
	/* Both writes fail, the reopen finds no device: the handle stays
	 * closed, and every mode reports the lost device as a communication
	 * failure, not as a fault of the caller's arguments. */
	EXPECT_EQ(send(&write, { 1 }, reply), DEVIO_COMMUNICATE_FAIL);
	EXPECT_EQ(device->openClients(), 0u);
	EXPECT_EQ(send(&read, {}, reply), DEVIO_COMMUNICATE_FAIL);
	_deviceContext interrupt = contextFor(USBWBF_MODE_INTERRUPT_READ);
	EXPECT_EQ(send(&interrupt, {}, reply), DEVIO_COMMUNICATE_FAIL);
	EXPECT_EQ(send(nullptr, { 1 }, reply), DEVIO_COMMUNICATE_FAIL);
	// None of the four sends reached the module's bulk OUT endpoint.
	EXPECT_EQ(module.received(kBulkOut).size(), 0u);
	/* Argument faults are still the caller's. */
	_deviceContext readInto = contextFor(DEVIO_MODE_READ_ONLY);
	EXPECT_EQ(USBWBF_SendCmd_Ex(transport, &readInto, nullptr, 0, nullptr, nullptr),
		  DEVIO_ARGUMENTBAD);
	size_t count = 9;
	size_t length = 0;
	// Enumeration with null buffers succeeds, and the preset count of 9 is overwritten with 0 once
	// the only device is gone.
	EXPECT_EQ(USBWBF_EnumDevice_Ex(nullptr, nullptr, &length, &count), DEVIO_OK);
	EXPECT_EQ(count, 0u);
}

TEST_F(UsbSend, ReadFromAVanishingDevice)
{
	connect();
	_deviceContext read = contextFor(DEVIO_MODE_READ_ONLY);
	Bytes reply;
	device->unplug();
	// The first read fails and its reopen finds no device. The second read then fails against the
	// closed handle.
	EXPECT_EQ(send(&read, {}, reply), DEVIO_COMMUNICATE_FAIL);
	EXPECT_EQ(device->openClients(), 0u) << "the reopen failed";
	EXPECT_EQ(send(&read, {}, reply), DEVIO_COMMUNICATE_FAIL);
}

TEST_F(UsbSend, ConnectionsOnOnePathShareTheirMutexesUntilTheLastGoes)
{
	// One key per direction is built from the path, and no entries exist before the first connect.
	const std::string writeKey = USBWBFLockTable::writeKey(kPath);
	const std::string readKey = USBWBFLockTable::readKey(kPath);
	EXPECT_EQ(writeKey, "USBWBF_Lock_out_0001:0005:00");
	EXPECT_EQ(readKey, "USBWBF_Lock_in_0001:0005:00");
	EXPECT_EQ(USBWBFLockTable::find(writeKey), nullptr);

	void *first = nullptr;
	void *second = nullptr;
	ASSERT_EQ(USBWBF_Connect_Ex(kPath, nullptr, &first), DEVIO_OK);
	auto write = USBWBFLockTable::find(writeKey);
	auto read = USBWBFLockTable::find(readKey);
	ASSERT_NE(write, nullptr);
	ASSERT_NE(read, nullptr);
	EXPECT_NE(write, read);
	ASSERT_EQ(USBWBF_Connect_Ex(kPath, nullptr, &second), DEVIO_OK);
	// A second connection on the same path gets the same two entries, not new ones.
	EXPECT_EQ(USBWBFLockTable::find(writeKey), write);
	EXPECT_EQ(USBWBFLockTable::find(readKey), read);
	// The test drops its own references so they cannot keep the entries alive for the checks after
	// the last disconnect.
	write.reset();
	read.reset();

	ASSERT_EQ(USBWBF_DisConnect_Ex(first, nullptr), DEVIO_OK);
	// The entries outlive the first disconnect, and the remaining connection still exchanges
	// through them.
	EXPECT_NE(USBWBFLockTable::find(writeKey), nullptr);
	EXPECT_NE(USBWBFLockTable::find(readKey), nullptr);
	Bytes reply(16);
	size_t length = reply.size();
	const unsigned char request[2] = { 5, 6 };
	ASSERT_EQ(USBWBF_SendCmd_Ex(second, nullptr, request, 2, reply.data(), &length), DEVIO_OK);
	EXPECT_EQ(length, 2u);
	ASSERT_EQ(USBWBF_DisConnect_Ex(second, nullptr), DEVIO_OK);
	// Both entries are gone once the last connection on the path disconnects.
	EXPECT_EQ(USBWBFLockTable::find(writeKey), nullptr);
	EXPECT_EQ(USBWBFLockTable::find(readKey), nullptr);
}

TEST_F(UsbSend, ThroughTheDispatcher)
{
	exchangeThroughTheDispatcher(30);
}

} /* namespace */
