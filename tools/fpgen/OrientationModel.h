// Ridge orientation of a master finger from its singular points (zero-pole
// model): every core turns the ridge direction by half the angle under
// which it is seen, every delta by minus half, plus a base direction and a
// gentle smooth wobble that makes each finger its own.
#pragma once

#include <cstdint>
#include <vector>

#include "SmoothNoise.h"

namespace kvfpgen {

class Rng;

enum class FingerClass { LeftLoop, RightLoop, Whorl, Arch, TentedArch };

struct SingularPoint {
	double x;
	double y;
};

class OrientationModel {
public:
	OrientationModel(std::vector<SingularPoint> cores, std::vector<SingularPoint> deltas, double baseAngle,
	    double wobble, Rng& rng, double width, double height);

	// Draws a class and places its singular points on a width x height
	// canvas around the finger centre.
	static OrientationModel random(Rng& rng, double width, double height, FingerClass* cls = nullptr);

	// Ridge direction at (x, y) in image coordinates (x right, y down),
	// radians in [0, pi).
	double angleAt(double x, double y) const;

	const std::vector<SingularPoint>& cores() const { return cores_; }
	const std::vector<SingularPoint>& deltas() const { return deltas_; }

private:
	std::vector<SingularPoint> cores_;
	std::vector<SingularPoint> deltas_;
	double baseAngle_;
	double wobble_;
	SmoothNoise noise_;
};

}  // namespace kvfpgen
