// Draws the conditions of labelled images: one known condition per image
// with a known severity, on top of an otherwise typical impression. Used
// for training the quality and finger-block networks and for the detector
// benchmark; the labels come from the construction, not from a detector.
#pragma once

#include <cstdint>

#include "ImpressionParams.h"

namespace kvfpgen {

class Rng;

enum class Condition : uint8_t {
	Clean = 0,
	Dry = 1,
	Wet = 2,
	Heavy = 3,   // pressed hard: ridges merge
	Light = 4,   // barely touching: thin ridges, small contact
	Scar = 5,
	Smudge = 6,
	Noisy = 7,
	Partial = 8, // part of the window without contact
	Blank = 9,   // empty sensor: noise, offset, banding
	Empty = 10,  // no finger at any grey level (EmptyFrame); not in the mix
};
constexpr int kConditionCount = 11;

class ConditionSampler {
public:
	static const char* name(Condition c);
	// A condition drawn in the training mix (clean and partial images more
	// often than the rest).
	static Condition drawCondition(Rng& rng);
	// Typical impression parameters with `condition` at `severity` (0..1)
	// laid on top. `rimShift` is the shift (canvas pixels) that puts the
	// fingertip's rim on the window centre, for partial contact.
	static ImpressionParams draw(Rng& rng, Condition condition, double severity, double rimShiftX,
	    double rimShiftY, double windowHalfWidth, double windowHalfHeight);
};

}  // namespace kvfpgen
