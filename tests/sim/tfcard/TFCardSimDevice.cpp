/*
 * Simulates a TF card behind the DeviceIo user-device interface. Each TFCardSimDevice enters its
 * path into a process-wide registry and registers kFuncs under its code. enumerateCards lists the
 * registered paths, connectCard returns the device pointer as the transport, and sendCard forwards
 * each buffer to exchange. exchange logs the request, then serves a queued replacement if there is
 * one, or else parses the request and answers it. answer checks the CLA, then refusals, then the
 * key store's instructions, then the PIN commands. Device state is guarded by each device's
 * mutex_, and the registry by one global mutex.
 */
#include "sim/tfcard/TFCardSimDevice.h"

#include <cstring>
#include <map>

namespace cosapi {
namespace sim {
namespace {

constexpr uint16_t kOk = 0x9000;
constexpr uint16_t kWrongLength = 0x6700;
constexpr uint16_t kConditions = 0x6985;
constexpr uint16_t kLocked = 0x6983;
constexpr uint16_t kUnknownIns = 0x6D00;
constexpr uint16_t kUnknownCla = 0x6E00;

std::mutex g_registryMutex;
// Maps each card path to its device. The constructor adds the entry and the destructor removes it,
// so a path resolves only while its device exists.
std::map<std::string, TFCardSimDevice *> g_cards;

DeviceIoRet enumerateCards(void *, char *paths, size_t *length, size_t *count)
{
	std::lock_guard<std::mutex> lock(g_registryMutex);
	size_t used = 0;
	for (const auto &entry : g_cards) {
		// Paths are written back to back, each with its NUL. For example, "a" and "bc" need 5
		// bytes. When they do not fit, length and count are left unchanged.
		if (used + entry.first.size() + 1 > *length)
			return DEVIO_BUFFER_TOO_SMALL;
		std::memcpy(paths + used, entry.first.c_str(), entry.first.size() + 1);
		used += entry.first.size() + 1;
	}
	*length = used;
	*count = g_cards.size();
	return DEVIO_OK;
}

DeviceIoRet connectCard(const char *path, _deviceContext *, void **transport)
{
	std::lock_guard<std::mutex> lock(g_registryMutex);
	// A null path is looked up as the empty string.
	const auto found = g_cards.find(path ? path : "");
	if (found == g_cards.end())
		return DEVIO_CONNECT_FAIL;
	*transport = found->second;
	return DEVIO_OK;
}

DeviceIoRet disconnectCard(void *, _deviceContext *)
{
	return DEVIO_OK;
}

DeviceIoRet sendCard(void *transport, _deviceContext *, const unsigned char *input,
		     size_t inputLength, unsigned char *output, size_t *outputLength)
{
	auto *card = static_cast<TFCardSimDevice *>(transport);
	if (!card)
		return DEVIO_ARGUMENTBAD;
	return card->exchange(input, inputLength, output, outputLength);
}

const DevFuncList kFuncs = { enumerateCards, connectCard, disconnectCard, sendCard, nullptr };

/* 0A, length, PIN: the new-PIN part of the set-PIN bodies. */
bool readNewPin(const TFBytes &body, size_t at, TFBytes &pin)
{
	// For example, a body of 0A 04 31 32 33 34 read at 0 gives a four-byte PIN. Any byte left
	// after the PIN makes the body fail.
	if (body.size() < at + 2 || body[at] != 0x0A)
		return false;
	const size_t n = body[at + 1];
	if (n == 0 || body.size() != at + 2 + n)
		return false;
	pin.assign(body.begin() + static_cast<long>(at + 2), body.end());
	return true;
}

} /* namespace */

TFCardSimDevice::TFCardSimDevice(uint32_t code, std::string path)
	: code_(code), path_(std::move(path))
{
	{
		std::lock_guard<std::mutex> lock(g_registryMutex);
		g_cards[path_] = this;
	}
	registered_ = DeviceIo_AddUserDeviceType(code_, &kFuncs);
}

TFCardSimDevice::~TFCardSimDevice()
{
	// Unregisters the device kind only if registration succeeded in the constructor.
	if (registered_ == DEVIO_OK)
		DeviceIo_DeleteUserDeviceType(code_);
	std::lock_guard<std::mutex> lock(g_registryMutex);
	g_cards.erase(path_);
}

std::vector<TFBytes> TFCardSimDevice::requests() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return requests_;
}

void TFCardSimDevice::replaceNextReply(TFBytes reply)
{
	std::lock_guard<std::mutex> lock(mutex_);
	replacements_.push_back(std::move(reply));
}

uint8_t TFCardSimDevice::retries() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return retries_;
}

bool TFCardSimDevice::pinVerified() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return verified_;
}

void TFCardSimDevice::refuse(uint8_t ins, uint16_t sw)
{
	std::lock_guard<std::mutex> lock(mutex_);
	refusals_[ins] = sw;
}

DeviceIoRet TFCardSimDevice::exchange(const uint8_t *input, size_t inputLength, uint8_t *output,
				      size_t *outputLength)
{
	if (!input || !output || !outputLength)
		return DEVIO_ARGUMENTBAD;
	std::lock_guard<std::mutex> lock(mutex_);
	// Every input is logged, including ones that fail to parse or get a replacement reply.
	requests_.emplace_back(input, input + inputLength);
	TFBytes reply;
	// A replacement is sent without parsing the request, so card state does not change for that
	// exchange.
	if (!replacements_.empty()) {
		reply = std::move(replacements_.front());
		replacements_.pop_front();
	} else {
		TFApdu apdu;
		reply = parseTFApdu(input, inputLength, apdu) ? answer(apdu)
							       : tfReply({}, kWrongLength);
	}
	// When the reply does not fit, nothing is copied and outputLength stays as given. The request
	// stays logged, and any state change made by answer remains.
	if (*outputLength < reply.size())
		return DEVIO_BUFFER_TOO_SMALL;
	if (!reply.empty())
		std::memcpy(output, reply.data(), reply.size());
	*outputLength = reply.size();
	return DEVIO_OK;
}

TFBytes TFCardSimDevice::answer(const TFApdu &apdu)
{
	// Checks run in this order: CLA, refusals, key store, then the PIN commands. A refusal
	// therefore also overrides key-store instructions.
	if (apdu.cla != 0x80)
		return tfReply({}, kUnknownCla);
	const auto refused = refusals_.find(apdu.ins);
	if (refused != refusals_.end())
		return tfReply({}, refused->second);
	if (store_.handles(apdu.ins))
		return store_.answer(apdu);
	switch (apdu.ins) {
	case 0x20:
		if (apdu.body.empty())
			return tfReply({ retries_ }, kOk);
		if (!initialised_)
			return tfReply({}, kConditions);
		if (retries_ == 0)
			return tfReply({}, kLocked);
		if (apdu.body != pin_) {
			--retries_;
			verified_ = false;
			// Example: starting from 10 tries, a wrong PIN leaves 9 and answers 63C9. The tenth
			// wrong PIN in a row leaves 0 and answers 6983.
			return tfReply({}, retries_ ? static_cast<uint16_t>(0x63C0 | retries_)
						    : kLocked);
		}
		retries_ = kMaxRetries;
		verified_ = true;
		return tfReply({}, kOk);
	case 0x8A: {
		TFBytes newPin;
		// P1 00 sets a PIN without the old one. It succeeds even when a PIN is already set.
		if (apdu.p1 == 0x00) {
			if (!readNewPin(apdu.body, 0, newPin))
				return tfReply({}, kWrongLength);
		} else if (apdu.p1 == 0x01) {
			// The P1 01 body is the old-PIN length, the old PIN, then the tagged new PIN. For
			// example, 02 31 32 0A 01 33 changes PIN 31 32 to 33.
			if (apdu.body.empty() || apdu.body.size() < 1u + apdu.body[0])
				return tfReply({}, kWrongLength);
			const TFBytes old(apdu.body.begin() + 1, apdu.body.begin() + 1 + apdu.body[0]);
			if (!readNewPin(apdu.body, 1u + apdu.body[0], newPin))
				return tfReply({}, kWrongLength);
			if (!initialised_ || old != pin_)
				return tfReply({}, kConditions);
		} else {
			return tfReply({}, kWrongLength);
		}
		pin_ = newPin;
		// Any successful set marks the card initialised and restores the full tries. verified_
		// keeps its value.
		initialised_ = true;
		retries_ = kMaxRetries;
		return tfReply({}, kOk);
	}
	case 0x8C:
		return tfReply({ static_cast<uint8_t>(initialised_ ? 1 : 0) }, kOk);
	// Clears only the verified flag. The PIN and the tries are untouched.
	case 0x8E:
		verified_ = false;
		return tfReply({}, kOk);
	default:
		return tfReply({}, kUnknownIns);
	}
}

} /* namespace sim */
} /* namespace cosapi */
