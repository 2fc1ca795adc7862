/* The 7361 chip's boot ROM on the device side of a serial line, for tests.
 * Plug it in with FpSimDevice. It takes "R" command frames (its own
 * reader), keeps the chip's memory (RAM from 0x20000000, flash elsewhere,
 * erased to FF), computes the SHA-256 of a flash range, and runs the
 * configuration routine: when the enable command points at bytes equal to
 * the routine it was given, the success marker appears at 0x20003000.
 * Reads behave like a UART: exactly the asked number of bytes, or a
 * time-out.
 *
 *   Rom7361Sim rom(routine);
 *   FpSimDevice device(rom);
 *   ...; rom.flash(0x10001000, n), rom.ops(), rom.reset() */
#ifndef TESTS_SIM_LOADERS_ROM7361SIM_H
#define TESTS_SIM_LOADERS_ROM7361SIM_H

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

#include "sim/fpmodule/FpSimEndpoint.h"

namespace cosapi {
namespace sim {

class Rom7361Sim : public FpSimEndpoint
{
public:
	using Bytes = std::vector<uint8_t>;

	/* One command as the ROM took it. */
	struct Op {
		uint8_t opcode = 0;
		uint16_t offset = 0;
		uint16_t length = 0;
		size_t dataLength = 0;
		uint16_t base = 0;   /* the base in force */
		uint64_t timeoutMs = 0;
		Bytes data;          /* the bytes after the 6-byte header */
	};

	/* A reply to put in place of the normal one. */
	struct Fault {
		Bytes data;
		bool corruptDigest = false;
	};

	explicit Rom7361Sim(const Bytes &routine);

	DeviceIoRet sendCmd(const _deviceContext *ctx, const uint8_t *in, size_t inLength,
			    uint8_t *out, size_t *outLength) override;

	/* The command with this index is answered with data instead. */
	void replyAt(size_t index, const Bytes &data);
	/* The chip's digest comes out wrong. */
	void corruptDigest();
	void setVersion(const Bytes &text);

	Bytes memory(uint32_t address, size_t length) const;
	std::vector<Op> ops() const;
	bool wasReset() const;
	/* Waits until the restart command has arrived (it has no answer, so
	 * the host may be done before a pump has delivered it); false only
	 * when the cap, a guard against a hung test, runs out. */
	bool waitForReset(std::chrono::milliseconds cap = std::chrono::minutes(2)) const;

private:
	void take(const Bytes &frame, const _deviceContext *ctx);
	void reply(const Bytes &data);

	mutable std::mutex mutex_;
	mutable std::condition_variable resetSeen_;
	Bytes routine_;
	Bytes version_;
	std::map<uint32_t, uint8_t> memory_;
	uint16_t base_ = 0;
	std::map<size_t, Bytes> faults_;
	bool corruptDigest_ = false;
	Bytes digest_;
	Bytes tx_;
	std::vector<Op> ops_;
	bool reset_ = false;
};

} /* namespace sim */
} /* namespace cosapi */

#endif
