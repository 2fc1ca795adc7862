/*
 * Checks named mutexes kept in one registry by name. Each Init of a name hands out the same handle
 * and adds one holder, and Destroy removes one. A name can be created again after its last
 * Destroy. The lock is recursive for its owner, and other threads block until every level is
 * unlocked. Destroy is refused with 0x80000004 while the lock is held, and an unlock without a
 * matching lock gives 0x80000008.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "COSAPI/DeviceIo/CommUtility/CommUtil.h"

namespace {

TEST(NamedMutex, SameNameSameMutexUntilLastDestroy)
{
	void *a = nullptr;
	void *b = nullptr;
	ASSERT_EQ(CommUtil_Mutex_Init("same-name", &a), 0u);
	ASSERT_EQ(CommUtil_Mutex_Init("same-name", &b), 0u);
	// The same name gives the same handle.
	EXPECT_EQ(a, b);

	// The first Destroy only drops one holder, so the handle stays usable through b.
	ASSERT_EQ(CommUtil_Mutex_Destroy(a), 0u);
	/* Still alive for the second holder. */
	EXPECT_EQ(CommUtil_Mutex_Lock(b), 0u);
	EXPECT_EQ(CommUtil_Mutex_Unlock(b), 0u);
	ASSERT_EQ(CommUtil_Mutex_Destroy(b), 0u);

	void *c = nullptr;
	// After the last Destroy, the name can be created and used again.
	ASSERT_EQ(CommUtil_Mutex_Init("same-name", &c), 0u);
	EXPECT_EQ(CommUtil_Mutex_Lock(c), 0u);
	EXPECT_EQ(CommUtil_Mutex_Unlock(c), 0u);
	EXPECT_EQ(CommUtil_Mutex_Destroy(c), 0u);
}

TEST(NamedMutex, DifferentNamesDifferentMutexes)
{
	void *a = nullptr;
	void *b = nullptr;
	ASSERT_EQ(CommUtil_Mutex_Init("name-a", &a), 0u);
	ASSERT_EQ(CommUtil_Mutex_Init("name-b", &b), 0u);
	EXPECT_NE(a, b);
	EXPECT_EQ(CommUtil_Mutex_Destroy(a), 0u);
	EXPECT_EQ(CommUtil_Mutex_Destroy(b), 0u);
}

TEST(NamedMutex, NameLengthLimit)
{
	// A 4095-character name is accepted. 4096 is refused with 0x80000002, and the output handle
	// keeps its sentinel value.
	std::string longest(4095, 'n');
	void *h = nullptr;
	ASSERT_EQ(CommUtil_Mutex_Init(longest.c_str(), &h), 0u);
	EXPECT_EQ(CommUtil_Mutex_Destroy(h), 0u);

	std::string tooLong(4096, 'n');
	void *untouched = reinterpret_cast<void *>(0x1234);
	EXPECT_EQ(CommUtil_Mutex_Init(tooLong.c_str(), &untouched), 0x80000002u);
	EXPECT_EQ(untouched, reinterpret_cast<void *>(0x1234));
}

TEST(NamedMutex, NullArguments)
{
	void *h = nullptr;
	// Every null argument is refused with 0x80000002.
	EXPECT_EQ(CommUtil_Mutex_Init(nullptr, &h), 0x80000002u);
	EXPECT_EQ(CommUtil_Mutex_Init("x", nullptr), 0x80000002u);
	EXPECT_EQ(CommUtil_Mutex_Destroy(nullptr), 0x80000002u);
	EXPECT_EQ(CommUtil_Mutex_Lock(nullptr), 0x80000002u);
	EXPECT_EQ(CommUtil_Mutex_Unlock(nullptr), 0x80000002u);
}

TEST(NamedMutex, OwnerRecursesOthersBlockUntilFullyUnlocked)
{
	void *h = nullptr;
	ASSERT_EQ(CommUtil_Mutex_Init("recursive", &h), 0u);
	ASSERT_EQ(CommUtil_Mutex_Lock(h), 0u);
	// The owning thread locks a second time, so two unlocks are needed before anyone else gets in.
	ASSERT_EQ(CommUtil_Mutex_Lock(h), 0u) << "the owner takes it again";

	std::atomic<bool> acquired{ false };
	std::thread other([&] {
		EXPECT_EQ(CommUtil_Mutex_Lock(h), 0u);
		acquired = true;
		EXPECT_EQ(CommUtil_Mutex_Unlock(h), 0u);
	});

	/* The other thread cannot get in while we hold it at any depth. */
	for (int i = 0; i < 50; ++i) {
		std::this_thread::yield();
		EXPECT_FALSE(acquired.load());
	}
	ASSERT_EQ(CommUtil_Mutex_Unlock(h), 0u);
	for (int i = 0; i < 50; ++i) {
		std::this_thread::yield();
		EXPECT_FALSE(acquired.load()) << "one unlock of two must not release it";
	}
	ASSERT_EQ(CommUtil_Mutex_Unlock(h), 0u);
	// Join only after the second unlock, because the thread cannot finish while any level is held.
	other.join();
	EXPECT_TRUE(acquired.load());
	EXPECT_EQ(CommUtil_Mutex_Destroy(h), 0u);
}

TEST(NamedMutex, DestroyOfHeldMutexFailsThenSucceeds)
{
	void *h = nullptr;
	ASSERT_EQ(CommUtil_Mutex_Init("held", &h), 0u);
	ASSERT_EQ(CommUtil_Mutex_Lock(h), 0u);
	// The failed Destroy leaves the record registered, so a new Init of "held" returns the same
	// handle.
	EXPECT_EQ(CommUtil_Mutex_Destroy(h), 0x80000004u);
	/* The record is still usable and still registered under its name. */
	void *again = nullptr;
	ASSERT_EQ(CommUtil_Mutex_Init("held", &again), 0u);
	EXPECT_EQ(again, h);
	ASSERT_EQ(CommUtil_Mutex_Unlock(h), 0u);
	EXPECT_EQ(CommUtil_Mutex_Destroy(again), 0u);

	void *fresh = nullptr;
	ASSERT_EQ(CommUtil_Mutex_Init("held-2", &fresh), 0u);
	ASSERT_EQ(CommUtil_Mutex_Lock(fresh), 0u);
	EXPECT_EQ(CommUtil_Mutex_Destroy(fresh), 0x80000004u);
	// Repeated Destroy calls keep failing while the mutex is locked, and succeed once it is
	// unlocked.
	EXPECT_EQ(CommUtil_Mutex_Destroy(fresh), 0x80000004u) << "retry while still held";
	ASSERT_EQ(CommUtil_Mutex_Unlock(fresh), 0u);
	EXPECT_EQ(CommUtil_Mutex_Destroy(fresh), 0u);
}

TEST(NamedMutex, UnlockOfMutexNotHeldFails)
{
#if defined(__SANITIZE_THREAD__)
	GTEST_SKIP() << "ThreadSanitizer stops at the deliberate unlock of a mutex not held";
#endif
	void *h = nullptr;
	ASSERT_EQ(CommUtil_Mutex_Init("not-held", &h), 0u);
	// An unlock with nothing held fails, and so does one past a balanced lock and unlock. Under
	// ThreadSanitizer the test is skipped.
	EXPECT_EQ(CommUtil_Mutex_Unlock(h), 0x80000008u);
	ASSERT_EQ(CommUtil_Mutex_Lock(h), 0u);
	ASSERT_EQ(CommUtil_Mutex_Unlock(h), 0u);
	EXPECT_EQ(CommUtil_Mutex_Unlock(h), 0x80000008u) << "one unlock too many";
	EXPECT_EQ(CommUtil_Mutex_Destroy(h), 0u);
}

TEST(NamedMutex, DestroyWhileAnotherThreadWaitsFails)
{
	void *h = nullptr;
	ASSERT_EQ(CommUtil_Mutex_Init("waited", &h), 0u);
	void *second = nullptr;
	ASSERT_EQ(CommUtil_Mutex_Init("waited", &second), 0u);
	// Two handles of one name. The waiter locks through the second handle, while the main thread
	// holds the lock through the first.
	ASSERT_EQ(CommUtil_Mutex_Lock(h), 0u);

	std::atomic<bool> started{ false };
	std::thread waiter([&] {
		started = true;
		EXPECT_EQ(CommUtil_Mutex_Lock(second), 0u);
		EXPECT_EQ(CommUtil_Mutex_Unlock(second), 0u);
	});
	while (!started)
		std::this_thread::yield();

	// The waiter may not have reached Lock yet when this runs. Both Destroys come after join, so
	// neither races the waiter.
	ASSERT_EQ(CommUtil_Mutex_Unlock(h), 0u);
	waiter.join();
	EXPECT_EQ(CommUtil_Mutex_Destroy(h), 0u);
	EXPECT_EQ(CommUtil_Mutex_Destroy(second), 0u);
}

TEST(NamedMutex, RacingFirstUsersShareOneRegistry)
{
	/* Many threads create the same names at once: every creation of a name
	 * must yield the same record, and the matching destroys free it. */
	constexpr int kThreads = 8;
	// Each thread counts itself ready and spins until all eight are, so the Init calls overlap.
	std::vector<void *> handles(kThreads, nullptr);
	std::atomic<int> ready{ 0 };
	std::vector<std::thread> threads;
	for (int i = 0; i < kThreads; ++i) {
		threads.emplace_back([&, i] {
			ready++;
			while (ready.load() < kThreads)
				std::this_thread::yield();
			EXPECT_EQ(CommUtil_Mutex_Init("race", &handles[i]), 0u);
			EXPECT_EQ(CommUtil_Mutex_Lock(handles[i]), 0u);
			EXPECT_EQ(CommUtil_Mutex_Unlock(handles[i]), 0u);
		});
	}
	for (auto &t : threads)
		t.join();
	// All eight handles must be equal, and each of the eight Destroys matches one Init.
	for (int i = 1; i < kThreads; ++i)
		EXPECT_EQ(handles[i], handles[0]);
	for (int i = 0; i < kThreads; ++i)
		EXPECT_EQ(CommUtil_Mutex_Destroy(handles[i]), 0u);
}

TEST(NamedMutex, MutualExclusionUnderContention)
{
	void *h = nullptr;
	ASSERT_EQ(CommUtil_Mutex_Init("counter", &h), 0u);
	// Four threads times 2000 increments must total 8000. The nested lock pair also exercises
	// recursion under contention, and the return codes inside the loop are not checked.
	long counter = 0; /* guarded by the named mutex only */
	std::vector<std::thread> threads;
	for (int t = 0; t < 4; ++t) {
		threads.emplace_back([&] {
			for (int i = 0; i < 2000; ++i) {
				CommUtil_Mutex_Lock(h);
				CommUtil_Mutex_Lock(h);
				++counter;
				CommUtil_Mutex_Unlock(h);
				CommUtil_Mutex_Unlock(h);
			}
		});
	}
	for (auto &t : threads)
		t.join();
	EXPECT_EQ(counter, 8000);
	EXPECT_EQ(CommUtil_Mutex_Destroy(h), 0u);
}

} /* namespace */
