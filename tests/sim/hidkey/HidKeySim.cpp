/*
 * Simulates the device end of a HID key's report framing. Writes arrive through sendCmd with mode
 * 1: onWrite joins a first report and its numbered continuation reports into one request, passes
 * it to the most specific handler that is set, and queues the framed reply. Reads with mode 2 take
 * queued reports in order, or a zero-filled idle report when the queue is empty. One mutex guards
 * every member, so tests can read the counters and logs from another thread while a transport
 * drives the simulator.
 */
#include "sim/hidkey/HidKeySim.h"

#include <algorithm>

namespace cosapi {
namespace sim {

HidKeySim::Layout HidKeySim::legacyKeyLayout()
{
	Layout layout;
	layout.recvHeader = { 0xF1 };
	layout.sendHeader = { 0xF2 };
	layout.hasCommandByte = false;
	layout.commandByte = 0;
	layout.reportSize = 255;
	return layout;
}

HidKeySim::HidKeySim() : HidKeySim(Layout())
{
}

HidKeySim::HidKeySim(const Layout &layout) : layout_(layout)
{
	/* Echo by default. */
	handler_ = [](const Bytes &request) { return request; };
}

void HidKeySim::setHandler(Handler handler)
{
	std::lock_guard<std::mutex> lock(mutex_);
	handler_ = std::move(handler);
}

void HidKeySim::setAnswerHandler(AnswerHandler handler)
{
	std::lock_guard<std::mutex> lock(mutex_);
	answerHandler_ = std::move(handler);
}

void HidKeySim::setChannelAnswerHandler(ChannelAnswerHandler handler)
{
	std::lock_guard<std::mutex> lock(mutex_);
	channelAnswerHandler_ = std::move(handler);
}

void HidKeySim::setProbe(std::function<void()> probe)
{
	std::lock_guard<std::mutex> lock(mutex_);
	probe_ = std::move(probe);
}

void HidKeySim::queueReport(const Bytes &report)
{
	std::lock_guard<std::mutex> lock(mutex_);
	queue_.push_back(report);
}

void HidKeySim::failNextRead(DeviceIoRet code)
{
	std::lock_guard<std::mutex> lock(mutex_);
	failRead_ = code;
}

std::vector<HidKeySim::Bytes> HidKeySim::writtenReports() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return written_;
}

std::vector<HidKeySim::Bytes> HidKeySim::requests() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return requests_;
}

std::vector<uint64_t> HidKeySim::timeouts() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return timeouts_;
}

size_t HidKeySim::reads() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return reads_;
}

size_t HidKeySim::violations() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return violations_;
}

std::vector<HidKeySim::Bytes> HidKeySim::frameReply(const Bytes &payload) const
{
	return frameReply(payload, layout_.commandByte);
}

// With the default layout (4-byte header, command byte, 64-byte reports), the first report holds
// 64-4-2-1 = 57 payload bytes and each continuation holds 64-4-1 = 59. A 100-byte payload
// therefore becomes a first report with length bytes 00 64 and 57 bytes, then continuation 0 with
// 43 bytes and zero padding.
std::vector<HidKeySim::Bytes> HidKeySim::frameReply(const Bytes &payload,
						    uint8_t commandByte) const
{
	const size_t h = layout_.sendHeader.size();
	const size_t c = layout_.hasCommandByte ? 1 : 0;
	std::vector<Bytes> reports;
	Bytes first(layout_.sendHeader);
	if (c)
		first.push_back(commandByte);
	first.push_back(static_cast<uint8_t>(payload.size() >> 8));
	first.push_back(static_cast<uint8_t>(payload.size()));
	size_t offset = std::min(payload.size(), layout_.reportSize - h - 2 - c);
	first.insert(first.end(), payload.begin(), payload.begin() + offset);
	first.resize(layout_.reportSize, 0);
	reports.push_back(first);
	// The sequence restarts at 0 for each reply, and continuation reports carry no command byte or
	// length.
	uint8_t sequence = 0;
	while (offset < payload.size()) {
		const size_t n = std::min(payload.size() - offset, layout_.reportSize - h - 1);
		Bytes next(layout_.sendHeader);
		next.push_back(sequence++);
		next.insert(next.end(), payload.begin() + offset, payload.begin() + offset + n);
		next.resize(layout_.reportSize, 0);
		reports.push_back(next);
		offset += n;
	}
	return reports;
}

DeviceIoRet HidKeySim::sendCmd(const _deviceContext *ctx, const uint8_t *in, size_t inLength,
			       uint8_t *out, size_t *outLength)
{
	// The probe is copied under the lock and called after it is released, so it may call this
	// object's locking methods; std::mutex is not recursive.
	std::function<void()> probe;
	{
		std::lock_guard<std::mutex> lock(mutex_);
		probe = probe_;
	}
	if (probe)
		probe();
	if (!ctx)
		return DEVIO_ARGUMENTBAD;
	{
		std::lock_guard<std::mutex> lock(mutex_);
		// A time-out is logged for every call that has a context, including calls whose mode is
		// then rejected.
		timeouts_.push_back(ctx->hasTimeout ? ctx->timeout : 0);
	}
	if (ctx->mode == 1)
		return onWrite(in, inLength);
	if (ctx->mode == 2)
		return onRead(out, outLength);
	return DEVIO_ARGUMENTBAD;
}

DeviceIoRet HidKeySim::onWrite(const uint8_t *in, size_t inLength)
{
	std::lock_guard<std::mutex> lock(mutex_);
	// Only reports of exactly the layout's size are accepted.
	if (!in || inLength != layout_.reportSize)
		return DEVIO_ARGUMENTBAD;
	Bytes report(in, in + inLength);
	written_.push_back(report);
	const size_t h = layout_.recvHeader.size();
	// A wrong header counts as a violation but still returns DEVIO_OK, so the host's write
	// succeeds. The report stays in written_.
	if (!std::equal(layout_.recvHeader.begin(), layout_.recvHeader.end(), report.begin())) {
		++violations_;
		return DEVIO_OK;
	}
	if (collecting_) {
		// A wrong sequence byte drops the partial request, and the next report is then parsed as a
		// first report.
		if (report[h] != nextSequence_) {
			++violations_;
			collecting_ = false;
			return DEVIO_OK;
		}
		++nextSequence_;
		// The copy is capped at the bytes still expected, so the zero padding of the last report
		// is never joined.
		const size_t n = std::min(expected_ - pending_.size(), layout_.reportSize - h - 1);
		pending_.insert(pending_.end(), report.begin() + h + 1, report.begin() + h + 1 + n);
	} else {
		const size_t c = layout_.hasCommandByte ? 1 : 0;
		// A non-empty queue means the previous reply was not fully read. It is not cleared, so its
		// reports are still read before the new reply.
		if ((c && !layout_.anyCommandByte && report[h] != layout_.commandByte) ||
		    !queue_.empty())
			++violations_;
		requestCommandByte_ = c ? report[h] : 0;
		// The length is big-endian: bytes 01 2C mean 300.
		expected_ = (size_t(report[h + c]) << 8) | report[h + c + 1];
		/* The host leaves one byte of the first report free. */
		const size_t n = std::min(expected_, layout_.reportSize - h - 3);
		pending_.assign(report.begin() + h + c + 2, report.begin() + h + c + 2 + n);
		collecting_ = true;
		nextSequence_ = 0;
	}
	// A request of length 0 completes on its first report.
	if (pending_.size() == expected_) {
		collecting_ = false;
		requests_.push_back(pending_);
		// The handler runs with mutex_ held and must not call this object's locking methods.
		Answer answer;
		if (channelAnswerHandler_)
			answer = channelAnswerHandler_(requestCommandByte_, pending_);
		else if (answerHandler_)
			answer = answerHandler_(pending_);
		else
			answer.payload = handler_(pending_);
		// The failure is stored for onRead, which returns it once on the next read.
		if (answer.readFailure != DEVIO_OK)
			failRead_ = answer.readFailure;
		if (answer.payload)
			for (Bytes &r : frameReply(*answer.payload,
						   answer.commandByte.value_or(layout_.commandByte)))
				queue_.push_back(std::move(r));
	}
	return DEVIO_OK;
}

DeviceIoRet HidKeySim::onRead(uint8_t *out, size_t *outLength)
{
	std::lock_guard<std::mutex> lock(mutex_);
	++reads_;
	// A stored failure is returned before the buffers are checked and still counts as a read; it
	// is then cleared.
	if (failRead_ != DEVIO_OK) {
		DeviceIoRet code = failRead_;
		failRead_ = DEVIO_OK;
		return code;
	}
	if (!out || !outLength)
		return DEVIO_ARGUMENTBAD;
	Bytes report(layout_.reportSize, 0);
	if (!queue_.empty()) {
		report = queue_.front();
		queue_.pop_front();
	}
	// A report longer than the caller's buffer is cut to fit, and *outLength reports the bytes
	// copied.
	const size_t n = std::min(report.size(), *outLength);
	std::copy(report.begin(), report.begin() + n, out);
	*outLength = n;
	return DEVIO_OK;
}

} /* namespace sim */
} /* namespace cosapi */
