// Smooth elastic displacement of the skin on the sensor: two long waves,
// each moving points along x and y by up to half the amplitude.
#pragma once

namespace kvfpgen {

class Rng;

class SkinDistortion {
public:
	SkinDistortion(Rng& rng, double amplitude);

	// Moves a canvas point in place.
	void apply(double& x, double& y) const;

private:
	struct Wave {
		double kx, ky, phase, ax, ay;
	};
	Wave waves_[2];
};

}  // namespace kvfpgen
