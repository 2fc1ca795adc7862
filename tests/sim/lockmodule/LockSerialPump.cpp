#include "sim/lockmodule/LockSerialPump.h"

#include <chrono>

#include "sim/lockmodule/LockModuleSim.h"
#include "sim/serial/LineClock.h"
#include "sim/serial/PtyDevice.h"

namespace cosapi {
namespace sim {

LockSerialPump::LockSerialPump(LockModuleSim &sim, PtyDevice &pty, LineClock *clock)
	: sim_(sim), pty_(pty), clock_(clock), thread_([this] { run(); })
{
}

LockSerialPump::~LockSerialPump()
{
	stop_ = true;
	thread_.join();
}

void LockSerialPump::run()
{
	size_t requests = 0;
	while (!stop_) {
		const std::vector<uint8_t> in = pty_.readAvailable(10);
		if (!in.empty())
			sim_.feed(in.data(), in.size());
		const std::vector<uint8_t> out = sim_.takeOutput();
		if (!out.empty())
			pty_.write(out);
		/* A request taken without a word back: the module stays
		 * silent, and the host's wait for the answer runs out. */
		const size_t taken = sim_.requests().size();
		if (clock_ && taken > requests && out.empty())
			clock_->quietOnce();
		requests = taken;
		if (in.empty())
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
}

} /* namespace sim */
} /* namespace cosapi */
