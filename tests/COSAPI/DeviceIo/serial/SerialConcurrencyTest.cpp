/* Writers on one port from several threads take turns whole frames at a
 * time: the named mutex of the path covers each complete write. Time is
 * virtual, so a device side slowed by a loaded machine never makes a
 * write run out of time. */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "COSAPI/DeviceIo/CommUtility/CommMutex.h"
#include "COSAPI/DeviceIo/CommUtility/CommUtil.h"
#include "COSAPI/DeviceIo/SerialComm.h"
#include "SerialTestContext.h"
#include "sim/serial/LineClock.h"
#include "sim/serial/PtyDevice.h"

namespace {

using cosapi::sim::PtyDevice;
using serialtest::Connection;

/* Frames well above what the line buffers, so writes come back short and
 * would interleave without the lock. */
constexpr size_t kFrameSize = 6000;
constexpr int kFramesPerWriter = 12;

void writeFrames(void *handle, uint8_t fill, std::atomic<int> &failures)
{
	std::vector<uint8_t> frame(kFrameSize, fill);
	_deviceContext ctx = serialtest::context(DEVIO_MODE_WRITE_ONLY, true, 5000);
	for (int i = 0; i < kFramesPerWriter; ++i) {
		frame[0] = static_cast<uint8_t>(i); /* keeps frames distinct */
		if (SerialComm_SendCmd_Ex(handle, &ctx, frame.data(), frame.size(), nullptr, nullptr) !=
		    DEVIO_OK)
			failures++;
	}
}

/* The device side: takes everything the writers send. It stops early only
 * once a writer has failed, as the stream is then short. */
std::vector<uint8_t> collect(PtyDevice &dev, size_t total, const std::atomic<int> &writersLeft,
			     const std::atomic<int> &failures)
{
	std::vector<uint8_t> stream;
	while (stream.size() < total && !(writersLeft.load() == 0 && failures.load() > 0)) {
		const std::vector<uint8_t> chunk = dev.readAvailable(100);
		stream.insert(stream.end(), chunk.begin(), chunk.end());
	}
	return stream;
}

/* Splits the stream into frames and checks each is all one writer's. */
void expectWholeFrames(const std::vector<uint8_t> &stream, size_t writers)
{
	ASSERT_EQ(stream.size(), writers * kFramesPerWriter * kFrameSize);
	std::vector<int> next(256, 0);
	for (size_t at = 0; at < stream.size(); at += kFrameSize) {
		uint8_t fill = stream[at + 1];
		EXPECT_EQ(stream[at], static_cast<uint8_t>(next[fill]++))
			<< "frames of one writer in order";
		for (size_t i = 1; i < kFrameSize; ++i) {
			if (stream[at + i] != fill) {
				ADD_FAILURE() << "frame at " << at << " mixes writers at byte " << i;
				return;
			}
		}
	}
}

TEST(SerialConcurrency, TwoHandlesOnOnePathDoNotInterleave)
{
	cosapi::sim::LineClock clock;
	PtyDevice dev;
	Connection a;
	Connection b;
	ASSERT_EQ(a.open(dev.path().c_str(), nullptr), DEVIO_OK);
	ASSERT_EQ(b.open(dev.path().c_str(), nullptr), DEVIO_OK);

	const size_t total = 2 * kFramesPerWriter * kFrameSize;
	std::atomic<int> failures{ 0 };
	std::atomic<int> writersLeft{ 2 };
	std::vector<uint8_t> stream;
	std::thread device([&] { stream = collect(dev, total, writersLeft, failures); });
	std::thread first([&] {
		writeFrames(a.get(), 0xA5, failures);
		writersLeft--;
	});
	std::thread second([&] {
		writeFrames(b.get(), 0x5A, failures);
		writersLeft--;
	});
	first.join();
	second.join();
	device.join();

	EXPECT_EQ(failures.load(), 0);
	expectWholeFrames(stream, 2);
}

TEST(SerialConcurrency, ThreadsSharingOneHandleDoNotInterleave)
{
	cosapi::sim::LineClock clock;
	PtyDevice dev;
	Connection port;
	ASSERT_EQ(port.open(dev.path().c_str(), nullptr), DEVIO_OK);

	const size_t total = 3 * kFramesPerWriter * kFrameSize;
	std::atomic<int> failures{ 0 };
	std::atomic<int> writersLeft{ 3 };
	std::vector<uint8_t> stream;
	std::thread device([&] { stream = collect(dev, total, writersLeft, failures); });
	std::vector<std::thread> writers;
	for (uint8_t fill : { 0x11, 0x22, 0x33 })
		writers.emplace_back([&, fill] {
			writeFrames(port.get(), fill, failures);
			writersLeft--;
		});
	for (auto &w : writers)
		w.join();
	device.join();

	EXPECT_EQ(failures.load(), 0);
	expectWholeFrames(stream, 3);
}

/* The port's mutex is the named mutex "SerialComm_Lock_" + path, which
 * any holder of that name shares. */
TEST(SerialConcurrency, AWriteWaitsForThePortsNamedMutex)
{
	cosapi::sim::LineClock clock;
	PtyDevice dev;
	Connection port;
	ASSERT_EQ(port.open(dev.path().c_str(), nullptr), DEVIO_OK);

	CommUtil_MutexHandle held = nullptr;
	ASSERT_EQ(CommUtil_Mutex_Init(("SerialComm_Lock_" + dev.path()).c_str(), &held), COMMUTIL_OK);
	const CommMutexRecord *named = static_cast<const CommMutexRecord *>(held);
	EXPECT_EQ(named->count, 2) << "the port does not share the mutex of its path";
	ASSERT_EQ(CommUtil_Mutex_Lock(held), COMMUTIL_OK);

	std::atomic<DeviceIoRet> sent{ DEVIO_UNKOWN };
	std::thread writer([&] {
		_deviceContext ctx = serialtest::context(DEVIO_MODE_WRITE_ONLY, true, 5000);
		const uint8_t byte = 0x42;
		sent = SerialComm_SendCmd_Ex(port.get(), &ctx, &byte, 1, nullptr, nullptr);
	});
	/* The writer waits on the mutex: it counts as its second user. */
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
	while (named->users.load() < 2 && std::chrono::steady_clock::now() < deadline)
		std::this_thread::yield();
	EXPECT_EQ(named->users.load(), 2) << "the write does not wait for the port's mutex";
	EXPECT_TRUE(dev.readAvailable(0).empty()) << "a byte went out under another's lock";
	ASSERT_EQ(CommUtil_Mutex_Unlock(held), COMMUTIL_OK);
	writer.join();
	EXPECT_EQ(sent.load(), DEVIO_OK);
	EXPECT_EQ(dev.read(1, 5000), std::vector<uint8_t>{ 0x42 });
	port.close();
	EXPECT_EQ(named->count, 1);
	EXPECT_EQ(CommUtil_Mutex_Destroy(held), COMMUTIL_OK);
}

} /* namespace */
