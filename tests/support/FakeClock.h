#ifndef TESTS_SUPPORT_FAKECLOCK_H
#define TESTS_SUPPORT_FAKECLOCK_H

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "COSAPI/DeviceIo/CommUtility/Seams.h"

namespace cosapi {
namespace test {

/* A clock whose sleeps cost nothing: each sleep advances virtual time and
 * yields the processor, so polling loops in other threads still progress.
 * Installed for its lifetime. */
class FakeClock : public seam::Clock
{
public:
	explicit FakeClock(uint64_t startMs = 1000000);
	~FakeClock() override;

	void sleepUs(uint64_t microseconds) override;
	uint64_t nowMs() override;
	uint64_t monotonicUs() override;

	void advanceMs(uint64_t ms);
	/* Sum of all requested sleeps, in microseconds. */
	uint64_t sleptUs() const { return slept_.load(); }
	/* Every requested sleep, in microseconds, in order. */
	std::vector<uint64_t> sleeps() const;

private:
	std::atomic<uint64_t> nowUs_;
	std::atomic<uint64_t> slept_{ 0 };
	mutable std::mutex mutex_;
	std::vector<uint64_t> sleeps_;
	seam::Clock *previous_;
};

} /* namespace test */
} /* namespace cosapi */

#endif
