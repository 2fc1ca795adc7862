/*
 * Front end of the generator: a seed and a sensor type fix a window, and every image is derived
 * from the seed through a stream keyed for it. Masters are fetched through a per-generator
 * one-entry cache over a process-wide cache of recent masters; ImpressionRenderer draws
 * impressions and labelled images, while empty frames go to EmptyFrame. The impression overloads
 * chain down to the one that renders with a given variation.
 */
#include "FingerprintGenerator.h"

#include <list>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "ImpressionRenderer.h"
#include "Rng.h"

namespace kvfpgen {

namespace {

// The most recently used masters by their seed; grown outside the lock so
// threads making different fingers do not wait for each other.
std::shared_ptr<const MasterFinger> sharedMaster(uint64_t masterSeed, const MasterVariation& variation)
{
	// The list is kept in most-recently-used order: hits move to the front, and past 32 entries
	// the back is dropped; callers still holding a shared pointer keep an evicted master alive.
	constexpr size_t kKept = 32;  // about 12 MB
	static std::mutex mutex;
	static std::list<std::shared_ptr<const MasterFinger>> recent;
	{
		std::lock_guard<std::mutex> lock(mutex);
		for (auto it = recent.begin(); it != recent.end(); ++it) {
			if ((*it)->seed() == masterSeed && (*it)->variation() == variation) {
				recent.splice(recent.begin(), recent, it);
				return recent.front();
			}
		}
	}
	// Two threads missing on the same key at once each grow a copy here, and both copies enter the
	// list.
	auto grown = std::make_shared<const MasterFinger>(masterSeed, variation);
	std::lock_guard<std::mutex> lock(mutex);
	recent.push_front(grown);
	if (recent.size() > kKept) {
		recent.pop_back();
	}
	return grown;
}

}  // namespace

FingerprintGenerator::FingerprintGenerator(uint64_t seed, int sensorType)
    : seed_(seed)
    , window_ {}
{
	// An unknown type throws before any image can be made.
	if (!SensorWindow::forType(sensorType, &window_)) {
		throw std::invalid_argument("sensor type must be 19 or 29");
	}
}

uint64_t FingerprintGenerator::masterSeed(uint32_t finger) const
{
	// Keyed by seed and finger only, so both sensor types see the same master of a finger.
	return Rng::derive(seed_, 0x6D6173746572ull, finger);
}

const MasterFinger& FingerprintGenerator::master(uint32_t finger)
{
	return master(finger, MasterVariation {});
}

const MasterFinger& FingerprintGenerator::master(uint32_t finger, const MasterVariation& variation)
{
	// The reference returned stays valid while cached_ holds it; a later call for another finger
	// or variation may release it.
	if (!cached_ || cachedFinger_ != finger || !(cachedVariation_ == variation)) {
		cached_ = sharedMaster(masterSeed(finger), variation);
		cachedFinger_ = finger;
		cachedVariation_ = variation;
	}
	return *cached_;
}

ImpressionParams FingerprintGenerator::nominalParams(uint32_t finger, uint32_t index, double spread,
    double maxRotationDeg) const
{
	// The sensor type takes part so both windows of one finger differ.
	Rng rng(Rng::derive(seed_, (static_cast<uint64_t>(finger) << 32) | index,
	    0x696D7072ull + static_cast<uint64_t>(window_.sensorType)));
	return ImpressionParams::random(rng, spread, maxRotationDeg);
}

Impression FingerprintGenerator::impression(uint32_t finger, uint32_t index, double spread, double maxRotationDeg)
{
	return impression(finger, nominalParams(finger, index, spread, maxRotationDeg));
}

Impression FingerprintGenerator::impression(uint32_t finger, const ImpressionParams& params)
{
	return impression(finger, params, MasterVariation {});
}

Impression FingerprintGenerator::impression(uint32_t finger, const ImpressionParams& params,
    const MasterVariation& variation)
{
	Impression imp;
	imp.width = window_.width;
	imp.height = window_.height;
	imp.params = params;
	imp.pixels = ImpressionRenderer::render(master(finger, variation), params, window_);
	return imp;
}

LabelledImpression FingerprintGenerator::labelled(uint32_t index)
{
	Rng rng(Rng::derive(seed_, 0x6C6162656C6564ull, index));
	// Condition and severity come from one stream per index; the image itself is drawn by the next
	// overload from a stream keyed by index and condition, so asking for the same condition and
	// severity directly gives the same image.
	const Condition c = ConditionSampler::drawCondition(rng);
	return labelled(index, c, rng.uniform());
}

LabelledImpression FingerprintGenerator::labelled(uint32_t index, Condition condition, double severity)
{
	Rng rng(Rng::derive(seed_, 0x6C6162656C6564ull + 1 + static_cast<uint64_t>(window_.sensorType),
	    (static_cast<uint64_t>(index) << 8) | static_cast<uint64_t>(condition)));
	if (condition == Condition::Empty) {
		const double s = severity < 0.0 ? 0.0 : (severity > 1.0 ? 1.0 : severity);
		// Severity clamped to 0..1 sets the frame's grey, e.g. 0.5 gives 127.5, and the kind is
		// drawn from the stream.
		return empty(index, static_cast<EmptyKind>(rng.below(kEmptyKindCount)), 255.0 * s);
	}
	// Four labelled indices share one finger: 0..3 use finger 0, 4..7 finger 1.
	const uint32_t finger = index / 4;
	const MasterFinger& m = master(finger);
	const double scale = window_.canvasPixelsPerSensorPixel;
	LabelledImpression out;
	out.condition = condition;
	out.severity = severity;
	out.image.width = window_.width;
	out.image.height = window_.height;
	// The contact ellipse is 0.86 of the master's outline radii, and the window is passed as half
	// its size in canvas pixels.
	out.image.params = ConditionSampler::draw(rng, condition, severity, 0.86 * m.outlineRadiusX(),
	    0.86 * m.outlineRadiusY(), window_.width * scale / 2.0, window_.height * scale / 2.0);
	out.image.pixels = ImpressionRenderer::render(m, out.image.params, window_, &out.maps);
	return out;
}

LabelledImpression FingerprintGenerator::empty(uint32_t index, EmptyKind kind, double grey)
{
	Rng rng(Rng::derive(seed_, 0x656D707479ull + static_cast<uint64_t>(window_.sensorType),
	    (static_cast<uint64_t>(index) << 8) | static_cast<uint64_t>(kind)));
	const double g = grey < 0.0 ? 0.0 : (grey > 255.0 ? 255.0 : grey);
	LabelledImpression out;
	out.condition = Condition::Empty;
	out.severity = g / 255.0;
	out.image.width = window_.width;
	out.image.height = window_.height;
	out.image.params.fingerPresent = false;
	out.image.params.backgroundGrey = g;
	out.image.pixels = EmptyFrame::render(rng, window_.width, window_.height, kind, g);
	const size_t n = out.image.pixels.size();
	// Without a finger the contact and damage maps are all zero, one entry per pixel.
	out.maps.contact.assign(n, 0);
	out.maps.damage.assign(n, 0);
	return out;
}

Impression FingerprintGenerator::blank(uint32_t index)
{
	Rng rng(Rng::derive(seed_, 0x626C616E6Bull, index));
	ImpressionParams params = ImpressionParams::random(rng);
	params.fingerPresent = false;
	// Renders through finger 0's master with fingerPresent false and parameters drawn from a
	// stream per blank index.
	return impression(0, params);
}

}  // namespace kvfpgen
