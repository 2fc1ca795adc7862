/* The background-polling variants over the module simulator: a worker
 * waits for each state answer while the caller's queries take what it
 * stored. The module answers when the test grants it (FpPacedEndpoint);
 * the read bound runs on the fake clock. */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <optional>
#include <memory>
#include <thread>
#include <vector>

#include "COSAPI/COSAPI.h"
#include "COSAPI/CommandChannel/BaseAPIEx_SerialFPModule.h"
#include "COSAPI/FingerprintAPI/FPAPI_SerialMOCAdvFPModule.h"
#include "COSAPI/FingerprintAPI/FPAPI_WBFMOCAdvFPModule.h"
#include "COSAPI/FingerprintAPI/FPAPI_WBFMOCDataAdvFPModule.h"
#include "COSAPI/FingerprintAPI/MOCStatusWorkers.h"
#include "FingerprintAPI/variants/DataModuleFixture.h"
#include "sim/fpmodule/FpPacedEndpoint.h"
#include "support/FakeClock.h"

namespace {

using namespace varianttest;
using cosapi::sim::FpPacedEndpoint;

constexpr COSRet kOK = COS_OK;

_COSAPI_EnrollFPMessage enrolMessage(uint64_t slot, uint64_t touches)
{
	_COSAPI_EnrollFPMessage m;
	std::memset(&m, 0, sizeof(m));
	m.target = indexRecord(slot);
	m.count = touches;
	return m;
}

_COSAPI_VerifyFPMessage verifyMessage(uint64_t slot)
{
	_COSAPI_VerifyFPMessage m;
	std::memset(&m, 0, sizeof(m));
	m.kind = COSAPI_VERIFY_ONE;
	m.record = indexRecord(slot);
	return m;
}

/* Polls until the query gives something other than DEV_WAITING; a real
 * guard only keeps a broken build from hanging. */
template<class Query>
COSRet nextStatus(Query query)
{
	const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
	COSRet ret = COS_DEV_WAITING;
	while ((ret = query()) == COS_DEV_WAITING && std::chrono::steady_clock::now() < until)
		std::this_thread::yield();
	return ret;
}

template<class Api>
class Polling : public ::testing::Test
{
protected:
	void SetUp() override { ASSERT_NE(device.handle(), nullptr); }
	void TearDown() override { EXPECT_TRUE(sim.protocolErrors().empty()); }

	void *handle() const { return device.handle(); }
	COSRet enrolState(_COSAPI_FPRecord *record = nullptr)
	{
		return fp->getEnrollFPState(handle(), nullptr, nullptr, record);
	}
	COSRet nextEnrolState(_COSAPI_FPRecord *record = nullptr)
	{
		return nextStatus([&] { return enrolState(record); });
	}
	COSRet verifyState(_COSAPI_VerifyFPResult *result = nullptr)
	{
		size_t count = 0;
		const COSRet ret = fp->getVerifyFPState(handle(), nullptr, nullptr, result, &count);
		if (ret == kOK) {
			EXPECT_EQ(count, 1u);
		}
		return ret;
	}

	cosapi::test::FakeClock clock;
	FpModuleSim sim{ FpModuleSim::Link::Usb };
	FpDeviceModel model{ sim };
	FpFingerModel fingers{ sim, &model, withDataArea(true) };
	FpPacedEndpoint paced{ sim };
	FpSimDevice device{ paced };
	BaseAPIEx_WBFKey adapter;
	std::unique_ptr<Api> fp = std::make_unique<Api>(&adapter);
};

using Apis = ::testing::Types<FPAPI_WBFMOCAdvFPModule, FPAPI_WBFMOCDataAdvFPModule>;
TYPED_TEST_SUITE(Polling, Apis);

TYPED_TEST(Polling, KeepWaitingStatusesReachTheCallerOneByOneInOrder)
{
	this->fingers.touch({ Touch::noFinger(), Touch::good(3), Touch::badImage(), Touch::good(3) });
	EXPECT_EQ(this->enrolState(), COS_DEV_WAITING);
	const _COSAPI_EnrollFPMessage m = enrolMessage(6, 2);
	ASSERT_EQ(this->fp->enrollFP(this->handle(), nullptr, &m), kOK);
	ASSERT_TRUE(this->paced.waitEmptyReads(1));
	EXPECT_EQ(this->enrolState(), COS_DEV_WAITING);

	const std::vector<COSRet> expected{ COS_DEV_FP_NO_FINGER, COS_DEV_FP_GOOD_FINGER,
					    COS_DEV_FP_BAD_IMAGE };
	for (COSRet code : expected) {
		this->paced.grant(1);
		EXPECT_EQ(this->nextEnrolState(), code);
		/* Taken: nothing fresh until the module answers again. */
		ASSERT_TRUE(this->paced.waitEmptyReads(1));
		EXPECT_EQ(this->enrolState(), COS_DEV_WAITING);
	}
	this->paced.grant(1);
	_COSAPI_FPRecord record = indexRecord(0);
	EXPECT_EQ(this->nextEnrolState(&record), kOK);
	EXPECT_EQ(record.kind, COSAPI_FPDATA_INDEX);
	EXPECT_EQ(record.index, 6u);
	EXPECT_EQ(this->enrolState(), COS_DEV_WAITING);
	/* One state request per answer; no read waits without a bound, the
	 * worker's in slices. */
	EXPECT_EQ(requestsOf(this->sim, 0xF1).size(), 4u);
	size_t slices = 0;
	for (const auto &t : this->sim.transfers())
		if (t.mode == 2) {
			EXPECT_TRUE(t.hasTimeout);
			slices += t.timeoutMs == MOCStatusWorkers::kReadSliceMs;
		}
	EXPECT_GE(slices, 4u);
}

/* Every keep-waiting answer keeps the worker asking, in the order the
 * module sent them; the first other answer ends the run. */
TYPED_TEST(Polling, EveryKeepWaitingAnswerKeepsTheWorkerAsking)
{
	const std::vector<std::pair<uint8_t, COSRet>> answers{
		{ 0xF0, COS_DEV_WAITING },	   { 0xE7, COS_DEV_FP_NO_FINGER },
		{ 0xE8, COS_DEV_FP_NOT_FULL_FINGER }, { 0xE6, COS_DEV_FP_BAD_IMAGE },
		{ 0xE5, COS_DEV_FP_REDUNDANT },	   { 0xE4, COS_DEV_FP_GOOD_FINGER },
		{ 0xEB, COS_DEV_FP_WAIT_FINGEROFF }, { 0xEC, COS_DEV_FP_MULTI_FINGER },
	};
	std::vector<FpReply> script;
	for (const auto &a : answers)
		script.push_back(FpReply::withStatus(a.first));
	script.push_back(FpReply::withStatus(0xE2));
	this->sim.script(0xF1, script);
	const _COSAPI_EnrollFPMessage m = enrolMessage(6, 2);
	ASSERT_EQ(this->fp->enrollFP(this->handle(), nullptr, &m), kOK);
	for (const auto &a : answers) {
		ASSERT_TRUE(this->paced.waitEmptyReads(1));
		this->paced.grant(1);
		if (a.second == COS_DEV_WAITING) {
			/* Stored as it came, and taken as "nothing new" alike. */
			ASSERT_TRUE(this->paced.waitEmptyReads(1));
			EXPECT_EQ(this->enrolState(), COS_DEV_WAITING);
			continue;
		}
		EXPECT_EQ(this->nextEnrolState(), a.second) << std::hex << int(a.first);
	}
	ASSERT_TRUE(this->paced.waitEmptyReads(1));
	this->paced.grant(1);
	EXPECT_EQ(this->nextEnrolState(), COS_DEV_FP_COMMON_ERROR);
	EXPECT_EQ(requestsOf(this->sim, 0xF1).size(), answers.size() + 1);
}

/* An accepted start begins with nothing to report, whatever the previous
 * run left untaken. */
TYPED_TEST(Polling, AnAcceptedStartDropsWhatThePreviousRunLeftUntaken)
{
	this->sim.script(0xF1, { FpReply::withStatus(0xE2) });
	const _COSAPI_EnrollFPMessage m = enrolMessage(2, 1);
	this->paced.grant(1);
	ASSERT_EQ(this->fp->enrollFP(this->handle(), nullptr, &m), kOK);
	ASSERT_TRUE(this->paced.waitServed(2));
	this->sim.script(0xF1, { FpReply::withStatus(0xE7) });
	ASSERT_EQ(this->fp->enrollFP(this->handle(), nullptr, &m), kOK);
	EXPECT_EQ(this->enrolState(), COS_DEV_WAITING);
	this->paced.grant(1);
	EXPECT_EQ(this->nextEnrolState(), COS_DEV_FP_NO_FINGER);
	ASSERT_EQ(this->fp->abortFP(this->handle(), nullptr), kOK);
}

/* The worker's failure after an untaken status is delivered after it. */
TYPED_TEST(Polling, AFailureBehindAnUntakenStatusIsNotLost)
{
	this->sim.script(0xF1, { FpReply::withStatus(0xE7), FpReply::drop() });
	const _COSAPI_EnrollFPMessage m = enrolMessage(2, 1);
	this->paced.grant(2);
	ASSERT_EQ(this->fp->enrollFP(this->handle(), nullptr, &m), kOK);
	/* The start's reply and both answers: the worker has ended. */
	ASSERT_TRUE(this->paced.waitServed(3));
	/* A refused start joins the ended worker and leaves what it stored. */
	this->sim.script(0x31, { FpReply::withStatus(0xFC) });
	ASSERT_EQ(this->fp->enrollFP(this->handle(), nullptr, &m), COS_COMMAND_INVALID);
	EXPECT_EQ(this->enrolState(), COS_DEV_FP_NO_FINGER);
	EXPECT_EQ(this->enrolState(), COS_COMMUNICATE_FAIL);
	EXPECT_EQ(this->enrolState(), COS_DEV_WAITING);
}

TYPED_TEST(Polling, ASilentModuleEndsTheWaitAtTheBound)
{
	const _COSAPI_EnrollFPMessage m = enrolMessage(2, 1);
	ASSERT_EQ(this->fp->enrollFP(this->handle(), nullptr, &m), kOK);
	ASSERT_TRUE(this->paced.waitEmptyReads(3));
	EXPECT_EQ(this->enrolState(), COS_DEV_WAITING);
	this->clock.advanceMs(MOCStatusWorkers::kReadBoundMs);
	EXPECT_EQ(this->nextEnrolState(), COS_DEV_TIMEOUT);
}

TYPED_TEST(Polling, AbortReleasesAnEnrolWorkerTheModuleLeavesWaiting)
{
	const _COSAPI_EnrollFPMessage m = enrolMessage(2, 1);
	ASSERT_EQ(this->fp->enrollFP(this->handle(), nullptr, &m), kOK);
	ASSERT_TRUE(this->paced.waitEmptyReads(2));
	ASSERT_EQ(this->fp->abortFP(this->handle(), nullptr), kOK);
	const auto aborts = requestsOf(this->sim, 0xF2);
	ASSERT_EQ(aborts.size(), 1u);
	EXPECT_TRUE(aborts[0].hasTimeout);
	EXPECT_EQ(aborts[0].timeoutMs, 1000u);
	EXPECT_EQ(this->nextEnrolState(), COS_DEV_OP_CANCEL);
}

TYPED_TEST(Polling, AbortReleasesAVerifyWorkerTheModuleLeavesWaiting)
{
	const _COSAPI_VerifyFPMessage v = verifyMessage(2);
	ASSERT_EQ(this->fp->verifyFP(this->handle(), nullptr, &v), kOK);
	ASSERT_TRUE(this->paced.waitEmptyReads(2));
	EXPECT_EQ(this->verifyState(), COS_DEV_WAITING);
	ASSERT_EQ(this->fp->abortFP(this->handle(), nullptr), kOK);
	EXPECT_EQ(nextStatus([&] { return this->verifyState(); }), COS_DEV_OP_CANCEL);
	/* Not consumed. */
	EXPECT_EQ(this->verifyState(), COS_DEV_OP_CANCEL);
}

/* The query on its way when the abort goes out is answered "waiting": the
 * run ends there, cancelled, and is not left waiting for good. */
TYPED_TEST(Polling, AnAbortedVerifyWorkerEndsCancelledOnAWaitingAnswer)
{
	this->paced.answerStateAfterAbort();
	const _COSAPI_VerifyFPMessage v = verifyMessage(2);
	ASSERT_EQ(this->fp->verifyFP(this->handle(), nullptr, &v), kOK);
	ASSERT_TRUE(this->paced.waitEmptyReads(1));
	ASSERT_EQ(this->fp->abortFP(this->handle(), nullptr), kOK);
	EXPECT_EQ(nextStatus([&] { return this->verifyState(); }), COS_DEV_OP_CANCEL);
	EXPECT_EQ(requestsOf(this->sim, 0xF1).size(), 1u);
}

/* A new enrolment waits for the previous worker's answer in flight, and
 * for no more: a module that says "waiting" to every query must not keep
 * it asking and the start waiting for good. */
TYPED_TEST(Polling, ASecondEnrolmentEndsTheFirstAtItsNextAnswer)
{
	const _COSAPI_EnrollFPMessage first = enrolMessage(2, 1);
	ASSERT_EQ(this->fp->enrollFP(this->handle(), nullptr, &first), kOK);
	ASSERT_TRUE(this->paced.waitEmptyReads(1));
	const _COSAPI_EnrollFPMessage second = enrolMessage(4, 1);
	COSRet restarted = COS_UNKOWN;
	std::thread restart(
		[&] { restarted = this->fp->enrollFP(this->handle(), nullptr, &second); });
	/* One "waiting" answer at a time, each to a query the first worker is
	 * waiting on, until the second start goes out; the guard only keeps a
	 * broken build from hanging. */
	const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
	auto started = [&] { return requestsOf(this->sim, 0x31).size() == 2; };
	size_t asked = requestsOf(this->sim, 0xF1).size();
	while (!started() && std::chrono::steady_clock::now() < until) {
		const size_t served = this->paced.served();
		this->paced.grant(1);
		this->paced.waitServed(served + 1);
		/* Taken: the worker asks again, or ends and the start goes out. */
		while (!started() && requestsOf(this->sim, 0xF1).size() == asked &&
		       std::chrono::steady_clock::now() < until)
			std::this_thread::yield();
		asked = requestsOf(this->sim, 0xF1).size();
	}
	const bool startedAgain = started();
	if (!startedAgain)
		(void)this->fp->abortFP(this->handle(), nullptr);
	restart.join();
	ASSERT_TRUE(startedAgain);
	ASSERT_EQ(restarted, kOK);
	EXPECT_TRUE(requestsOf(this->sim, 0xF2).empty());

	/* The new worker's first query may have gone out before the touch. */
	this->fingers.touch({ Touch::good(8) });
	this->paced.grant(2);
	_COSAPI_FPRecord record = indexRecord(0);
	EXPECT_EQ(this->nextEnrolState(&record), kOK);
	EXPECT_EQ(record.index, 4u);
	EXPECT_EQ(this->fingers.slotFinger(4), 8);
	EXPECT_FALSE(this->fingers.slotFinger(2).has_value());
}

/* Commands of the caller's own while a worker still reads: each gets its
 * own answer, the worker is ended first and its run is cancelled. */
TYPED_TEST(Polling, CallerCommandsGetTheirOwnAnswersWhileAWorkerReads)
{
	this->paced.answerStateAfterAbort();
	this->fingers.setSlot(2, 5);
	this->fingers.setSlot(7, 6);
	void *h = this->handle();
	auto *fp = this->fp.get();
	struct Case {
		const char *name;
		std::function<COSRet()> run;
		std::function<void()> check;
	};
	_COSAPI_FPRecord listed[4];
	size_t count = 0;
	const _COSAPI_FPRecord doomed = indexRecord(7);
	const std::vector<Case> cases{
		{ "list",
		  [&] {
			  for (auto &r : listed)
				  r = indexRecord(0);
			  count = 4;
			  return fp->getFPList(h, nullptr, listed, &count);
		  },
		  [&] {
			  ASSERT_EQ(count, 2u);
			  EXPECT_EQ(listed[0].index, 2u);
			  EXPECT_EQ(listed[1].index, 7u);
		  } },
		{ "delete", [&] { return fp->deleteFP(h, nullptr, &doomed, 1); },
		  [&] {
			  EXPECT_FALSE(this->fingers.slotFinger(7).has_value());
			  EXPECT_EQ(this->fingers.slotFinger(2), 5);
		  } },
		{ "calibrate", [&] { return fp->calibrateFP(h, nullptr); },
		  [&] { EXPECT_EQ(this->fingers.calibrations(), 1u); } },
	};
	size_t aborts = 0;
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		const _COSAPI_EnrollFPMessage m = enrolMessage(3, 1);
		ASSERT_EQ(fp->enrollFP(h, nullptr, &m), kOK);
		/* A fresh count of empty reads: this run's worker is waiting. */
		this->paced.grant(0);
		ASSERT_TRUE(this->paced.waitEmptyReads(1));
		ASSERT_EQ(c.run(), kOK);
		c.check();
		EXPECT_EQ(this->nextEnrolState(), COS_DEV_OP_CANCEL);
		EXPECT_EQ(requestsOf(this->sim, 0xF2).size(), ++aborts);
	}
	EXPECT_FALSE(this->fingers.slotFinger(3).has_value());
}

TYPED_TEST(Polling, DestructionReleasesAWaitingWorker)
{
	const _COSAPI_EnrollFPMessage m = enrolMessage(2, 1);
	ASSERT_EQ(this->fp->enrollFP(this->handle(), nullptr, &m), kOK);
	ASSERT_TRUE(this->paced.waitEmptyReads(2));
	this->fp.reset();
	SUCCEED();
}

/* Disconnect stops the worker while the object and handle stay: it is
 * joined when the call returns, and its run ends cancelled. */
TYPED_TEST(Polling, StoppingJoinsAWaitingWorkerBeforeReturning)
{
	const _COSAPI_EnrollFPMessage m = enrolMessage(2, 1);
	ASSERT_EQ(this->fp->enrollFP(this->handle(), nullptr, &m), kOK);
	ASSERT_TRUE(this->paced.waitEmptyReads(2));
	this->fp->stopWorkers(this->handle(), nullptr);
	EXPECT_EQ(this->enrolState(), COS_DEV_OP_CANCEL);
	EXPECT_EQ(requestsOf(this->sim, 0xF1).size(), 1u);
}

TYPED_TEST(Polling, TheVerifyWorkerAsksOnceAndKeepsItsAnswer)
{
	this->sim.script(0xF1, { FpReply::ok(Bytes{ 0x00, 0x05, 0x01 }) });
	this->paced.grant(1);
	const _COSAPI_VerifyFPMessage v = verifyMessage(5);
	ASSERT_EQ(this->fp->verifyFP(this->handle(), nullptr, &v), kOK);
	ASSERT_TRUE(this->paced.waitServed(1));
	EXPECT_EQ(nextStatus([&] { return this->verifyState(); }), COS_RECEIVE_DATA_INVALID);
	EXPECT_EQ(this->verifyState(), COS_RECEIVE_DATA_INVALID);
	EXPECT_EQ(requestsOf(this->sim, 0xF1).size(), 1u);

	this->sim.script(0xF1, { FpReply::ok(Bytes{ 0x00, 0x05, 0x01, 0xF4 }) });
	this->paced.grant(1);
	ASSERT_EQ(this->fp->verifyFP(this->handle(), nullptr, &v), kOK);
	_COSAPI_VerifyFPResult result;
	std::memset(&result, 0, sizeof(result));
	result.record = indexRecord(0);
	EXPECT_EQ(nextStatus([&] { return this->verifyState(&result); }), kOK);
	EXPECT_EQ(result.record.index, 5u);
	EXPECT_EQ(result.value, 500u);
	size_t count = 0;
	EXPECT_EQ(this->fp->getVerifyFPState(this->handle(), nullptr, nullptr, nullptr, &count), kOK);
	EXPECT_EQ(count, 1u);
	EXPECT_EQ(this->fp->getVerifyFPState(this->handle(), nullptr, nullptr, nullptr, nullptr),
		  COS_ARGUMENTBAD);
}

/* The verify worker makes one exchange: a "waiting" answer is its result,
 * and the next answer the module has is left for the next run. */
TYPED_TEST(Polling, AWaitingVerifyAnswerIsTheRunsResult)
{
	this->sim.script(0xF1, { FpReply::withStatus(0xF0), FpReply::ok(Bytes{ 0x00, 0x05, 0x01, 0xF4 }) });
	this->paced.grant(2);
	const _COSAPI_VerifyFPMessage v = verifyMessage(5);
	ASSERT_EQ(this->fp->verifyFP(this->handle(), nullptr, &v), kOK);
	ASSERT_TRUE(this->paced.waitServed(2));
	EXPECT_EQ(this->verifyState(), COS_DEV_WAITING);
	/* The next start joins the worker; between the two starts one query went out. */
	ASSERT_EQ(this->fp->verifyFP(this->handle(), nullptr, &v), kOK);
	size_t between = 0;
	int starts = 0;
	for (const FpRequest &r : this->sim.requests()) {
		starts += r.command == 0x32;
		if (starts == 1 && r.command == 0xF1)
			++between;
	}
	EXPECT_EQ(between, 1u);
	EXPECT_EQ(nextStatus([&] { return this->verifyState(); }), kOK);
}

/* Each state query's write is followed by the adapter's 128 ms pause; the
 * abort's is not. */
TYPED_TEST(Polling, EachStateQueryPauses128MillisecondsAndTheAbortNone)
{
	auto pauses = [&] {
		size_t n = 0;
		for (uint64_t us : this->clock.sleeps())
			n += us == 128000u;
		return n;
	};
	const _COSAPI_EnrollFPMessage m = enrolMessage(2, 1);
	ASSERT_EQ(this->fp->enrollFP(this->handle(), nullptr, &m), kOK);
	ASSERT_TRUE(this->paced.waitEmptyReads(1));
	EXPECT_EQ(pauses(), 1u);
	ASSERT_EQ(this->fp->abortFP(this->handle(), nullptr), kOK);
	EXPECT_EQ(this->nextEnrolState(), COS_DEV_OP_CANCEL);
	EXPECT_EQ(requestsOf(this->sim, 0xF1).size(), 1u);
	EXPECT_EQ(pauses(), 1u);
}

TYPED_TEST(Polling, ARefusedStartStartsNoWorkerAndKeepsThePreviousRun)
{
	/* A new object has nothing to report for either kind. */
	EXPECT_EQ(this->verifyState(), COS_DEV_WAITING);
	this->sim.script(0x31, { FpReply::withStatus(0xFC) });
	const _COSAPI_EnrollFPMessage m = enrolMessage(2, 1);
	EXPECT_EQ(this->fp->enrollFP(this->handle(), nullptr, &m), COS_COMMAND_INVALID);
	EXPECT_TRUE(requestsOf(this->sim, 0xF1).empty());
	EXPECT_EQ(this->enrolState(), COS_DEV_WAITING);
	EXPECT_EQ(this->fp->enrollFP(this->handle(), nullptr, nullptr), COS_ARGUMENTBAD);
}

/* The module answers the abort too; its answer is taken off the pipe, so
 * the next start and its polls on the same module get their own answers. */
TYPED_TEST(Polling, AnAbortDuringAPollLeavesNoAnswerBehind)
{
	this->paced.answerStateAfterAbort();
	const _COSAPI_EnrollFPMessage first = enrolMessage(2, 1);
	ASSERT_EQ(this->fp->enrollFP(this->handle(), nullptr, &first), kOK);
	ASSERT_TRUE(this->paced.waitEmptyReads(1));
	ASSERT_EQ(this->fp->abortFP(this->handle(), nullptr), kOK);
	/* The answer to the query already asked, then the cancellation. */
	EXPECT_EQ(this->nextEnrolState(), COS_DEV_OP_CANCEL);
	EXPECT_FALSE(this->fingers.slotFinger(2).has_value());

	this->fingers.touch({ Touch::good(7) });
	const _COSAPI_EnrollFPMessage second = enrolMessage(4, 1);
	ASSERT_EQ(this->fp->enrollFP(this->handle(), nullptr, &second), kOK);
	this->paced.grant(1);
	_COSAPI_FPRecord record = indexRecord(0);
	EXPECT_EQ(this->nextEnrolState(&record), kOK);
	EXPECT_EQ(record.index, 4u);
	EXPECT_EQ(this->fingers.slotFinger(4), 7);

	/* An abort after the run ended. */
	ASSERT_EQ(this->fp->abortFP(this->handle(), nullptr), kOK);
	this->fingers.touch({ Touch::good(7) });
	const _COSAPI_VerifyFPMessage v = verifyMessage(4);
	ASSERT_EQ(this->fp->verifyFP(this->handle(), nullptr, &v), kOK);
	this->paced.grant(1);
	_COSAPI_VerifyFPResult result;
	std::memset(&result, 0, sizeof(result));
	result.record = indexRecord(0);
	EXPECT_EQ(nextStatus([&] { return this->verifyState(&result); }), kOK);
	EXPECT_EQ(result.record.index, 4u);
	EXPECT_EQ(result.value, 500u);
	EXPECT_EQ(requestsOf(this->sim, 0xF2).size(), 2u);
}

/* Enrol and verify workers would read the same pipe: a start of one kind
 * aborts a running worker of the other kind and joins it first. */
TYPED_TEST(Polling, AStartEndsARunningWorkerOfTheOtherKind)
{
	this->paced.answerStateAfterAbort();
	this->fingers.setSlot(4, 7);
	const _COSAPI_VerifyFPMessage v = verifyMessage(4);
	ASSERT_EQ(this->fp->verifyFP(this->handle(), nullptr, &v), kOK);
	ASSERT_TRUE(this->paced.waitEmptyReads(1));

	this->fingers.touch({ Touch::good(8) });
	const _COSAPI_EnrollFPMessage m = enrolMessage(5, 1);
	ASSERT_EQ(this->fp->enrollFP(this->handle(), nullptr, &m), kOK);
	EXPECT_EQ(requestsOf(this->sim, 0xF2).size(), 1u);
	this->paced.grant(1);
	_COSAPI_FPRecord record = indexRecord(0);
	EXPECT_EQ(this->nextEnrolState(&record), kOK);
	EXPECT_EQ(record.index, 5u);
	EXPECT_EQ(this->fingers.slotFinger(5), 8);

	/* The other way round: a verification ends an enrolment still polling. */
	const _COSAPI_EnrollFPMessage other = enrolMessage(6, 1);
	ASSERT_EQ(this->fp->enrollFP(this->handle(), nullptr, &other), kOK);
	ASSERT_TRUE(this->paced.waitEmptyReads(1));
	this->fingers.touch({ Touch::good(7) });
	ASSERT_EQ(this->fp->verifyFP(this->handle(), nullptr, &v), kOK);
	EXPECT_EQ(requestsOf(this->sim, 0xF2).size(), 2u);
	EXPECT_FALSE(this->fingers.slotFinger(6).has_value());
	this->paced.grant(1);
	_COSAPI_VerifyFPResult result;
	std::memset(&result, 0, sizeof(result));
	result.record = indexRecord(0);
	EXPECT_EQ(nextStatus([&] { return this->verifyState(&result); }), kOK);
	EXPECT_EQ(result.record.index, 4u);
}

/* Data variant: the completed enrolment stores the UUID enrolFP drew. */
TEST(DataPolling, AnEnrolmentAskedWithADataRecordGetsItsUUID)
{
	cosapi::test::FakeClock clock;
	DataModuleRig rig(true);
	ASSERT_NE(rig.handle(), nullptr);
	FPAPI_WBFMOCDataAdvFPModule fp(&rig.adapter);
	rig.fingers.touch({ Touch::good(4) });
	const _COSAPI_EnrollFPMessage m = enrolMessage(3, 1);
	ASSERT_EQ(fp.enrollFP(rig.handle(), nullptr, &m), kOK);
	_COSAPI_FPRecord record = dataWanted();
	EXPECT_EQ(nextStatus([&] { return fp.getEnrollFPState(rig.handle(), nullptr, nullptr,
							       &record); }),
		  kOK);
	const Bytes named = bytesOf(record);
	ASSERT_EQ(named.size(), 34u);
	EXPECT_EQ(named[1], 3u);
	const std::vector<uint8_t> area = rig.fingers.dataArea();
	ASSERT_GE(area.size(), 4u * 64);
	EXPECT_EQ(Bytes(area.begin() + 3 * 64 + 4, area.begin() + 3 * 64 + 36),
		  Bytes(named.begin() + 2, named.end()));
	COSAPI_FreeFPRecord(&record);
}

int pausesOf500ms(const cosapi::test::FakeClock &clock)
{
	const std::vector<uint64_t> sleeps = clock.sleeps();
	return static_cast<int>(std::count(sleeps.begin(), sleeps.end(), 500000u));
}

/* Serial: the start commands go out once, with the caller's context (not
 * the base's 300 ms and repeats), the enrolment start after 500 ms. */
TEST(SerialPolling, StartsGoOutOnceWithTheCallersContext)
{
	cosapi::test::FakeClock clock;
	FpModuleSim sim(FpModuleSim::Link::Serial);
	FpDeviceModel model(sim);
	FpFingerModel fingers(sim, &model);
	FpSimDevice device(sim);
	ASSERT_NE(device.handle(), nullptr);
	BaseAPIEx_SerialFPModule adapter;
	FPAPI_SerialMOCAdvFPModule fp(&adapter);
	_cosDeviceContext caller;
	std::memset(&caller, 0, sizeof(caller));
	caller.hasTimeout = 1;
	caller.timeout = 150;

	sim.script(0x31, { FpReply::withStatus(0xFF) });
	const _COSAPI_EnrollFPMessage m = enrolMessage(4, 1);
	EXPECT_EQ(fp.enrollFP(device.handle(), &caller, &m), COS_COMMAND_CRC_ERROR);
	EXPECT_EQ(clock.sleeps().front(), 500000u);
	fingers.touch({ Touch::good(1) });
	ASSERT_EQ(fp.enrollFP(device.handle(), &caller, &m), kOK);
	EXPECT_EQ(pausesOf500ms(clock), 2);
	const auto starts = requestsOf(sim, 0x31);
	ASSERT_EQ(starts.size(), 2u);
	EXPECT_TRUE(starts[1].hasTimeout);
	EXPECT_EQ(starts[1].timeoutMs, 150u);
	EXPECT_EQ(nextStatus([&] { return fp.getEnrollFPState(device.handle(), nullptr, nullptr,
							       nullptr); }),
		  kOK);
	EXPECT_EQ(fingers.slotFinger(4), 1);

	/* The verification start goes out without the pause. */
	fingers.touch({ Touch::good(1) });
	const _COSAPI_VerifyFPMessage v = verifyMessage(4);
	ASSERT_EQ(fp.verifyFP(device.handle(), &caller, &v), kOK);
	EXPECT_EQ(pausesOf500ms(clock), 2);
	EXPECT_EQ(nextStatus([&] {
			  size_t count = 0;
			  return fp.getVerifyFPState(device.handle(), nullptr, nullptr, nullptr, &count);
		  }),
		  kOK);
}

} /* namespace */
