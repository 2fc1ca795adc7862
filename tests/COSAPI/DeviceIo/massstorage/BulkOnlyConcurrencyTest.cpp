/* Commands of several threads on one Bulk-Only device: every command runs
 * its wrapper, data and status stages under the path's named mutex, so
 * the device never sees the stages of two commands mixed. */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "BulkOnlyTestBed.h"
#include "COSAPI/DeviceIo/MassStorage.h"
#include "sim/scsi/BulkOnlyDevice.h"
#include "sim/scsi/ScsiDeviceSim.h"
#include "sim/usb/UsbTestbed.h"
#include "support/FakeClock.h"

namespace {

using Bytes = std::vector<uint8_t>;
using cosapi::sim::BulkOnlyDevice;
using cosapi::sim::ScsiCommand;
using cosapi::sim::ScsiDeviceSim;
using cosapi::sim::ScsiReply;
using cosapi::sim::UsbTestbed;
using namespace cosapi::test;

TEST(BulkOnlyConcurrency, StagesOfCommandsNeverInterleave)
{
	FakeClock clock;
	ScsiDeviceSim disk;
	disk.respondWith([](const ScsiCommand &command) {
		ScsiReply reply;
		if (!command.toDevice)
			reply.data.assign(command.dataInLength, command.commandBlock[0]);
		return reply;
	});
	BulkOnlyDevice bot(disk);
	auto bed = std::make_unique<UsbTestbed>();
	ASSERT_TRUE(bed->redirected()) << "run under umockdev-wrapper";
	bed->addDevice(massStorageSpec(kLoaderVendor, kLoaderProduct, 5), &bot);

	/* Two records on the path, two threads on each. */
	void *handles[2] = { nullptr, nullptr };
	for (void *&handle : handles)
		ASSERT_EQ(MassStorage_Connect_Ex_Libusb("0001:0005:00", nullptr, &handle), DEVIO_OK);

	constexpr int kThreads = 4;
	constexpr int kCommands = 15;
	std::atomic<int> failures{ 0 };
	std::vector<std::thread> threads;
	for (int t = 0; t < kThreads; ++t) {
		threads.emplace_back([&, t] {
			void *handle = handles[t % 2];
			const uint8_t opcode = static_cast<uint8_t>(0xC0 + t);
			for (int i = 0; i < kCommands; ++i) {
				Bytes out(64, 0);
				size_t length = 40 + static_cast<size_t>(t);
				/* A time-out, so that mixed stages fail rather than hang. */
				_deviceContext ctx = bulkContext(i % 2 ? DEVIO_MODE_READ_ONLY
								       : DEVIO_MODE_WRITE_ONLY,
								 1000);
				const Bytes input = i % 2 ? Bytes{ 0x01, opcode }
							  : Bytes{ 0x01, opcode, 1, 2, 3, 4 };
				if (MassStorage_SendCmd_Ex_Libusb(handle, &ctx, input.data(), input.size(),
								  out.data(), &length) != DEVIO_OK) {
					failures++;
					continue;
				}
				if (i % 2 && (length != 40u + t || out[0] != opcode || out[length - 1] != opcode))
					failures++;
			}
		});
	}
	for (std::thread &thread : threads)
		thread.join();
	EXPECT_EQ(failures.load(), 0);
	EXPECT_EQ(bot.protocolError(), "");
	EXPECT_EQ(bot.wrappers().size(), size_t(kThreads * kCommands));

	/* Each record numbers its own commands 1, 2, 3, ... */
	std::vector<unsigned> tags;
	for (const Bytes &wrapper : bot.wrappers())
		tags.push_back(wrapper[4] | (wrapper[5] << 8));
	std::sort(tags.begin(), tags.end());
	std::vector<unsigned> expected;
	for (unsigned tag = 1; tag <= 2 * kCommands; ++tag) {
		expected.push_back(tag);
		expected.push_back(tag);
	}
	std::sort(expected.begin(), expected.end());
	EXPECT_EQ(tags, expected);

	for (void *handle : handles)
		EXPECT_EQ(MassStorage_DisConnect_Ex_Libusb(handle, nullptr), DEVIO_OK);
	bed.reset();
}

} /* namespace */
