/* The boot ROM of a sensor on the vendor-class USB link, for tests: takes
 * raw commands (one transfer each, numbers low byte first) with its own
 * reader and answers each with one transfer beginning 00 00 (or a status
 * given for a command). Plug it in with FpSimDevice.
 *
 *   10                       status
 *   22 addr size 00 00 00    erase (flash reads FF again)
 *   21 addr 01 len 00 00 ..  write len bytes at addr
 *   12 01                    run */
#ifndef TESTS_SIM_LOADERS_BOOTROMSIM_H
#define TESTS_SIM_LOADERS_BOOTROMSIM_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "sim/fpmodule/FpSimEndpoint.h"

namespace cosapi {
namespace sim {

class BootRomSim : public FpSimEndpoint
{
public:
	using Bytes = std::vector<uint8_t>;

	struct Command {
		uint8_t code = 0;
		uint32_t address = 0;
		size_t length = 0;   /* write: its length field */
		Bytes wire;
	};

	DeviceIoRet sendCmd(const _deviceContext *ctx, const uint8_t *in, size_t inLength,
			    uint8_t *out, size_t *outLength) override;

	/* The command with this index is answered with this reply. */
	void replyAt(size_t index, const Bytes &reply);

	/* Flash from 0x80000000, as far as it was written. */
	Bytes flash() const;
	std::vector<Command> commands() const;
	bool running() const;
	bool erased() const;

private:
	mutable std::mutex mutex_;
	std::map<size_t, Bytes> faults_;
	std::map<uint32_t, uint8_t> flash_;
	std::vector<Command> commands_;
	std::vector<Bytes> out_;
	bool running_ = false;
	bool erased_ = false;
};

} /* namespace sim */
} /* namespace cosapi */

#endif
