/*
 * Checks and replaces a PIN against a try counter. A match refills the tries and a miss spends
 * one; at zero tries both calls refuse before comparing anything.
 */
#include "sim/disk/DiskPin.h"

#include <algorithm>

namespace cosapi {
namespace sim {

using namespace diskcommon;

DiskSim::Answers DiskPin::verify(const DiskBytes &presented)
{
	if (!tries)
		return status(kStateInvalid);
	if (presented == value) {
		verified = true;
		tries = kMaxTries;
		return status(kOk);
	}
	--tries;
	return status(kPinWrong);
}

DiskSim::Answers DiskPin::change(const DiskBytes &body, uint8_t exhausted)
{
	if (!tries)
		return status(exhausted);
	const size_t n = value.size();
	// With PIN 31 32, the body 31 32 FF 33 34 sets the PIN to 33 34; the body must be longer than
	// the old PIN for the FF to exist.
	if (body.size() > n && std::equal(value.begin(), value.end(), body.begin()) && body[n] == 0xFF) {
		value.assign(body.begin() + static_cast<long>(n) + 1, body.end());
		tries = kMaxTries;
		return status(kOk);
	}
	--tries;
	return status(kPinWrong);
}

} /* namespace sim */
} /* namespace cosapi */
