/* A clock that moves only when the test says so: sleepUs blocks the calling
 * thread until the test has advanced virtual time past the sleeper's wake
 * time, so a test sees exactly which 200 ms step a delay thread is in.
 * Installed for its lifetime. */
#ifndef TESTS_COSAPI_FINGERPRINTAPI_VARIANTS_STEPCLOCK_H
#define TESTS_COSAPI_FINGERPRINTAPI_VARIANTS_STEPCLOCK_H

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>

#include "COSAPI/DeviceIo/CommUtility/Seams.h"

namespace cosapi {
namespace test {

class StepClock : public seam::Clock
{
public:
	/* Guard against a hung test only; no verdict depends on it. */
	static constexpr std::chrono::seconds kGuard{ 30 };

	explicit StepClock(uint64_t startMs = 5000000) : nowUs_(startMs * 1000)
	{
		previous_ = seam::setClock(this);
	}
	~StepClock() override { seam::setClock(previous_); }

	void sleepUs(uint64_t microseconds) override
	{
		std::unique_lock<std::mutex> lock(mutex_);
		const uint64_t wake = nowUs_ + microseconds;
		auto entry = wakes_.insert(wake);
		changed_.notify_all();
		changed_.wait(lock, [&] { return nowUs_ >= wake; });
		wakes_.erase(entry);
		changed_.notify_all();
	}

	uint64_t nowMs() override
	{
		std::lock_guard<std::mutex> lock(mutex_);
		return nowUs_ / 1000;
	}

	void advanceMs(uint64_t ms)
	{
		std::lock_guard<std::mutex> lock(mutex_);
		nowUs_ += ms * 1000;
		changed_.notify_all();
	}

	/* Threads asleep whose wake time is still ahead (a thread already due
	 * has not yet got going again). */
	size_t sleepers()
	{
		std::lock_guard<std::mutex> lock(mutex_);
		for (uint64_t wake : wakes_)
			if (wake <= nowUs_)
				return 0;
		return wakes_.size();
	}

	/* Waits until pred() holds, re-checking whenever a sleeper comes or
	 * goes and every few milliseconds; false once the guard has passed. */
	bool waitFor(const std::function<bool()> &pred)
	{
		const auto until = std::chrono::steady_clock::now() + kGuard;
		while (!pred()) {
			if (std::chrono::steady_clock::now() >= until)
				return false;
			std::unique_lock<std::mutex> lock(mutex_);
			changed_.wait_for(lock, std::chrono::milliseconds(2));
		}
		return true;
	}

private:
	std::mutex mutex_;
	std::condition_variable changed_;
	uint64_t nowUs_;
	std::multiset<uint64_t> wakes_;
	seam::Clock *previous_ = nullptr;
};

} /* namespace test */
} /* namespace cosapi */

#endif
