/*
 * Draws one typical set of impression conditions from the caller's stream. The draws come in a
 * fixed order, so reordering them changes every impression of a seed.
 */
#include "ImpressionParams.h"

#include "Rng.h"

namespace kvfpgen {

ImpressionParams ImpressionParams::random(Rng& rng, double spread, double maxRotationDeg)
{
	ImpressionParams p;
	p.shiftX = rng.uniform(-spread, spread);
	p.shiftY = rng.uniform(-spread, spread);
	p.rotationDeg = rng.uniform(-maxRotationDeg, maxRotationDeg);
	p.distortion = rng.uniform(0.5, 2.5);
	p.pressure = rng.uniform(-0.6, 0.6);
	// Most impressions are normal; a few are clearly dry or wet.
	double condition = rng.uniform();
	// A single draw decides: about 15% of impressions are clearly dry, 12% wet, and the rest
	// neither, never both.
	p.dryness = condition < 0.15 ? rng.uniform(0.3, 0.7) : rng.uniform(0.0, 0.15);
	p.wetness = condition > 0.88 ? rng.uniform(0.3, 0.7) : 0.0;
	p.noise = rng.uniform(2.0, 6.0);
	p.ridgeGrey = rng.uniform(35.0, 85.0);
	p.valleyGrey = rng.uniform(170.0, 210.0);
	p.backgroundGrey = rng.uniform(228.0, 250.0);
	p.seed = rng.next();
	return p;
}

}  // namespace kvfpgen
