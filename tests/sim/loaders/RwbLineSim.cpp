/*
 * Simulates a line-oriented device. Writes collect in rx_, every complete line is recorded and
 * answered into tx_, and reads take exact byte counts from tx_, all under one mutex.
 */
#include "sim/loaders/RwbLineSim.h"

#include <algorithm>
#include <cstdio>

namespace cosapi {
namespace sim {

void RwbLineSim::statusAt(size_t index, uint16_t statusWord)
{
	std::lock_guard<std::mutex> lock(mutex_);
	statuses_[index] = statusWord;
}

std::vector<std::string> RwbLineSim::lines() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return lines_;
}

DeviceIoRet RwbLineSim::sendCmd(const _deviceContext *ctx, const uint8_t *in, size_t inLength,
				uint8_t *out, size_t *outLength)
{
	std::lock_guard<std::mutex> lock(mutex_);
	if (!ctx)
		return DEVIO_ARGUMENTBAD;
	if (ctx->mode == 1) {
		if (!in && inLength)
			return DEVIO_ARGUMENTBAD;
		rx_.insert(rx_.end(), in, in + inLength);
		for (;;) {
			auto lf = std::find(rx_.begin(), rx_.end(), uint8_t{ 0x0A });
			if (lf == rx_.end())
				break;
			std::string text;
			// A line not starting with 'U' is still recorded and answered, with empty text.
			if (!rx_.empty() && rx_[0] == 'U')
				text.assign(rx_.begin() + 1, lf);
			rx_.erase(rx_.begin(), lf + 1);
			// The index counts every line, so statusAt(2, ...) applies to the third line taken.
			const size_t index = lines_.size();
			lines_.push_back(text);
			auto it = statuses_.find(index);
			const uint16_t sw = it == statuses_.end() ? 0x9000 : it->second;
			char reply[8];
			// The status is four upper-case hex digits; 0x6A82 gives U6A82 and a line feed. Only
			// those six bytes are queued, not the terminating NUL.
			std::snprintf(reply, sizeof(reply), "U%04X\n", sw);
			tx_.insert(tx_.end(), reply, reply + 6);
		}
		return DEVIO_OK;
	}
	if (!out || !outLength)
		return DEVIO_ARGUMENTBAD;
	const size_t need = *outLength;
	// A short read drops all pending output, as a UART time-out would.
	if (tx_.size() < need) {
		tx_.clear();
		return DEVIO_TIMEOUT;
	}
	std::copy(tx_.begin(), tx_.begin() + static_cast<long>(need), out);
	tx_.erase(tx_.begin(), tx_.begin() + static_cast<long>(need));
	return DEVIO_OK;
}

} /* namespace sim */
} /* namespace cosapi */
