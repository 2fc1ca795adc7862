/*
 * Wires a SerialPump to the simulator through three callbacks: one feeds host bytes, one takes
 * pending output and one counts the requests seen.
 */
#include "sim/fpmodule/FpSerialPump.h"

#include "sim/fpmodule/FpModuleSim.h"

namespace cosapi {
namespace sim {

FpSerialPump::FpSerialPump(FpModuleSim &sim, PtyDevice &pty, LineClock *clock)
	: pump_({ [&sim](const uint8_t *data, size_t length) { sim.feed(data, length); },
		  [&sim] { return sim.takeOutput(); }, [&sim] { return sim.requests().size(); } },
		pty, clock)
{
}

FpSerialPump::~FpSerialPump() = default;

} /* namespace sim */
} /* namespace cosapi */
