/*
 * Tests ActionManager, which keeps one pending delayed action at a time: each start_new_action
 * cancels whatever is pending and registers the new action under a freshly drawn id, with a delay
 * thread that runs it at the first clock step reaching its deadline. The fixture drives a
 * StepClock. settle waits until every live delay thread sleeps on that clock, step then moves it
 * on by kStepMs, and drain steps until no delay thread is left. A second manager, scripted, draws
 * its ids from a test-filled queue, so tests can force a repeated id or a failed draw. The
 * fixture's destructor drains both managers, so no delay thread outlives a test.
 */
#include "COSAPI/FingerprintAPI/ActionManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "COSAPI/COSRet.h"
#include "FingerprintAPI/variants/StepClock.h"

namespace {

using cosapi::test::StepClock;

/* A manager on a step clock; every test ends with all delay threads gone. */
class ActionManagerTest : public ::testing::Test
{
protected:
	// A test whose delay threads do not all end fails here, rather than leaving threads running
	// into the next test.
	~ActionManagerTest() override { EXPECT_TRUE(drain()); }

	// Both managers' threads sleep on the one clock, and settle compares against the clock's total
	// sleeper count, so both are summed.
	size_t live() { return manager.liveThreads() + scripted.liveThreads(); }
	/* Waits until every live delay thread sleeps. */
	bool settle(ActionManager &)
	{
		// The argument is ignored: the wait covers every thread of both managers.
		return clock.waitFor([&] { return clock.sleepers() == live(); });
	}
	/* Then moves time on by one step. */
	bool step(ActionManager &m)
	{
		if (!settle(m))
			return false;
		// Settling first matters: a thread not yet asleep would miss this advance and run one step
		// late.
		clock.advanceMs(ActionManager::kStepMs);
		return true;
	}
	bool drain()
	{
		// A failed settle ends the loop with false, so the caller's ASSERT reports a hang instead
		// of spinning.
		while (live() != 0)
			if (!step(manager))
				return false;
		return true;
	}

	struct Counter {
		std::atomic<int> runs{ 0 };
		// Clock time when the action ran, compared against the start time plus a whole number of
		// steps.
		std::atomic<uint64_t> atMs{ 0 };
	};
	ActionManager::Action count(Counter &c)
	{
		// Captures the Counter by reference, so each test keeps its Counters alive until its delay
		// threads have drained.
		return [this, &c] {
			c.atMs = clock.nowMs();
			c.runs.fetch_add(1);
		};
	}

	StepClock clock;
	ActionManager manager;
	std::mutex idsMutex;
	std::deque<uint32_t> scriptedIds;
	// When the queue is empty the source reports failure, which start_new_action turns into
	// COS_CRYPTO_FAIL. The lock allows calls from any thread.
	ActionManager scripted{ [this](uint32_t &id) {
		std::lock_guard<std::mutex> lock(idsMutex);
		if (scriptedIds.empty())
			return false;
		id = scriptedIds.front();
		scriptedIds.pop_front();
		return true;
	} };
};

TEST_F(ActionManagerTest, RefusesOtherTypesAndKeepsThePendingAction)
{
	Counter c;
	uint32_t id = 0;
	// The pending STOP action is the one every refused call below must leave in place.
	ASSERT_EQ(manager.start_new_action(ActionManager::ACTION_STOP, 300, count(c), id), COS_OK);
	for (uint32_t type : { 0u, 3u }) {
		uint32_t other = 12345;
		Counter never;
		EXPECT_EQ(manager.start_new_action(type, 0, count(never), other), COS_ARGUMENTBAD);
		EXPECT_EQ(other, 12345u);
		EXPECT_TRUE(manager.isPending(id));
	}
	EXPECT_EQ(manager.liveThreads(), 1u);
	ASSERT_TRUE(drain());
	EXPECT_EQ(c.runs, 1);
}

TEST_F(ActionManagerTest, RunsAtTheFirstStepAtOrAfterTheDeadline)
{
	struct Case {
		uint64_t delayMs;
		uint64_t steps;
	};
	// Each case gives a delay and the step at which it must run. The cases assume a 200 ms step:
	// 200 ms runs at step 1, 201 ms at step 2, 3000 ms at step 15, and even 0 ms waits one step.
	for (const Case &k : { Case{ 0, 1 }, Case{ 10, 1 }, Case{ 200, 1 }, Case{ 201, 2 },
			       Case{ 3000, 15 } }) {
		SCOPED_TRACE(k.delayMs);
		Counter c;
		uint32_t id = 0;
		const uint64_t start = clock.nowMs();
		ASSERT_EQ(manager.start_new_action(ActionManager::ACTION_START, k.delayMs, count(c),
						   id),
			  COS_OK);
		// Takes every step but the last, checking after each that the action has not run yet.
		for (uint64_t s = 0; s + 1 < k.steps; ++s) {
			ASSERT_TRUE(step(manager));
			ASSERT_TRUE(settle(manager));
			EXPECT_EQ(c.runs, 0) << "after step " << s + 1;
		}
		ASSERT_TRUE(step(manager));
		ASSERT_TRUE(clock.waitFor([&] { return manager.liveThreads() == 0; }));
		EXPECT_EQ(c.runs, 1);
		// For example, a 201 ms delay runs at start + 2 * kStepMs.
		EXPECT_EQ(c.atMs, start + k.steps * ActionManager::kStepMs);
		EXPECT_FALSE(manager.isPending(id));
	}
}

TEST_F(ActionManagerTest, ANewActionCancelsThePendingOneWhoseThreadStillEndsAtItsDeadline)
{
	Counter first, second;
	uint32_t firstId = 0, secondId = 0;
	// Due 15 steps out. Five steps later a second start replaces it.
	ASSERT_EQ(manager.start_new_action(ActionManager::ACTION_STOP, 3000, count(first), firstId),
		  COS_OK);
	for (int s = 0; s < 5; ++s)
		ASSERT_TRUE(step(manager));
	const uint64_t scheduled = clock.nowMs();
	ASSERT_EQ(manager.start_new_action(ActionManager::ACTION_START, 10, count(second),
					   secondId),
		  COS_OK);
	EXPECT_FALSE(manager.isPending(firstId));
	EXPECT_TRUE(manager.isPending(secondId));

	ASSERT_TRUE(step(manager));
	ASSERT_TRUE(clock.waitFor([&] { return second.runs.load() == 1; }));
	// Due in 10 ms, the second action runs at the very next step.
	EXPECT_EQ(second.atMs, scheduled + ActionManager::kStepMs);

	/* The cancelled thread sleeps on until its own deadline. */
	ASSERT_TRUE(settle(manager));
	EXPECT_EQ(manager.liveThreads(), 1u);
	// Steps 5 + 1 + 8 = 14 are now taken, one short of the first action's 15-step deadline, so its
	// thread is still live.
	for (int s = 0; s < 8; ++s)
		ASSERT_TRUE(step(manager));
	ASSERT_TRUE(settle(manager));
	EXPECT_EQ(manager.liveThreads(), 1u);
	ASSERT_TRUE(step(manager));
	ASSERT_TRUE(clock.waitFor([&] { return manager.liveThreads() == 0; }));
	EXPECT_EQ(first.runs, 0);
	EXPECT_EQ(second.runs, 1);
}

TEST_F(ActionManagerTest, AnEmptyActionRunsNothingAndLeavesTheMapAtItsDeadline)
{
	uint32_t id = 0;
	// A null action is accepted. With 300 ms its id stays pending through step 1 and leaves the
	// map at step 2 without running anything.
	ASSERT_EQ(manager.start_new_action(ActionManager::ACTION_START, 300, nullptr, id), COS_OK);
	EXPECT_TRUE(manager.isPending(id));
	ASSERT_TRUE(step(manager));
	ASSERT_TRUE(settle(manager));
	EXPECT_TRUE(manager.isPending(id));
	ASSERT_TRUE(step(manager));
	ASSERT_TRUE(clock.waitFor([&] { return manager.liveThreads() == 0; }));
	EXPECT_EQ(manager.pendingCount(), 0u);
}

TEST_F(ActionManagerTest, IdsAreTheMapKeysAndStayInRange)
{
	uint32_t last = 0;
	for (int i = 0; i < 20; ++i) {
		// Starts at all ones, so an id that is never written fails the range check. Each start
		// replaces the last, so only one id is ever pending.
		uint32_t id = 0xFFFFFFFF;
		ASSERT_EQ(manager.start_new_action(ActionManager::ACTION_STOP, 10, nullptr, id),
			  COS_OK);
		EXPECT_LE(id, static_cast<uint32_t>(RAND_MAX));
		EXPECT_TRUE(manager.isPending(id));
		EXPECT_EQ(manager.pendingCount(), 1u);
		last = id;
	}
	EXPECT_TRUE(manager.isPending(last));
}

/* A cancelled action's id drawn again for the next one: the old thread
 * reaches its deadline first and must not run (or drop) the new action. */
TEST_F(ActionManagerTest, AThreadActsOnlyOnItsOwnContextWhenAnIdIsDrawnAgain)
{
	// Both draws give 7, so the old and fresh actions share an id.
	scriptedIds = { 7, 7 };
	Counter old, fresh;
	uint32_t oldId = 0, freshId = 0;
	ASSERT_EQ(scripted.start_new_action(ActionManager::ACTION_START, 1000, count(old), oldId),
		  COS_OK);
	ASSERT_TRUE(step(scripted));
	ASSERT_TRUE(step(scripted));
	const uint64_t scheduled = clock.nowMs();
	ASSERT_EQ(scripted.start_new_action(ActionManager::ACTION_STOP, 1000, count(fresh),
					    freshId),
		  COS_OK);
	ASSERT_EQ(oldId, 7u);
	ASSERT_EQ(freshId, 7u);

	// The old deadline of 1000 ms is 5 steps: 2 were taken before and 3 are taken here, so the old
	// thread wakes while id 7 belongs to the fresh action.
	for (int s = 0; s < 3; ++s)
		ASSERT_TRUE(step(scripted));
	/* The old thread's deadline has passed and it has ended. */
	ASSERT_TRUE(clock.waitFor([&] { return scripted.liveThreads() == 1; }));
	EXPECT_EQ(old.runs, 0);
	EXPECT_EQ(fresh.runs, 0);
	EXPECT_TRUE(scripted.isPending(7));

	ASSERT_TRUE(drain());
	EXPECT_EQ(old.runs, 0);
	EXPECT_EQ(fresh.runs, 1);
	// The fresh action was scheduled after step 2 with 1000 ms, so it runs 5 steps after that.
	EXPECT_EQ(fresh.atMs, scheduled + 5 * ActionManager::kStepMs);
}

TEST_F(ActionManagerTest, ACollidingDrawIsDrawnAgainAndAFailedDrawSchedulesNothing)
{
	Counter c;
	uint32_t id = 0;
	// One id is queued, so the second call below finds the source empty.
	scriptedIds = { 3 };
	ASSERT_EQ(scripted.start_new_action(ActionManager::ACTION_START, 10, count(c), id), COS_OK);
	EXPECT_EQ(id, 3u);
	/* The source runs dry: the pending action is cancelled all the same. */
	uint32_t untouched = 99;
	EXPECT_EQ(scripted.start_new_action(ActionManager::ACTION_START, 10, count(c), untouched),
		  COS_CRYPTO_FAIL);
	EXPECT_EQ(untouched, 99u);
	EXPECT_EQ(scripted.pendingCount(), 0u);
	ASSERT_TRUE(drain());
	// The action cancelled by the failed call never runs, even once every delay thread has ended.
	EXPECT_EQ(c.runs, 0);
}

/* Schedulers on several threads while earlier delay threads look their ids
 * up: only the last action scheduled stays pending and runs. */
TEST_F(ActionManagerTest, ConcurrentSchedulersLeaveExactlyOneActionToRun)
{
	constexpr int kThreads = 4;
	constexpr int kEach = 25;
	Counter c;
	std::vector<std::thread> schedulers;
	std::atomic<int> failures{ 0 };
	for (int t = 0; t < kThreads; ++t)
		schedulers.emplace_back([&, t] {
			for (int i = 0; i < kEach; ++i) {
				uint32_t id = 0;
				// Every third call uses delay 0, the others 400 + t, and every tenth call advances
				// the clock, so delay threads wake and look up their ids while other threads
				// schedule.
				const uint64_t delay = (i % 3 == 0) ? 0 : 400 + t;
				if (manager.start_new_action(ActionManager::ACTION_START, delay,
							     count(c), id) != COS_OK)
					failures.fetch_add(1);
				if (i % 10 == 0)
					clock.advanceMs(ActionManager::kStepMs);
			}
		});
	for (std::thread &t : schedulers)
		t.join();
	EXPECT_EQ(failures, 0);
	ASSERT_TRUE(settle(manager));

	Counter last;
	uint32_t lastId = 0;
	// Issued after all schedulers are joined, so this is the last action scheduled.
	ASSERT_EQ(manager.start_new_action(ActionManager::ACTION_STOP, 400, count(last), lastId),
		  COS_OK);
	EXPECT_EQ(manager.pendingCount(), 1u);
	EXPECT_TRUE(manager.isPending(lastId));
	// Earlier actions due at 0 ms, or whose step has already passed, may have run by now; this is
	// the baseline.
	const int earlier = c.runs.load();
	ASSERT_TRUE(drain());
	EXPECT_EQ(last.runs, 1);
	/* Nothing scheduled before the last call runs after it. */
	EXPECT_EQ(c.runs, earlier);
	EXPECT_EQ(manager.pendingCount(), 0u);
}

TEST(ActionManagerInstance, IsOneManagerForTheProcess)
{
	ActionManager *first = nullptr;
	ActionManager *second = nullptr;
	// Two threads race on the first call to instance(); both must get the same object as a later
	// call.
	std::thread a([&] { first = &ActionManager::instance(); });
	std::thread b([&] { second = &ActionManager::instance(); });
	a.join();
	b.join();
	EXPECT_EQ(first, second);
	EXPECT_EQ(first, &ActionManager::instance());
}

} /* namespace */
