#include "HarshConditions.h"

#include <algorithm>

#include "Rng.h"

kvfpgen::ImpressionParams HarshConditions::apply(kvfpgen::ImpressionParams p, double level)
{
	if (level <= 0.0) {
		return p;
	}
	level = std::min(level, 1.0);
	// A stream of its own: the impression's other draws stay as they were.
	kvfpgen::Rng rng(kvfpgen::Rng::derive(p.seed, 0x6861727368ull));
	p.distortion *= 1.0 + 2.0 * level * rng.uniform();
	p.noise *= 1.0 + 1.5 * level * rng.uniform();
	p.pressure = std::clamp(p.pressure + level * rng.uniform(-0.5, 0.5), -1.0, 1.0);
	const double condition = rng.uniform();
	if (condition < 0.35 * level) {
		p.dryness = std::max(p.dryness, rng.uniform(0.3, 0.3 + 0.5 * level));
	} else if (condition > 1.0 - 0.3 * level) {
		p.wetness = std::max(p.wetness, rng.uniform(0.3, 0.3 + 0.5 * level));
	}
	// Less contrast between ridge and valley on a rough impression.
	const double fade = 0.25 * level * rng.uniform();
	const double mid = 0.5 * (p.ridgeGrey + p.valleyGrey);
	p.ridgeGrey += (mid - p.ridgeGrey) * fade;
	p.valleyGrey += (mid - p.valleyGrey) * fade;
	return p;
}
