/* Connect, exchange, reset and disconnect of the HID transport against an
 * emulated HID-class device, through the real libusb. */
#include <gtest/gtest.h>

#include <errno.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "COSAPI/DeviceIo/DevRegistry.h"
#include "COSAPI/DeviceIo/DeviceIo.h"
#include "COSAPI/DeviceIo/Hid.h"
#include "COSAPI/DeviceIo/usb/UsbTransportTestSupport.h"
#include "HidKindTable.h"
#include "sim/usb/HidUsbDevice.h"
#include "sim/usb/UsbTestbed.h"
#include "support/Eventually.h"
#include "support/FakeClock.h"
#include "support/TempDir.h"

namespace {

using cosapi::sim::EmulatedUsbDevice;
using cosapi::sim::HidUsbDevice;
using cosapi::sim::UsbDeviceDesc;
using cosapi::sim::UsbTestbed;
using cosapi::sim::kUsbBulk;
using cosapi::sim::kUsbInterrupt;
using hidtest::kMaker;

// kIn has the direction bit 0x80 set and kOut does not. These are the interrupt endpoints that the
// tests count attempts on.
constexpr uint8_t kOut = 0x02;
constexpr uint8_t kIn = 0x81;
// Bus 1, address 5, interface 0 in the bus:address:interface hex form. It names the fixture's
// device, which is added at address 5.
const char *const kPath = "0001:0005:00";

using usbtest::Bytes;
using usbtest::contextFor;
using usbtest::reversed;

// Byte i is seed + 13 * i modulo 256, so pattern(3, 1) is {1, 14, 27}. Because 13 is odd, any 256
// consecutive bytes are all different, so a chunk sent out of place or twice changes the result.
Bytes pattern(size_t length, uint8_t seed)
{
	Bytes out(length);
	for (size_t i = 0; i < length; ++i)
		out[i] = static_cast<uint8_t>(seed + i * 13);
	return out;
}

// The tests use the base fixture's device, module, transport and clock members and its connect and
// send helpers. Each of those calls goes to the three HID entry points passed in here.
class HidSend : public usbtest::UsbTransportFixture<HidUsbDevice>
{
protected:
	// Product 0x0F01 is the pair of the code-29 row, which ThroughTheDispatcher dispatches to.
	HidSend()
		: UsbTransportFixture({ Hid_Connect_Ex, Hid_DisConnect_Ex, Hid_SendCmd_Ex },
				      UsbDeviceDesc::hidClass(kMaker, 0x0F01, 5), kPath)
	{
	}
};

// The fake clock records requested sleeps in microseconds, so 128000 is the 128 ms wait. Reset
// with null arguments succeeds without submitting a transfer. Disconnect closes the only client,
// and a second disconnect with a null handle is refused.
TEST_F(HidSend, ConnectSettlesAndDoesNotClaim)
{
	connect();
	EXPECT_EQ(device->opens(), 1u);
	EXPECT_EQ(device->openClients(), 1u);
	EXPECT_EQ(device->claims(), 0u) << "the interface is claimed only when needed";
	const auto sleeps = clock.sleeps();
	EXPECT_NE(std::find(sleeps.begin(), sleeps.end(), 128000u), sleeps.end())
		<< "connect waits 128 ms before first use";
	EXPECT_EQ(Hid_Reset_Ex(transport, nullptr, nullptr, nullptr), DEVIO_OK);
	EXPECT_EQ(device->submitted(), 0u);

	EXPECT_EQ(Hid_DisConnect_Ex(transport, nullptr), DEVIO_OK);
	transport = nullptr;
	EXPECT_EQ(device->openClients(), 0u);
	EXPECT_EQ(Hid_DisConnect_Ex(nullptr, nullptr), DEVIO_ARGUMENTBAD);
}

// Each refused path hits a different case: address 9 has no device, the fixture device has no
// interface 1, address 6 has no OUT interrupt endpoint, address 7's OUT endpoint is bulk, address
// 8 is vendor class, and the last path has a trailing space.
TEST_F(HidSend, ConnectRefusals)
{
	UsbDeviceDesc inOnly = UsbDeviceDesc::hidClass(kMaker, 0x0F01, 6);
	inOnly.interfaces[0].endpoints = { { 0x81, kUsbInterrupt, 64 } };
	EmulatedUsbDevice &inOnlyDevice = bed->addDevice(inOnly, &module);
	/* Bulk endpoints on a HID interface do not count. */
	UsbDeviceDesc bulk = UsbDeviceDesc::hidClass(kMaker, 0x0F01, 7);
	bulk.interfaces[0].endpoints = { { 0x81, kUsbInterrupt, 64 }, { 0x02, kUsbBulk, 64 } };
	bed->addDevice(bulk, &module);
	EmulatedUsbDevice &vendor =
		bed->addDevice(UsbDeviceDesc::vendorClass(kMaker, 0x0F01, 8), &module);

	// A sentinel that must survive: a refused connect never writes the out handle, and no device
	// is opened.
	void *handle = reinterpret_cast<void *>(0x1);
	EXPECT_EQ(Hid_Connect_Ex(nullptr, nullptr, &handle), DEVIO_ARGUMENTBAD);
	EXPECT_EQ(Hid_Connect_Ex("", nullptr, &handle), DEVIO_ARGUMENTBAD);
	EXPECT_EQ(Hid_Connect_Ex(kPath, nullptr, nullptr), DEVIO_ARGUMENTBAD);
	EXPECT_EQ(Hid_Connect_Ex("0001:0009:00", nullptr, &handle), DEVIO_UNKOWN);
	EXPECT_EQ(Hid_Connect_Ex("0001:0005:01", nullptr, &handle), DEVIO_UNKOWN);
	EXPECT_EQ(Hid_Connect_Ex("0001:0006:00", nullptr, &handle), DEVIO_UNKOWN);
	EXPECT_EQ(Hid_Connect_Ex("0001:0007:00", nullptr, &handle), DEVIO_UNKOWN);
	EXPECT_EQ(Hid_Connect_Ex("0001:0008:00", nullptr, &handle), DEVIO_UNKOWN);
	EXPECT_EQ(Hid_Connect_Ex("0001:0005:00 ", nullptr, &handle), DEVIO_UNKOWN);
	EXPECT_EQ(handle, reinterpret_cast<void *>(0x1));
	EXPECT_EQ(device->opens(), 0u);
	EXPECT_EQ(inOnlyDevice.opens(), 0u);
	EXPECT_EQ(vendor.opens(), 0u);
}

// The default responder reverses the request, so {1, 2, 3, 4} comes back as {4, 3, 2, 1}. The null
// context and modes 0, 3, 4 and 5 all write and then read, which makes five requests before the
// 1000-byte one.
TEST_F(HidSend, WriteThenReadIsTheDefaultMode)
{
	connect();
	Bytes reply;
	ASSERT_EQ(send(nullptr, { 1, 2, 3, 4 }, reply), DEVIO_OK);
	EXPECT_EQ(reply, (Bytes{ 4, 3, 2, 1 }));
	/* Mode 4 is a write and a read here too. */
	for (uint32_t mode : { 0u, 3u, 4u, 5u }) {
		_deviceContext ctx = contextFor(mode);
		ASSERT_EQ(send(&ctx, { 9, static_cast<uint8_t>(mode) }, reply), DEVIO_OK) << mode;
		EXPECT_EQ(reply, (Bytes{ static_cast<uint8_t>(mode), 9 })) << mode;
	}
	EXPECT_EQ(module.requests().size(), 5u);
	/* The request goes out as it is, in one transfer. */
	ASSERT_EQ(send(nullptr, pattern(1000, 3), reply, 2000), DEVIO_OK);
	EXPECT_EQ(module.requests().back(), pattern(1000, 3));
	EXPECT_EQ(reply, reversed(pattern(1000, 3)));
}

// The read length is min(capacity, 102400). A capacity of 102401 or 300000 therefore asks for
// 102400, while 1, 64 and 65 ask for exactly themselves.
TEST_F(HidSend, EachReadAsksForTheCallersLengthUpToTheBufferSize)
{
	connect();
	module.respondWith([](const Bytes &) { return Bytes{ 0x5A }; });
	const struct {
		size_t capacity;
		size_t asked;
	} cases[] = { { 1, 1 },	    { 64, 64 },	      { 65, 65 },	  { 4096, 4096 },
		      { 102400, 102400 }, { 102401, 102400 }, { 300000, 102400 } };
	for (const auto &c : cases) {
		Bytes reply;
		ASSERT_EQ(send(nullptr, { 1 }, reply, c.capacity), DEVIO_OK) << c.capacity;
		EXPECT_EQ(reply, Bytes{ 0x5A }) << c.capacity;
		ASSERT_FALSE(module.readSizes().empty());
		EXPECT_EQ(module.readSizes().back(), c.asked) << c.capacity;
	}

	/* A reply that fills the receive buffer. */
	const Bytes big = pattern(102400, 7);
	module.respondWith([&](const Bytes &) { return big; });
	Bytes reply;
	ASSERT_EQ(send(nullptr, { 2 }, reply, 102400), DEVIO_OK);
	EXPECT_EQ(reply, big);
	ASSERT_EQ(send(nullptr, { 2 }, reply, 200000), DEVIO_OK);
	EXPECT_EQ(reply, big);
}

// respondWith(nullptr) stops automatic replies, so the only reply is the one queued. A write-only
// call accepts null reply pointers.
TEST_F(HidSend, WriteOnlyAndReadOnly)
{
	connect();
	module.respondWith(nullptr);
	_deviceContext write = contextFor(DEVIO_MODE_WRITE_ONLY);
	const unsigned char request[3] = { 7, 8, 9 };
	ASSERT_EQ(Hid_SendCmd_Ex(transport, &write, request, 3, nullptr, nullptr), DEVIO_OK);
	ASSERT_EQ(module.requests().size(), 1u);
	EXPECT_EQ(module.requests()[0], (Bytes{ 7, 8, 9 }));
	EXPECT_TRUE(module.readSizes().empty()) << "a write-only call reads nothing";

	/* A zero-length write is one empty transfer. */
	ASSERT_EQ(Hid_SendCmd_Ex(transport, &write, request, 0, nullptr, nullptr), DEVIO_OK);
	ASSERT_EQ(module.requests().size(), 2u);
	EXPECT_TRUE(module.requests()[1].empty());

	module.queueReply({ 0xA5, 0x5A, 0x01 });
	_deviceContext read = contextFor(DEVIO_MODE_READ_ONLY);
	Bytes reply;
	ASSERT_EQ(send(&read, {}, reply, 64), DEVIO_OK);
	EXPECT_EQ(reply, (Bytes{ 0xA5, 0x5A, 0x01 }));
	// The read-only call asks for exactly the 64 bytes given as capacity.
	EXPECT_EQ(module.readSizes(), std::vector<size_t>{ 64 });
	EXPECT_EQ(module.requests().size(), 2u) << "a read-only call writes nothing";
	EXPECT_EQ(device->claims(), 0u);
}

// With at most 64 bytes accepted per transfer, 300 bytes go out as 64 + 64 + 64 + 64 + 44. Joining
// the parts must give back the request, so each transfer starts at the first byte not yet
// accepted. A short transfer alone triggers no claim.
TEST_F(HidSend, LongWritesContinueFromTheFirstUnsentByte)
{
	connect();
	module.acceptAtMost(64);
	_deviceContext write = contextFor(DEVIO_MODE_WRITE_ONLY);
	const Bytes request = pattern(300, 1);
	ASSERT_EQ(Hid_SendCmd_Ex(transport, &write, request.data(), request.size(), nullptr, nullptr),
		  DEVIO_OK);
	const std::vector<Bytes> parts = module.requests();
	ASSERT_EQ(parts.size(), 5u);
	Bytes joined;
	for (size_t i = 0; i < parts.size(); ++i) {
		EXPECT_EQ(parts[i].size(), i < 4 ? 64u : 44u) << i;
		joined.insert(joined.end(), parts[i].begin(), parts[i].end());
	}
	EXPECT_EQ(joined, request);
	EXPECT_EQ(device->claims(), 0u);
}

// A transfer that moves zero bytes counts as a failure rather than progress. It is retried once
// after a claim and then fails, giving two OUT attempts. A default-mode send then fails at its
// write and never reads.
TEST_F(HidSend, ADeviceThatTakesNothingEndsTheWrite)
{
	connect();
	module.acceptAtMost(0);
	_deviceContext write = contextFor(DEVIO_MODE_WRITE_ONLY);
	const Bytes request = pattern(10, 1);
	EXPECT_EQ(Hid_SendCmd_Ex(transport, &write, request.data(), request.size(), nullptr, nullptr),
		  DEVIO_COMMUNICATE_FAIL);
	/* Once, and once more after a claim: never a loop without end. */
	EXPECT_EQ(module.attempts(kOut), 2u);
	EXPECT_EQ(device->claims(), 1u);
	Bytes reply;
	EXPECT_EQ(send(nullptr, request, reply), DEVIO_COMMUNICATE_FAIL);
	EXPECT_EQ(module.attempts(kIn), 0u) << "no read after a failed write";
}

// For each mode, connect leaves the kernel driver bound. The first exchange detaches it and claims
// once, and disconnect reattaches it. Addresses 10 + mode keep every round on a new device with
// fresh counters.
TEST_F(HidSend, KernelDriverIsDetachedOnDemandAndReattachedAtDisconnect)
{
	for (uint32_t mode : { 0u, DEVIO_MODE_WRITE_ONLY, DEVIO_MODE_READ_ONLY }) {
		HidUsbDevice side;
		side.respondWith(reversed);
		UsbDeviceDesc spec = UsbDeviceDesc::hidClass(kMaker, 0x0F01, 10 + mode);
		spec.interfaces[0].kernelDriver = true;
		EmulatedUsbDevice &held = bed->addDevice(spec, &side);
		char path[16];
		std::snprintf(path, sizeof(path), "0001:%04x:00", spec.address);
		void *handle = nullptr;
		ASSERT_EQ(Hid_Connect_Ex(path, nullptr, &handle), DEVIO_OK) << mode;
		EXPECT_TRUE(held.kernelDriverBound(0));

		_deviceContext ctx = contextFor(mode);
		const unsigned char request[2] = { 0xC0, 0xDE };
		if (mode == DEVIO_MODE_READ_ONLY)
			side.queueReply({ 0x42 });
		unsigned char reply[8] = {};
		size_t length = sizeof(reply);
		ASSERT_EQ(Hid_SendCmd_Ex(handle, &ctx, request, 2, reply, &length), DEVIO_OK) << mode;
		EXPECT_EQ(held.detaches(), 1u) << mode;
		EXPECT_EQ(held.claims(), 1u) << mode;
		EXPECT_FALSE(held.kernelDriverBound(0)) << mode;
		if (mode == DEVIO_MODE_WRITE_ONLY) {
			EXPECT_EQ(side.requests(), std::vector<Bytes>{ Bytes({ 0xC0, 0xDE }) });
		} else {
			// In mode 0 the reversed {0xC0, 0xDE} gives length 2 and 0xDE first. Read-only returns
			// the single queued 0x42.
			ASSERT_EQ(length, mode == 0 ? 2u : 1u) << mode;
			EXPECT_EQ(reply[0], mode == 0 ? 0xDE : 0x42) << mode;
		}

		/* Claimed now: the next exchange goes straight through. */
		length = sizeof(reply);
		if (mode == DEVIO_MODE_READ_ONLY)
			side.queueReply({ 0x43 });
		ASSERT_EQ(Hid_SendCmd_Ex(handle, &ctx, request, 2, reply, &length), DEVIO_OK) << mode;
		EXPECT_EQ(held.claims(), 1u) << mode;

		ASSERT_EQ(Hid_DisConnect_Ex(handle, nullptr), DEVIO_OK);
		EXPECT_EQ(held.attaches(), 1u) << mode;
		EXPECT_TRUE(held.kernelDriverBound(0)) << mode;
		EXPECT_EQ(held.openClients(), 0u) << mode;
	}
}

// This checks that the driver taken at the first claim is still given back at disconnect even
// after a later claim. The three OUT attempts are the first write, the failed one and its repeat.
TEST_F(HidSend, ALaterClaimStillGivesTheDriverBack)
{
	UsbDeviceDesc spec = UsbDeviceDesc::hidClass(kMaker, 0x0F01, 9);
	spec.interfaces[0].kernelDriver = true;
	EmulatedUsbDevice &held = bed->addDevice(spec, &module);
	connect("0001:0009:00");
	_deviceContext write = contextFor(DEVIO_MODE_WRITE_ONLY);
	const unsigned char request[1] = { 1 };
	ASSERT_EQ(Hid_SendCmd_Ex(transport, &write, request, 1, nullptr, nullptr), DEVIO_OK);
	ASSERT_EQ(held.detaches(), 1u);

	/* A bus error: the interface, ours already, is claimed once more (libusb
	 * finds it claimed and asks the kernel nothing) and the write repeated. */
	module.failNext(kOut, -EPROTO);
	ASSERT_EQ(Hid_SendCmd_Ex(transport, &write, request, 1, nullptr, nullptr), DEVIO_OK);
	EXPECT_EQ(module.attempts(kOut), 3u);
	EXPECT_EQ(held.detaches(), 1u);

	ASSERT_EQ(Hid_DisConnect_Ex(transport, nullptr), DEVIO_OK);
	transport = nullptr;
	EXPECT_EQ(held.attaches(), 1u);
	EXPECT_TRUE(held.kernelDriverBound(0));
}

// contextFor with 40 sets a flagged time-out. While holdOut keeps the OUT transfer pending, the
// write times out and its transfer is discarded with no retry and no claim.
TEST_F(HidSend, TimeOutsAreReturnedAtOnce)
{
	connect();
	module.respondWith(nullptr);
	module.holdOut(true);
	_deviceContext write = contextFor(DEVIO_MODE_WRITE_ONLY, 40);
	Bytes reply;
	EXPECT_EQ(send(&write, { 1 }, reply), DEVIO_TIMEOUT);
	EXPECT_EQ(device->discarded(), 1u) << "no second write after a time-out";
	EXPECT_EQ(device->claims(), 0u);
	module.holdOut(false);

	_deviceContext read = contextFor(DEVIO_MODE_READ_ONLY, 40);
	EXPECT_EQ(send(&read, {}, reply), DEVIO_TIMEOUT);
	EXPECT_EQ(device->discarded(), 2u) << "no second read after a time-out";

	// Here the write goes through, but respondWith(nullptr) leaves no reply, so the read times
	// out. That is the third discard.
	_deviceContext both = contextFor(0, 40);
	EXPECT_EQ(send(&both, { 2 }, reply), DEVIO_TIMEOUT);
	EXPECT_EQ(device->discarded(), 3u);
	EXPECT_EQ(device->claims(), 0u);
	EXPECT_EQ(device->opens(), 1u);

	/* What arrives later is read normally (no time-out: it is due). */
	module.queueReply({ 1 });
	_deviceContext due = contextFor(DEVIO_MODE_READ_ONLY);
	ASSERT_EQ(send(&due, {}, reply), DEVIO_OK);
	EXPECT_EQ(reply, Bytes{ 1 });

	/* A time-out value without its flag is none: a late reply is still
	 * read. The reply comes once the read is pending and a 1 ms time-out,
	 * were one armed, had its chance to end it; with none armed that grace
	 * only delays the reply, so the verdict does not hang on it. */
	const unsigned submitted = device->submitted();
	// The thread first waits until the read is submitted, then allows up to 100 ms for a discard
	// that must not come, then queues the reply and wakes the device.
	std::thread late([&] {
		cosapi::test::eventually([&] { return device->submitted() != submitted; });
		cosapi::test::eventually([&] { return device->discarded() != 3; },
					 std::chrono::milliseconds(100));
		module.queueReply({ 2 });
		device->wake();
	});
	_deviceContext unflagged = contextFor(DEVIO_MODE_READ_ONLY);
	unflagged.timeout = 1;
	EXPECT_EQ(send(&unflagged, {}, reply), DEVIO_OK);
	late.join();
	EXPECT_EQ(reply, Bytes{ 2 });
	// Still three discards: the unflagged 1 ms value armed nothing.
	EXPECT_EQ(device->discarded(), 3u);
}

// Each case names the failing endpoint, its status and failure count, the expected result, and the
// attempts and claims that must follow.
TEST_F(HidSend, FailedTransfers)
{
	struct Case {
		const char *what;
		uint32_t mode;
		uint8_t endpoint;
		int status;
		unsigned failures;
		DeviceIoRet result;
		unsigned outAttempts;
		unsigned inAttempts;
		unsigned claims;
	};
	const uint32_t W = DEVIO_MODE_WRITE_ONLY;
	const uint32_t R = DEVIO_MODE_READ_ONLY;
	/* Only an I/O error (bus error) is claimed and repeated, once per
	 * write and once per read-only read. */
	const Case cases[] = {
		{ "stalled write", W, kOut, -EPIPE, 1, DEVIO_UNKOWN, 1, 0, 0 },
		{ "stalled read", R, kIn, -EPIPE, 1, DEVIO_UNKOWN, 0, 1, 0 },
		{ "stalled reply", 0, kIn, -EPIPE, 1, DEVIO_UNKOWN, 1, 1, 0 },
		{ "write bus error", W, kOut, -EPROTO, 1, DEVIO_OK, 2, 0, 1 },
		{ "write bus errors", W, kOut, -EPROTO, 2, DEVIO_COMMUNICATE_FAIL, 2, 0, 1 },
		{ "read bus error", R, kIn, -EPROTO, 1, DEVIO_OK, 0, 2, 1 },
		{ "read bus errors", R, kIn, -EPROTO, 2, DEVIO_COMMUNICATE_FAIL, 0, 2, 1 },
		{ "request bus error", 0, kOut, -EPROTO, 1, DEVIO_OK, 2, 1, 1 },
		{ "reply bus error", 0, kIn, -EPROTO, 1, DEVIO_COMMUNICATE_FAIL, 1, 1, 0 },
	};
	// Each case gets its own device at address 20 upward, so attempt and claim counters start at
	// zero.
	uint8_t address = 20;
	for (const Case &c : cases) {
		HidUsbDevice side;
		side.respondWith(reversed);
		EmulatedUsbDevice &dev =
			bed->addDevice(UsbDeviceDesc::hidClass(kMaker, 0x0F01, address), &side);
		char path[16];
		std::snprintf(path, sizeof(path), "0001:%04x:00", address++);
		void *handle = nullptr;
		ASSERT_EQ(Hid_Connect_Ex(path, nullptr, &handle), DEVIO_OK) << c.what;
		side.failNext(c.endpoint, c.status, c.failures);
		if (c.mode == R)
			side.queueReply({ 0x42 });

		_deviceContext ctx = contextFor(c.mode);
		const unsigned char request[2] = { 0xC0, 0xDE };
		unsigned char reply[8];
		std::fill(reply, reply + sizeof(reply), 0xEE);
		size_t length = sizeof(reply);
		EXPECT_EQ(Hid_SendCmd_Ex(handle, &ctx, request, 2, reply, &length), c.result) << c.what;
		EXPECT_EQ(side.attempts(kOut), c.outAttempts) << c.what;
		EXPECT_EQ(side.attempts(kIn), c.inAttempts) << c.what;
		EXPECT_EQ(dev.claims(), c.claims) << c.what;
		// On any failure, the caller's length and the 0xEE fill are left untouched.
		if (c.result != DEVIO_OK) {
			EXPECT_EQ(length, sizeof(reply)) << c.what;
			EXPECT_EQ(reply[0], 0xEE) << c.what;
		}
		EXPECT_EQ(Hid_DisConnect_Ex(handle, nullptr), DEVIO_OK);
	}
}

// A 100-byte reply to a 64-byte read overflows and returns DEVIO_UNKOWN. A reply of exactly 64
// bytes fits. A 3-byte reply into 64 sets the length to 3 and writes nothing past it.
TEST_F(HidSend, OversizedAndShortReplies)
{
	connect();
	_deviceContext read = contextFor(DEVIO_MODE_READ_ONLY);
	Bytes reply;

	/* More than the read asked for: the device overflows the transfer. */
	module.queueReply(pattern(100, 9));
	EXPECT_EQ(send(&read, {}, reply, 64), DEVIO_UNKOWN);
	EXPECT_EQ(replyLength, 64u) << "length left alone";
	EXPECT_EQ(reply, Bytes(64, 0xEE)) << "nothing copied";

	module.queueReply(pattern(64, 9));
	ASSERT_EQ(send(&read, {}, reply, 64), DEVIO_OK);
	EXPECT_EQ(reply, pattern(64, 9));

	module.queueReply({ 1, 2, 3 });
	Bytes wide(64, 0xEE);
	size_t length = wide.size();
	ASSERT_EQ(Hid_SendCmd_Ex(transport, &read, nullptr, 0, wide.data(), &length), DEVIO_OK);
	EXPECT_EQ(length, 3u);
	EXPECT_EQ(Bytes(wide.begin(), wide.begin() + 3), (Bytes{ 1, 2, 3 }));
	EXPECT_EQ(Bytes(wide.begin() + 3, wide.end()), Bytes(61, 0xEE)) << "no byte past the reply";

	/* An empty reply is a reply of length 0. */
	module.respondWith([](const Bytes &) { return Bytes(); });
	module.queueReply({});
	ASSERT_EQ(send(nullptr, { 1 }, reply, 64), DEVIO_OK);
	EXPECT_EQ(replyLength, 0u);
}

// The fixed seed makes the 150 rounds repeatable. Capacities run from 1 to 300 and replies from 0
// to 399 bytes, so both the fitting and the overflowing branch are hit, including empty replies.
TEST_F(HidSend, RandomReplySizesNeverReachPastTheCallersLength)
{
	connect();
	module.respondWith(nullptr);
	std::mt19937 random(0x48494430u);
	_deviceContext read = contextFor(DEVIO_MODE_READ_ONLY);
	for (int round = 0; round < 150; ++round) {
		const size_t capacity = 1 + random() % 300;
		const size_t replySize = random() % 400;
		const Bytes message = pattern(replySize, static_cast<uint8_t>(round));
		module.queueReply(message);
		/* The caller's buffer, with guard bytes behind the length it gives. */
		Bytes buffer(capacity + 16, 0xEE);
		size_t length = capacity;
		const DeviceIoRet rc =
			Hid_SendCmd_Ex(transport, &read, nullptr, 0, buffer.data(), &length);
		if (replySize <= capacity) {
			ASSERT_EQ(rc, DEVIO_OK) << round;
			ASSERT_EQ(length, replySize) << round;
			EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + static_cast<long>(replySize)),
				  message)
				<< round;
			EXPECT_EQ(Bytes(buffer.begin() + static_cast<long>(replySize), buffer.end()),
				  Bytes(buffer.size() - replySize, 0xEE))
				<< round;
		} else {
			ASSERT_EQ(rc, DEVIO_UNKOWN) << round;
			EXPECT_EQ(length, capacity) << round;
			EXPECT_EQ(buffer, Bytes(capacity + 16, 0xEE)) << round;
		}
	}
}

// After unplug, every mode fails before any request reaches the module, and no claim is made.
// Enumeration with a null buffer and zero length still succeeds and overwrites the count of 9 with
// 0. Connect fails and leaves the out handle null.
TEST_F(HidSend, VanishedDevice)
{
	connect();
	device->unplug();
	_deviceContext write = contextFor(DEVIO_MODE_WRITE_ONLY);
	_deviceContext read = contextFor(DEVIO_MODE_READ_ONLY);
	Bytes reply;
	EXPECT_EQ(send(&write, { 1 }, reply), DEVIO_UNKOWN);
	EXPECT_EQ(send(&read, {}, reply), DEVIO_UNKOWN);
	EXPECT_EQ(send(nullptr, { 1 }, reply), DEVIO_UNKOWN);
	EXPECT_EQ(device->claims(), 0u) << "a vanished device is not claimed";
	EXPECT_TRUE(module.requests().empty());
	size_t count = 9;
	size_t length = 0;
	EXPECT_EQ(Hid_EnumDevice_FPModule_Ex(nullptr, nullptr, &length, &count), DEVIO_OK);
	EXPECT_EQ(count, 0u);
	void *again = nullptr;
	EXPECT_EQ(Hid_Connect_Ex(kPath, nullptr, &again), DEVIO_UNKOWN);
	EXPECT_EQ(again, nullptr);
}

// With no time-out, the read blocks until something ends it. The loop waits for the transfer to be
// submitted so that the unplug lands during the read, which must then return DEVIO_UNKOWN;
// otherwise join would not return.
TEST_F(HidSend, ADeviceThatGoesAwayDuringAReadEndsIt)
{
	connect();
	module.respondWith(nullptr);
	_deviceContext read = contextFor(DEVIO_MODE_READ_ONLY); /* no time-out */
	DeviceIoRet result = DEVIO_OK;
	std::thread reader([&] {
		Bytes reply(64);
		size_t length = reply.size();
		result = Hid_SendCmd_Ex(transport, &read, nullptr, 0, reply.data(), &length);
	});
	while (device->submitted() == 0)
		std::this_thread::yield();
	device->unplug();
	reader.join();
	EXPECT_EQ(result, DEVIO_UNKOWN);
}

// Read-only calls need a reply buffer and length, and write-only calls need a request when the
// length is nonzero. A null context acts like mode 0 and needs both. None of the refusals submits
// a transfer.
TEST_F(HidSend, ArgumentChecksComeBeforeAnyTransfer)
{
	connect();
	_deviceContext write = contextFor(DEVIO_MODE_WRITE_ONLY);
	_deviceContext read = contextFor(DEVIO_MODE_READ_ONLY);
	_deviceContext both = contextFor(0);
	const unsigned char request[2] = { 1, 2 };
	unsigned char reply[8];
	size_t length = sizeof(reply);
	EXPECT_EQ(Hid_SendCmd_Ex(nullptr, &both, request, 2, reply, &length), DEVIO_ARGUMENTBAD);
	EXPECT_EQ(Hid_SendCmd_Ex(transport, &write, nullptr, 2, nullptr, nullptr), DEVIO_ARGUMENTBAD);
	EXPECT_EQ(Hid_SendCmd_Ex(transport, &read, request, 2, nullptr, &length), DEVIO_ARGUMENTBAD);
	EXPECT_EQ(Hid_SendCmd_Ex(transport, &read, request, 2, reply, nullptr), DEVIO_ARGUMENTBAD);
	EXPECT_EQ(Hid_SendCmd_Ex(transport, &both, request, 2, nullptr, &length), DEVIO_ARGUMENTBAD);
	EXPECT_EQ(Hid_SendCmd_Ex(transport, &both, request, 2, reply, nullptr), DEVIO_ARGUMENTBAD);
	EXPECT_EQ(Hid_SendCmd_Ex(transport, &both, nullptr, 2, reply, &length), DEVIO_ARGUMENTBAD);
	EXPECT_EQ(Hid_SendCmd_Ex(transport, nullptr, nullptr, 2, reply, &length), DEVIO_ARGUMENTBAD);
	EXPECT_EQ(Hid_Inner_SendCmd_Ex(nullptr, &both, request, 2, reply, &length), DEVIO_ARGUMENTBAD);
	EXPECT_EQ(device->submitted(), 0u);
}

// Every kind's send entry, including the SKF one and the kinds' own, runs the same reversed
// exchange on one connection. Tags 0 to 37 make each reply distinct.
TEST_F(HidSend, EveryKindsSendEntryRunsTheExchange)
{
	connect();
	uint8_t tag = 0;
	for (const hidtest::HidKind &kind : hidtest::hidKinds()) {
		unsigned char request[2] = { 0x10, tag++ };
		unsigned char reply[4] = {};
		size_t length = sizeof(reply);
		ASSERT_EQ(kind.send(transport, nullptr, request, 2, reply, &length), DEVIO_OK)
			<< kind.name;
		ASSERT_EQ(length, 2u) << kind.name;
		EXPECT_EQ(reply[0], request[1]) << kind.name;
		EXPECT_EQ(reply[1], 0x10) << kind.name;
	}
}

// Each kind's code is looked for by a linear scan of 112 slots. Connect, DisConnect and Reset must
// be the shared HID entries, while EnumDevice and SendCmd must be that row's own.
TEST(HidRegistry, TheHidRowsDispatchToThisTransport)
{
	const cosapi::deviceio::DevRegistry &registry = cosapi::deviceio::DevRegistry::instance();
	for (const hidtest::HidKind &kind : hidtest::hidKinds()) {
		size_t slot = 0;
		while (slot < 112 && registry.code(slot) != kind.code)
			slot++;
		ASSERT_LT(slot, 112u) << kind.name;
		const DevFuncList *funcs = registry.funcs(slot);
		ASSERT_EQ(funcs, kind.funcs) << kind.name;
		EXPECT_EQ(funcs->EnumDevice, kind.enumerate) << kind.name;
		EXPECT_EQ(funcs->Connect, Hid_Connect_Ex) << kind.name;
		EXPECT_EQ(funcs->DisConnect, Hid_DisConnect_Ex) << kind.name;
		EXPECT_EQ(funcs->SendCmd, kind.send) << kind.name;
		EXPECT_EQ(funcs->Reset, Hid_Reset_Ex) << kind.name;
	}
}

// 29 is the code of the row whose pair, 0x0F01, the fixture device carries.
TEST_F(HidSend, ThroughTheDispatcher)
{
	exchangeThroughTheDispatcher(29);
}

} /* namespace */
