/* Runs a Rom7361Sim behind a pseudo-terminal: a thread cuts the host's
 * byte stream into the ROM's command frames, hands each to the ROM and
 * writes its reply back, so the host's real serial transport talks to the
 * simulated boot ROM. The line itself is a SerialPump.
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

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sim/serial/SerialPump.h"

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
	/* Takes the host's bytes and answers every whole frame among them. */
	void feed(const uint8_t *data, size_t length);
	std::vector<uint8_t> takeOutput();
	/* The length of the whole frame at the front of rx_, or 0 while its
	 * header or data is still on the way. */
	size_t frontFrameLength() const;
	/* Hands one frame to the ROM; returns its reply, empty for none. */
	std::vector<uint8_t> exchange(const std::vector<uint8_t> &frame);

	Rom7361Sim &rom_;
	std::vector<uint8_t> rx_;
	std::vector<uint8_t> out_;
	size_t frames_ = 0;
	SerialPump pump_; /* last: its thread uses the members above */
};

} /* namespace sim */
} /* namespace cosapi */

#endif
