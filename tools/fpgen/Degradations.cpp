#include "Degradations.h"

#include <cstddef>

#include "DetMath.h"
#include "Rng.h"

namespace kvfpgen {

namespace {

double clamp01(double v)
{
	return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v);
}

// Strength of a smooth field's patches above a level that falls as the
// severity grows (a larger share of the area is covered).
double patch(const SmoothNoise& field, int u, int v, double severity)
{
	return clamp01((field.at(u, v) - (1.0 - 1.6 * severity)) * 5.0);
}

}  // namespace

Degradations::Degradations(const ImpressionParams& params, int width, int height)
    : wetPools_(clamp01(params.wetPools))
    , scar_(clamp01(params.scar))
    , smudge_(clamp01(params.smudge))
    , lifted_(clamp01(params.liftedShare))
    , banding_(params.banding)
    , offset_(params.offset)
    , any_(wetPools_ > 0.0 || scar_ > 0.0 || smudge_ > 0.0 || lifted_ > 0.0 || banding_ != 0.0 || offset_ != 0.0)
{
	if (!any_) {
		return;
	}
	Rng rng(Rng::derive(params.seed, 0x6465677261646573ull));
	if (wetPools_ > 0.0) {
		pools_ = std::make_unique<SmoothNoise>(rng, width, height, 11.0);
	}
	if (smudge_ > 0.0) {
		smears_ = std::make_unique<SmoothNoise>(rng, width, height, 9.0);
	}
	if (scar_ > 0.0) {
		scarX_ = rng.uniform(0.25, 0.75) * width;
		scarY_ = rng.uniform(0.25, 0.75) * height;
		const double a = rng.uniform(0.0, DetMath::kPi);
		scarNx_ = DetMath::cos(a);
		scarNy_ = DetMath::sin(a);
	}
	if (lifted_ > 0.0) {
		// A straight edge at a random angle, placed so that about the given
		// share of the window lies beyond it (exact for an edge parallel to
		// a side, close for the others).
		const double a = rng.uniform(0.0, 2.0 * DetMath::kPi);
		edgeNx_ = DetMath::cos(a);
		edgeNy_ = DetMath::sin(a);
		double lo = 0.0, hi = 0.0;
		for (int k = 0; k < 4; ++k) {
			const double x = (k & 1) ? width - 1.0 : 0.0;
			const double y = (k & 2) ? height - 1.0 : 0.0;
			const double d = edgeNx_ * x + edgeNy_ * y;
			lo = k == 0 || d < lo ? d : lo;
			hi = k == 0 || d > hi ? d : hi;
		}
		edgeC_ = hi - lifted_ * (hi - lo);
	}
	if (banding_ != 0.0) {
		rowBands_.resize(static_cast<size_t>(height));
		colBands_.resize(static_cast<size_t>(width));
		for (double& b : rowBands_) {
			b = rng.uniform(-1.0, 1.0);
		}
		for (double& b : colBands_) {
			b = rng.uniform(-1.0, 1.0);
		}
	}
}

double Degradations::contactFactor(int u, int v) const
{
	if (lifted_ <= 0.0) {
		return 1.0;
	}
	// A soft edge about two pixels wide.
	return clamp01(0.5 - (edgeNx_ * u + edgeNy_ * v - edgeC_) / 2.0);
}

double Degradations::applyToRidge(int u, int v, double* ridge) const
{
	double damage = 0.0;
	if (pools_) {
		// Dark and nearly flat: the water fills the valleys.
		const double a = patch(*pools_, u, v, wetPools_);
		*ridge = *ridge * (1.0 - 0.9 * a) + 0.95 * a;
		damage = a > damage ? a : damage;
	}
	if (smears_) {
		const double s = patch(*smears_, u, v, smudge_);
		*ridge = *ridge * (1.0 - 0.85 * s) + 0.45 * s;
		damage = s > damage ? s : damage;
	}
	if (scar_ > 0.0) {
		const double d = (u - scarX_) * scarNx_ + (v - scarY_) * scarNy_;
		const double half = 1.0 + 3.0 * scar_;
		const double b = clamp01(half - (d < 0.0 ? -d : d) + 0.5);
		*ridge *= 1.0 - 0.9 * b;
		damage = b > damage ? b : damage;
	}
	return damage;
}

double Degradations::readoutGrey(int u, int v) const
{
	double g = offset_;
	if (banding_ != 0.0) {
		g += banding_ * (0.7 * rowBands_[static_cast<size_t>(v)] + 0.3 * colBands_[static_cast<size_t>(u)]);
	}
	return g;
}

}  // namespace kvfpgen
