// How a master finger departs from the generator's nominal construction:
// the other orientation family, a warp of the orientation field, ridges
// rendered by relaxation instead of Gabor growth, a wider ridge-period
// range and a ridge-width bias. The defaults build the nominal master, the
// same one as always.
#pragma once

#include <cstdint>

namespace kvfpgen {

enum class RidgeMethod : uint8_t { Gabor = 0, Relaxation = 1 };

struct MasterVariation {
	bool otherOrientationFamily = false;
	// Smooth displacement of the orientation field, canvas pixels.
	double orientationWarp = 0.0;
	RidgeMethod method = RidgeMethod::Gabor;
	// Range of the finger's base ridge period (canvas pixels) and the
	// relative spread of the period across the finger.
	double periodLow = 8.6;
	double periodHigh = 10.6;
	double periodSpread = 0.08;
	// Added to the ridge share before thresholding: > 0 wider ridges.
	double widthBias = 0.0;

	bool nominal() const;
	bool operator==(const MasterVariation& o) const;
};

}  // namespace kvfpgen
