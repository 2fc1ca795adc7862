// The image grading that the benchmarks switch on, from the detectors the
// host algorithm and the image classification library already have: the
// block-quality score of a raw sensor image as the algorithm's entry points
// compute it (type 19: the score feature extraction stores, 3 x 2 blocks of
// the whole image; type 29: the central 108 x 21 crop's score), and the
// share of the window on the finger (type 19: the 5 x 3 finger-block vote's
// percentage; type 29: the crop's blocks outside the background class). An
// image is refused below the score threshold or with under half of it on
// the finger.
#pragma once

#include <cstdint>

#include "layers/MLTypes.h"

class GradingRule {
public:
	struct Grade {
		int score = -1;      // 0..100
		int onFinger = -1;   // percent of the window's blocks on the finger
	};
	// With the tables given, or the ones the build installs when null; -1s
	// for an image the graders cannot take.
	static Grade grade(int sensorType, const uint8_t* pixels, int width, int height,
	    const ml_weight_table* quality = nullptr, const ml_weight_table* fingerBlocks = nullptr);
	// Type 19's score counts usable blocks only. Type 29 refuses on the
	// finger share alone: its crop score grades some good dark, heavily
	// pressed prints 0, and refusing those raised the false non-matches
	// while the share alone still refuses blank and partial frames.
	static int threshold(int sensorType) { return sensorType == 29 ? 0 : 15; }
	static constexpr int kMinOnFinger = 50;
	static bool refuses(int sensorType, const Grade& g)
	{
		return g.score < threshold(sensorType) || g.onFinger < kMinOnFinger;
	}
};
