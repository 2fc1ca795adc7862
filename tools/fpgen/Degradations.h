// The degradations that labelled images add to an impression (water pools,
// a scar, smears, a lifted edge, read-out stripes and offset). They draw
// from a random stream of their own, so an impression without them is the
// same image it always was.
#pragma once

#include <memory>
#include <vector>

#include "ImpressionParams.h"
#include "SmoothNoise.h"

namespace kvfpgen {

class Degradations {
public:
	Degradations(const ImpressionParams& params, int width, int height);

	bool any() const { return any_; }
	// Contact left at sensor pixel (u, v) once the lifted edge is taken off
	// (1 where the finger still lies on the sensor).
	double contactFactor(int u, int v) const;
	// Applies pools, smears and the scar to the ridge share at (u, v) and
	// returns the damage they did there (0..1).
	double applyToRidge(int u, int v, double* ridge) const;
	// Grey levels the read-out adds at (u, v).
	double readoutGrey(int u, int v) const;

private:
	double wetPools_;
	double scar_;
	double smudge_;
	double lifted_;
	double banding_;
	double offset_;
	bool any_;
	std::unique_ptr<SmoothNoise> pools_;
	std::unique_ptr<SmoothNoise> smears_;
	// Scar and lifted edge: a point and a unit normal each, sensor pixels.
	double scarX_ = 0.0, scarY_ = 0.0, scarNx_ = 0.0, scarNy_ = 0.0;
	double edgeNx_ = 0.0, edgeNy_ = 0.0, edgeC_ = 0.0;
	std::vector<double> rowBands_;
	std::vector<double> colBands_;
};

}  // namespace kvfpgen
