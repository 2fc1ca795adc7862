/*
 * Implements a virtual clock that installs itself as the seam clock for its lifetime, keeping the
 * previous clock to put back in the destructor. Time is held in microseconds under one mutex.
 * Sleeps on the owning thread, or after release(), add their length at once. Any other thread
 * takes a numbered ticket and waits on the condition variable until step() grants it or release()
 * runs.
 */
#include "SteppedClock.h"

namespace cosapi {
namespace test {

SteppedClock::SteppedClock(uint64_t startMs)
	: owner_(std::this_thread::get_id()), nowUs_(startMs * 1000),
	  previous_(seam::setClock(this))
{
}

SteppedClock::~SteppedClock()
{
	// Releasing before restoring wakes any worker still held, so no thread is left waiting on a
	// clock that is being destroyed.
	release();
	seam::setClock(previous_);
}

void SteppedClock::sleepUs(uint64_t microseconds)
{
	std::unique_lock<std::mutex> lock(mutex_);
	if (std::this_thread::get_id() == owner_ || released_) {
		nowUs_ += microseconds;
		return;
	}
	// Tickets count up from 1, and started_ is the highest one handed out; step() compares
	// granted_ against these numbers.
	const uint64_t ticket = ++started_;
	held_++;
	changed_.notify_all();
	changed_.wait(lock, [&] { return released_ || granted_ >= ticket; });
	held_--;
	nowUs_ += microseconds;
	changed_.notify_all();
}

uint64_t SteppedClock::nowMs()
{
	std::lock_guard<std::mutex> lock(mutex_);
	return nowUs_ / 1000;
}

bool SteppedClock::waitHeld(std::chrono::milliseconds limit)
{
	std::unique_lock<std::mutex> lock(mutex_);
	return changed_.wait_for(lock, limit, [&] { return held_ > 0 && granted_ < started_; });
}

bool SteppedClock::step(std::chrono::milliseconds limit)
{
	std::unique_lock<std::mutex> lock(mutex_);
	if (!changed_.wait_for(lock, limit, [&] { return held_ > 0 && granted_ < started_; }))
		return false;
	const uint64_t next = started_ + 1;
	// Granting up to started_ lets every sleep begun so far end, for example tickets 1 and 2 when
	// started_ is 2. The step then succeeds only once ticket 3, a fresh sleep, has begun.
	granted_ = started_;
	changed_.notify_all();
	return changed_.wait_for(lock, limit, [&] { return started_ >= next; });
}

void SteppedClock::release()
{
	std::lock_guard<std::mutex> lock(mutex_);
	released_ = true;
	changed_.notify_all();
}

void SteppedClock::setNowMs(uint64_t ms)
{
	std::lock_guard<std::mutex> lock(mutex_);
	nowUs_ = ms * 1000;
}

uint64_t SteppedClock::workerSleeps() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return started_;
}

} /* namespace test */
} /* namespace cosapi */
