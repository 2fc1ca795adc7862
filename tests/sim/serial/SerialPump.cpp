#include "sim/serial/SerialPump.h"

#include <chrono>

#include "sim/serial/LineClock.h"
#include "sim/serial/PtyDevice.h"

namespace cosapi {
namespace sim {

SerialPump::SerialPump(Device device, PtyDevice &pty, LineClock *clock)
	: device_(std::move(device)), pty_(pty), clock_(clock), thread_([this] { run(); })
{
}

SerialPump::~SerialPump()
{
	stop_ = true;
	thread_.join();
}

void SerialPump::run()
{
	size_t requests = 0;
	while (!stop_) {
		const std::vector<uint8_t> in = pty_.readAvailable(10);
		if (!in.empty())
			device_.feed(in.data(), in.size());
		const std::vector<uint8_t> out = device_.takeOutput();
		if (!out.empty())
			pty_.write(out);
		/* A request taken without a word back: the device stays
		 * silent, and the host's wait for the answer runs out. */
		const size_t taken = device_.requests();
		if (clock_ && taken > requests && out.empty())
			clock_->quietOnce();
		requests = taken;
		if (in.empty())
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
}

} /* namespace sim */
} /* namespace cosapi */
