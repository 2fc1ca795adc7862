/*
 * Simulates the device end of a framed write/read link. Each write must be one frame: a fixed tag,
 * a big-endian 16-bit length, then exactly that many payload bytes. A well-formed payload goes to
 * the answer handler or the plain handler, and the reply is framed and appended to a byte queue.
 * Reads drain that queue byte by byte and pad with kIdleByte once it is empty, so a host can read
 * past the end of an answer. One mutex guards all state, and tests steer the next read through
 * failNextRead and shortenNextReadOf.
 */
#include "sim/spikey/SpiKeySim.h"

#include <algorithm>

namespace cosapi {
namespace sim {

namespace {

const SpiKeySim::Bytes kTag = { 'K', 'R', 'V', 'N', 0xC0 };

} /* namespace */

SpiKeySim::SpiKeySim() : SpiKeySim([](const Bytes &payload) { return payload; })
{
}

SpiKeySim::SpiKeySim(Handler handler) : handler_(std::move(handler))
{
}

void SpiKeySim::setHandler(Handler handler)
{
	std::lock_guard<std::mutex> lock(mutex_);
	handler_ = std::move(handler);
}

void SpiKeySim::setAnswerHandler(AnswerHandler handler)
{
	std::lock_guard<std::mutex> lock(mutex_);
	answerHandler_ = std::move(handler);
}

void SpiKeySim::queueRaw(const Bytes &bytes)
{
	std::lock_guard<std::mutex> lock(mutex_);
	queue_.insert(queue_.end(), bytes.begin(), bytes.end());
}

// Example: a two-byte payload gives the tag, then 0x00 0x02, then the two bytes. A size above
// 65535 keeps only its low 16 bits in the length field.
SpiKeySim::Bytes SpiKeySim::frame(const Bytes &payload)
{
	Bytes out = kTag;
	out.push_back(static_cast<uint8_t>(payload.size() >> 8));
	out.push_back(static_cast<uint8_t>(payload.size()));
	out.insert(out.end(), payload.begin(), payload.end());
	return out;
}

void SpiKeySim::failNextRead(DeviceIoRet code)
{
	std::lock_guard<std::mutex> lock(mutex_);
	failRead_ = code;
}

void SpiKeySim::shortenNextReadOf(size_t asked, size_t delivered)
{
	std::lock_guard<std::mutex> lock(mutex_);
	shortRead_ = std::make_pair(asked, delivered);
}

std::vector<SpiKeySim::Bytes> SpiKeySim::requests() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return requests_;
}

std::vector<size_t> SpiKeySim::readSizes() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return readSizes_;
}

size_t SpiKeySim::writes() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return writes_;
}

size_t SpiKeySim::violations() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return violations_;
}

DeviceIoRet SpiKeySim::sendCmd(const _deviceContext *ctx, const uint8_t *in, size_t inLength,
			       uint8_t *out, size_t *outLength)
{
	// Only the write-only and read-only modes are served; any other mode is counted as a violation
	// and refused.
	const uint32_t mode = ctx ? ctx->mode : 0;
	if (mode == DEVIO_MODE_WRITE_ONLY)
		return onWrite(in, inLength);
	if (mode == DEVIO_MODE_READ_ONLY)
		return onRead(out, outLength);
	/* The key's link knows only separate write and read transfers. */
	std::lock_guard<std::mutex> lock(mutex_);
	++violations_;
	return DEVIO_CALL_NOT_SUPPORTED;
}

DeviceIoRet SpiKeySim::onWrite(const uint8_t *in, size_t inLength)
{
	Handler handler;
	AnswerHandler answerHandler;
	Bytes payload;
	{
		std::lock_guard<std::mutex> lock(mutex_);
		++writes_;
		const size_t header = kTag.size() + 2;
		// Every write is counted, rejected ones included. A malformed frame still returns
		// DEVIO_OK, so the host sees a successful write that gets no answer.
		if (!in || inLength < header || !std::equal(kTag.begin(), kTag.end(), in)) {
			++violations_;
			return DEVIO_OK;
		}
		const size_t length = (static_cast<size_t>(in[kTag.size()]) << 8) | in[kTag.size() + 1];
		// The length field must match the bytes written exactly, so both trailing and missing
		// bytes count as violations. Example: a 9-byte write whose length field says 2 passes, as
		// 7 header bytes plus 2.
		if (inLength != header + length) {
			++violations_;
			return DEVIO_OK;
		}
		payload.assign(in + header, in + inLength);
		requests_.push_back(payload);
		// Copies of both handlers are taken under the lock so they can run after it is released.
		handler = handler_;
		answerHandler = answerHandler_;
	}
	/* The handler runs unlocked: it may look at this simulator. */
	Answer answer;
	// The answer handler wins when set. With neither handler the answer has no payload, and
	// nothing but its noise bytes is queued.
	if (answerHandler)
		answer = answerHandler(payload);
	else if (handler)
		answer.payload = handler(payload);
	std::lock_guard<std::mutex> lock(mutex_);
	// Noise bytes are queued ahead of the framed payload, in that order.
	queue_.insert(queue_.end(), answer.before.begin(), answer.before.end());
	if (answer.payload) {
		const Bytes framed = frame(*answer.payload);
		queue_.insert(queue_.end(), framed.begin(), framed.end());
	}
	return DEVIO_OK;
}

DeviceIoRet SpiKeySim::onRead(uint8_t *out, size_t *outLength)
{
	std::lock_guard<std::mutex> lock(mutex_);
	if (!out || !outLength)
		return DEVIO_ARGUMENTBAD;
	readSizes_.push_back(*outLength);
	// An injected failure consumes the read before any bytes move and is cleared at once, so it
	// affects one read only; the requested size has still been recorded.
	if (failRead_ != DEVIO_OK) {
		const DeviceIoRet code = failRead_;
		failRead_ = DEVIO_OK;
		return code;
	}
	size_t count = *outLength;
	// The shortening applies only to a read of exactly the asked size and is spent by it. Example:
	// shortenNextReadOf(64, 10) makes the next 64-byte read fill 10 bytes and report 10 in
	// outLength.
	if (shortRead_ && shortRead_->first == count) {
		count = std::min(count, shortRead_->second);
		shortRead_.reset();
	}
	for (size_t i = 0; i < count; ++i) {
		if (queue_.empty()) {
			out[i] = kIdleByte;
			continue;
		}
		out[i] = queue_.front();
		queue_.pop_front();
	}
	*outLength = count;
	return DEVIO_OK;
}

} /* namespace sim */
} /* namespace cosapi */
