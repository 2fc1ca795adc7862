// Draws the values of the variation factors, each from a stream of its
// own, so switching one factor on or off leaves every other value as it
// was. Probe factors lay their values over a nominal impression.
#pragma once

#include <cstdint>

#include "ImpressionParams.h"
#include "MasterVariation.h"
#include "VariationFactors.h"

namespace kvfpgen {

class Rng;

// What the overlap factor needs to know: the window and the contact
// ellipse in canvas pixels.
struct ProbeGeometry {
	double windowWidth;
	double windowHeight;
	double contactRadiusX;
	double contactRadiusY;
};

class FactorSampler {
public:
	// Seeded ranges of the probe factors.
	static constexpr double kMinRotationDeg = 12.0;
	static constexpr double kMaxRotationDeg = 35.0;
	// Share of the window that still overlaps the centred window.
	static constexpr double kMinOverlap = 0.15;
	static constexpr double kMaxOverlap = 0.45;

	// A master variation with the finger factors of `mask` drawn.
	static MasterVariation drawMaster(uint64_t seed, FactorMask mask);
	// Lays the probe factors of `mask` over `params`.
	static void applyToProbe(ImpressionParams* params, FactorMask mask, uint64_t seed, const ProbeGeometry& geometry);
	// A random mix: each finger factor with probability 1/2; each probe
	// factor with probability 0.3, at least one.
	static FactorMask drawFingerMix(Rng& rng);
	static FactorMask drawProbeMix(Rng& rng);
};

}  // namespace kvfpgen
