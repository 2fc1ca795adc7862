/*
 * Checks the thread helpers: Create runs the body once on a new thread, Join and Terminate return
 * only after the body has returned, and null arguments are refused without writing the handle.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "COSAPI/DeviceIo/CommUtility/CommUtil.h"

namespace {

// Flags shared by the test thread and the body thread; they are atomics because both sides read
// and write them while running.
struct Body {
	std::atomic<bool> release{ false };
	std::atomic<bool> finished{ false };
	std::atomic<int> calls{ 0 };
};

int waitingBody(void *arg)
{
	Body *b = static_cast<Body *>(arg);
	// calls becomes non-zero once the body starts, which is what the releaser thread waits for.
	b->calls++;
	while (!b->release.load())
		std::this_thread::yield();
	b->finished = true;
	return 7;
}

TEST(Thread, CreateRunsBodyAndJoinWaits)
{
	Body body;
	// Released before Create, so the body returns at once and only Join's wait is exercised.
	body.release = true;
	void *handle = nullptr;
	ASSERT_EQ(CommUtil_Thread_Create(waitingBody, &body, &handle), 0u);
	ASSERT_NE(handle, nullptr);
	EXPECT_EQ(CommUtil_Thread_Join(handle), 0u);
	EXPECT_TRUE(body.finished.load());
	EXPECT_EQ(body.calls.load(), 1);
}

TEST(Thread, JoinAndTerminateWaitForTheBodyToReturn)
{
	struct {
		const char *name;
		CommUtilRet (*end)(CommUtil_ThreadHandle);
	} const cases[] = { { "join", CommUtil_Thread_Join }, { "terminate", CommUtil_Thread_Terminate } };
	for (const auto &c : cases) {
		Body body;
		void *handle = nullptr;
		ASSERT_EQ(CommUtil_Thread_Create(waitingBody, &body, &handle), 0u);
		// The body cannot finish until it has started and another thread has released it, so end()
		// has to wait for it.
		std::thread releaser([&] {
			while (body.calls.load() == 0)
				std::this_thread::yield();
			body.release = true;
		});
		EXPECT_EQ(c.end(handle), 0u) << c.name;
		EXPECT_TRUE(body.finished.load()) << c.name << " returned before the body ended";
		releaser.join();
	}
}

TEST(Thread, BadArguments)
{
	// Preset value: a refused Create must leave the handle exactly as it was.
	void *handle = reinterpret_cast<void *>(0x55);
	Body body;
	EXPECT_EQ(CommUtil_Thread_Create(nullptr, &body, &handle), 0x80000002u);
	EXPECT_EQ(handle, reinterpret_cast<void *>(0x55));
	EXPECT_EQ(CommUtil_Thread_Create(waitingBody, &body, nullptr), 0x80000002u);
	EXPECT_EQ(CommUtil_Thread_Join(nullptr), 0x80000002u);
	EXPECT_EQ(CommUtil_Thread_Terminate(nullptr), 0x80000002u);
}

} /* namespace */
