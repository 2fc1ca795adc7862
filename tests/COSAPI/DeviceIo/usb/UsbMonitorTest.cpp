/* The autosuspend monitor and the transport's locking under concurrent use,
 * against an emulated device. The monitor polls on a stepped clock, so each
 * test decides how many 200 ms polls happen. */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "COSAPI/DeviceIo/DeviceIo.h"
#include "COSAPI/DeviceIo/USBWBF.h"
#include "COSAPI/DeviceIo/USBWBFLockTable.h"
#include "COSAPI/DeviceIo/UsbDeviceIds.h"
#include "SteppedClock.h"
#include "sim/usb/ScriptedUsbDevice.h"
#include "sim/usb/UsbTestbed.h"
#include "support/Eventually.h"
#include "support/FakeClock.h"

namespace {

using Bytes = std::vector<uint8_t>;
using cosapi::sim::EmulatedUsbDevice;
using cosapi::sim::ScriptedUsbDevice;
using cosapi::sim::UsbDeviceDesc;
using cosapi::sim::UsbTestbed;
using cosapi::usbwbf::USBWBFLockTable;
using namespace std::chrono_literals;

constexpr uint16_t kMaker = COSAPI_USB_VID_MAKER;
constexpr uint8_t kBulkIn = 0x81;
const char *const kPath = "0001:0005:00";

Bytes reversed(const Bytes &request)
{
	return Bytes(request.rbegin(), request.rend());
}

_deviceContext contextFor(uint32_t mode)
{
	_deviceContext ctx{};
	ctx.mode = mode;
	return ctx;
}

using cosapi::test::eventually;

class UsbConcurrency : public ::testing::Test
{
protected:
	void SetUp() override
	{
		bed = std::make_unique<UsbTestbed>();
		ASSERT_TRUE(bed->redirected()) << "run under umockdev-wrapper";
		module.respondWith(reversed);
		device = &bed->addDevice(UsbDeviceDesc::vendorClass(kMaker, 0x0201, 5), &module);
	}
	void TearDown() override
	{
		/* Disconnect joins the monitors: let their polls run out. */
		if (stepped_)
			stepped_->release();
		for (void *transport : transports)
			EXPECT_EQ(USBWBF_DisConnect_Ex(transport, nullptr), DEVIO_OK);
		bed.reset();
	}

	void *connect()
	{
		void *transport = nullptr;
		EXPECT_EQ(USBWBF_Connect_Ex(kPath, nullptr, &transport), DEVIO_OK);
		transports.push_back(transport);
		return transport;
	}
	void disconnect(void *transport)
	{
		transports.erase(std::find(transports.begin(), transports.end(), transport));
		EXPECT_EQ(USBWBF_DisConnect_Ex(transport, nullptr), DEVIO_OK);
	}

	DeviceIoRet startMonitor(void *transport, const uint64_t *idleMs)
	{
		_deviceContext ctx{};
		ctx.option = USBWBF_OPTION_AUTOSUSPEND;
		ctx.mode = DEVIO_MODE_WRITE_ONLY; /* not looked at */
		ctx.value = reinterpret_cast<uintptr_t>(idleMs);
		return USBWBF_SendCmd_Ex(transport, &ctx, nullptr, 0, nullptr, nullptr);
	}

	DeviceIoRet exchange(void *transport, const Bytes &request, Bytes &reply)
	{
		reply.assign(256, 0);
		size_t length = reply.size();
		DeviceIoRet rc = USBWBF_SendCmd_Ex(transport, nullptr, request.data(), request.size(),
						   reply.data(), &length);
		reply.resize(rc == DEVIO_OK ? length : 0);
		return rc;
	}

	/* The clock outlives the connections (and so their monitors). */
	cosapi::test::SteppedClock &steppedClock()
	{
		auto made = std::make_unique<cosapi::test::SteppedClock>();
		cosapi::test::SteppedClock &ref = *made;
		stepped_ = &ref;
		clock_ = std::move(made);
		return ref;
	}
	void fakeClock() { clock_ = std::make_unique<cosapi::test::FakeClock>(); }

	std::unique_ptr<cosapi::seam::Clock> clock_;
	cosapi::test::SteppedClock *stepped_ = nullptr;
	std::unique_ptr<UsbTestbed> bed;
	ScriptedUsbDevice module;
	EmulatedUsbDevice *device = nullptr;
	std::vector<void *> transports;
};

TEST_F(UsbConcurrency, MonitorClosesTheIdleHandleAndTheNextCommandReopensIt)
{
	cosapi::test::SteppedClock &clock = steppedClock();
	void *transport = connect();
	const uint64_t idle = 800;
	ASSERT_EQ(startMonitor(transport, &idle), DEVIO_OK);
	EXPECT_EQ(device->submitted(), 0u) << "starting the monitor moves no bytes";

	for (int poll = 1; poll <= 3; ++poll) {
		ASSERT_TRUE(clock.step()) << poll;
		EXPECT_EQ(device->openClients(), 1u) << "closed after " << poll * 200 << " ms";
	}
	ASSERT_TRUE(clock.step());
	EXPECT_EQ(device->openClients(), 0u) << "still open after 800 ms idle";
	ASSERT_TRUE(clock.step());
	EXPECT_EQ(device->opens(), 1u);

	Bytes reply;
	ASSERT_EQ(exchange(transport, { 1, 2, 3 }, reply), DEVIO_OK);
	EXPECT_EQ(reply, (Bytes{ 3, 2, 1 }));
	EXPECT_EQ(device->opens(), 2u);
	EXPECT_EQ(device->openClients(), 1u);
	EXPECT_EQ(device->claims(), 2u) << "the reopened interface is claimed again";

	/* Closed once more, a write-only send reopens it before writing: no
	 * failed write, no pause for a close and reopen. */
	for (int poll = 1; poll <= 4; ++poll)
		ASSERT_TRUE(clock.step()) << poll;
	ASSERT_EQ(device->openClients(), 0u);
	const uint64_t before = clock.nowMs();
	_deviceContext write = contextFor(DEVIO_MODE_WRITE_ONLY);
	const unsigned char request[1] = { 0x5A };
	ASSERT_EQ(USBWBF_SendCmd_Ex(transport, &write, request, 1, nullptr, nullptr), DEVIO_OK);
	EXPECT_EQ(clock.nowMs(), before) << "the send paused as for a failed write";
	EXPECT_EQ(device->opens(), 3u);
	EXPECT_EQ(device->claims(), 3u);
}

TEST_F(UsbConcurrency, DefaultIdleTimeAndTheFirstIdleTimeStays)
{
	cosapi::test::SteppedClock &clock = steppedClock();
	void *transport = connect();
	ASSERT_EQ(startMonitor(transport, nullptr), DEVIO_OK);
	const uint64_t longer = 800;
	ASSERT_EQ(startMonitor(transport, &longer), DEVIO_OK);
	ASSERT_TRUE(clock.step());
	EXPECT_EQ(device->openClients(), 1u);
	ASSERT_TRUE(clock.step());
	EXPECT_EQ(device->openClients(), 0u) << "300 ms default, not 800";
}

TEST_F(UsbConcurrency, LastActivityAheadOfTheClockCountsAsJustUsed)
{
	/* The last command's time lies ahead of the clock the monitor reads
	 * (a wall clock set back, or a command stamped between the monitor's
	 * reading of the clock and its check): that is no idle time at all,
	 * and the idle time starts again from the check. */
	cosapi::test::SteppedClock &clock = steppedClock();
	void *transport = connect();
	const uint64_t idle = 800;
	ASSERT_EQ(startMonitor(transport, &idle), DEVIO_OK);
	clock.setNowMs(clock.nowMs() - 10000);

	ASSERT_TRUE(clock.step());
	EXPECT_EQ(device->openClients(), 1u) << "closed a device used in the future";
	for (int poll = 1; poll <= 3; ++poll) {
		ASSERT_TRUE(clock.step()) << poll;
		EXPECT_EQ(device->openClients(), 1u) << "closed after " << poll * 200 << " ms";
	}
	ASSERT_TRUE(clock.step());
	EXPECT_EQ(device->openClients(), 0u) << "still open 800 ms after the check";
	EXPECT_EQ(device->opens(), 1u);
}

TEST_F(UsbConcurrency, CommandsKeepTheDeviceOpen)
{
	cosapi::test::SteppedClock &clock = steppedClock();
	void *transport = connect();
	const uint64_t idle = 800;
	ASSERT_EQ(startMonitor(transport, &idle), DEVIO_OK);
	Bytes reply;
	for (int round = 0; round < 3; ++round) {
		for (int poll = 0; poll < 3; ++poll)
			ASSERT_TRUE(clock.step());
		ASSERT_EQ(exchange(transport, { 9 }, reply), DEVIO_OK);
		EXPECT_EQ(device->openClients(), 1u) << round;
	}
	EXPECT_EQ(device->opens(), 1u);
	for (int poll = 0; poll < 3; ++poll)
		ASSERT_TRUE(clock.step());
	EXPECT_EQ(device->openClients(), 1u);
	ASSERT_TRUE(clock.step());
	EXPECT_EQ(device->openClients(), 0u);
}

TEST_F(UsbConcurrency, MonitorNeverWaitsForAReadInFlight)
{
	cosapi::test::SteppedClock &clock = steppedClock();
	void *transport = connect();
	const uint64_t idle = 300;
	ASSERT_EQ(startMonitor(transport, &idle), DEVIO_OK);

	/* A reader waits, without a time-out, for a reply that only the next
	 * write brings, as a write/read split across threads does. */
	std::atomic<DeviceIoRet> readResult{ 0xFFFFFFFFu };
	Bytes readReply(64);
	size_t readLength = readReply.size();
	std::thread reader([&] {
		_deviceContext read = contextFor(DEVIO_MODE_READ_ONLY);
		readResult = USBWBF_SendCmd_Ex(transport, &read, nullptr, 0, readReply.data(),
					       &readLength);
	});
	ASSERT_TRUE(eventually([&] { return device->submitted() >= 1; }));

	/* Polls well past the idle time: the monitor neither blocks (each
	 * step sees it come back to sleep) nor closes the busy device. */
	for (int poll = 0; poll < 5; ++poll)
		ASSERT_TRUE(clock.step()) << "monitor stuck behind the read";
	EXPECT_EQ(device->openClients(), 1u);
	EXPECT_EQ(readResult.load(), 0xFFFFFFFFu);

	_deviceContext write = contextFor(DEVIO_MODE_WRITE_ONLY);
	const unsigned char request[2] = { 0x10, 0x20 };
	ASSERT_EQ(USBWBF_SendCmd_Ex(transport, &write, request, 2, nullptr, nullptr), DEVIO_OK);
	reader.join();
	ASSERT_EQ(readResult.load(), DEVIO_OK);
	ASSERT_EQ(readLength, 2u);
	EXPECT_EQ(readReply[0], 0x20);

	ASSERT_TRUE(clock.step());
	ASSERT_TRUE(clock.step());
	EXPECT_EQ(device->openClients(), 0u);
}

TEST_F(UsbConcurrency, DisconnectJoinsTheMonitor)
{
	cosapi::test::SteppedClock &clock = steppedClock();
	void *transport = connect();
	transports.clear();
	ASSERT_EQ(startMonitor(transport, nullptr), DEVIO_OK);
	ASSERT_TRUE(clock.waitHeld());
	const uint64_t sleeps = clock.workerSleeps();

	std::atomic<bool> done{ false };
	std::thread closer([&] {
		EXPECT_EQ(USBWBF_DisConnect_Ex(transport, nullptr), DEVIO_OK);
		done = true;
	});
	/* The handle goes at once; the object waits for the monitor's poll. */
	ASSERT_TRUE(eventually([&] { return device->openClients() == 0; }));
	std::this_thread::sleep_for(50ms);
	EXPECT_FALSE(done.load()) << "disconnect returned while the monitor still ran";
	clock.release();
	closer.join();
	EXPECT_TRUE(done.load());
	EXPECT_EQ(clock.workerSleeps(), sleeps) << "the monitor polled again after the stop";
}

TEST_F(UsbConcurrency, UnlimitedReadWaitsAcrossTimeSlices)
{
	fakeClock();
	void *transport = connect();
	/* The reply comes only after the read has given up two slices, however
	 * long those take on this machine. */
	std::atomic<bool> sawTwoSlices{ false };
	std::thread late([&] {
		sawTwoSlices = eventually([&] { return device->discarded() >= 2; }, 60s);
		module.queueIn(kBulkIn, { 0x77 });
		device->wake();
	});
	_deviceContext read = contextFor(DEVIO_MODE_READ_ONLY);
	read.timeout = 1; /* not a time-out without its flag */
	Bytes reply(8);
	size_t length = reply.size();
	EXPECT_EQ(USBWBF_SendCmd_Ex(transport, &read, nullptr, 0, reply.data(), &length), DEVIO_OK);
	late.join();
	EXPECT_TRUE(sawTwoSlices.load()) << "the read ended before its second slice";
	ASSERT_EQ(length, 1u);
	EXPECT_EQ(reply[0], 0x77);
	EXPECT_EQ(device->opens(), 1u);
}

TEST_F(UsbConcurrency, ClosingOneConnectionEndsAWaitOnAnotherAndKeepsItsLocks)
{
	fakeClock();
	void *first = connect();
	void *second = connect();
	std::atomic<DeviceIoRet> readResult{ 0xFFFFFFFFu };
	std::thread reader([&] {
		_deviceContext read = contextFor(DEVIO_MODE_READ_ONLY);
		Bytes reply(8);
		size_t length = reply.size();
		readResult = USBWBF_SendCmd_Ex(second, &read, nullptr, 0, reply.data(), &length);
	});
	ASSERT_TRUE(eventually([&] { return device->submitted() >= 1; }));
	/* The first connection's close needs the path's locks: the waiting
	 * read gives up instead of holding them forever. */
	disconnect(first);
	reader.join();
	EXPECT_EQ(readResult.load(), DEVIO_COMMUNICATE_FAIL);

	EXPECT_NE(USBWBFLockTable::find(USBWBFLockTable::readKey(kPath)), nullptr);
	Bytes reply;
	ASSERT_EQ(exchange(second, { 4, 5 }, reply), DEVIO_OK);
	EXPECT_EQ(reply, (Bytes{ 5, 4 }));
	disconnect(second);
	EXPECT_EQ(USBWBFLockTable::find(USBWBFLockTable::readKey(kPath)), nullptr);
}

TEST_F(UsbConcurrency, TwoConnectionsWithMonitorsUnderLoad)
{
	/* Free-running clock: the monitors poll continuously and close the
	 * handles between commands, which reopen them. */
	fakeClock();
	void *first = connect();
	void *second = connect();
	const uint64_t idle = 0;
	ASSERT_EQ(startMonitor(first, &idle), DEVIO_OK);
	ASSERT_EQ(startMonitor(second, &idle), DEVIO_OK);

	std::atomic<int> failures{ 0 };
	auto worker = [&](void *transport, uint8_t tag) {
		for (int i = 0; i < 25; ++i) {
			Bytes request = { tag, static_cast<uint8_t>(i), 0xAB };
			Bytes reply;
			if (exchange(transport, request, reply) != DEVIO_OK || reply != reversed(request))
				failures++;
		}
	};
	std::thread a(worker, first, 1);
	std::thread b(worker, second, 2);
	std::thread c(worker, first, 3);
	a.join();
	b.join();
	c.join();
	EXPECT_EQ(failures.load(), 0);
	EXPECT_EQ(module.received(0x02).size(), 75u);
}

} /* namespace */
