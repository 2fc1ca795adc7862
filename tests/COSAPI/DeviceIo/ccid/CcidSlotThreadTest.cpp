/* The slot-change thread of an open reader, and bulk exchanges beside it:
 * notification lines on standard output, the stop handshake and join at
 * disconnect, the thread's end when the reader fails or goes away, and
 * concurrent exchanges from several threads. Waits are bounded: condition
 * waits on the simulated reader, libusb's own transfer time-outs, and the
 * fake clock for the transport's fixed waits. */
#include <gtest/gtest.h>

#include <errno.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "COSAPI/DeviceIo/CCID.h"
#include "COSAPI/DeviceIo/CCIDWire.h"
#include "COSAPI/DeviceIo/CommUtility/CommMutex.h"
#include "COSAPI/DeviceIo/CommUtility/CommUtil.h"
#include "CcidTestSupport.h"
#include "sim/ccid/CcidReaderSim.h"
#include "sim/usb/UsbTestbed.h"
#include "support/FakeClock.h"

namespace {

using ccidtest::Bytes;
using ccidtest::concat;
using ccidtest::eventually;
using ccidtest::hex;
using ccidtest::threadCount;
using cosapi::sim::CcidReaderSim;
using cosapi::sim::EmulatedUsbDevice;
using cosapi::sim::UsbDeviceDesc;
using cosapi::sim::UsbTestbed;
using cosapi::sim::kUsbBulk;
using cosapi::sim::kUsbInterrupt;
using namespace std::chrono_literals;

constexpr uint16_t kVendorP = COSAPI_USB_VID_CCID_VENDOR_P;
const char *const kPath = "0001:0005:00:Reader";

class CcidSlotThread : public ::testing::Test
{
protected:
	void SetUp() override
	{
		bed = std::make_unique<UsbTestbed>();
		ASSERT_TRUE(bed->redirected()) << "run under umockdev-wrapper";
		reader.respondWith([](const Bytes &command) { return concat(command, hex("90 00")); });
		device = &bed->addDevice(UsbDeviceDesc::ccidReader(kVendorP, 0x0010, 5, "Reader"),
					 &reader);
		/* Lazily made threads of the libraries come before the baseline. */
		void *warm = nullptr;
		ASSERT_EQ(CCID_Connect_Ex(kPath, nullptr, &warm), DEVIO_OK);
		ASSERT_TRUE(reader.waitInterruptRead(5s));
		ASSERT_EQ(CCID_DisConnect_Ex(warm, nullptr), DEVIO_OK);
		baseline = threadCount();
	}
	void TearDown() override
	{
		for (void *transport : transports)
			EXPECT_EQ(CCID_DisConnect_Ex(transport, nullptr), DEVIO_OK);
		bed.reset();
	}

	void *connect(const char *path = kPath)
	{
		void *transport = nullptr;
		EXPECT_EQ(CCID_Connect_Ex(path, nullptr, &transport), DEVIO_OK);
		if (transport)
			transports.push_back(transport);
		return transport;
	}
	void disconnect(void *transport)
	{
		transports.erase(std::find(transports.begin(), transports.end(), transport));
		EXPECT_EQ(CCID_DisConnect_Ex(transport, nullptr), DEVIO_OK);
	}

	/* What the thread prints for one notification. */
	std::string linesFor(CcidReaderSim &side, EmulatedUsbDevice &dev, const Bytes &message)
	{
		::testing::internal::CaptureStdout();
		side.notify(message);
		dev.wake();
		const bool taken = side.waitNotificationsTaken(5s);
		std::string out = ::testing::internal::GetCapturedStdout();
		EXPECT_TRUE(taken);
		return out;
	}

	/* Another reader's device side, alive as long as the testbed. */
	CcidReaderSim &extraReader(const CcidReaderSim::Endpoints &endpoints = {})
	{
		extra.push_back(std::make_unique<CcidReaderSim>(endpoints));
		return *extra.back();
	}

	void powerOn(void *transport)
	{
		Bytes atr(64);
		size_t length = atr.size();
		ASSERT_EQ(CCID_Reset_Ex(transport, nullptr, atr.data(), &length), DEVIO_OK);
	}

	DeviceIoRet exchange(void *transport, const Bytes &apdu, Bytes &reply)
	{
		reply.assign(256, 0);
		size_t length = reply.size();
		const DeviceIoRet rc = CCID_SendCmd_Ex(transport, nullptr, apdu.data(), apdu.size(),
						       reply.data(), &length);
		reply.resize(rc == DEVIO_OK ? length : 0);
		return rc;
	}

	cosapi::test::FakeClock clock;
	std::unique_ptr<UsbTestbed> bed;
	CcidReaderSim reader;
	std::vector<std::unique_ptr<CcidReaderSim>> extra;
	EmulatedUsbDevice *device = nullptr;
	std::vector<void *> transports;
	unsigned baseline = 0;
};

TEST_F(CcidSlotThread, NotificationsPrintTheirLines)
{
	connect();
	struct Case {
		const char *message;
		const char *lines;
	};
	const Case cases[] = {
		{ "50 03", "slot 0 connected\n" },
		{ "50 02", "slot 0 disconnected\n" },
		{ "50 01", "" },
		{ "50 00 08", "slot 5 disconnected\n" },
		{ "50 0E", "slot 0 disconnected\nslot 1 connected\n" },
		{ "50", "" },    /* too short */
		{ "51 03", "" }, /* not a slot change */
	};
	for (const Case &c : cases)
		EXPECT_EQ(linesFor(reader, *device, hex(c.message)), c.lines) << c.message;
}

TEST_F(CcidSlotThread, DisconnectStopsAndJoinsTheThread)
{
	void *transport = connect();
	ASSERT_TRUE(reader.waitInterruptRead(5s));
	EXPECT_GT(threadCount(), baseline);
	disconnect(transport);
	/* Joined: no thread of the reader is left, and the handle was closed
	 * after the thread's last read. */
	EXPECT_EQ(threadCount(), baseline);
	EXPECT_EQ(device->openClients(), 0u);

	/* A disconnect right after connect does not miss the stop request. */
	for (int i = 0; i < 5; ++i)
		disconnect(connect());
	EXPECT_EQ(threadCount(), baseline);
}

TEST_F(CcidSlotThread, TheThreadEndsWhenTheReaderFails)
{
	void *transport = connect();
	powerOn(transport);
	const unsigned connected = threadCount();
	/* An I/O error on the interrupt endpoint: the reader is taken as gone. */
	reader.failNext(0x83, -EPROTO);
	device->wake();
	EXPECT_TRUE(eventually([&] { return threadCount() == connected - 1; }));
	/* Bulk exchanges go on as before. */
	Bytes reply;
	ASSERT_EQ(exchange(transport, hex("00 84 00 00 08"), reply), DEVIO_OK);
	EXPECT_EQ(reply, hex("00 84 00 00 08 90 00"));
	disconnect(transport);
	EXPECT_EQ(threadCount(), baseline);
}

TEST_F(CcidSlotThread, TheThreadEndsWhenTheReaderIsUnplugged)
{
	void *transport = connect();
	ASSERT_TRUE(reader.waitInterruptRead(5s));
	const unsigned connected = threadCount();
	device->unplug();
	EXPECT_TRUE(eventually([&] { return threadCount() == connected - 1; }));
	Bytes reply;
	EXPECT_NE(exchange(transport, hex("00 84 00 00 08"), reply), DEVIO_OK);
	disconnect(transport);
	EXPECT_EQ(threadCount(), baseline);
}

TEST_F(CcidSlotThread, AStalledEndpointDoesNotEndTheThread)
{
	void *transport = connect();
	ASSERT_TRUE(reader.waitInterruptRead(5s));
	reader.failNext(0x83, -EPIPE, 3);
	device->wake();
	/* After the stalls the thread still reports. */
	EXPECT_EQ(linesFor(reader, *device, hex("50 03")), "slot 0 connected\n");
	disconnect(transport);
	EXPECT_EQ(threadCount(), baseline);
}

TEST_F(CcidSlotThread, ExchangesRunBesideTheThread)
{
	void *transport = connect();
	const size_t before = reader.messages().size();
	powerOn(transport);

	constexpr int kWorkers = 3;
	constexpr int kEach = 40;
	std::atomic<int> failures{ 0 };
	std::vector<std::thread> workers;
	for (int w = 0; w < kWorkers; ++w) {
		workers.emplace_back([&, w] {
			for (int i = 0; i < kEach; ++i) {
				const Bytes apdu = { 0x80, 0xCA, static_cast<uint8_t>(w),
						     static_cast<uint8_t>(i) };
				Bytes reply;
				if (exchange(transport, apdu, reply) != DEVIO_OK ||
				    reply != concat(apdu, hex("90 00")))
					failures++;
			}
		});
	}
	/* Slot changes arrive meanwhile. */
	::testing::internal::CaptureStdout();
	for (int i = 0; i < 10; ++i) {
		reader.notify(hex(i % 2 ? "50 02" : "50 03"));
		device->wake();
		ASSERT_TRUE(reader.waitNotificationsTaken(5s));
	}
	const std::string lines = ::testing::internal::GetCapturedStdout();
	for (std::thread &worker : workers)
		worker.join();
	EXPECT_EQ(failures.load(), 0);

	std::string expected;
	for (int i = 0; i < 10; ++i)
		expected += i % 2 ? "slot 0 disconnected\n" : "slot 0 connected\n";
	EXPECT_EQ(lines, expected);
	/* One message at a time: sequence numbers in the order they came. */
	const auto messages = reader.messages();
	ASSERT_EQ(messages.size(), before + 1 + kWorkers * kEach);
	for (size_t i = before; i < messages.size(); ++i)
		EXPECT_EQ(messages[i][6], static_cast<uint8_t>(i - before)) << i;
}

/* Bulk exchanges run under the named mutex "USBCCID_Lock_" + path, which
 * any holder of that name shares. */
TEST_F(CcidSlotThread, AnExchangeWaitsForThePathsCommandMutex)
{
	void *transport = connect();
	powerOn(transport);
	const size_t before = reader.messages().size();

	CommUtil_MutexHandle held = nullptr;
	ASSERT_EQ(CommUtil_Mutex_Init("USBCCID_Lock_0001:0005:00:Reader", &held), COMMUTIL_OK);
	const CommMutexRecord *named = static_cast<const CommMutexRecord *>(held);
	EXPECT_EQ(named->count, 2) << "the reader does not share the mutex of its path";
	ASSERT_EQ(CommUtil_Mutex_Lock(held), COMMUTIL_OK);

	std::atomic<DeviceIoRet> sent{ DEVIO_UNKOWN };
	std::thread sender([&] {
		Bytes reply;
		sent = exchange(transport, hex("00 A4"), reply);
	});
	/* The sender waits on the mutex: it counts as its second user. */
	EXPECT_TRUE(eventually([&] { return named->users.load() >= 2; }, 20s))
		<< "the exchange does not wait for the path's mutex";
	EXPECT_EQ(reader.messages().size(), before) << "a message went out under another's lock";
	ASSERT_EQ(CommUtil_Mutex_Unlock(held), COMMUTIL_OK);
	sender.join();
	EXPECT_EQ(sent.load(), DEVIO_OK);
	EXPECT_EQ(reader.messages().size(), before + 1);
	disconnect(transport);
	EXPECT_EQ(CommUtil_Mutex_Destroy(held), COMMUTIL_OK);
}

TEST_F(CcidSlotThread, TwoConnectionsToOneReaderCloseInEitherOrder)
{
	void *first = connect();
	void *second = connect();
	powerOn(second);
	Bytes reply;
	ASSERT_EQ(exchange(second, hex("00 01"), reply), DEVIO_OK);
	ASSERT_EQ(exchange(first, hex("00 02"), reply), DEVIO_OK);
	disconnect(second);
	disconnect(first);
	EXPECT_EQ(threadCount(), baseline);
}

TEST_F(CcidSlotThread, ItListensOnTheLastInterruptEndpoint)
{
	UsbDeviceDesc spec = UsbDeviceDesc::ccidReader(kVendorP, 0x0010, 6, "Two interrupts");
	spec.interfaces[0].endpoints.push_back({ 0x85, kUsbInterrupt, 8 });
	CcidReaderSim::Endpoints endpoints;
	endpoints.interruptIn = 0x85;
	CcidReaderSim &side = extraReader(endpoints);
	EmulatedUsbDevice &dev = bed->addDevice(spec, &side);
	void *transport = connect("0001:0006:00:");
	EXPECT_EQ(linesFor(side, dev, hex("50 0C")), "slot 1 connected\n");
	disconnect(transport);
}

TEST_F(CcidSlotThread, NoInterruptEndpointNoThread)
{
	UsbDeviceDesc spec = UsbDeviceDesc::ccidReader(kVendorP, 0x0010, 6, "Quiet");
	spec.interfaces[0].endpoints = { { 0x81, kUsbBulk, 64 }, { 0x02, kUsbBulk, 64 } };
	bed->addDevice(spec, &extraReader());

	void *quiet = connect("0001:0006:00:Quiet");
	const unsigned withoutThread = threadCount();
	Bytes atr(64);
	size_t length = atr.size();
	EXPECT_EQ(CCID_Reset_Ex(quiet, nullptr, atr.data(), &length), DEVIO_OK);
	disconnect(quiet);

	void *listening = connect();
	ASSERT_TRUE(reader.waitInterruptRead(5s));
	EXPECT_EQ(threadCount(), withoutThread + 1);
	disconnect(listening);
}

} /* namespace */
