/* Two threads on one Taveno adapter: each APDU reply reaches the thread
 * that sent the request (the device answers in the order it was written). */
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <thread>
#include <vector>

#include "COSAPI/COSRet.h"
#include "COSAPI/CommandChannel/BaseAPIEx_7362Taveno.h"
#include "COSAPI/CommandChannel/CmdSet_UKeyEx.h"
#include "COSAPI/CommandChannel/ProtocalParam_7362Taveno.h"
#include "COSAPI/DeviceIo/DeviceIo.h"
#include "sim/taveno/TavenoSimDevice.h"

namespace {

using Bytes = std::vector<unsigned char>;
using cosapi::sim::TavenoRequest;
using cosapi::sim::TavenoSimDevice;

// This is the number of rounds per thread; together the two threads send 400 requests.
constexpr uint32_t kKind = 114 + 301;
constexpr int kRounds = 200;

TEST(TavenoAdapterConcurrency, RepliesReachTheirSenders)
{
	TavenoSimDevice device(kKind, "taveno-concurrent");
	ASSERT_EQ(device.registered(), DEVIO_OK);
	/* The reply data is the request's data field. */
	device.setFrontEnd([](const TavenoRequest &request) {
		TavenoSimDevice::Answer answer;
		// The first 7 body bytes are the APDU header and its three-byte length, so what follows is
		// the data field, which is echoed back ahead of 9000.
		if (request.body.size() > 7)
			answer.body.assign(request.body.begin() + 7, request.body.end());
		answer.body.push_back(0x90);
		answer.body.push_back(0x00);
		return answer;
	});
	DevEnumRecord record{};
	record.devType = kKind;
	std::snprintf(record.path, sizeof(record.path), "%s", device.path().c_str());
	DevHandle *handle = nullptr;
	ASSERT_EQ(DeviceIo_Connect_Ex(&record, nullptr, &handle), DEVIO_OK);

	BaseAPIEx_7362Taveno adapter;
	// Both workers wait on one shared future, so they start sending at the same moment and their
	// requests interleave.
	std::promise<void> go;
	std::shared_future<void> start = go.get_future().share();
	auto worker = [&](unsigned char id, int *mismatches) {
		start.wait();
		ProtocalParam_7362Taveno param;
		for (int i = 0; i < kRounds; ++i) {
			// The data names the thread and the round, so a reply that reached the other thread,
			// or came from another round, would not match.
			const Bytes data = { id, static_cast<unsigned char>(i), id };
			CmdSet_UKeyEx request, reply;
			request.compose(0x80, 0x01, 0, 0, data.data(), data.size());
			reply.resetInData();
			const COSRet ret = adapter.sendCommand(handle, nullptr, nullptr, nullptr,
							       &param, &request, &reply);
			const Bytes got(reply.getResponseData(),
					reply.getResponseData() + reply.getResponseLength());
			// The return values of compose and resetInData are not checked; a failure there shows
			// up as a mismatch.
			if (ret != COS_OK || got != data)
				++*mismatches;
		}
	};
	int mismatchesA = 0, mismatchesB = 0;
	std::thread a(worker, 0xA1, &mismatchesA);
	std::thread b(worker, 0xB2, &mismatchesB);
	go.set_value();
	a.join();
	b.join();
	EXPECT_EQ(mismatchesA, 0);
	EXPECT_EQ(mismatchesB, 0);
	EXPECT_EQ(device.requests().size(), 2u * kRounds);
	EXPECT_EQ(DeviceIo_DisConnect_Ex(handle, nullptr), DEVIO_OK);
}

} /* namespace */
