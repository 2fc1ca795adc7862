/* A secure-element TF card as a user device kind: one PIN with a retry
 * counter and the key and certificate store, answered APDU by APDU. Each
 * send is one request and its reply. */
#ifndef TESTS_SIM_TFCARD_TFCARDSIMDEVICE_H
#define TESTS_SIM_TFCARD_TFCARDSIMDEVICE_H

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "COSAPI/DeviceIo/DeviceIo.h"
#include "sim/tfcard/TFCardKeyStore.h"
#include "sim/tfcard/TFCardSimCodec.h"

namespace cosapi {
namespace sim {

class TFCardSimDevice
{
public:
	static constexpr uint8_t kMaxRetries = 10;

	/* Registers the user device kind `code` with one card at `path`;
	 * unregisters at the end of the scope. */
	TFCardSimDevice(uint32_t code, std::string path);
	~TFCardSimDevice();

	TFCardSimDevice(const TFCardSimDevice &) = delete;
	TFCardSimDevice &operator=(const TFCardSimDevice &) = delete;

	DeviceIoRet registered() const { return registered_; }
	const std::string &path() const { return path_; }

	/* Every request as it arrived. */
	std::vector<TFBytes> requests() const;
	/* The next reply is these bytes instead of the card's answer; queued
	 * in order when called again before it is used. */
	void replaceNextReply(TFBytes reply);
	uint8_t retries() const;
	bool pinVerified() const;
	/* From now on every command with this INS is answered with sw alone. */
	void refuse(uint8_t ins, uint16_t sw);
	/* Looks at the key and certificate store between exchanges. */
	template<typename F>
	auto inspect(F f) const
	{
		std::lock_guard<std::mutex> lock(mutex_);
		return f(store_);
	}

	DeviceIoRet exchange(const uint8_t *input, size_t inputLength, uint8_t *output,
			     size_t *outputLength);

private:
	TFBytes answer(const TFApdu &apdu);

	uint32_t code_;
	std::string path_;
	DeviceIoRet registered_ = DEVIO_UNKOWN;
	mutable std::mutex mutex_;
	std::vector<TFBytes> requests_;
	std::deque<TFBytes> replacements_;
	bool initialised_ = false;
	TFBytes pin_;
	uint8_t retries_ = kMaxRetries;
	bool verified_ = false;
	std::map<uint8_t, uint16_t> refusals_;
	TFCardKeyStore store_;
};

} /* namespace sim */
} /* namespace cosapi */

#endif
