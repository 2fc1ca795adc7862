/*
 * Turns a factor mask into values: drawMaster fills a MasterVariation with the finger factors,
 * applyToProbe overwrites fields of an ImpressionParams with the probe factors, and drawFingerMix
 * and drawProbeMix choose masks at random. Every drawn factor reads its own stream derived from
 * the seed and the factor's number, so its values are the same whichever other factors are on;
 * orientation and render need no stream and set fixed values.
 */
#include "FactorSampler.h"

#include "DetMath.h"
#include "Rng.h"

namespace kvfpgen {

namespace {

bool has(FactorMask mask, Factor f)
{
	return (mask & VariationFactors::bit(f)) != 0;
}

Rng streamOf(uint64_t seed, Factor f)
{
	return Rng(Rng::derive(seed, 0x666163746F72ull, static_cast<uint64_t>(f)));
}

double sign(Rng& rng)
{
	// Equal chance of either sign, so a magnitude drawn from a range can be mirrored.
	return rng.uniform() < 0.5 ? -1.0 : 1.0;
}

// A shift leaving `overlap` of the window over the centred one, with the
// window centre kept well inside the contact.
void drawOverlapShift(Rng& rng, const ProbeGeometry& g, double* dx, double* dy)
{
	// Shifting by (1 - o) of a window side leaves o of that side over the centred window, so the
	// area overlap is ox · oy.
	const double target = rng.uniform(FactorSampler::kMinOverlap, FactorSampler::kMaxOverlap);
	const double sx = sign(rng);
	const double sy = sign(rng);
	const double limitX = 0.7 * g.contactRadiusX;
	const double limitY = 0.7 * g.contactRadiusY;
	for (int attempt = 0; attempt < 8; ++attempt) {
		// Split the loss between the axes: overlapX * overlapY = target.
		const double ox = rng.uniform(target, 1.0);
		// oy stays at most 1 because ox is at least the target. Example: target 0.3 and ox 0.6
		// give oy 0.5; on a 200 x 300 window the shift is 80 and 150.
		const double oy = target / ox;
		const double x = (1.0 - ox) * g.windowWidth;
		const double y = (1.0 - oy) * g.windowHeight;
		// Only shifts inside an ellipse of 0.7 of the contact radii are taken; up to eight splits
		// are tried before the fallback.
		if ((x / limitX) * (x / limitX) + (y / limitY) * (y / limitY) <= 1.0) {
			*dx = sx * x;
			*dy = sy * y;
			return;
		}
	}
	// Along the window's shorter side, which the finger always covers.
	if (g.windowHeight <= g.windowWidth) {
		*dx = 0.0;
		*dy = sy * (1.0 - target) * g.windowHeight;
	} else {
		*dx = sx * (1.0 - target) * g.windowWidth;
		*dy = 0.0;
	}
}

}  // namespace

MasterVariation FactorSampler::drawMaster(uint64_t seed, FactorMask mask)
{
	MasterVariation v;
	if (has(mask, Factor::Orientation)) {
		v.otherOrientationFamily = true;
	}
	if (has(mask, Factor::Warp)) {
		Rng r = streamOf(seed, Factor::Warp);
		v.orientationWarp = r.uniform(8.0, 30.0);
	}
	if (has(mask, Factor::Render)) {
		v.method = RidgeMethod::Relaxation;
	}
	if (has(mask, Factor::Period)) {
		Rng r = streamOf(seed, Factor::Period);
		v.periodLow = 7.2;
		v.periodHigh = 12.5;
		v.periodSpread = r.uniform(0.08, 0.16);
	}
	if (has(mask, Factor::Width)) {
		Rng r = streamOf(seed, Factor::Width);
		v.widthBias = r.uniform(-0.3, 0.3);
	}
	return v;
}

void FactorSampler::applyToProbe(ImpressionParams* p, FactorMask mask, uint64_t seed, const ProbeGeometry& geometry)
{
	if (has(mask, Factor::Rotation)) {
		Rng r = streamOf(seed, Factor::Rotation);
		// Magnitude 12..35 degrees with a random sign, so the rotation is never smaller than 12
		// degrees either way.
		p->rotationDeg = sign(r) * r.uniform(kMinRotationDeg, kMaxRotationDeg);
	}
	if (has(mask, Factor::Overlap)) {
		Rng r = streamOf(seed, Factor::Overlap);
		drawOverlapShift(r, geometry, &p->shiftX, &p->shiftY);
	}
	if (has(mask, Factor::Pressure)) {
		Rng r = streamOf(seed, Factor::Pressure);
		// Pressure lands in ±0.6..1, never near zero.
		p->pressure = sign(r) * r.uniform(0.6, 1.0);
	}
	if (has(mask, Factor::Contact)) {
		// A light touch; it decides the pressure when both are drawn.
		Rng r = streamOf(seed, Factor::Contact);
		// This runs after the pressure factor and overwrites its value with a negative one.
		p->pressure = r.uniform(-1.0, -0.6);
		p->contactScale = r.uniform(0.55, 0.8);
		p->liftedShare = r.uniform(0.08, 0.35);
	}
	if (has(mask, Factor::Distortion)) {
		Rng r = streamOf(seed, Factor::Distortion);
		p->distortion = r.uniform(2.5, 5.0);
		p->torsionDeg = sign(r) * r.uniform(3.0, 10.0);
		const double drag = r.uniform(4.0, 14.0);
		const double dir = r.uniform(0.0, 2.0 * DetMath::kPi);
		// Drag magnitude 4..14 in a uniform direction, stored as components.
		p->dragX = drag * DetMath::cos(dir);
		p->dragY = drag * DetMath::sin(dir);
		p->plasticRadius = r.uniform(45.0, 90.0);
	}
	if (has(mask, Factor::Dry)) {
		Rng r = streamOf(seed, Factor::Dry);
		p->dryness = r.uniform(0.45, 0.9);
		p->pores = r.uniform(0.3, 1.0);
	}
	if (has(mask, Factor::Wet)) {
		Rng r = streamOf(seed, Factor::Wet);
		p->wetness = r.uniform(0.45, 0.85);
		p->wetPools = r.uniform(0.2, 0.7);
	}
	if (has(mask, Factor::Scar)) {
		Rng r = streamOf(seed, Factor::Scar);
		// Half the time there is no scar; creases are drawn either way.
		p->scar = r.uniform() < 0.5 ? r.uniform(0.3, 1.0) : 0.0;
		p->creases = r.uniform(0.3, 1.0);
	}
	if (has(mask, Factor::Pattern)) {
		Rng r = streamOf(seed, Factor::Pattern);
		p->patternGain = r.uniform(0.03, 0.12);
		p->patternOffset = r.uniform(3.0, 12.0);
	}
	if (has(mask, Factor::Noise)) {
		Rng r = streamOf(seed, Factor::Noise);
		p->noise = r.uniform(8.0, 20.0);
	}
	if (has(mask, Factor::Shading)) {
		Rng r = streamOf(seed, Factor::Shading);
		p->shadingGain = r.uniform(0.15, 0.45);
	}
}

namespace {

// Each factor of `among` with the given probability.
FactorMask drawEach(Rng& rng, FactorMask among, double probability)
{
	FactorMask m = 0;
	for (int f = 0; f < kFactorCount; ++f) {
		if ((among >> f) & 1u) {
			// One uniform is drawn per factor in `among` only, so how much of the stream is used
			// depends on that set.
			m |= rng.uniform() < probability ? 1u << f : 0u;
		}
	}
	return m;
}

}  // namespace

FactorMask FactorSampler::drawFingerMix(Rng& rng)
{
	return drawEach(rng, VariationFactors::kFingerFactors, 0.5);
}

FactorMask FactorSampler::drawProbeMix(Rng& rng)
{
	FactorMask m = drawEach(rng, VariationFactors::kAll & ~VariationFactors::kFingerFactors, 0.3);
	// An empty draw falls back to a single factor picked uniformly from the bits at position 5 and
	// above.
	if (m == 0) {
		const uint32_t count = static_cast<uint32_t>(kFactorCount) - 5;
		m = 1u << (5 + rng.below(count));
	}
	return m;
}

}  // namespace kvfpgen
