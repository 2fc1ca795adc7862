/* Two threads on one WBF adapter: a reader waiting in the transport does
 * not hold up a writer. */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "COSAPI/CommandChannel/BaseAPIEx_WBFKey.h"
#include "COSAPI/CommandChannel/CmdSet_SModule.h"
#include "COSAPI/CommandChannel/ProtocalParam_WBFKey.h"
#include "sim/fpmodule/FpModuleSim.h"
#include "sim/fpmodule/FpSimDevice.h"

namespace {

using cosapi::sim::FpModuleSim;
using cosapi::sim::FpReply;
using cosapi::sim::FpSimDevice;

TEST(WBFAdapterConcurrency, BlockedReaderDoesNotBlockWriter)
{
	FpModuleSim sim(FpModuleSim::Link::Usb);
	FpSimDevice device(sim);
	ASSERT_NE(device.handle(), nullptr);
	BaseAPIEx_WBFKey adapter;
	sim.script(0xB1, { FpReply::ok({ 0x01 }) });
	sim.script(0xB2, { FpReply::ok({ 0x02 }) });

	sim.holdReads(true);
	std::atomic<COSRet> readResult{ 0xFFFFFFFFu };
	CmdSet_SModule first;
	first.resetInData();
	std::thread reader([&] {
		ProtocalParam_WBFKey param;
		readResult = adapter.sendInput(device.handle(), nullptr, nullptr, nullptr, &param, &first);
	});
	ASSERT_TRUE(sim.waitHeldReaders(1));

	/* The reader sits in the transport under the read lock; both writes go
	 * through meanwhile. */
	ProtocalParam_WBFKey param;
	CmdSet_SModule a, b;
	a.compose(0xB1, nullptr, 0);
	b.compose(0xB2, nullptr, 0);
	EXPECT_EQ(adapter.sendOutput(device.handle(), nullptr, nullptr, nullptr, &param, &a), 0u);
	EXPECT_EQ(adapter.sendOutput(device.handle(), nullptr, nullptr, nullptr, &param, &b), 0u);
	EXPECT_EQ(sim.writes(), 2u);
	EXPECT_EQ(readResult.load(), 0xFFFFFFFFu);

	sim.holdReads(false);
	reader.join();
	EXPECT_EQ(readResult.load(), 0u);
	EXPECT_EQ(first.getResponseData()[0], 0x01);

	CmdSet_SModule second;
	second.resetInData();
	EXPECT_EQ(adapter.sendInput(device.handle(), nullptr, nullptr, nullptr, &param, &second), 0u);
	EXPECT_EQ(second.getResponseData()[0], 0x02);
}

TEST(WBFAdapterConcurrency, ParallelExchangesStayWhole)
{
	/* Readers serialise on the read lock, writers on the write lock: with
	 * each thread's command answered in order, every reply is complete. */
	FpModuleSim sim(FpModuleSim::Link::Usb);
	FpSimDevice device(sim);
	ASSERT_NE(device.handle(), nullptr);
	sim.setHandler([](const cosapi::sim::FpRequest &r) { return FpReply::ok({ r.command }); });
	BaseAPIEx_WBFKey adapter;

	std::atomic<int> failures{ 0 };
	std::vector<std::thread> threads;
	for (int t = 0; t < 4; ++t) {
		threads.emplace_back([&, t] {
			ProtocalParam_WBFKey param;
			for (int i = 0; i < 50; ++i) {
				CmdSet_SModule req, rep;
				req.compose(static_cast<unsigned char>(0x10 + t), nullptr, 0);
				rep.resetInData();
				if (adapter.sendCommand(device.handle(), nullptr, nullptr, nullptr, &param,
							&req, &rep) != 0 ||
				    rep.getResponseLength() != 1)
					++failures;
			}
		});
	}
	for (auto &t : threads)
		t.join();
	EXPECT_EQ(failures.load(), 0);
	EXPECT_EQ(sim.writes(), 200u);
}

} /* namespace */
