/* Runs a Rom7361Sim behind a pseudo-terminal: a thread cuts the host's
 * byte stream into the ROM's command frames, hands each to the ROM and
 * writes its reply back, so the host's real serial transport talks to the
 * simulated boot ROM.
 *
 *   Rom7361Sim rom(routine);
 *   PtyDevice pty;
 *   Rom7361SerialPump pump(rom, pty, &clock);   // runs until destroyed
 *   ...connect the serial kind to pty.path() and download...
 *
 * A frame's length comes from its header: the commands that carry data
 * (memory write, flash write, erase, digest) carry as many bytes as their
 * length field says; the others are the header alone. Given a LineClock, a
 * command the ROM leaves unanswered lets the host's read run out of time at
 * once. */
#ifndef TESTS_SIM_LOADERS_ROM7361SERIALPUMP_H
#define TESTS_SIM_LOADERS_ROM7361SERIALPUMP_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

namespace cosapi {
namespace sim {

class Rom7361Sim;
class PtyDevice;
class LineClock;

class Rom7361SerialPump
{
public:
	Rom7361SerialPump(Rom7361Sim &rom, PtyDevice &pty, LineClock *clock = nullptr);
	~Rom7361SerialPump();

	Rom7361SerialPump(const Rom7361SerialPump &) = delete;
	Rom7361SerialPump &operator=(const Rom7361SerialPump &) = delete;

private:
	void run();
	/* The length of the whole frame at the front of rx_, or 0 while its
	 * header or data is still on the way. */
	size_t frontFrameLength() const;
	/* Hands one frame to the ROM; returns its reply, empty for none. */
	std::vector<uint8_t> exchange(const std::vector<uint8_t> &frame);

	Rom7361Sim &rom_;
	PtyDevice &pty_;
	LineClock *clock_;
	std::vector<uint8_t> rx_;
	std::atomic<bool> stop_{ false };
	std::thread thread_;
};

} /* namespace sim */
} /* namespace cosapi */

#endif
