/* Virtual time for a host that waits on a real serial line (a pseudo-
 * terminal). Time stands still while the host waits, so a device that is
 * merely slow, as on a loaded machine, never looks silent. When the device
 * means to stay silent, the test or the device's pump says so, and the
 * host's waiting read runs out of time:
 *
 *     LineClock clock;            // installed for its lifetime
 *     clock.quietFromNowOn();     // nothing more comes on the line
 *     EXPECT_EQ(readSomething(), DEVIO_TIMEOUT);
 *
 * Sleeps cost nothing, as with FakeClock. */
#ifndef TESTS_SIM_SERIAL_LINECLOCK_H
#define TESTS_SIM_SERIAL_LINECLOCK_H

#include <atomic>
#include <cstdint>

#include "support/FakeClock.h"

namespace cosapi {
namespace sim {

class LineClock : public test::FakeClock
{
public:
	/* Far beyond any time-out a test gives. */
	static constexpr uint64_t kJumpMs = 24ull * 60 * 60 * 1000;

	/* One request goes unanswered: the next look at the monotonic time
	 * still sees the present, so a read that starts then takes its
	 * deadline from it; right after, time moves on by kJumpMs, and the
	 * read's next look finds its time spent. For a read that finds nothing
	 * on the line. */
	void quietOnce() { quietOnce_.store(true); }
	/* Nothing more comes: every look moves time on by kJumpMs, so each read
	 * takes what is already on the line and then runs out. */
	void quietFromNowOn() { quietForGood_.store(true); }
	/* Looks at the monotonic time so far: a read looks once when it
	 * starts and once after every wait slice. */
	uint64_t looks() const { return looks_.load(); }

	uint64_t monotonicUs() override;

private:
	std::atomic<bool> quietOnce_{ false };
	std::atomic<bool> quietForGood_{ false };
	std::atomic<uint64_t> looks_{ 0 };
};

} /* namespace sim */
} /* namespace cosapi */

#endif
