/* The SKF-style key variant whose states are polled on worker threads,
 * through COSAPI_Connect on an emulated vendor-class USB key: the caller's
 * state queries read what the workers left; an abort is only written and
 * its answer arrives on the worker's pending read. Callers wait on observed
 * states, never on time. */
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "COSAPI/COSAPI.h"
#include "COSAPI/FingerprintAPI/Key/FPAPI_SKFAdvUKey.h"
#include "KeyBeds.h"
#include "KeyRoad.h"
#include "support/FakeClock.h"

namespace {

using namespace keyroad;
using cosapi::sim::FpKeyModel;

using AdvCore = KeyTestCore<BaseAPIEx_WBFKey, FPAPI_SKFAdvUKey, MakeWbf>;

constexpr uint32_t kFingerA = 31;
/* Enough state queries for any worker to finish; the queries that find
 * nothing new cost no I/O. */
constexpr size_t kPatience = 5000000;

COSRet pollEnroll(_COSAPIContext *connection, _COSAPI_FPRecord &record,
		  std::vector<COSRet> &seen)
{
	COSRet ret = COS_DEV_WAITING;
	for (size_t i = 0; i < kPatience && stillRunning(ret); ++i) {
		ret = COSAPI_GetEnrollFPState(connection, nullptr, &record);
		if (seen.empty() || seen.back() != ret)
			seen.push_back(ret);
		std::this_thread::yield();
	}
	return ret;
}

COSRet pollVerify(_COSAPIContext *connection, std::vector<_COSAPI_VerifyFPResult> &results,
		  size_t &count)
{
	COSRet ret = COS_DEV_WAITING;
	for (size_t i = 0; i < kPatience && ret == COS_DEV_WAITING; ++i) {
		count = results.size();
		ret = COSAPI_GetVerifyFPState(connection, nullptr, results.data(), &count);
		std::this_thread::yield();
	}
	return ret;
}

class AdvKey : public ::testing::Test
{
protected:
	void SetUp() override
	{
		ASSERT_TRUE(key.bed->redirected()) << "run under umockdev-wrapper";
		ASSERT_EQ(key.connectResult, COS_OK);
		key.model.setWaitingFirst(false);
	}

	cosapi::test::FakeClock clock;
	WbfBed key{ 217, &AdvCore::make, true };
};

TEST_F(AdvKey, EnrolmentStatesComeFromTheWorker)
{
	key.model.present(kFingerA);
	key.model.setEnrollTouches(4);
	_COSAPI_EnrollFPMessage message;
	COSAPI_InitEnrollFPMessage(&message);
	ASSERT_EQ(COSAPI_EnrollFP(key.connection, nullptr, &message), COS_OK);
	COSAPI_FreeEnrollFPMessage(&message);

	Record record;
	std::vector<COSRet> seen;
	ASSERT_EQ(pollEnroll(key.connection, record.get(), seen), COS_OK);
	EXPECT_EQ(record.get().kind, COSAPI_FPDATA_INDEX);
	EXPECT_EQ(record.get().index, 0u);
	/* A published state is handed out once: nothing new is waiting now. */
	EXPECT_EQ(COSAPI_GetEnrollFPState(key.connection, nullptr, &record.get()), COS_DEV_WAITING);
	/* The worker asked once per touch, up to the key's final state. */
	EXPECT_EQ(key.model.count(0xF5), 4u);
}

TEST_F(AdvKey, FailureAfterAnUntakenStateStillReachesTheCaller)
{
	/* The worker publishes "good finger", then its next query fails while
	 * that state is still untaken. */
	key.model.present(kFingerA);
	key.model.setEnrollTouches(3);
	key.model.overrideNth(0xF5, 2, { 0x6A, 0x82 });
	_COSAPI_EnrollFPMessage message;
	COSAPI_InitEnrollFPMessage(&message);
	ASSERT_EQ(COSAPI_EnrollFP(key.connection, nullptr, &message), COS_OK);
	COSAPI_FreeEnrollFPMessage(&message);
	for (size_t i = 0; i < kPatience && key.model.count(0xF5) < 2; ++i)
		std::this_thread::yield();
	ASSERT_EQ(key.model.count(0xF5), 2u);

	Record record;
	std::vector<COSRet> seen;
	EXPECT_EQ(pollEnroll(key.connection, record.get(), seen), COS_FILE_NOT_FOUND);
	/* The untaken state, then (after nothing new, perhaps) the failure. */
	seen.erase(std::remove(seen.begin(), seen.end(), COS_DEV_WAITING), seen.end());
	EXPECT_EQ(seen, (std::vector<COSRet>{ COS_DEV_FP_GOOD_FINGER, COS_FILE_NOT_FOUND }));
}

TEST_F(AdvKey, VerificationListStaysUntilTheNextStart)
{
	key.model.storeFinger(2, kFingerA);
	key.model.present(kFingerA);
	_COSAPI_VerifyFPMessage message;
	COSAPI_InitVerifyFPMessage(&message);
	ASSERT_EQ(COSAPI_VerifyFP(key.connection, nullptr, &message), COS_OK);

	Results results(4);
	size_t count = 0;
	ASSERT_EQ(pollVerify(key.connection, results.get(), count), COS_OK);
	ASSERT_EQ(count, 1u);
	EXPECT_EQ(results.get()[0].record.index, 2u);
	/* The same list again, without asking the key. */
	const size_t asked = key.model.commands().size();
	count = results.get().size();
	EXPECT_EQ(COSAPI_GetVerifyFPState(key.connection, nullptr, results.get().data(), &count),
		  COS_OK);
	EXPECT_EQ(count, 1u);
	EXPECT_EQ(key.model.commands().size(), asked);

	/* Another finger: the key's failure state. */
	key.model.present(77);
	ASSERT_EQ(COSAPI_VerifyFP(key.connection, nullptr, &message), COS_OK);
	EXPECT_EQ(pollVerify(key.connection, results.get(), count), COS_DEV_FP_COMMON_ERROR);
	COSAPI_FreeVerifyFPMessage(&message);
}

TEST_F(AdvKey, AbortIsAnsweredOnTheWorkersPendingRead)
{
	/* No finger: the worker keeps asking while the key reports so. */
	key.model.present(std::nullopt);
	_COSAPI_EnrollFPMessage message;
	COSAPI_InitEnrollFPMessage(&message);
	ASSERT_EQ(COSAPI_EnrollFP(key.connection, nullptr, &message), COS_OK);
	COSAPI_FreeEnrollFPMessage(&message);

	Record record;
	std::vector<COSRet> seen;
	COSRet ret = COS_DEV_WAITING;
	for (size_t i = 0; i < kPatience && ret != COS_DEV_FP_NO_FINGER; ++i) {
		ret = COSAPI_GetEnrollFPState(key.connection, nullptr, &record.get());
		std::this_thread::yield();
	}
	ASSERT_EQ(ret, COS_DEV_FP_NO_FINGER);

	/* The abort is written only; the key says nothing to it. */
	ASSERT_EQ(COSAPI_AbortFP(key.connection, nullptr), COS_OK);
	EXPECT_EQ(pollEnroll(key.connection, record.get(), seen), COS_DEV_OP_CANCEL);
	EXPECT_TRUE(key.model.slots().empty());
}

} /* namespace */

namespace {

TEST_F(AdvKey, DisconnectStopsAWorkerMidEnrolment)
{
	/* No finger: the worker keeps asking until it is stopped. */
	key.model.present(std::nullopt);
	_COSAPI_EnrollFPMessage message;
	COSAPI_InitEnrollFPMessage(&message);
	ASSERT_EQ(COSAPI_EnrollFP(key.connection, nullptr, &message), COS_OK);
	COSAPI_FreeEnrollFPMessage(&message);
	for (size_t i = 0; i < kPatience && key.model.count(0xF5) < 2; ++i)
		std::this_thread::yield();
	ASSERT_GE(key.model.count(0xF5), 2u);

	/* The worker is joined before the handle and adapter go. */
	EXPECT_EQ(COSAPI_DisConnect(key.connection, nullptr), COS_OK);
	key.connection = nullptr;
	/* The key was told to stop enrolling. */
	EXPECT_EQ(key.model.count(0xF4), 1u);
	EXPECT_TRUE(key.model.slots().empty());
}

} /* namespace */
