/* A clock for background pollers: sleeps of the test's own thread pass at
 * once (advancing virtual time), while sleeps of other threads are held
 * until the test lets them go one at a time with step(). So a test decides
 * exactly how many polls a worker thread makes. Installed for its lifetime. */
#ifndef TESTS_COSAPI_DEVICEIO_USB_STEPPEDCLOCK_H
#define TESTS_COSAPI_DEVICEIO_USB_STEPPEDCLOCK_H

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "COSAPI/DeviceIo/CommUtility/Seams.h"

namespace cosapi {
namespace test {

class SteppedClock : public seam::Clock
{
public:
	explicit SteppedClock(uint64_t startMs = 5000000);
	~SteppedClock() override;

	void sleepUs(uint64_t microseconds) override;
	uint64_t nowMs() override;

	/* Waits until a worker sleeps, lets that sleep end (time moves on by
	 * its length) and waits until the worker sleeps again. False when the
	 * worker does not come back to sleep within the limit. */
	bool step(std::chrono::milliseconds limit = std::chrono::seconds(5));
	/* Waits until a worker is held in a sleep. */
	bool waitHeld(std::chrono::milliseconds limit = std::chrono::seconds(5));
	/* Lets every held and later sleep pass. */
	void release();
	/* Sets the time, backwards too (a wall clock that was set back). */
	void setNowMs(uint64_t ms);
	/* Worker sleeps begun so far. */
	uint64_t workerSleeps() const;

private:
	mutable std::mutex mutex_;
	std::condition_variable changed_;
	const std::thread::id owner_;
	uint64_t nowUs_;
	uint64_t started_ = 0; /* worker sleeps begun */
	uint64_t granted_ = 0; /* worker sleeps allowed to end */
	unsigned held_ = 0;
	bool released_ = false;
	seam::Clock *previous_;
};

} /* namespace test */
} /* namespace cosapi */

#endif
