/*
 * Connects a LockModuleSim to a SerialPump: the line's bytes go to feed, output comes from
 * takeOutput, and the request count serves as the frame count.
 */
#include "sim/lockmodule/LockSerialPump.h"

#include "sim/lockmodule/LockModuleSim.h"

namespace cosapi {
namespace sim {

LockSerialPump::LockSerialPump(LockModuleSim &sim, PtyDevice &pty, LineClock *clock)
	: pump_({ [&sim](const uint8_t *data, size_t length) { sim.feed(data, length); },
		  [&sim] { return sim.takeOutput(); }, [&sim] { return sim.requests().size(); } },
		pty, clock)
{
}

LockSerialPump::~LockSerialPump() = default;

} /* namespace sim */
} /* namespace cosapi */
