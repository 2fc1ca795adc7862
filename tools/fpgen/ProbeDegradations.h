// The degradations of varied probes on top of Degradations: pores and gaps
// in dry ridges, thin pale creases, the read-out's fixed-pattern gain and
// offset per column and row, and gain shading. Their own random stream, so
// impressions without them stay the images they always were.
#pragma once

#include <memory>
#include <vector>

#include "ImpressionParams.h"
#include "SmoothNoise.h"

namespace kvfpgen {

class ProbeDegradations {
public:
	ProbeDegradations(const ImpressionParams& params, int width, int height);

	bool any() const { return any_; }
	// Pores and creases on the ridge share at (u, v); returns the new share.
	double applyToRidge(int u, int v, double ridge) const;
	// The read-out's response at (u, v) to the grey level `grey`.
	double readout(int u, int v, double grey) const;

private:
	struct Line {
		double x, y, nx, ny, half;
	};
	int width_;
	double pores_;
	double creases_;
	double patternGain_;
	double patternOffset_;
	double shadingGain_;
	bool any_;
	std::vector<unsigned char> poreMask_;
	std::vector<Line> lines_;
	std::vector<double> colGain_, rowGain_, colOffset_, rowOffset_;
	double tiltX_ = 0.0, tiltY_ = 0.0, centreX_ = 0.0, centreY_ = 0.0;
	std::unique_ptr<SmoothNoise> shading_;
};

}  // namespace kvfpgen
