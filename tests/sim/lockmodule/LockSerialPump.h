/* Runs a LockModuleSim behind a pseudo-terminal: a thread
 * moves what the host writes on the slave into the simulator and writes the
 * simulator's answers back, so the host's real serial transport talks to
 * the simulated lock module.
 *
 *   LockModuleSim sim;
 *   PtyDevice pty;
 *   LockSerialPump pump(sim, pty);     // runs until destroyed
 *   ...connect the serial kind to pty.path() and send commands...
 *
 * Given a LineClock, a request the module leaves unanswered lets the host's
 * read run out of time at once (LineClock::quietOnce); without one, silence is
 * real time on the line. */
#ifndef TESTS_SIM_LOCKMODULE_LOCKSERIALPUMP_H
#define TESTS_SIM_LOCKMODULE_LOCKSERIALPUMP_H

#include "sim/serial/SerialPump.h"

namespace cosapi {
namespace sim {

class LockModuleSim;

class LockSerialPump
{
public:
	LockSerialPump(LockModuleSim &sim, PtyDevice &pty, LineClock *clock = nullptr);
	~LockSerialPump();

	LockSerialPump(const LockSerialPump &) = delete;
	LockSerialPump &operator=(const LockSerialPump &) = delete;

private:
	SerialPump pump_;
};

} /* namespace sim */
} /* namespace cosapi */

#endif
