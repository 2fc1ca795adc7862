// Two impressions of one finger and points at the same spot of the skin in
// both, for training and checking local descriptors. The generator knows
// where each sensor pixel lands on the master, so the spot of a point of
// impression A is found in impression B by inverting B's mapping.
#pragma once

#include <cstdint>
#include <vector>

#include "FingerprintGenerator.h"

namespace kvfpgen {

struct PointPair {
	// Sensor pixel coordinates (pixel centres at whole numbers).
	double xa = 0.0;
	double ya = 0.0;
	double xb = 0.0;
	double yb = 0.0;
	// How far the skin around the point turned from A to B, degrees.
	double turnDeg = 0.0;
	// False when the spot lies outside B's window (xb, yb are then -1).
	bool inB = false;
};

// How the two impressions of a pair are drawn.
struct PairSettings {
	double maxRotationDeg = 35.0;
	// Peak skin distortion, canvas pixels.
	double maxDistortion = 6.0;
	// true: one condition of the labelled mix per impression (never a blank
	// frame); false: typical impressions only.
	bool conditions = true;
	// Points are drawn at least this many pixels inside A.
	int margin = 4;
};

struct ImpressionPair {
	uint32_t finger = 0;
	Impression a;
	Impression b;
	std::vector<PointPair> points;
};

class CorrespondingPoints {
public:
	// Where sensor pixel (u, v) of an impression lands on the master canvas:
	// the same placement, rotation and skin distortion the renderer uses.
	static void sensorToCanvas(const ImpressionParams& params, const SensorWindow& window, double u, double v,
	    double* mx, double* my);
	// The sensor position whose canvas point is (mx, my); false when the
	// search does not settle.
	static bool canvasToSensor(const ImpressionParams& params, const SensorWindow& window, double mx, double my,
	    double* u, double* v);
	// Impression parameters as the settings ask: rotation and distortion in
	// their ranges, with or without a labelled condition.
	static ImpressionParams varied(Rng& rng, const SensorWindow& window, const MasterFinger& master,
	    const PairSettings& settings);
	// Pair `index` of finger `finger`: two impressions placed near each
	// other and `count` points in A with their spots in B.
	static ImpressionPair make(FingerprintGenerator& gen, uint32_t finger, uint32_t index, int count,
	    const PairSettings& settings);
};

}  // namespace kvfpgen
