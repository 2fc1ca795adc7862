#include "FingerprintGenerator.h"

#include <stdexcept>

#include "ImpressionRenderer.h"
#include "Rng.h"

namespace kvfpgen {

FingerprintGenerator::FingerprintGenerator(uint64_t seed, int sensorType)
    : seed_(seed)
    , window_ {}
{
	if (!SensorWindow::forType(sensorType, &window_)) {
		throw std::invalid_argument("kvfpgen: sensor type must be 19 or 29");
	}
}

const MasterFinger& FingerprintGenerator::master(uint32_t finger)
{
	if (!cached_ || cachedFinger_ != finger) {
		cached_ = std::make_unique<MasterFinger>(Rng::derive(seed_, 0x6D6173746572ull, finger));
		cachedFinger_ = finger;
	}
	return *cached_;
}

Impression FingerprintGenerator::impression(uint32_t finger, uint32_t index, double spread, double maxRotationDeg)
{
	// The sensor type takes part so both windows of one finger differ.
	Rng rng(Rng::derive(seed_, (static_cast<uint64_t>(finger) << 32) | index,
	    0x696D7072ull + static_cast<uint64_t>(window_.sensorType)));
	return impression(finger, ImpressionParams::random(rng, spread, maxRotationDeg));
}

Impression FingerprintGenerator::impression(uint32_t finger, const ImpressionParams& params)
{
	Impression imp;
	imp.width = window_.width;
	imp.height = window_.height;
	imp.params = params;
	imp.pixels = ImpressionRenderer::render(master(finger), params, window_);
	return imp;
}

Impression FingerprintGenerator::blank(uint32_t index)
{
	Rng rng(Rng::derive(seed_, 0x626C616E6Bull, index));
	ImpressionParams params = ImpressionParams::random(rng);
	params.fingerPresent = false;
	return impression(0, params);
}

}  // namespace kvfpgen
