#include "sim/lockmodule/LockSerialPump.h"

#include <chrono>

#include "sim/lockmodule/LockModuleSim.h"
#include "sim/serial/PtyDevice.h"

namespace cosapi {
namespace sim {

LockSerialPump::LockSerialPump(LockModuleSim &sim, PtyDevice &pty)
	: sim_(sim), pty_(pty), thread_([this] { run(); })
{
}

LockSerialPump::~LockSerialPump()
{
	stop_ = true;
	thread_.join();
}

void LockSerialPump::run()
{
	while (!stop_) {
		const std::vector<uint8_t> in = pty_.readAvailable(10);
		if (!in.empty())
			sim_.feed(in.data(), in.size());
		const std::vector<uint8_t> out = sim_.takeOutput();
		if (!out.empty())
			pty_.write(out);
		if (in.empty())
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
}

} /* namespace sim */
} /* namespace cosapi */
