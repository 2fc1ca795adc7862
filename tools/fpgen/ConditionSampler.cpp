#include "ConditionSampler.h"

#include "Rng.h"

namespace kvfpgen {

const char* ConditionSampler::name(Condition c)
{
	static const char* const kNames[kConditionCount] = { "clean", "dry", "wet", "heavy", "light", "scar", "smudge",
		"noisy", "partial", "blank", "empty" };
	const int i = static_cast<int>(c);
	return i >= 0 && i < kConditionCount ? kNames[i] : "?";
}

Condition ConditionSampler::drawCondition(Rng& rng)
{
	// Shares in 1/20: clean 4, partial 4, blank 2, the others 1.5 each.
	const double u = rng.uniform() * 20.0;
	if (u < 4.0) {
		return Condition::Clean;
	}
	if (u < 8.0) {
		return Condition::Partial;
	}
	if (u < 10.0) {
		return Condition::Blank;
	}
	const int k = static_cast<int>((u - 10.0) / 1.5);
	static const Condition kRest[7] = { Condition::Dry, Condition::Wet, Condition::Heavy, Condition::Light,
		Condition::Scar, Condition::Smudge, Condition::Noisy };
	return kRest[k < 7 ? k : 6];
}

ImpressionParams ConditionSampler::draw(Rng& rng, Condition condition, double severity, double rimShiftX,
    double rimShiftY, double windowHalfWidth, double windowHalfHeight)
{
	// A calm base: centred well enough to cover the window, mild conditions.
	ImpressionParams p = ImpressionParams::random(rng, 12.0, 15.0);
	p.dryness = rng.uniform(0.0, 0.08);
	p.wetness = 0.0;
	p.pressure = rng.uniform(-0.3, 0.5);
	p.noise = rng.uniform(2.0, 5.0);
	const double s = severity < 0.0 ? 0.0 : (severity > 1.0 ? 1.0 : severity);
	switch (condition) {
	case Condition::Clean:
		break;
	case Condition::Dry:
		p.dryness = 0.2 + 0.8 * s;
		break;
	case Condition::Wet:
		p.wetness = 0.2 + 0.6 * s;
		p.wetPools = 0.15 + 0.85 * s;
		break;
	case Condition::Heavy:
		p.pressure = 0.6 + 0.4 * s;
		p.wetness = 0.5 * s;
		break;
	case Condition::Light:
		p.pressure = -0.6 - 0.4 * s;
		p.dryness = 0.3 * s;
		break;
	case Condition::Scar:
		p.scar = 0.2 + 0.8 * s;
		break;
	case Condition::Smudge:
		p.smudge = 0.15 + 0.85 * s;
		break;
	case Condition::Noisy:
		p.noise = 6.0 + 16.0 * s;
		break;
	case Condition::Partial: {
		// Either the fingertip's rim crosses the window (the finger placed
		// off centre) or one side is lifted off the sensor.
		if (rng.uniform() < 0.5) {
			const double side = rng.uniform() < 0.5 ? -1.0 : 1.0;
			const bool across = rng.uniform() < 0.5;
			// s = 0: the rim near the window's edge; s = 1: past its centre.
			const double t = 1.0 - 1.3 * s;
			if (across) {
				p.shiftX = side * (rimShiftX + t * windowHalfWidth);
			} else {
				p.shiftY = side * (rimShiftY + t * windowHalfHeight);
			}
		} else {
			p.liftedShare = 0.1 + 0.8 * s;
		}
		break;
	}
	case Condition::Empty:  // drawn by EmptyFrame; nothing touches here either
	case Condition::Blank:
		p.fingerPresent = false;
		p.noise = rng.uniform(1.0, 4.0 + 10.0 * s);
		p.offset = rng.uniform(-70.0 * s - 10.0, 8.0);
		p.banding = rng.uniform(0.0, 2.0 + 12.0 * s);
		break;
	}
	return p;
}

}  // namespace kvfpgen
