/* Runs a device simulator behind a pseudo-terminal: a thread moves what the
 * host writes on the slave into the simulator and writes the simulator's
 * answers back, so the host's real serial transport talks to the simulated
 * device. The device is reached through three calls, so any simulator with
 * a byte feed, an output queue and a request log can stand behind it.
 *
 * Given a LineClock, a request the device leaves unanswered lets the host's
 * read run out of time at once (LineClock::quietOnce); without one, silence
 * is real time on the line. */
#ifndef TESTS_SIM_SERIAL_SERIALPUMP_H
#define TESTS_SIM_SERIAL_SERIALPUMP_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

namespace cosapi {
namespace sim {

class PtyDevice;
class LineClock;

class SerialPump
{
public:
	struct Device {
		std::function<void(const uint8_t *data, size_t length)> feed;
		std::function<std::vector<uint8_t>()> takeOutput;
		/* How many requests the device has taken so far. */
		std::function<size_t()> requests;
	};

	SerialPump(Device device, PtyDevice &pty, LineClock *clock);
	~SerialPump();

	SerialPump(const SerialPump &) = delete;
	SerialPump &operator=(const SerialPump &) = delete;

private:
	void run();

	const Device device_;
	PtyDevice &pty_;
	LineClock *clock_;
	const int slave_;
	std::atomic<bool> stop_{ false };
	std::thread thread_;
};

} /* namespace sim */
} /* namespace cosapi */

#endif
