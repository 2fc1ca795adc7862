/*
 * A virtual clock installed for its lifetime: every sleep adds to one microsecond counter instead
 * of blocking, and both readings come from that counter, so time moves only through sleeps and
 * advanceMs.
 */
#include "support/FakeClock.h"

#include <sched.h>

namespace cosapi {
namespace test {

FakeClock::FakeClock(uint64_t startMs)
	: nowUs_(startMs * 1000), previous_(seam::setClock(this))
{
}

FakeClock::~FakeClock()
{
	seam::setClock(previous_);
}

void FakeClock::sleepUs(uint64_t microseconds)
{
	nowUs_.fetch_add(microseconds);
	slept_.fetch_add(microseconds);
	{
		std::lock_guard<std::mutex> lock(mutex_);
		sleeps_.push_back(microseconds);
	}
	sched_yield();
}

uint64_t FakeClock::nowMs()
{
	// Truncates, so 1999 microseconds reads as 1 ms.
	return nowUs_.load() / 1000;
}

uint64_t FakeClock::monotonicUs()
{
	return nowUs_.load();
}

void FakeClock::advanceMs(uint64_t ms)
{
	nowUs_.fetch_add(ms * 1000);
}

std::vector<uint64_t> FakeClock::sleeps() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return sleeps_;
}

} /* namespace test */
} /* namespace cosapi */
