/*
 * Builds a master ridge pattern from a seed, all in the constructor. The orientation field, the
 * outline radii with the period map, an optional warp and the relaxation each use their own
 * derived stream. Then either RidgeRelaxation grows the ridges, or twelve passes of per-pixel
 * Gabor filtering sharpen sparse random impulses into ridges. Only pixels inside a slightly
 * enlarged outline ellipse are filled; the rest stay 0. ridgeAt and sample read the finished
 * canvas.
 */
#include "MasterFinger.h"

#include <cstddef>

#include "DetMath.h"
#include "GaborKernelBank.h"
#include "RidgeRelaxation.h"
#include "Rng.h"
#include "SmoothNoise.h"

namespace kvfpgen {

namespace {

constexpr int kIterations = 12;
constexpr int kRadius = GaborKernelBank::kRadius;
constexpr int kSide = GaborKernelBank::kSide;
constexpr int kPeriodBins = GaborKernelBank::kPeriodBins;

}  // namespace

MasterFinger::MasterFinger(uint64_t seed)
    : MasterFinger(seed, MasterVariation {})
{
}

MasterFinger::MasterFinger(uint64_t seed, const MasterVariation& variation)
    : seed_(seed)
    , variation_(variation)
    , class_(FingerClass::Arch)
    , orientation_([&]() {
	    // class_ is declared before orientation_, so it is set to Arch before this lambda writes
	    // the drawn class through &class_. Putting the fields in another order would let that
	    // initialisation overwrite the drawn class.
	    Rng rng(Rng::derive(seed, 1));
	    return variation.otherOrientationFamily ? OrientationModel::randomVaried(rng, kWidth, kHeight, &class_)
	                                            : OrientationModel::random(rng, kWidth, kHeight, &class_);
    }())
    , meanPeriod_(0.0)
    , radiusX_(0.0)
    , radiusY_(0.0)
    , ridges_(static_cast<size_t>(kWidth) * kHeight, 0.0f)
{
	if (variation.orientationWarp > 0.0) {
		// Only the warp uses stream 3, so turning it on leaves the outline, periods and impulses
		// unchanged.
		Rng warpRng(Rng::derive(seed, 3));
		orientation_.setWarp(warpRng, variation.orientationWarp);
	}
	Rng rng(Rng::derive(seed, 2));
	// These two draws must stay first on stream 2, because outline() repeats them without building
	// the master.
	radiusX_ = rng.uniform(118.0, 136.0);
	radiusY_ = rng.uniform(142.0, 156.0);
	double basePeriod = rng.uniform(variation.periodLow, variation.periodHigh);
	SmoothNoise periodNoise(rng, kWidth, kHeight, 70.0);

	const double cx = kWidth / 2.0;
	const double cy = kHeight / 2.0;
	// Grow a little beyond the outline so the edge has whole ridges.
	const double grow = 1.08;
	std::vector<unsigned char> inside(ridges_.size(), 0);
	std::vector<unsigned short> bins(ridges_.size(), 0);
	const bool relax = variation.method == RidgeMethod::Relaxation;
	std::vector<float> periods(relax ? ridges_.size() : 0, 0.0f);
	double periodSum = 0.0;
	size_t insideCount = 0;
	for (int y = 0; y < kHeight; ++y) {
		for (int x = 0; x < kWidth; ++x) {
			// With radiusX 120, ridges are grown out to 129.6 canvas pixels from the centre.
			double ex = (x - cx) / (radiusX_ * grow);
			double ey = (y - cy) / (radiusY_ * grow);
			size_t i = static_cast<size_t>(y) * kWidth + x;
			if (ex * ex + ey * ey > 1.0) {
				continue;
			}
			inside[i] = 1;
			double period = basePeriod * (1.0 + variation.periodSpread * periodNoise.at(x, y));
			periodSum += period;
			++insideCount;
			int a = GaborKernelBank::binOfAngle(orientation_.angleAt(x, y));
			int p = GaborKernelBank::binOfPeriod(period);
			// Angle and period bins are packed as a x 8 + p, at most 255, and split again with /
			// and % in the filter loop.
			bins[i] = static_cast<unsigned short>(a * kPeriodBins + p);
			if (relax) {
				periods[i] = static_cast<float>(period);
			}
		}
	}
	// Falls back to the base period only if no pixel lies inside the ellipse.
	meanPeriod_ = insideCount > 0 ? periodSum / static_cast<double>(insideCount) : basePeriod;
	if (relax) {
		Rng relaxRng(Rng::derive(seed, 4));
		ridges_ = RidgeRelaxation::grow(relaxRng, orientation_, kWidth, kHeight, inside, periods);
		return;
	}

	// Seeded sparse impulses: where their waves meet, minutiae form.
	std::vector<float> cur(ridges_.size(), 0.0f);
	for (size_t i = 0; i < cur.size(); ++i) {
		// About one inside pixel in 160 gets +1 or -1. These draws follow the period-noise field
		// on stream 2 in raster order, so they depend on everything drawn before them.
		if (inside[i] && rng.below(160) == 0) {
			cur[i] = rng.below(2) ? 1.0f : -1.0f;
		}
	}

	const GaborKernelBank& bank = GaborKernelBank::instance();
	std::vector<float> next(ridges_.size(), 0.0f);
	for (int it = 0; it < kIterations; ++it) {
		double sq = 0.0;
		for (int y = 0; y < kHeight; ++y) {
			for (int x = 0; x < kWidth; ++x) {
				size_t i = static_cast<size_t>(y) * kWidth + x;
				if (!inside[i]) {
					continue;
				}
				const float* k = bank.kernel(bins[i] / kPeriodBins, bins[i] % kPeriodBins);
				float acc = 0.0f;
				// Kernel rows and columns are clipped to the canvas. At y = 3, rows start at v0 =
				// 4, which reads canvas row 3 - 7 + 4 = 0.
				int v0 = y - kRadius < 0 ? kRadius - y : 0;
				int v1 = y + kRadius >= kHeight ? kRadius + (kHeight - 1 - y) : 2 * kRadius;
				int u0 = x - kRadius < 0 ? kRadius - x : 0;
				int u1 = x + kRadius >= kWidth ? kRadius + (kWidth - 1 - x) : 2 * kRadius;
				for (int v = v0; v <= v1; ++v) {
					const float* row = &cur[static_cast<size_t>(y - kRadius + v) * kWidth + (x - kRadius)];
					const float* kr = k + v * kSide;
					for (int u = u0; u <= u1; ++u) {
						acc += kr[u] * row[u];
					}
				}
				// Outside pixels are never written to `next`, so they stay 0 through every pass
				// and the pattern ends at the grown outline.
				next[i] = acc;
				sq += static_cast<double>(acc) * acc;
			}
		}
		double rms = insideCount > 0 ? DetMath::sqrt(sq / static_cast<double>(insideCount)) : 0.0;
		// Saturate: values beyond half the rms clip, which sharpens the
		// pattern into ridges and valleys of even width. The last pass
		// keeps a rounded profile, so pressure can move the ridge edges.
		double gain = rms > 0.0 ? (it + 1 < kIterations ? 2.0 : 0.75) / rms : 0.0;
		for (size_t i = 0; i < next.size(); ++i) {
			double v = next[i] * gain;
			cur[i] = static_cast<float>(v > 1.0 ? 1.0 : (v < -1.0 ? -1.0 : v));
		}
	}
	ridges_ = cur;
}

void MasterFinger::outline(uint64_t seed, double* radiusX, double* radiusY)
{
	// The first draws of the constructor's stream.
	Rng rng(Rng::derive(seed, 2));
	*radiusX = rng.uniform(118.0, 136.0);
	*radiusY = rng.uniform(142.0, 156.0);
}

float MasterFinger::ridgeAt(int x, int y) const
{
	if (x < 0 || y < 0 || x >= kWidth || y >= kHeight) {
		return 0.0f;
	}
	return ridges_[static_cast<size_t>(y) * kWidth + x];
}

double MasterFinger::sample(double x, double y) const
{
	// Far-off or NaN coordinates return 0 at once. Closer in, the zeros that ridgeAt returns off
	// the canvas make the value fade across the border.
	if (!(x > -2.0 && y > -2.0 && x < kWidth + 1.0 && y < kHeight + 1.0)) {
		return 0.0;
	}
	double fx = DetMath::floor(x);
	double fy = DetMath::floor(y);
	int x0 = static_cast<int>(fx);
	int y0 = static_cast<int>(fy);
	double ax = x - fx;
	double ay = y - fy;
	// Bilinear mix: at (10.25, 20.5), columns 10 and 11 are weighted 0.75 and 0.25, and rows 20
	// and 21 half and half.
	double top = ridgeAt(x0, y0) * (1.0 - ax) + ridgeAt(x0 + 1, y0) * ax;
	double bottom = ridgeAt(x0, y0 + 1) * (1.0 - ax) + ridgeAt(x0 + 1, y0 + 1) * ax;
	return top * (1.0 - ay) + bottom * ay;
}

}  // namespace kvfpgen
