/*
 * Answers device-level module commands for tests, as the FpModuleSim handler it installs on
 * construction and removes on destruction. answer takes the body after its first byte as the
 * argument data. It replies from the configured identity or checks the data against configured
 * values, and it records effects in State under its own mutex, which the setters and state() also
 * take. Channel setup goes through 0xB1 and then 0xB5, whose replies carry nextIv and nextKey for
 * the simulator.
 */
#include "sim/fpmodule/FpDeviceModel.h"

#include <stdexcept>

#include <openssl/rand.h>

namespace cosapi {
namespace sim {

namespace {

constexpr size_t kIvLength = 16;
constexpr size_t kSm4KeyLength = 16;

} /* namespace */

FpDeviceModel::FpDeviceModel(FpModuleSim &sim) : sim_(sim)
{
	// The lambda captures this, which is why the destructor clears the handler before the model
	// goes away.
	sim_.setHandler([this](const FpRequest &request) { return answer(request); });
}

FpDeviceModel::~FpDeviceModel()
{
	sim_.setHandler(nullptr);
}

void FpDeviceModel::setIdentity(const Identity &identity)
{
	std::lock_guard<std::mutex> lock(mutex_);
	identity_ = identity;
}

void FpDeviceModel::setLoaderArguments(const Bytes &v1, const Bytes &v2)
{
	std::lock_guard<std::mutex> lock(mutex_);
	loaderV1_ = v1;
	loaderV2_ = v2;
}

void FpDeviceModel::setEraseAuthorization(const Bytes &block)
{
	std::lock_guard<std::mutex> lock(mutex_);
	eraseAuthorization_ = block;
}

void FpDeviceModel::setResetOnLoaderSwitch(bool reset)
{
	std::lock_guard<std::mutex> lock(mutex_);
	resetOnLoaderSwitch_ = reset;
}

void FpDeviceModel::setSignDigests(bool digests)
{
	std::lock_guard<std::mutex> lock(mutex_);
	signDigests_ = digests;
}

FpDeviceModel::State FpDeviceModel::state() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return state_;
}

/* Runs on the simulator's lock: touches only the model. */
FpReply FpDeviceModel::answer(const FpRequest &request)
{
	std::lock_guard<std::mutex> lock(mutex_);
	// Requests that are not module frames, and empty bodies, are refused before the command is
	// examined.
	if (!request.moduleFrame || request.body.empty())
		return FpReply::withStatus(kStatusRefused);
	const Bytes data(request.body.begin() + 1, request.body.end());
	const Identity &id = identity_;

	switch (request.command) {
	case 0xA1: {
		// The default identity gives 4 feature bytes, the capacity, the first index and 32 serial
		// bytes: 38 bytes before infoTail.
		Bytes info = id.feature;
		info.push_back(id.recordCapacity);
		info.push_back(id.firstRecordIndex);
		info.insert(info.end(), id.serial.begin(), id.serial.end());
		info.insert(info.end(), id.infoTail.begin(), id.infoTail.end());
		return FpReply::ok(info);
	}
	case 0xA7:
		return FpReply::ok(id.productBlock);
	case 0xA9:
		return FpReply::ok(id.firmwareVersion);
	case 0xB7:
		return FpReply::ok({ id.moduleValue });
	case 0xFC:
		return FpReply::ok(id.chipId);
	case 0xB1: {
		Bytes iv(kIvLength);
		// A fresh 16-byte IV from OpenSSL on every request; if no random bytes are available, it
		// throws instead of answering.
		if (RAND_bytes(iv.data(), static_cast<int>(iv.size())) != 1)
			throw std::runtime_error("no random bytes");
		state_.iv = iv;
		FpReply reply = FpReply::ok(iv);
		reply.nextIv = iv;
		return reply;
	}
	case 0xB5: {
		// Counted before decryption, so rejected offers count too; only a key that decrypts to
		// exactly 16 bytes is kept.
		++state_.keyOffers;
		std::optional<Bytes> key = keyPair_.decrypt(data);
		if (!key || key->size() != kSm4KeyLength)
			return FpReply::withStatus(kStatusKeyRejected);
		state_.key = key;
		FpReply reply = FpReply::ok();
		reply.nextKey = *key;
		return reply;
	}
	case 0xB0:
		state_.imported = data;
		return FpReply::ok();
	case 0xB2:
		++state_.formats;
		return FpReply::ok();
	case 0xB4: {
		// Signs the data as a ready digest or as a message, as set by setSignDigests; only signed
		// data is recorded.
		std::optional<Bytes> signature =
			signDigests_ ? keyPair_.signDigest(data) : keyPair_.sign(data);
		if (!signature)
			return FpReply::withStatus(kStatusRefused);
		state_.signedMessages.push_back(data);
		return FpReply::ok(*signature);
	}
	case 0xF3:
	case 0xF4:
		if (!data.empty())
			return FpReply::withStatus(kStatusRefused);
		state_.ledOn = request.command == 0xF3;
		++state_.ledSwitches;
		return FpReply::ok();
	case 0xFD: {
		int version = 0;
		// Version 1 is checked first; an empty argument never matches, so nothing is accepted
		// until setLoaderArguments sets one.
		if (!loaderV1_.empty() && data == loaderV1_)
			version = 1;
		else if (!loaderV2_.empty() && data == loaderV2_)
			version = 2;
		if (!version)
			return FpReply::withStatus(kStatusRefused);
		state_.loaderVersion = version;
		// With reset on, the version is still recorded, but the reply is a drop, as if the module
		// left the bus.
		return resetOnLoaderSwitch_ ? FpReply::drop() : FpReply::ok();
	}
	case 0xFE:
		if (eraseAuthorization_.empty() || data != eraseAuthorization_)
			return FpReply::withStatus(kStatusRefused);
		state_.firmwareCleared = true;
		return FpReply::ok();
	case 0xA0:
		// The line speed index must be a single byte from 0 to 4.
		if (data.size() != 1 || data[0] > 4)
			return FpReply::withStatus(kStatusRefused);
		state_.baudIndex = data[0];
		return FpReply::ok();
	case 0xA2:
		state_.writtenSerial = data;
		return FpReply::ok();
	case 0xA5: {
		/* 200 bytes alternating 55 AA: the receiver trains on it. */
		bool pattern = data.size() == 200;
		// Byte i must be 0x55 at even i and 0xAA at odd i.
		for (size_t i = 0; pattern && i < data.size(); ++i)
			pattern = data[i] == ((i % 2) ? 0xAA : 0x55);
		if (!pattern)
			return FpReply::withStatus(kStatusRefused);
		++state_.calibrations;
		return FpReply::ok();
	}
	default:
		return FpReply::withStatus(kStatusRefused);
	}
}

} /* namespace sim */
} /* namespace cosapi */
