/* The SKF-style keys whose APDUs travel in module frames: the serial keys
 * (plain and with state workers) and the UART keys behind the vendor-class
 * USB link in cascade mode, over the real adapters and dispatcher against
 * the module-side simulator answered by the key firmware model. */
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "COSAPI/COSAPI.h"
#include "COSAPI/CommandChannel/BaseAPIEx_SerialFPModule.h"
#include "COSAPI/CommandChannel/BaseAPIEx_WBFKey.h"
#include "COSAPI/FingerprintAPI/Key/FPAPI_SKFAdvSerial.h"
#include "COSAPI/FingerprintAPI/Key/FPAPI_SKFSerial.h"
#include "COSAPI/FingerprintAPI/Key/FPAPI_SKFUartUKey.h"
#include "KeyRoad.h"
#include "sim/fpmodule/FpModuleSim.h"
#include "sim/fpmodule/FpSimDevice.h"
#include "sim/key/FpKeyModel.h"
#include "support/FakeClock.h"

namespace {

using cosapi::sim::FpKeyModel;
using cosapi::sim::FpModuleSim;
using cosapi::sim::FpReply;
using cosapi::sim::FpRequest;
using namespace keyroad;

constexpr uint32_t kFinger = 41;
constexpr size_t kPatience = 5000000;

/* The model behind a module-side simulator of the given link. */
struct Rig {
	explicit Rig(FpModuleSim::Link link) : sim(link), device(sim)
	{
		sim.setHandler([this](const FpRequest &request) {
			FpReply reply;
			reply.body = model.answer(request.body);
			return reply;
		});
	}
	FpKeyModel model{ FpKeyModel::Flavour::Skf };
	FpModuleSim sim;
	cosapi::sim::FpSimDevice device;
};

/* Enrols and verifies one finger through the API; kind-1 records. */
void enrolAndVerify(FPAPI &api, DevHandle *handle, FpKeyModel &model, bool workers)
{
	model.present(kFinger);
	ASSERT_EQ(api.enrollFP(handle, nullptr, nullptr), COS_OK);
	Record record;
	COSRet ret = COS_DEV_WAITING;
	for (size_t i = 0; i < (workers ? kPatience : kMaxPolls) && stillRunning(ret); ++i) {
		ret = api.getEnrollFPState(handle, nullptr, nullptr, &record.get());
		std::this_thread::yield();
	}
	ASSERT_EQ(ret, COS_OK);
	EXPECT_EQ(record.get().kind, COSAPI_FPDATA_INDEX);
	EXPECT_EQ(record.get().index, 0u);

	ASSERT_EQ(api.verifyFP(handle, nullptr, static_cast<uint16_t>(0x0102)), COS_OK);
	Results results(2);
	size_t count = 0;
	ret = COS_DEV_WAITING;
	for (size_t i = 0; i < (workers ? kPatience : kMaxPolls) && stillRunning(ret); ++i) {
		count = results.get().size();
		ret = api.getVerifyFPState(handle, nullptr, nullptr, results.get().data(), &count);
		std::this_thread::yield();
	}
	ASSERT_EQ(ret, COS_OK);
	ASSERT_EQ(count, 1u);
	EXPECT_EQ(results.get()[0].record.index, 0u);
	/* The one-id verification start carries the id, high byte first. */
	bool sawId = false;
	for (const auto &command : model.commands())
		sawId |= command.ins == 0xF2 && command.data == std::vector<uint8_t>{ 0x01, 0x02 };
	EXPECT_TRUE(sawId);

	size_t listed = 0;
	ASSERT_EQ(api.getFPList(handle, nullptr, nullptr, &listed), COS_OK);
	EXPECT_EQ(listed, 1u);
}

TEST(SerialKeys, PlainSerialKey)
{
	cosapi::test::FakeClock clock;
	Rig rig(FpModuleSim::Link::Serial);
	ASSERT_NE(rig.device.handle(), nullptr);
	BaseAPIEx_SerialFPModule adapter;
	FPAPI_SKFSerial api(&adapter);
	enrolAndVerify(api, rig.device.handle(), rig.model, false);
	EXPECT_TRUE(rig.sim.protocolErrors().empty());
}

TEST(SerialKeys, SerialKeyWithStateWorkers)
{
	cosapi::test::FakeClock clock;
	Rig rig(FpModuleSim::Link::Serial);
	ASSERT_NE(rig.device.handle(), nullptr);
	rig.model.setWaitingFirst(false);
	BaseAPIEx_SerialFPModule adapter;
	{
		FPAPI_SKFAdvSerial api(&adapter);
		enrolAndVerify(api, rig.device.handle(), rig.model, true);
	}
	EXPECT_TRUE(rig.sim.protocolErrors().empty());
}

TEST(SerialKeys, UartKeyInCascadeChunks)
{
	cosapi::test::FakeClock clock;
	Rig rig(FpModuleSim::Link::Usb);
	ASSERT_NE(rig.device.handle(), nullptr);
	rig.sim.setCascadeReplies(true);
	BaseAPIEx_WBFKey adapter;
	adapter.set_cascade_communicate(true);
	FPAPI_SKFUartUKey api(&adapter);
	enrolAndVerify(api, rig.device.handle(), rig.model, false);
	EXPECT_TRUE(rig.sim.protocolErrors().empty());
}

TEST(SerialKeys, UartKeyRetriesAFailedStateQuery)
{
	cosapi::test::FakeClock clock;
	Rig rig(FpModuleSim::Link::Usb);
	ASSERT_NE(rig.device.handle(), nullptr);
	rig.sim.setCascadeReplies(true);
	BaseAPIEx_WBFKey adapter;
	adapter.set_cascade_communicate(true);
	FPAPI_SKFUartUKey api(&adapter);
	rig.model.present(kFinger);
	ASSERT_EQ(api.verifyFP(rig.device.handle(), nullptr, nullptr), COS_OK);

	/* The first state query's answer is refused by the key (6A82): the
	 * query goes out again, after a 100 ms pause, and its answer counts. */
	rig.model.overrideNext(0xF5, { 0x6A, 0x82 });
	const size_t sleepsBefore = clock.sleeps().size();
	Results results(2);
	size_t count = results.get().size();
	EXPECT_EQ(api.getVerifyFPState(rig.device.handle(), nullptr, nullptr, results.get().data(),
				       &count),
		  COS_DEV_WAITING);
	EXPECT_EQ(rig.model.count(0xF5), 2u);
	const auto sleeps = clock.sleeps();
	ASSERT_GT(sleeps.size(), sleepsBefore);
	EXPECT_EQ(sleeps[sleepsBefore], 100000u);

	/* The enrolment state query is sent once more at once, no pause. */
	Record record;
	ASSERT_EQ(api.enrollFP(rig.device.handle(), nullptr, nullptr), COS_OK);
	rig.model.overrideNext(0xF5, { 0x6A, 0x82 });
	const size_t queriesBefore = rig.model.count(0xF5);
	const size_t sleepsBeforeEnrol = clock.sleeps().size();
	EXPECT_EQ(api.getEnrollFPState(rig.device.handle(), nullptr, nullptr, &record.get()),
		  COS_DEV_WAITING);
	EXPECT_EQ(rig.model.count(0xF5), queriesBefore + 2);
	EXPECT_EQ(clock.sleeps().size(), sleepsBeforeEnrol);
}

} /* namespace */
