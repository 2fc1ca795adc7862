// Harder impressions for the accuracy benchmark and for recording training
// maps: the generator's own draw of an impression, pushed towards rough
// contact (stronger distortion and noise, more dry and wet fingers, firmer
// or lighter pressure). Level 0 leaves the draw as it is.
#pragma once

#include "ImpressionParams.h"

class HarshConditions {
public:
	// Deterministic in the impression's own seed, so a set stays the same
	// from run to run.
	static kvfpgen::ImpressionParams apply(kvfpgen::ImpressionParams p, double level);
};
