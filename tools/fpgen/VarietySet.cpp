/*
 * Wraps a FingerprintGenerator so each impression's variation factors come either from a fixed
 * mask or from random mixes derived from the set's seed. A finger's master variation is fixed per
 * finger, so its enrolment and probe images share one master; probe factors are chosen per
 * (finger, index) and laid over the generator's nominal parameters. Held-out sets move the seed
 * past kHeldOutSeedBase and salt every stream label, keeping their draws apart from training sets.
 * Pairs render one set of parameters twice, once with a single condition added, or rescale the
 * clean image for the resolution kind.
 */
#include "VarietySet.h"

#include <cstddef>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "DetMath.h"
#include "MasterFinger.h"
#include "Rng.h"

namespace kvfpgen {

uint64_t VarietySet::effectiveSeed(uint64_t seed, bool heldOut)
{
	// Example: held-out seed 5 becomes 1000005; the check before the sum keeps it from wrapping
	// past UINT64_MAX.
	if (heldOut) {
		if (seed > UINT64_MAX - VarietySet::kHeldOutSeedBase) {
			throw std::invalid_argument("held-out seed out of range");
		}
		return VarietySet::kHeldOutSeedBase + seed;
	}
	// A training seed must stay below the held-out base, so the two ranges never share an
	// effective seed.
	if (VarietySet::isHeldOutSeed(seed)) {
		throw std::invalid_argument("seeds from 1000000 up are held out from training");
	}
	return seed;
}

namespace {

// 2 x 2 block means, then bilinear back to the full size: what a sensor of
// half the resolution would have seen, on the full-size grid.
std::vector<uint8_t> halfResolution(const std::vector<uint8_t>& px, int w, int h)
{
	// The block grid rounds up: width 57 gives 29 columns, the last block one pixel wide, which is
	// why n counts only the pixels actually summed.
	const int lw = (w + 1) / 2;
	const int lh = (h + 1) / 2;
	std::vector<double> low(static_cast<size_t>(lw) * static_cast<size_t>(lh), 0.0);
	for (int j = 0; j < lh; ++j) {
		for (int i = 0; i < lw; ++i) {
			double sum = 0.0;
			int n = 0;
			for (int y = 2 * j; y < 2 * j + 2 && y < h; ++y) {
				for (int x = 2 * i; x < 2 * i + 2 && x < w; ++x) {
					sum += px[static_cast<size_t>(y) * w + x];
					++n;
				}
			}
			low[static_cast<size_t>(j) * lw + i] = sum / n;
		}
	}
	auto at = [&](int i, int j) {
		i = i < 0 ? 0 : (i >= lw ? lw - 1 : i);
		j = j < 0 ? 0 : (j >= lh ? lh - 1 : j);
		return low[static_cast<size_t>(j) * lw + i];
	};
	std::vector<uint8_t> out(px.size(), 0);
	for (int y = 0; y < h; ++y) {
		for (int x = 0; x < w; ++x) {
			// Centre of pixel x in block units: x = 0 gives -0.25, so i = -1 clamps to block 0 and
			// the result is block 0 itself; x = 1 gives 0.25, a 3:1 blend of blocks 0 and 1.
			const double sx = (x + 0.5) / 2.0 - 0.5;
			const double sy = (y + 0.5) / 2.0 - 0.5;
			const double fx = DetMath::floor(sx);
			const double fy = DetMath::floor(sy);
			const int i = static_cast<int>(fx);
			const int j = static_cast<int>(fy);
			const double ax = sx - fx;
			const double ay = sy - fy;
			const double top = at(i, j) * (1.0 - ax) + at(i + 1, j) * ax;
			const double bottom = at(i, j + 1) * (1.0 - ax) + at(i + 1, j + 1) * ax;
			// Rounded and clamped to 0..255 before it is stored as a byte.
			const long long q = DetMath::roundToInt(top * (1.0 - ay) + bottom * ay);
			out[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(q < 0 ? 0 : (q > 255 ? 255 : q));
		}
	}
	return out;
}

}  // namespace

// effectiveSeed runs in the initialiser, so a refused seed throws before the set exists; factor
// bits above the 16 defined ones are dropped.
VarietySet::VarietySet(uint64_t seed, int sensorType, FactorMask factors, bool mixed, bool heldOut,
    uint32_t nominalImpressions)
    : generator_(effectiveSeed(seed, heldOut), sensorType)
    , factors_(factors & VariationFactors::kAll)
    , mixed_(mixed)
    , heldOut_(heldOut)
    , nominal_(nominalImpressions)
{
}

uint64_t VarietySet::salt(uint64_t stream) const
{
	// Held-out mixes come from streams of their own.
	return heldOut_ ? stream ^ 0x686F6C646F757421ull : stream;
}

FactorMask VarietySet::fingerFactors(uint32_t finger) const
{
	// With a fixed mask, only bits 0 to 4 (kFingerFactors) shape the master.
	if (!mixed_) {
		return factors_ & VariationFactors::kFingerFactors;
	}
	// The stream depends only on the seed and the finger, so every impression of a finger, and
	// both images of a pair, see the same mix.
	Rng rng(Rng::derive(seed(), salt(0x66696E6765726D78ull), finger));
	return FactorSampler::drawFingerMix(rng);
}

MasterVariation VarietySet::masterVariation(uint32_t finger) const
{
	return FactorSampler::drawMaster(Rng::derive(seed(), salt(0x76617269657479ull), finger), fingerFactors(finger));
}

FactorMask VarietySet::probeFactors(uint32_t finger, uint32_t index) const
{
	// Enrolment impressions stay nominal whatever the factors or mix.
	if (index < nominal_) {
		return 0;
	}
	if (!mixed_) {
		return factors_ & ~VariationFactors::kFingerFactors;
	}
	// Finger in the high 32 bits, index in the low: finger 3, impression 7 gives (3 << 32) | 7,
	// one stream per impression.
	Rng rng(Rng::derive(seed(), salt(0x70726F62656D78ull), (static_cast<uint64_t>(finger) << 32) | index));
	return FactorSampler::drawProbeMix(rng);
}

ProbeGeometry VarietySet::geometry(uint32_t finger) const
{
	double rx = 0.0;
	double ry = 0.0;
	MasterFinger::outline(generator_.masterSeed(finger), &rx, &ry);
	// Window size in canvas pixels, e.g. type 19: 57 × 1920/1024 = 106.875 by 46 × 1.875 = 86.25;
	// the two outline values are cut to 86%.
	const double scale = window().canvasPixelsPerSensorPixel;
	return { window().width * scale, window().height * scale, 0.86 * rx, 0.86 * ry };
}

ImpressionParams VarietySet::params(uint32_t finger, uint32_t index)
{
	ImpressionParams p = generator_.nominalParams(finger, index);
	const FactorMask probe = probeFactors(finger, index);
	// Nominal impressions skip applyToProbe and keep the generator's own parameters; probe changes
	// are seeded by p.seed, so they repeat for the same impression.
	if (probe != 0) {
		FactorSampler::applyToProbe(&p, probe, p.seed, geometry(finger));
	}
	return p;
}

Impression VarietySet::impression(uint32_t finger, uint32_t index)
{
	const ImpressionParams p = params(finger, index);
	return generator_.impression(finger, p, masterVariation(finger));
}

bool VarietySet::pairKind(const char* name, PairKind* kind)
{
	// The order matches the PairKind values, so the index converts straight to the enum; an
	// unknown name leaves *kind unchanged.
	static const char* const kNames[3] = { "wet", "heavy", "resolution" };
	for (int i = 0; i < 3; ++i) {
		if (std::strcmp(name, kNames[i]) == 0) {
			*kind = static_cast<PairKind>(i);
			return true;
		}
	}
	return false;
}

std::pair<Impression, Impression> VarietySet::pair(uint32_t index, PairKind kind)
{
	// Four consecutive pairs share a finger: indices 0 to 3 use finger 0, 4 to 7 finger 1.
	const uint32_t finger = index / 4;
	const MasterVariation variation = masterVariation(finger);
	// The stream mixes the sensor type, the pair index (shifted up 8 bits) and the kind, so each
	// kind of the same pair gets its own placement and noise.
	Rng rng(Rng::derive(seed(), salt(0x70616972ull + static_cast<uint64_t>(window().sensorType)),
	    (static_cast<uint64_t>(index) << 8) | static_cast<uint64_t>(kind)));
	ImpressionParams clean = ImpressionParams::random(rng);
	// The clean side has no wetness and dryness of at most 0.1, so the only strong condition is
	// the one added.
	clean.wetness = 0.0;
	clean.dryness = clean.dryness < 0.1 ? clean.dryness : 0.1;
	ImpressionParams degraded = clean;
	switch (kind) {
	case PairKind::Wet:
		FactorSampler::applyToProbe(&degraded, VariationFactors::bit(Factor::Wet), clean.seed, geometry(finger));
		break;
	case PairKind::Heavy:
		clean.pressure = rng.uniform(-0.4, -0.1);
		// Copied after clean's pressure is set, so the two differ only in pressure: light in
		// [-0.4, -0.1) against heavy in [0.7, 1.0).
		degraded = clean;
		degraded.pressure = rng.uniform(0.7, 1.0);
		break;
	case PairKind::Resolution:
		break;
	}
	std::pair<Impression, Impression> out { generator_.impression(finger, clean, variation),
		generator_.impression(finger, degraded, variation) };
	// Both sides rendered the same clean parameters; the second is now replaced by the first
	// brought down to half resolution and back up.
	if (kind == PairKind::Resolution) {
		out.second.pixels = halfResolution(out.first.pixels, out.first.width, out.first.height);
	}
	return out;
}

}  // namespace kvfpgen
