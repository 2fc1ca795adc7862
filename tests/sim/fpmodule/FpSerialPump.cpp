#include "sim/fpmodule/FpSerialPump.h"

#include <chrono>

#include "sim/fpmodule/FpModuleSim.h"
#include "sim/serial/PtyDevice.h"

namespace cosapi {
namespace sim {

FpSerialPump::FpSerialPump(FpModuleSim &sim, PtyDevice &pty)
	: sim_(sim), pty_(pty), thread_([this] { run(); })
{
}

FpSerialPump::~FpSerialPump()
{
	stop_ = true;
	thread_.join();
}

void FpSerialPump::run()
{
	while (!stop_) {
		const Bytes in = pty_.readAvailable(10);
		if (!in.empty())
			sim_.feed(in.data(), in.size());
		const Bytes out = sim_.takeOutput();
		if (!out.empty())
			pty_.write(out);
		if (in.empty())
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
}

} /* namespace sim */
} /* namespace cosapi */
