/*
 * Precomputes every probe degradation whose strength is non-zero: a pore mask, crease lines,
 * per-column and per-row gain and offset, and a shading tilt with a smooth field. applyToRidge
 * then weakens the ridge share at pores and creases, and readout maps a grey level through the
 * fixed-pattern gain, offset and shading. Both queries only read state built here. When no
 * strength is set, nothing is drawn and neither query changes its input.
 */
#include "ProbeDegradations.h"

#include <cstddef>

#include "DetMath.h"
#include "Rng.h"

namespace kvfpgen {

namespace {

double clamp01(double v)
{
	return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v);
}

}  // namespace

ProbeDegradations::ProbeDegradations(const ImpressionParams& params, int width, int height)
    : width_(width)
    , pores_(clamp01(params.pores))
    , creases_(clamp01(params.creases))
    , patternGain_(params.patternGain)
    , patternOffset_(params.patternOffset)
    , shadingGain_(params.shadingGain)
    , any_(pores_ > 0.0 || creases_ > 0.0 || patternGain_ != 0.0 || patternOffset_ != 0.0 || shadingGain_ != 0.0)
{
	if (!any_) {
		return;
	}
	// Draws use their own stream derived from params.seed, in a fixed order: pores, creases,
	// pattern, then shading. Enabling one degradation therefore changes the draws of those after
	// it.
	Rng rng(Rng::derive(params.seed, 0x70726F6265646567ull));
	if (pores_ > 0.0) {
		// Isolated pale pixels; up to about one in seven at full strength.
		poreMask_.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
		// pores = 0.5 gives per1000 = 70, about one pixel in fourteen.
		const uint32_t per1000 = static_cast<uint32_t>(140.0 * pores_);
		for (auto& m : poreMask_) {
			m = rng.below(1000) < per1000 ? 1 : 0;
		}
	}
	if (creases_ > 0.0) {
		// This gives 1 to 4 lines. With creases = 1 and a draw of 0.6, 3 * 0.6 + 0.5 = 2.3
		// truncates to 2, giving 3 lines.
		const int count = 1 + static_cast<int>(3.0 * creases_ * rng.uniform() + 0.5);
		for (int k = 0; k < count; ++k) {
			const double a = rng.uniform(0.0, DetMath::kPi);
			// Each line passes through a point in the middle 80% of the window. (cos a, sin a) is
			// its unit normal, and the last value, 0.3 to 0.9 pixels, is its half width.
			lines_.push_back({ rng.uniform(0.1, 0.9) * width, rng.uniform(0.1, 0.9) * height, DetMath::cos(a),
			    DetMath::sin(a), rng.uniform(0.3, 0.9) });
		}
	}
	if (patternGain_ != 0.0 || patternOffset_ != 0.0) {
		colGain_.resize(static_cast<size_t>(width));
		colOffset_.resize(static_cast<size_t>(width));
		rowGain_.resize(static_cast<size_t>(height));
		rowOffset_.resize(static_cast<size_t>(height));
		for (int u = 0; u < width; ++u) {
			colGain_[static_cast<size_t>(u)] = patternGain_ * rng.normal();
			colOffset_[static_cast<size_t>(u)] = patternOffset_ * rng.normal();
		}
		for (int v = 0; v < height; ++v) {
			// Row terms get half the spread of the column terms.
			rowGain_[static_cast<size_t>(v)] = 0.5 * patternGain_ * rng.normal();
			rowOffset_[static_cast<size_t>(v)] = 0.5 * patternOffset_ * rng.normal();
		}
	}
	if (shadingGain_ != 0.0) {
		const double a = rng.uniform(0.0, 2.0 * DetMath::kPi);
		// Per pixel, so the tilt runs from about -1 to 1 across the window.
		tiltX_ = 2.0 * DetMath::cos(a) / (width > 1 ? width - 1 : 1);
		tiltY_ = 2.0 * DetMath::sin(a) / (height > 1 ? height - 1 : 1);
		centreX_ = (width - 1) / 2.0;
		centreY_ = (height - 1) / 2.0;
		shading_ = std::make_unique<SmoothNoise>(rng, width, height, 24.0);
	}
}

double ProbeDegradations::applyToRidge(int u, int v, double ridge) const
{
	// A pore pixel keeps 1 - 0.85 * pores of its ridge share, which is 0.15 at full strength.
	if (!poreMask_.empty() && poreMask_[static_cast<size_t>(v) * width_ + u]) {
		ridge *= 1.0 - 0.85 * pores_;
	}
	for (const Line& l : lines_) {
		const double d = (u - l.x) * l.nx + (v - l.y) * l.ny;
		// b is the line's coverage of the pixel. It is 1 within half - 0.5 of the line and falls
		// linearly to 0 at half + 0.5; for example, half = 0.5 gives b = 1 at d = 0 and b = 0.5 at
		// d = 0.5. Where lines cross, their factors multiply.
		const double b = clamp01(l.half - (d < 0.0 ? -d : d) + 0.5);
		ridge *= 1.0 - 0.85 * b * (0.5 + 0.5 * creases_);
	}
	return ridge;
}

double ProbeDegradations::readout(int u, int v, double grey) const
{
	double gain = 1.0;
	double offset = 0.0;
	if (!colGain_.empty()) {
		// Column and row gains are added to the unit gain, and their offsets are added to zero.
		gain += colGain_[static_cast<size_t>(u)] + rowGain_[static_cast<size_t>(v)];
		offset += colOffset_[static_cast<size_t>(u)] + rowOffset_[static_cast<size_t>(v)];
	}
	if (shading_) {
		// A tilt across the sensor and a smooth field, about -1..1 each.
		const double tilt = (u - centreX_) * tiltX_ + (v - centreY_) * tiltY_;
		gain *= 1.0 + shadingGain_ * (0.6 * tilt + 0.4 * shading_->at(u, v));
	}
	// The sensor reads the signal below white: gain scales its depth.
	return 255.0 - (255.0 - grey) * gain + offset;
}

}  // namespace kvfpgen
