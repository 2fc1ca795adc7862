// Ridge orientation of a master finger from its singular points (zero-pole
// model): every core turns the ridge direction by half the angle under
// which it is seen, every delta by minus half, plus a base direction and a
// gentle smooth wobble that makes each finger its own.
//
// A second family (randomVaried) bends each singular point's turn through a
// piecewise-linear function of the viewing angle instead of the plain half
// angle, places the points more freely and turns the whole pattern; either
// family can be warped by a smooth random displacement of the plane.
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
	// The other family: piecewise-linear turns, freer placement, the
	// pattern turned by up to +-25 degrees.
	static OrientationModel randomVaried(Rng& rng, double width, double height, FingerClass* cls = nullptr);

	// Evaluates the field at points moved by a smooth random displacement
	// of up to about `amplitude` canvas pixels (0: no warp).
	void setWarp(Rng& rng, double amplitude);

	// Ridge direction at (x, y) in image coordinates (x right, y down),
	// radians in [0, pi).
	double angleAt(double x, double y) const;

	const std::vector<SingularPoint>& cores() const { return cores_; }
	const std::vector<SingularPoint>& deltas() const { return deltas_; }

private:
	// Nodes of a turn function at -pi, -3pi/4, .., pi: offsets from the half
	// angle (the first and last are equal, so a full circle still turns by
	// exactly half a turn).
	static constexpr int kNodes = 9;
	using TurnNodes = std::vector<double>;
	static double turn(double viewAngle, const TurnNodes& nodes);
	static TurnNodes randomNodes(Rng& rng, double spread);

	std::vector<SingularPoint> cores_;
	std::vector<SingularPoint> deltas_;
	double baseAngle_;
	double wobble_;
	SmoothNoise noise_;
	// Empty for the plain zero-pole family; else one per singular point.
	std::vector<TurnNodes> coreTurns_;
	std::vector<TurnNodes> deltaTurns_;
	double warpAmplitude_ = 0.0;
	std::vector<SmoothNoise> warp_;
};

}  // namespace kvfpgen
