// A smooth random field: random values on a coarse grid, blended with a
// smoothstep between grid points. Used for the ridge-period variation, the
// orientation wobble and the dry patches of an impression.
#pragma once

#include <cstdint>
#include <vector>

namespace kvfpgen {

class Rng;

class SmoothNoise {
public:
	// A field over [0, width) x [0, height) with one random value in
	// [-1, 1] every `cell` units.
	SmoothNoise(Rng& rng, double width, double height, double cell);

	// Value in [-1, 1]; points outside the area take the edge value.
	double at(double x, double y) const;

private:
	int cols_;
	int rows_;
	double cell_;
	std::vector<double> grid_;
};

}  // namespace kvfpgen
