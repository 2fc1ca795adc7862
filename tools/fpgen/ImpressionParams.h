// How one impression of a master finger is taken: placement on the sensor,
// skin distortion, contact conditions and sensor noise.
#pragma once

#include <cstdint>

namespace kvfpgen {

class Rng;

struct ImpressionParams {
	// Offset of the window centre from the canvas centre, canvas pixels.
	double shiftX = 0.0;
	double shiftY = 0.0;
	// Rotation of the finger on the sensor, degrees.
	double rotationDeg = 0.0;
	// Peak elastic displacement, canvas pixels.
	double distortion = 0.0;
	// -1 light touch (thin ridges, small contact) .. 1 heavy (thick ridges).
	double pressure = 0.0;
	// 0..1: broken, faded ridges of a dry finger.
	double dryness = 0.0;
	// 0..1: merged, smeared ridges of a wet finger.
	double wetness = 0.0;
	// Standard deviation of the sensor's pixel noise, grey levels.
	double noise = 3.0;
	// Grey levels of ridge, valley and empty sensor.
	double ridgeGrey = 60.0;
	double valleyGrey = 190.0;
	double backgroundGrey = 240.0;
	// false: nothing touches the sensor (an empty, noisy frame).
	bool fingerPresent = true;
	// Degradations for labelled training and benchmark images. At their
	// defaults they draw nothing and change no pixel, so the impressions of
	// existing seeds stay byte for byte what they were.
	// 0..1: dark pools of water in which the ridges drown.
	double wetPools = 0.0;
	// 0..1: a pale band across the ridges (healed cut).
	double scar = 0.0;
	// 0..1: flat grey smears over parts of the finger.
	double smudge = 0.0;
	// 0..1: share of the window beyond a straight edge where the finger
	// is lifted off the sensor.
	double liftedShare = 0.0;
	// Grey levels of row and column stripes of the sensor read-out.
	double banding = 0.0;
	// Grey levels added to the whole frame (sensor offset drift).
	double offset = 0.0;
	// Probe variety (see VariationFactors.h). At their defaults they draw
	// nothing and change no pixel either.
	// Contact ellipse scale: < 1 shrinks the contact of a light touch.
	double contactScale = 1.0;
	// Plastic distortion around the contact centre: a twist (degrees) and
	// a drag (canvas pixels), both fading over `plasticRadius`.
	double torsionDeg = 0.0;
	double dragX = 0.0;
	double dragY = 0.0;
	double plasticRadius = 70.0;
	// 0..1: pale pores and gaps along the ridges of a dry finger.
	double pores = 0.0;
	// 0..1: thin pale creases across the ridges (1 to 4 of them).
	double creases = 0.0;
	// Fixed-pattern noise of the read-out: per-column and per-row gain
	// (relative) and offset (grey levels).
	double patternGain = 0.0;
	double patternOffset = 0.0;
	// Relative gain shading across the sensor (a tilt and a smooth field).
	double shadingGain = 0.0;
	// Seed of the impression's own noise, dry patches and distortion.
	uint64_t seed = 0;

	// A typical impression: placement within +-`spread` canvas pixels,
	// rotation within +-`maxRotationDeg`, mild distortion and conditions.
	static ImpressionParams random(Rng& rng, double spread = 24.0, double maxRotationDeg = 15.0);
};

}  // namespace kvfpgen
