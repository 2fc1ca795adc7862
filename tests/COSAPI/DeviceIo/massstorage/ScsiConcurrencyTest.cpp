/* The per-device named mutex of the SCSI generic transport, and scans
 * running side by side. */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "COSAPI/DeviceIo/CommUtility/CommUtil.h"
#include "COSAPI/DeviceIo/MassStorage.h"
#include "ScsiTestBed.h"

namespace {

using Bytes = std::vector<uint8_t>;
using cosapi::sim::ScsiCommand;
using cosapi::sim::ScsiDeviceSim;
using cosapi::sim::ScsiReply;
using cosapi::sim::ScsiSysfsDevice;
using cosapi::test::EnumResult;
using cosapi::test::ScsiTestBed;

// Frames the input as the transport expects: byte 0 is the command block length n (2 here), then
// the n bytes of the command block {opcode, 0x00}, then the data sent to the device (one byte,
// 0x5A).
DeviceIoRet writeCommand(void *handle, uint8_t opcode)
{
	_deviceContext ctx{};
	ctx.mode = DEVIO_MODE_WRITE_ONLY;
	const Bytes input = { 0x02, opcode, 0x00, 0x5A };
	return MassStorage_SendCmd_Ex(handle, &ctx, input.data(), input.size(), nullptr, nullptr);
}

class ScsiConcurrency : public ::testing::Test
{
protected:
	// Both simulated devices answer every command with a default reply, which the other tests
	// treat as success. The first sysfs entry keeps the defaults, which give /dev/sdb. The second
	// entry is placed at 1:0:0:0 with its own disk and generic nodes, so that it becomes /dev/sdc.
	void SetUp() override
	{
		for (ScsiDeviceSim *d : { &sdb, &sdc })
			d->respondWith([](const ScsiCommand &) { return ScsiReply{}; });
		ScsiSysfsDevice first;
		first.device = &sdb;
		bed.tree.add(first);
		ScsiSysfsDevice second;
		second.address = "1:0:0:0";
		second.disk = "sdc";
		second.diskMinor = 32;
		second.generic = "sg2";
		second.genericMinor = 2;
		second.device = &sdc;
		bed.tree.add(second);
	}

	// EXPECT rather than ASSERT, because ASSERT cannot return a value from a non-void helper. A
	// failed connect is recorded and the null handle is still returned.
	void *connect(const char *path)
	{
		void *handle = nullptr;
		EXPECT_EQ(MassStorage_Connect_Ex(path, nullptr, &handle), DEVIO_OK);
		return handle;
	}

	ScsiTestBed bed;
	// The sysfs entries point at sdb and sdc, so these must stay alive while the bed is used.
	ScsiDeviceSim sdb;
	ScsiDeviceSim sdc;
};

// Threads with even t send through handles[0] and threads with odd t send through handles[1]. If
// the count of commands inside the device at once never passes 1, the two handles are serialised
// by one lock that belongs to the path, not one lock per handle.
TEST_F(ScsiConcurrency, CommandsOnOneDeviceTakeTurns)
{
	/* Two handles on the same node share the path's mutex. */
	void *handles[2] = { connect("/dev/sdb"), connect("/dev/sdb") };
	// Holding each command for 300 µs makes overlapping sends likely. Without it, a maxConcurrent
	// of 1 could happen by chance.
	sdb.setDwell(std::chrono::microseconds(300));
	constexpr int kThreads = 4;
	constexpr int kCommands = 25;
	std::atomic<int> failures{ 0 };
	std::vector<std::thread> threads;
	for (int t = 0; t < kThreads; ++t) {
		threads.emplace_back([&, t] {
			for (int i = 0; i < kCommands; ++i)
				if (writeCommand(handles[t % 2], static_cast<uint8_t>(0xC0 + t)) != DEVIO_OK)
					failures++;
		});
	}
	for (std::thread &thread : threads)
		thread.join();
	EXPECT_EQ(failures.load(), 0);
	// 4 threads × 25 commands = 100 commands, so none was dropped or doubled.
	EXPECT_EQ(sdb.commandCount(), size_t(kThreads * kCommands));
	EXPECT_EQ(sdb.maxConcurrent(), 1u);
	for (void *handle : handles)
		EXPECT_EQ(MassStorage_DisConnect_Ex(handle, nullptr), DEVIO_OK);
}

// The test takes the transport's named mutex itself, so the name must match "MassStorage_Lock_"
// followed by the path exactly. Otherwise the sender would not block.
TEST_F(ScsiConcurrency, TheNamedMutexGuardsOnlyItsPath)
{
	void *disk = connect("/dev/sdb");
	void *other = connect("/dev/sdc");

	/* Whoever holds "MassStorage_Lock_/dev/sdb" keeps commands off that
	 * device, and only off that one. */
	CommUtil_MutexHandle lock = nullptr;
	ASSERT_EQ(CommUtil_Mutex_Init("MassStorage_Lock_/dev/sdb", &lock), COMMUTIL_OK);
	ASSERT_EQ(CommUtil_Mutex_Lock(lock), COMMUTIL_OK);

	std::atomic<bool> done{ false };
	// DEVIO_UNKOWN is only a start value, so that a sender that never stores its result cannot
	// pass as DEVIO_OK.
	std::atomic<DeviceIoRet> result{ DEVIO_UNKOWN };
	std::thread sender([&] {
		result = writeCommand(disk, 0xC1);
		done = true;
	});
	// This send runs on the main thread while the sdb lock is held. If it completes, the lock on
	// sdb does not cover sdc.
	EXPECT_EQ(writeCommand(other, 0xC2), DEVIO_OK);
	// 50 ms gives an unblocked sender ample time to finish. A done flag still false and no command
	// on sdb then show that it is waiting on the mutex.
	std::this_thread::sleep_for(std::chrono::milliseconds(50));
	EXPECT_FALSE(done.load());
	EXPECT_EQ(sdb.commandCount(), 0u);

	// Unlock must come before join, or the join would wait forever on the blocked sender.
	ASSERT_EQ(CommUtil_Mutex_Unlock(lock), COMMUTIL_OK);
	sender.join();
	EXPECT_TRUE(done.load());
	EXPECT_EQ(result.load(), DEVIO_OK);
	EXPECT_EQ(sdb.commandCount(), 1u);
	EXPECT_EQ(sdc.commandCount(), 1u);
	EXPECT_EQ(CommUtil_Mutex_Destroy(lock), COMMUTIL_OK);

	EXPECT_EQ(MassStorage_DisConnect_Ex(disk, nullptr), DEVIO_OK);
	EXPECT_EQ(MassStorage_DisConnect_Ex(other, nullptr), DEVIO_OK);
}

// Odd threads use the TFCard enumerator and even threads the plain one. Every one of the 80 scans
// must succeed and list both disks in address order, with no scan disturbing another.
TEST_F(ScsiConcurrency, ScansRunSideBySide)
{
	constexpr int kThreads = 4;
	std::atomic<int> wrong{ 0 };
	std::vector<std::thread> threads;
	for (int t = 0; t < kThreads; ++t) {
		threads.emplace_back([&, t] {
			for (int i = 0; i < 20; ++i) {
				EnumResult r = ScsiTestBed::enumerate(
					t % 2 ? MassStorage_EnumDevice_TFCard_Ex : MassStorage_EnumDevice_Ex);
				if (r.result != DEVIO_OK ||
				    r.paths != std::vector<std::string>{ "/dev/sdb", "/dev/sdc" })
					wrong++;
			}
		});
	}
	for (std::thread &thread : threads)
		thread.join();
	EXPECT_EQ(wrong.load(), 0);
}

} /* namespace */
