/*
 * Simulates a lock module on a serial byte stream. Bytes arrive through sendCmd writes or feed and
 * collect in rx_. takeRequestsLocked cuts out complete EF 01 frames, checks them and appends the
 * chosen reply to tx_, which leaves through sendCmd reads or takeOutput. Replies come from the
 * queue first, then the handler, then a default acknowledge. Every write, request, read length and
 * skipped byte is logged for the test, all under one mutex.
 */
#include "sim/lockmodule/LockModuleSim.h"

#include <algorithm>

namespace cosapi {
namespace sim {

namespace {

constexpr size_t kHeader = 9;
const std::array<uint8_t, 4> kModuleAddress = { 0xFF, 0xFF, 0x00, 0x00 };

// Writes the value high byte first, matching the length and check fields.
void pushBe16(LockModuleSim::Bytes &b, unsigned value)
{
	b.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
	b.push_back(static_cast<uint8_t>(value & 0xFF));
}

} /* namespace */

uint16_t LockModuleSim::sum16(const uint8_t *data, size_t length)
{
	unsigned sum = 0;
	for (size_t i = 0; i < length; ++i)
		sum += data[i];
	return static_cast<uint16_t>(sum & 0xFFFF);
}

uint16_t LockModuleSim::crc16Kermit(const uint8_t *data, size_t length)
{
	unsigned crc = 0;
	for (size_t i = 0; i < length; ++i) {
		crc ^= data[i];
		for (int bit = 0; bit < 8; ++bit)
			crc = (crc & 1) ? (crc >> 1) ^ 0x8408 : crc >> 1;
	}
	return static_cast<uint16_t>(crc);
}

LockModuleSim::Bytes LockModuleSim::packet(const std::array<uint8_t, 4> &address, uint8_t id,
					   const Bytes &content)
{
	Bytes b = { 0xEF, 0x01 };
	b.insert(b.end(), address.begin(), address.end());
	b.push_back(id);
	pushBe16(b, static_cast<unsigned>(content.size() + 2));
	b.insert(b.end(), content.begin(), content.end());
	// The sum starts after the address and covers id, length and content. For id 07 with content
	// 00, the length field is 00 03 and the sum is 0x000A.
	pushBe16(b, sum16(b.data() + 6, b.size() - 6));
	return b;
}

LockModuleSim::Bytes LockModuleSim::moduleFrame(const Bytes &body)
{
	Bytes b = { 0xEF, 0x01 };
	b.insert(b.end(), kModuleAddress.begin(), kModuleAddress.end());
	b.push_back(0x00);
	pushBe16(b, static_cast<unsigned>(body.size() + 2));
	b.insert(b.end(), body.begin(), body.end());
	// Unlike packet, this check covers only the body, not the id or length.
	pushBe16(b, crc16Kermit(body.data(), body.size()));
	return b;
}

void LockModuleSim::queueReply(const Bytes &wire)
{
	std::lock_guard<std::mutex> lock(mutex_);
	replies_.emplace_back(wire);
}

void LockModuleSim::queueSilence()
{
	std::lock_guard<std::mutex> lock(mutex_);
	replies_.emplace_back(std::nullopt);
}

void LockModuleSim::setHandler(std::function<std::optional<Bytes>(const LockRequest &)> handler)
{
	std::lock_guard<std::mutex> lock(mutex_);
	handler_ = std::move(handler);
}

void LockModuleSim::failNextWrite(DeviceIoRet code)
{
	std::lock_guard<std::mutex> lock(mutex_);
	failWrite_ = code;
}

DeviceIoRet LockModuleSim::sendCmd(const _deviceContext *ctx, const uint8_t *in, size_t inLength,
				   uint8_t *out, size_t *outLength)
{
	std::lock_guard<std::mutex> lock(mutex_);
	if (!ctx)
		return DEVIO_ARGUMENTBAD;
	if (ctx->mode == 1) {
		if (!in && inLength)
			return DEVIO_ARGUMENTBAD;
		// An injected failure is used once, and that write is neither logged nor buffered.
		if (failWrite_) {
			const DeviceIoRet code = *failWrite_;
			failWrite_.reset();
			return code;
		}
		writes_.emplace_back(in, in + inLength);
		rx_.insert(rx_.end(), in, in + inLength);
		takeRequestsLocked();
		return DEVIO_OK;
	}
	// Any mode other than 1 or 2 is refused.
	if (ctx->mode != 2 || !out || !outLength)
		return DEVIO_ARGUMENTBAD;
	const size_t need = *outLength;
	// The asked length is logged even when the read then times out.
	readLengths_.push_back(need);
	if (tx_.size() < need) {
		tx_.clear();
		return DEVIO_TIMEOUT;
	}
	std::copy(tx_.begin(), tx_.begin() + static_cast<long>(need), out);
	tx_.erase(tx_.begin(), tx_.begin() + static_cast<long>(need));
	return DEVIO_OK;
}

void LockModuleSim::feed(const uint8_t *data, size_t length)
{
	std::lock_guard<std::mutex> lock(mutex_);
	writes_.emplace_back(data, data + length);
	rx_.insert(rx_.end(), data, data + length);
	takeRequestsLocked();
}

LockModuleSim::Bytes LockModuleSim::takeOutput()
{
	std::lock_guard<std::mutex> lock(mutex_);
	Bytes all;
	all.swap(tx_);
	return all;
}

void LockModuleSim::takeRequestsLocked()
{
	for (;;) {
		/* Resynchronise on EF 01. */
		while (!rx_.empty() && !(rx_[0] == 0xEF && (rx_.size() < 2 || rx_[1] == 0x01))) {
			rx_.erase(rx_.begin());
			++skipped_;
		}
		if (rx_.size() < kHeader)
			return;
		// The length field counts the content plus the two check bytes, so the whole frame is the
		// nine header bytes plus this many.
		const size_t length = static_cast<size_t>(rx_[7]) << 8 | rx_[8];
		if (rx_.size() < kHeader + length)
			return;
		LockRequest r;
		std::copy(rx_.begin() + 2, rx_.begin() + 6, r.address.begin());
		r.id = rx_[6];
		const size_t contentLength = length >= 2 ? length - 2 : 0;
		r.content.assign(rx_.begin() + kHeader,
				 rx_.begin() + static_cast<long>(kHeader + contentLength));
		r.moduleFrame = r.address == kModuleAddress && r.id == 0x00;
		// With a length under 2 there is no check field, so checkOk stays false and the content is
		// empty.
		if (length >= 2) {
			const unsigned check = static_cast<unsigned>(rx_[kHeader + contentLength]) << 8 |
					       rx_[kHeader + contentLength + 1];
			const uint16_t expected =
				r.moduleFrame ? crc16Kermit(r.content.data(), r.content.size())
					      : sum16(rx_.data() + 6, 3 + contentLength);
			r.checkOk = check == expected;
		}
		rx_.erase(rx_.begin(), rx_.begin() + static_cast<long>(kHeader + length));

		std::optional<Bytes> reply;
		// A queued entry is used even when it is silence, so the handler is not asked. A handler
		// returning nullopt falls through to the default acknowledge.
		if (!replies_.empty()) {
			reply = replies_.front();
			replies_.pop_front();
		} else if (handler_ && (reply = handler_(r))) {
		} else if (r.moduleFrame) {
			reply = moduleFrame({ 0x00 });
		} else {
			reply = packet(r.address, 0x07, { 0x00 });
		}
		// Requests are logged whether or not their check matched.
		requests_.push_back(std::move(r));
		if (reply)
			tx_.insert(tx_.end(), reply->begin(), reply->end());
	}
}

std::vector<LockRequest> LockModuleSim::requests() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return requests_;
}

std::vector<LockModuleSim::Bytes> LockModuleSim::writes() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return writes_;
}

std::vector<size_t> LockModuleSim::readLengths() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return readLengths_;
}

size_t LockModuleSim::skippedBytes() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return skipped_;
}

} /* namespace sim */
} /* namespace cosapi */
