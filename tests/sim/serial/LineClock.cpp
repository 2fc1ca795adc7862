/*
 * Counts each look at the monotonic time and, when silence is asked for, moves time on only after
 * reading the present.
 */
#include "sim/serial/LineClock.h"

namespace cosapi {
namespace sim {

uint64_t LineClock::monotonicUs()
{
	const uint64_t now = FakeClock::monotonicUs();
	looks_.fetch_add(1);
	if (quietOnce_.exchange(false) || quietForGood_.load())
		advanceMs(kJumpMs);
	return now;
}

} /* namespace sim */
} /* namespace cosapi */
