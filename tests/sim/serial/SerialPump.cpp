#include "sim/serial/SerialPump.h"

#include <fcntl.h>
#include <unistd.h>

#include "sim/serial/LineClock.h"
#include "sim/serial/PtyDevice.h"

namespace cosapi {
namespace sim {

SerialPump::SerialPump(Device device, PtyDevice &pty, LineClock *clock)
	: device_(std::move(device)), pty_(pty), clock_(clock),
	  /* With a slave end always open the master never reports a hang-up
	   * while the host has the port closed, so the poll in readAvailable
	   * waits for the host's bytes instead of returning at once. */
	  slave_(::open(pty.path().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC)),
	  thread_([this] { run(); })
{
}

SerialPump::~SerialPump()
{
	stop_ = true;
	thread_.join();
	if (slave_ >= 0)
		::close(slave_);
}

void SerialPump::run()
{
	size_t requests = 0;
	/* A closed master has nothing more to pump. */
	while (!stop_ && pty_.masterFd() >= 0) {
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
	}
}

} /* namespace sim */
} /* namespace cosapi */
