/* Device side of the SPI key channel: takes each written request frame
 * (tag, BE16 length, payload) apart with its own codec, hands the payload
 * to a request handler and queues the framed answer for the host's reads.
 * Reads with nothing queued clock in idle bytes, as an SPI slave with no
 * answer ready does. Plug it in with FpSimDevice (any kind code) or
 * SimEndpointKind (the SPI key's own kind).
 *
 *   SpiKeySim spi([&](const Bytes &apdu) { return model.answer(apdu); });
 *   FpSimDevice device(spi);
 *
 * Malformed request frames are counted as violations and get no answer. */
#ifndef TESTS_SIM_SPIKEY_SPIKEYSIM_H
#define TESTS_SIM_SPIKEY_SPIKEYSIM_H

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "sim/fpmodule/FpSimEndpoint.h"

namespace cosapi {
namespace sim {

class SpiKeySim : public FpSimEndpoint
{
public:
	using Bytes = std::vector<uint8_t>;
	using Handler = std::function<Bytes(const Bytes &payload)>;
	/* What the key does with a request: answer with a payload after some
	 * bytes of line noise, or stay silent (no payload). */
	struct Answer {
		std::optional<Bytes> payload;
		Bytes before;
	};
	using AnswerHandler = std::function<Answer(const Bytes &payload)>;

	static constexpr uint8_t kIdleByte = 0x00;

	/* Echoes every payload until a handler is set. */
	SpiKeySim();
	explicit SpiKeySim(Handler handler);

	DeviceIoRet sendCmd(const _deviceContext *ctx, const uint8_t *in, size_t inLength,
			    uint8_t *out, size_t *outLength) override;

	void setHandler(Handler handler);
	/* Takes the place of the handler while set. */
	void setAnswerHandler(AnswerHandler handler);
	/* Queues bytes for the host's reads as they stand (a reply the key
	 * sends on its own, a broken frame). */
	void queueRaw(const Bytes &bytes);
	/* The frame this simulator sends for a payload. */
	static Bytes frame(const Bytes &payload);
	/* The next read fails with code. */
	void failNextRead(DeviceIoRet code);
	/* The next read that asks for exactly asked bytes delivers only
	 * delivered of them. */
	void shortenNextReadOf(size_t asked, size_t delivered);

	std::vector<Bytes> requests() const;
	/* Every read: the number of bytes the host asked for. */
	std::vector<size_t> readSizes() const;
	size_t writes() const;
	size_t violations() const;

private:
	DeviceIoRet onWrite(const uint8_t *in, size_t inLength);
	DeviceIoRet onRead(uint8_t *out, size_t *outLength);

	mutable std::mutex mutex_;
	Handler handler_;
	AnswerHandler answerHandler_;
	std::deque<uint8_t> queue_;
	std::vector<Bytes> requests_;
	std::vector<size_t> readSizes_;
	size_t writes_ = 0;
	size_t violations_ = 0;
	DeviceIoRet failRead_ = DEVIO_OK;
	std::optional<std::pair<size_t, size_t>> shortRead_;
};

} /* namespace sim */
} /* namespace cosapi */

#endif
