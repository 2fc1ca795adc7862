/* The RWB line side of a serial boot ROM, for tests: takes "U" text lines
 * ended by a line feed (its own reader) and answers each with "U", the
 * hexadecimal text of its status word (9000 unless set for that line) and
 * a line feed. Reads behave like a UART: exactly the asked bytes, or a
 * time-out. Plug it in with FpSimDevice. */
#ifndef TESTS_SIM_LOADERS_RWBLINESIM_H
#define TESTS_SIM_LOADERS_RWBLINESIM_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "sim/fpmodule/FpSimEndpoint.h"

namespace cosapi {
namespace sim {

class RwbLineSim : public FpSimEndpoint
{
public:
	DeviceIoRet sendCmd(const _deviceContext *ctx, const uint8_t *in, size_t inLength,
			    uint8_t *out, size_t *outLength) override;

	/* The line with this index is answered with this status word. */
	void statusAt(size_t index, uint16_t statusWord);
	/* The texts of the lines taken, in order. */
	std::vector<std::string> lines() const;

private:
	mutable std::mutex mutex_;
	std::vector<uint8_t> rx_;
	std::vector<uint8_t> tx_;
	std::map<size_t, uint16_t> statuses_;
	std::vector<std::string> lines_;
};

} /* namespace sim */
} /* namespace cosapi */

#endif
