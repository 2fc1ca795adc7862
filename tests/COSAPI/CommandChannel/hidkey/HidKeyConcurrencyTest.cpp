/* Two threads, each with its own adapter on one device path: the named
 * lock keeps every exchange's reports together. */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "COSAPI/CommandChannel/BaseAPIEx_HIDKey.h"
#include "COSAPI/CommandChannel/CmdSet_BinStream.h"
#include "COSAPI/CommandChannel/ProtocalParam_HIDKey.h"
#include "sim/fpmodule/FpSimDevice.h"
#include "sim/hidkey/HidKeySim.h"

namespace {

using cosapi::sim::FpSimDevice;
using cosapi::sim::HidKeySim;
using Bytes = std::vector<unsigned char>;

TEST(HidKeyConcurrency, ExchangesOfTwoThreadsDoNotInterleave)
{
	HidKeySim sim;
	FpSimDevice device(sim);
	ASSERT_NE(device.handle(), nullptr);
	constexpr int kRounds = 200;
	const std::string path = "usb&3&shared-key";

	// Each worker has its own adapter but opens the lock by the same path, so both share one named
	// lock. failures counts exchanges whose echo is wrong or whose call fails.
	auto worker = [&](unsigned char tag, int &failures) {
		BaseAPIEx_HIDKey adapter;
		adapter.initCommunicateMutex(reinterpret_cast<const unsigned char *>(path.data()),
					     path.size());
		for (int i = 0; i < kRounds; ++i) {
			/* Three reports each way, so an unlocked pair would mix. */
			Bytes request(150, tag);
			// The tag marks the thread and byte 1 the round, so an echo mixed with the other
			// thread's reports would differ from the request. 150 bytes split 57 + 59 + 34.
			request[1] = static_cast<unsigned char>(i);
			CmdSet_BinStream set, reply;
			set.compose(request.data(), request.size());
			reply.resetInData();
			ProtocalParam_HIDKey param;
			COSRet ret = adapter.sendCommand(device.handle(), nullptr, nullptr, nullptr,
							 &param, &set, &reply);
			if (ret != 0u || reply.getResponseLength() != request.size() ||
			    Bytes(reply.getResponseData(), reply.getResponseData() + request.size()) != request)
				++failures;
		}
	};
	int failuresA = 0, failuresB = 0;
	// std::ref lets each thread write to its own counter, which is read after join.
	std::thread a(worker, 0xAA, std::ref(failuresA));
	std::thread b(worker, 0xBB, std::ref(failuresB));
	a.join();
	b.join();
	EXPECT_EQ(failuresA, 0);
	EXPECT_EQ(failuresB, 0);
	// The simulator saw 2 × 200 = 400 whole requests and no framing violation.
	EXPECT_EQ(sim.violations(), 0u);
	EXPECT_EQ(sim.requests().size(), 2u * kRounds);
}

} /* namespace */
