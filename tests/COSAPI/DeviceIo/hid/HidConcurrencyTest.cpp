/* Exchanges of several threads with one HID device never interleave: the
 * named mutex "Hid_Lock_" + path holds across the write and the read, and
 * records open on the same path share it. */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "COSAPI/DeviceIo/CommUtility/CommMutex.h"
#include "COSAPI/DeviceIo/CommUtility/CommUtil.h"
#include "COSAPI/DeviceIo/Hid.h"
#include "HidKindTable.h"
#include "sim/usb/HidUsbDevice.h"
#include "sim/usb/UsbTestbed.h"
#include "support/FakeClock.h"

namespace {

using Bytes = std::vector<uint8_t>;
using cosapi::sim::EmulatedUsbDevice;
using cosapi::sim::HidUsbDevice;
using cosapi::sim::UsbDeviceDesc;
using cosapi::sim::UsbTestbed;

// The named mutex checked below is "Hid_Lock_" followed by exactly this string.
const char *const kPath = "0001:0005:00";
// Per thread. With two threads that is 120 exchanges and 240 logged transfers.
constexpr int kExchanges = 60;

/* The reply names the request it answers. */
Bytes answer(const Bytes &request)
{
	// For example, {1, 4, 0x3C} is answered by {1, 4, 0x3C, 0xA5}, so a reply delivered to the
	// wrong thread or exchange no longer matches its request.
	Bytes reply = request;
	reply.push_back(0xA5);
	return reply;
}

class HidConcurrency : public ::testing::Test
{
protected:
	void SetUp() override
	{
		bed = std::make_unique<UsbTestbed>();
		ASSERT_TRUE(bed->redirected()) << "run under umockdev-wrapper";
		module.respondWith(answer);
		device = &bed->addDevice(UsbDeviceDesc::hidClass(hidtest::kMaker, 0x0F01, 5), &module);
	}
	void TearDown() override { bed.reset(); }

	/* Thread `id` makes kExchanges write-then-read exchanges on its
	 * record; each must get the answer to its own request. */
	static void exchanges(void *record, uint8_t id, std::atomic<int> &wrong)
	{
		for (int i = 0; i < kExchanges; ++i) {
			// Thread id and round index make each request unique across both threads, since i
			// stays below 60.
			const Bytes request = { id, static_cast<uint8_t>(i), 0x3C };
			unsigned char reply[16];
			size_t length = sizeof(reply);
			const DeviceIoRet rc = Hid_SendCmd_Ex(record, nullptr, request.data(),
							      request.size(), reply, &length);
			// Only the first length bytes of the reply buffer are compared.
			if (rc != DEVIO_OK || Bytes(reply, reply + length) != answer(request))
				wrong++;
		}
	}

	/* Every request is followed by its own reply before the next one. */
	void expectNoInterleaving(size_t expectedExchanges)
	{
		const std::vector<HidUsbDevice::Transfer> log = module.transfers();
		// Strict pairs: even entries are writes and odd entries reads, each read answering the
		// write just before it. Two writes in a row from different threads would break the
		// pattern.
		ASSERT_EQ(log.size(), 2 * expectedExchanges);
		for (size_t i = 0; i + 1 < log.size(); i += 2) {
			ASSERT_TRUE(log[i].out) << "transfer " << i;
			ASSERT_FALSE(log[i + 1].out) << "transfer " << i + 1;
			ASSERT_EQ(log[i + 1].data, answer(log[i].data)) << "transfer " << i;
		}
	}

	cosapi::test::FakeClock clock;
	std::unique_ptr<UsbTestbed> bed;
	HidUsbDevice module;
	EmulatedUsbDevice *device = nullptr;
};

TEST_F(HidConcurrency, TwoThreadsOnOneRecordTakeTurns)
{
	void *record = nullptr;
	ASSERT_EQ(Hid_Connect_Ex(kPath, nullptr, &record), DEVIO_OK);
	std::atomic<int> wrong{ 0 };
	std::thread first(exchanges, record, 1, std::ref(wrong));
	std::thread second(exchanges, record, 2, std::ref(wrong));
	first.join();
	second.join();
	EXPECT_EQ(wrong.load(), 0);
	expectNoInterleaving(2 * kExchanges);
	EXPECT_EQ(Hid_DisConnect_Ex(record, nullptr), DEVIO_OK);
}

TEST_F(HidConcurrency, RecordsOnOnePathShareTheLock)
{
	void *first = nullptr;
	void *second = nullptr;
	ASSERT_EQ(Hid_Connect_Ex(kPath, nullptr, &first), DEVIO_OK);
	ASSERT_EQ(Hid_Connect_Ex(kPath, nullptr, &second), DEVIO_OK);
	std::atomic<int> wrong{ 0 };
	std::thread a(exchanges, first, 1, std::ref(wrong));
	std::thread b(exchanges, second, 2, std::ref(wrong));
	a.join();
	b.join();
	EXPECT_EQ(wrong.load(), 0);
	expectNoInterleaving(2 * kExchanges);

	/* Closing one record leaves the other's lock in place. */
	EXPECT_EQ(Hid_DisConnect_Ex(first, nullptr), DEVIO_OK);
	// With the first record closed, the second runs 60 more exchanges alone. Any failure here
	// means its lock went away with the other record.
	exchanges(second, 3, wrong);
	EXPECT_EQ(wrong.load(), 0);
	EXPECT_EQ(Hid_DisConnect_Ex(second, nullptr), DEVIO_OK);
}

TEST_F(HidConcurrency, AnExchangeWaitsForThePathsNamedMutex)
{
	void *record = nullptr;
	ASSERT_EQ(Hid_Connect_Ex(kPath, nullptr, &record), DEVIO_OK);

	CommUtil_MutexHandle held = nullptr;
	// Init on the same name yields the record the connected device already holds, which is why its
	// count is 2.
	ASSERT_EQ(CommUtil_Mutex_Init("Hid_Lock_0001:0005:00", &held), COMMUTIL_OK);
	ASSERT_EQ(CommUtil_Mutex_Lock(held), COMMUTIL_OK);
	const CommMutexRecord *named = static_cast<const CommMutexRecord *>(held);
	EXPECT_EQ(named->count, 2) << "the record shares the mutex of its path";

	std::atomic<int> wrong{ 0 };
	std::thread sender([&] {
		const unsigned char request[2] = { 7, 7 };
		unsigned char reply[8];
		size_t length = sizeof(reply);
		if (Hid_SendCmd_Ex(record, nullptr, request, 2, reply, &length) != DEVIO_OK)
			wrong++;
	});
	/* The sender waits on the mutex: it counts as its second user. */
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
	// Spin on real time, not the fake clock, until the sender registers as the mutex's second
	// user.
	while (named->users.load() < 2 && std::chrono::steady_clock::now() < deadline)
		std::this_thread::yield();
	EXPECT_EQ(named->users.load(), 2) << "the exchange does not wait for the path's mutex";
	// While the lock is held, nothing may reach the device.
	EXPECT_EQ(device->submitted(), 0u) << "nothing moves while another holds the lock";
	ASSERT_EQ(CommUtil_Mutex_Unlock(held), COMMUTIL_OK);
	sender.join();
	EXPECT_EQ(wrong.load(), 0);
	// After the unlock, exactly one write and one read go through.
	EXPECT_EQ(module.transfers().size(), 2u);

	EXPECT_EQ(Hid_DisConnect_Ex(record, nullptr), DEVIO_OK);
	// Disconnect drops the record's share, leaving only this handle, which Destroy then releases.
	EXPECT_EQ(named->count, 1);
	EXPECT_EQ(CommUtil_Mutex_Destroy(held), COMMUTIL_OK);
}

} /* namespace */
