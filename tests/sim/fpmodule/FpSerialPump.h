/* Runs an FpModuleSim (serial link) behind a pseudo-terminal: a thread
 * moves what the host writes on the slave into the simulator and writes the
 * simulator's answers back, so the host's real serial transport talks to
 * the simulated module.
 *
 *   FpModuleSim sim(FpModuleSim::Link::Serial);
 *   PtyDevice pty;
 *   FpSerialPump pump(sim, pty);     // runs until destroyed
 *   ...connect the serial kind to pty.path() and send commands...
 *
 * Given a LineClock, a request the module leaves unanswered lets the host's
 * read run out of time at once (LineClock::quietOnce); without one, silence is
 * real time on the line. */
#ifndef TESTS_SIM_FPMODULE_FPSERIALPUMP_H
#define TESTS_SIM_FPMODULE_FPSERIALPUMP_H

#include "sim/serial/SerialPump.h"

namespace cosapi {
namespace sim {

class FpModuleSim;

class FpSerialPump
{
public:
	FpSerialPump(FpModuleSim &sim, PtyDevice &pty, LineClock *clock = nullptr);
	~FpSerialPump();

	FpSerialPump(const FpSerialPump &) = delete;
	FpSerialPump &operator=(const FpSerialPump &) = delete;

private:
	SerialPump pump_;
};

} /* namespace sim */
} /* namespace cosapi */

#endif
