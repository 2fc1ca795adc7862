// The plastic distortion of skin pressed onto a small sensor and moved
// while it touches: a twist about the contact centre and a drag along one
// direction, strongest at the centre and fading away from it (Gaussian in
// the distance), so the outer skin lags behind.
#pragma once

namespace kvfpgen {

class PlasticDistortion {
public:
	// `torsionDeg` and the drag (canvas pixels) at the centre (cx, cy);
	// `radius` is the Gaussian's sigma in canvas pixels.
	PlasticDistortion(double cx, double cy, double torsionDeg, double dragX, double dragY, double radius);

	bool active() const { return active_; }
	// Moves a canvas point in place.
	void apply(double& x, double& y) const;

private:
	double cx_, cy_, torsion_, dragX_, dragY_, twoSigma2_;
	bool active_;
};

}  // namespace kvfpgen
