/*
 * Answers the image-module commands for the simulator: each fetch takes the next presented frame,
 * and capture starts, aborts, calibrations and the 16-byte sensor parameter block are recorded.
 * Requests that are not module frames with a body, and commands it does not know, go to the device
 * model, or are refused when there is none. The constructor installs answer as the simulator's
 * handler, and the destructor hands that role back to the device. One mutex guards the state that
 * the test-side calls and answer share.
 */
#include "sim/fpmodule/FpImageModel.h"

#include "sim/fpmodule/FpDeviceModel.h"

namespace cosapi {
namespace sim {

FpImageModel::FpImageModel(FpModuleSim &sim, FpDeviceModel *device) : sim_(sim), device_(device)
{
	// The lambda captures this, so the destructor must replace the handler before the object goes,
	// or the simulator would call into a destroyed model.
	sim_.setHandler([this](const FpRequest &request) { return answer(request); });
}

FpImageModel::~FpImageModel()
{
	// Copied so that the new handler captures only the device pointer and not this, which is about
	// to be destroyed.
	FpDeviceModel *device = device_;
	if (device)
		sim_.setHandler([device](const FpRequest &request) { return device->answer(request); });
	else
		sim_.setHandler(nullptr);
}

void FpImageModel::present(const std::vector<Frame> &frames)
{
	std::lock_guard<std::mutex> lock(mutex_);
	frames_.insert(frames_.end(), frames.begin(), frames.end());
}

size_t FpImageModel::framesLeft() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return frames_.size();
}

void FpImageModel::discardFrames()
{
	std::lock_guard<std::mutex> lock(mutex_);
	frames_.clear();
}

void FpImageModel::setSensorImage(const Bytes &image)
{
	std::lock_guard<std::mutex> lock(mutex_);
	sensorImage_ = image;
}

size_t FpImageModel::starts() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return starts_;
}

size_t FpImageModel::aborts() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return aborts_;
}

size_t FpImageModel::calibrations() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return calibrations_;
}

Bytes FpImageModel::sensorParams() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return params_;
}

/* Runs on the simulator's lock. */
FpReply FpImageModel::answer(const FpRequest &request)
{
	// A unique_lock so that it can be released before forwarding; the device model then runs
	// without this model's mutex held.
	std::unique_lock<std::mutex> lock(mutex_);
	if (!request.moduleFrame || request.body.empty()) {
		lock.unlock();
		return device_ ? device_->answer(request) : FpReply::withStatus(kRefused);
	}
	// data is the body after its command byte; for example, a body of 20 01 gives data {01}.
	const Bytes data(request.body.begin() + 1, request.body.end());
	switch (request.command) {
	case 0x20:
		// Capture start accepts exactly the single byte 01; anything else is refused and not
		// counted.
		if (data != Bytes{ 0x01 })
			return FpReply::withStatus(kRefused);
		++starts_;
		return FpReply::ok();
	case 0x21: {
		// An empty queue answers "waiting" and consumes nothing, so a host can keep polling past
		// the scripted frames.
		if (frames_.empty())
			return FpReply::withStatus(kWaiting);
		Frame f = frames_.front();
		frames_.pop_front();
		switch (f.kind) {
		case Frame::Kind::Image: return FpReply::ok(f.pixels);
		case Frame::Kind::Waiting: return FpReply::withStatus(kWaiting);
		case Frame::Kind::NoFinger: return FpReply::withStatus(kNoFinger);
		case Frame::Kind::BadImage: return FpReply::withStatus(kBadImage);
		}
		// Reached only for a kind value outside the enum.
		return FpReply::withStatus(kRefused);
	}
	case 0xF2:
		++aborts_;
		return FpReply::ok();
	case 0x40:
		++calibrations_;
		return FpReply::ok();
	case 0x43:
	case 0x44:
	case 0x45:
		return FpReply::ok(sensorImage_);
	case 0x22:
		if (data.size() != 1)
			return FpReply::withStatus(kRefused);
		return FpReply::ok(sensorImage_);
	case 0x46:
		// params_ starts as 16 zero bytes and is replaced only by 16-byte 0x47 data, so it always
		// has the three bytes read here.
		return FpReply::ok(Bytes(params_.begin(), params_.begin() + 3));
	case 0x47:
		if (data.size() != 16)
			return FpReply::withStatus(kRefused);
		params_ = data;
		return FpReply::ok();
	default:
		lock.unlock();
		return device_ ? device_->answer(request) : FpReply::withStatus(kRefused);
	}
}

} /* namespace sim */
} /* namespace cosapi */
