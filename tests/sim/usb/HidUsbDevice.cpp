/*
 * Serves a HID interface: each accepted OUT transfer is one request, optionally answered through
 * the responder into a FIFO of replies, and each IN transfer takes one whole reply. All state sits
 * behind mutex_, so tests may configure or inspect the device while handler calls run, and the
 * responder runs under that lock. Injected failures are checked first, so they end transfers even
 * while OUT is held or no reply waits.
 */
#include "sim/usb/HidUsbDevice.h"

#include <errno.h>

#include <algorithm>

namespace cosapi {
namespace sim {

HidUsbDevice::HidUsbDevice(uint8_t in, uint8_t out) : in_(in), out_(out) {}

void HidUsbDevice::respondWith(Responder responder)
{
	std::lock_guard<std::mutex> lock(mutex_);
	responder_ = std::move(responder);
}

void HidUsbDevice::queueReply(Bytes message)
{
	std::lock_guard<std::mutex> lock(mutex_);
	replies_.push_back(std::move(message));
}

void HidUsbDevice::failNext(uint8_t endpoint, int status, unsigned count)
{
	std::lock_guard<std::mutex> lock(mutex_);
	for (unsigned i = 0; i < count; ++i)
		failures_[endpoint].push_back(status);
}

void HidUsbDevice::holdOut(bool hold)
{
	std::lock_guard<std::mutex> lock(mutex_);
	holdOut_ = hold;
}

void HidUsbDevice::acceptAtMost(size_t bytes)
{
	std::lock_guard<std::mutex> lock(mutex_);
	acceptAtMost_ = bytes;
}

std::vector<HidUsbDevice::Transfer> HidUsbDevice::transfers() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return transfers_;
}

std::vector<HidUsbDevice::Bytes> HidUsbDevice::requests() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	std::vector<Bytes> out;
	for (const Transfer &transfer : transfers_)
		if (transfer.out)
			out.push_back(transfer.data);
	return out;
}

std::vector<size_t> HidUsbDevice::readSizes() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return readSizes_;
}

unsigned HidUsbDevice::attempts(uint8_t endpoint) const
{
	std::lock_guard<std::mutex> lock(mutex_);
	auto it = attempts_.find(endpoint);
	return it == attempts_.end() ? 0 : it->second;
}

// Caller holds mutex_. Pops one injected status for the endpoint and counts it as an attempt.
bool HidUsbDevice::takeFailureLocked(uint8_t endpoint, int &status)
{
	auto it = failures_.find(endpoint);
	if (it == failures_.end() || it->second.empty())
		return false;
	status = it->second.front();
	it->second.pop_front();
	attempts_[endpoint]++;
	return true;
}

int HidUsbDevice::onOut(uint8_t endpoint, const uint8_t *data, size_t length)
{
	size_t accepted = length;
	return onOutPartial(endpoint, data, length, accepted);
}

int HidUsbDevice::onOutPartial(uint8_t endpoint, const uint8_t *data, size_t length,
			       size_t &accepted)
{
	std::lock_guard<std::mutex> lock(mutex_);
	// Any other endpoint stalls without counting an attempt or recording anything.
	if (endpoint != out_)
		return -EPIPE;
	int status;
	if (takeFailureLocked(endpoint, status))
		return status;
	if (holdOut_)
		return kPending;
	attempts_[endpoint]++;
	// Example: a length of 100 with acceptAtMost(64) records and answers only the first 64 bytes,
	// and the transfer ends short.
	accepted = std::min(length, acceptAtMost_);
	Bytes request(data, data + accepted);
	transfers_.push_back({ true, request });
	if (responder_) {
		Bytes answer = responder_(request);
		if (!answer.empty())
			replies_.push_back(std::move(answer));
	}
	return 0;
}

int HidUsbDevice::onIn(uint8_t endpoint, size_t capacity, Bytes &reply)
{
	std::lock_guard<std::mutex> lock(mutex_);
	if (endpoint != in_)
		return -EPIPE;
	int status;
	// A failed read still records the size the host asked for.
	if (takeFailureLocked(endpoint, status)) {
		readSizes_.push_back(capacity);
		return status;
	}
	if (replies_.empty())
		return kPending;
	attempts_[endpoint]++;
	readSizes_.push_back(capacity);
	Bytes message = std::move(replies_.front());
	replies_.pop_front();
	// The message is already popped and its size recorded, so an 80-byte reply against a 64-byte
	// read is lost and never enters transfers_.
	if (message.size() > capacity)
		return -EOVERFLOW;
	transfers_.push_back({ false, message });
	reply = std::move(message);
	return 0;
}

} /* namespace sim */
} /* namespace cosapi */
