// One synthetic master finger: a ridge pattern on a canvas of about
// 500 dpi, grown by iterated Gabor filtering from seeded noise along the
// finger's orientation field and ridge-period map. Values are in [-1, 1],
// positive on ridges; outside the fingertip's outline they are 0.
#pragma once

#include <cstdint>
#include <vector>

#include "MasterVariation.h"
#include "OrientationModel.h"

namespace kvfpgen {

class MasterFinger {
public:
	static constexpr int kWidth = 288;
	static constexpr int kHeight = 320;

	// Fully determined by the seed.
	explicit MasterFinger(uint64_t seed);
	// The same finger seed built another way (see MasterVariation.h); the
	// nominal variation gives the master above.
	MasterFinger(uint64_t seed, const MasterVariation& variation);

	uint64_t seed() const { return seed_; }
	FingerClass fingerClass() const { return class_; }
	const OrientationModel& orientation() const { return orientation_; }

	// Ridge value at a canvas pixel (0 outside the canvas).
	float ridgeAt(int x, int y) const;
	// Bilinear ridge value at a canvas point.
	double sample(double x, double y) const;
	// Mean ridge period in canvas pixels.
	double meanPeriod() const { return meanPeriod_; }
	// Fingertip outline: an ellipse around the canvas centre.
	double outlineRadiusX() const { return radiusX_; }
	double outlineRadiusY() const { return radiusY_; }
	// The outline radii of the master of `seed` without building it.
	static void outline(uint64_t seed, double* radiusX, double* radiusY);
	const MasterVariation& variation() const { return variation_; }
	// Added to the ridge share when an impression is thresholded.
	double ridgeWidthBias() const { return variation_.widthBias; }

private:
	uint64_t seed_;
	MasterVariation variation_;
	FingerClass class_;
	OrientationModel orientation_;
	double meanPeriod_;
	double radiusX_;
	double radiusY_;
	std::vector<float> ridges_;
};

}  // namespace kvfpgen
