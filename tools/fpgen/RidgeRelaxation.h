// The second way of rendering a master's ridges: a pattern relaxed from
// seeded noise by a reaction-diffusion step tuned per pixel to the ridge
// period along the ridge normal (a Swift-Hohenberg-like operator built from
// samples half a period away), smoothed along the ridges. Its ridge endings
// and forks come from where differently phased stripes meet, not from the
// Gabor growth's impulses, so the minutiae follow other habits.
#pragma once

#include <cstdint>
#include <vector>

namespace kvfpgen {

class OrientationModel;
class Rng;

class RidgeRelaxation {
public:
	// `inside` marks the pixels to grow and `period` gives their ridge
	// period (canvas pixels); returns values in [-1, 1], 0 outside.
	static std::vector<float> grow(Rng& rng, const OrientationModel& orientation, int width, int height,
	    const std::vector<unsigned char>& inside, const std::vector<float>& period);
};

}  // namespace kvfpgen
