// The image grading that the benchmarks switch on: the host algorithm's own
// block-quality grade of a raw sensor image, as its entry points compute it
// (type 19: the grade feature extraction stores, 3 x 2 blocks of the whole
// image; type 29: the central 108 x 21 crop's grade), and which grades are
// refused: a score below the threshold, or under half of the blocks on the
// finger.
#pragma once

#include <cstdint>

#include "layers/MLTypes.h"

class GradingRule {
public:
	struct Grade {
		int score = -1;       // 0..100
		int percentage = -1;  // share of the blocks graded as finger
	};
	// With the table given, or the one the build installs when null; -1s for
	// an image the grader cannot take.
	static Grade grade(int sensorType, const uint8_t* pixels, int width, int height,
	    const ml_weight_table* table = nullptr);
	static int threshold(int sensorType);
	static constexpr int kMinPercentage = 50;
	static bool refuses(int sensorType, const Grade& g)
	{
		return g.score < threshold(sensorType) || g.percentage < kMinPercentage;
	}
};
