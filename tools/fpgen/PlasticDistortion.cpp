/*
 * Moves a canvas point by a twist and a drag, both scaled by fade = exp(-r^2 / (2 sigma^2)), where
 * r is the point's distance from the centre.
 */
#include "PlasticDistortion.h"

#include "DetMath.h"

namespace kvfpgen {

PlasticDistortion::PlasticDistortion(double cx, double cy, double torsionDeg, double dragX, double dragY,
    double radius)
    : cx_(cx)
    , cy_(cy)
    , torsion_(torsionDeg * DetMath::kPi / 180.0)
    , dragX_(dragX)
    , dragY_(dragY)
    , twoSigma2_(2.0 * (radius > 1.0 ? radius : 1.0) * (radius > 1.0 ? radius : 1.0))
    , active_(torsionDeg != 0.0 || dragX != 0.0 || dragY != 0.0)
{
}

void PlasticDistortion::apply(double& x, double& y) const
{
	if (!active_) {
		return;
	}
	const double dx = x - cx_;
	const double dy = y - cy_;
	// At r = sigma, fade is about 0.61, so a 10 degree torsion turns that point by about 6
	// degrees. The radius is floored at 1, which keeps the divisor positive.
	const double fade = DetMath::exp(-(dx * dx + dy * dy) / twoSigma2_);
	const double a = torsion_ * fade;
	const double c = DetMath::cos(a);
	const double s = DetMath::sin(a);
	x = cx_ + c * dx - s * dy + dragX_ * fade;
	y = cy_ + s * dx + c * dy + dragY_ * fade;
}

}  // namespace kvfpgen
