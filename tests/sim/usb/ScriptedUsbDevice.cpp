/*
 * Serves any endpoint from per-endpoint queues: OUT data is stored in received_ and may be
 * answered through the responder onto one chosen IN queue, while IN transfers drain queued
 * messages in order. All state sits behind mutex_, and injected failures are checked before hold
 * or queue state.
 */
#include "sim/usb/ScriptedUsbDevice.h"

namespace cosapi {
namespace sim {

void ScriptedUsbDevice::respondWith(Responder responder, uint8_t in)
{
	std::lock_guard<std::mutex> lock(mutex_);
	responder_ = std::move(responder);
	responseEndpoint_ = in;
}

void ScriptedUsbDevice::queueIn(uint8_t endpoint, Bytes message)
{
	std::lock_guard<std::mutex> lock(mutex_);
	queued_[endpoint].push_back(std::move(message));
}

void ScriptedUsbDevice::failNext(uint8_t endpoint, int status, unsigned count)
{
	std::lock_guard<std::mutex> lock(mutex_);
	for (unsigned i = 0; i < count; ++i)
		failures_[endpoint].push_back(status);
}

void ScriptedUsbDevice::holdOut(bool hold)
{
	std::lock_guard<std::mutex> lock(mutex_);
	holdOut_ = hold;
}

std::vector<ScriptedUsbDevice::Bytes> ScriptedUsbDevice::received(uint8_t endpoint) const
{
	std::lock_guard<std::mutex> lock(mutex_);
	auto it = received_.find(endpoint);
	return it == received_.end() ? std::vector<Bytes>() : it->second;
}

unsigned ScriptedUsbDevice::attempts(uint8_t endpoint) const
{
	std::lock_guard<std::mutex> lock(mutex_);
	auto it = attempts_.find(endpoint);
	return it == attempts_.end() ? 0 : it->second;
}

// Caller holds mutex_; a consumed failure counts as an attempt.
bool ScriptedUsbDevice::takeFailure(uint8_t endpoint, int &status)
{
	auto it = failures_.find(endpoint);
	if (it == failures_.end() || it->second.empty())
		return false;
	status = it->second.front();
	it->second.pop_front();
	attempts_[endpoint]++;
	return true;
}

int ScriptedUsbDevice::onOut(uint8_t endpoint, const uint8_t *data, size_t length)
{
	std::lock_guard<std::mutex> lock(mutex_);
	int status;
	if (takeFailure(endpoint, status))
		return status;
	if (holdOut_)
		return kPending;
	attempts_[endpoint]++;
	Bytes request(data, data + length);
	received_[endpoint].push_back(request);
	// The answer goes to the IN endpoint chosen in respondWith, not to the endpoint that was
	// written.
	if (responder_) {
		Bytes answer = responder_(request);
		if (!answer.empty())
			queued_[responseEndpoint_].push_back(std::move(answer));
	}
	return 0;
}

int ScriptedUsbDevice::onIn(uint8_t endpoint, size_t capacity, Bytes &reply)
{
	std::lock_guard<std::mutex> lock(mutex_);
	int status;
	if (takeFailure(endpoint, status))
		return status;
	// No queue, or an empty one, leaves the transfer waiting, and no attempt is counted.
	auto it = queued_.find(endpoint);
	if (it == queued_.end() || it->second.empty())
		return kPending;
	Bytes &message = it->second.front();
	attempts_[endpoint]++;
	// Longer messages are split across transfers: a 100-byte message read with capacity 64 yields
	// 64 bytes now and leaves the remaining 36 at the queue front for the next read.
	if (message.size() <= capacity) {
		reply = std::move(message);
		it->second.pop_front();
	} else {
		reply.assign(message.begin(), message.begin() + static_cast<long>(capacity));
		message.erase(message.begin(), message.begin() + static_cast<long>(capacity));
	}
	return 0;
}

} /* namespace sim */
} /* namespace cosapi */
