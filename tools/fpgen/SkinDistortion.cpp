/*
 * Draws two sine waves once at construction and adds their summed displacement to each point, so
 * apply depends only on the position it is given.
 */
#include "SkinDistortion.h"

#include "DetMath.h"
#include "Rng.h"

namespace kvfpgen {

SkinDistortion::SkinDistortion(Rng& rng, double amplitude)
{
	for (auto& w : waves_) {
		double dir = rng.uniform(0.0, 2.0 * DetMath::kPi);
		double length = rng.uniform(160.0, 320.0);
		// (kx, ky) has magnitude 2π/length and points along dir, giving a wavelength of 160 to 320
		// canvas units; each axis gets up to ±amplitude/2 per wave.
		w.kx = DetMath::cos(dir) * 2.0 * DetMath::kPi / length;
		w.ky = DetMath::sin(dir) * 2.0 * DetMath::kPi / length;
		w.phase = rng.uniform(0.0, 2.0 * DetMath::kPi);
		w.ax = rng.uniform(-1.0, 1.0) * amplitude / 2.0;
		w.ay = rng.uniform(-1.0, 1.0) * amplitude / 2.0;
	}
}

void SkinDistortion::apply(double& x, double& y) const
{
	double dx = 0.0;
	double dy = 0.0;
	for (const auto& w : waves_) {
		double s = DetMath::sin(w.kx * x + w.ky * y + w.phase);
		dx += w.ax * s;
		dy += w.ay * s;
	}
	x += dx;
	y += dy;
}

}  // namespace kvfpgen
