/*
 * Serves each transport exchange under one lock. The request is recorded first. Then the exchange
 * either returns an armed transport failure, uses a replacement reply once, or answers the request
 * by its content. A request that parses as exactly one module frame gets a one-byte status frame,
 * and the body of a configuration command is kept; anything else is echoed. The armed failure, the
 * replacement and the configuration status each clear after one use, so a test arms them just
 * before the exchange it targets.
 */
#include "sim/bluetooth/BluetoothSim.h"

#include <cstring>

namespace cosapi {
namespace sim {

DeviceIoRet BluetoothSim::sendCmd(const _deviceContext *, const uint8_t *in, size_t inLength,
				  uint8_t *out, size_t *outLength)
{
	// A null input is accepted only with a zero length; the output buffer and its length are
	// always required.
	if ((!in && inLength) || !out || !outLength)
		return DEVIO_ARGUMENTBAD;
	std::lock_guard<std::mutex> lock(mutex_);
	const Bytes request = in ? Bytes(in, in + inLength) : Bytes();
	// The request is recorded before an armed failure is returned, so a failed exchange still
	// shows in requests().
	requests_.push_back(request);
	if (nextFailure_ != DEVIO_OK) {
		const DeviceIoRet failure = nextFailure_;
		nextFailure_ = DEVIO_OK;
		return failure;
	}
	Bytes reply;
	if (replacement_) {
		reply = std::move(*replacement_);
		replacement_.reset();
	} else {
		reply = answer(request);
	}
	// The reply is not kept for a retry: a replacement is already used up, and *outLength keeps
	// the caller's value.
	if (*outLength < reply.size())
		return DEVIO_BUFFER_TOO_SMALL;
	if (!reply.empty())
		std::memcpy(out, reply.data(), reply.size());
	*outLength = reply.size();
	return DEVIO_OK;
}

Bytes BluetoothSim::answer(const Bytes &request)
{
	const auto frame = FpSimCodec::parseFrame(request);
	// Trailing bytes after a frame, or only part of a frame, make the request a raw command that
	// is echoed.
	if (frame && frame->size == request.size())
		return answerModule(*frame);
	return request;
}

Bytes BluetoothSim::answerModule(const FpSimCodec::Frame &frame)
{
	uint8_t status = kStatusOk;
	if (!frame.crcOk) {
		status = kStatusBadCrc;
	} else if (frame.flag != 0x00 || frame.body.empty() || frame.body[0] != kSetConfig) {
		/* This device arms no channel key: an encrypted body is not read. */
		status = kStatusUnknownCommand;
	} else {
		// The configuration text is the body without its command byte, and it is kept even when
		// the armed status reports a failure.
		configs_.emplace_back(frame.body.begin() + 1, frame.body.end());
		status = nextConfigStatus_;
		nextConfigStatus_ = kStatusOk;
	}
	return FpSimCodec::frame({ status }, 0x00);
}

std::vector<Bytes> BluetoothSim::requests() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return requests_;
}

std::vector<Bytes> BluetoothSim::configs() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return configs_;
}

void BluetoothSim::answerNextConfigWith(uint8_t status)
{
	std::lock_guard<std::mutex> lock(mutex_);
	nextConfigStatus_ = status;
}

void BluetoothSim::replaceNextReply(Bytes reply)
{
	std::lock_guard<std::mutex> lock(mutex_);
	replacement_ = std::move(reply);
}

void BluetoothSim::failNextExchange(DeviceIoRet code)
{
	std::lock_guard<std::mutex> lock(mutex_);
	nextFailure_ = code;
}

} /* namespace sim */
} /* namespace cosapi */
