/*
 * Fills a grid with uniform values in [-1, 1], one node every `cell` units, and blends the four
 * nodes around a point, eased by smoothstep so the field shows no kinks along grid lines.
 */
#include "SmoothNoise.h"

#include <cstddef>

#include "DetMath.h"
#include "Rng.h"

namespace kvfpgen {

namespace {

// Cubic easing from 0 to 1 with zero slope at both ends.
double smoothstep(double t)
{
	return t * t * (3.0 - 2.0 * t);
}

}  // namespace

// The two extra nodes cover the partial last cell and its far edge, e.g. width 100, cell 30: 3 + 2
// = 5 columns, at 0 to 120.
SmoothNoise::SmoothNoise(Rng& rng, double width, double height, double cell)
    : cols_(static_cast<int>(width / cell) + 2)
    , rows_(static_cast<int>(height / cell) + 2)
    , cell_(cell)
    , grid_(static_cast<std::size_t>(cols_) * static_cast<std::size_t>(rows_))
{
	for (auto& v : grid_) {
		v = rng.uniform(-1.0, 1.0);
	}
}

double SmoothNoise::at(double x, double y) const
{
	double gx = x / cell_;
	double gy = y / cell_;
	if (gx < 0.0) {
		gx = 0.0;
	}
	if (gy < 0.0) {
		gy = 0.0;
	}
	if (gx > cols_ - 1) {
		gx = cols_ - 1;
	}
	if (gy > rows_ - 1) {
		gy = rows_ - 1;
	}
	int x0 = static_cast<int>(DetMath::floor(gx));
	int y0 = static_cast<int>(DetMath::floor(gy));
	// After clamping, gx can equal cols_ - 1; x1 then stays at x0 so the lookup stays inside the
	// grid.
	int x1 = x0 + 1 < cols_ ? x0 + 1 : x0;
	int y1 = y0 + 1 < rows_ ? y0 + 1 : y0;
	double fx = smoothstep(gx - x0);
	double fy = smoothstep(gy - y0);
	auto g = [this](int c, int r) { return grid_[static_cast<std::size_t>(r) * cols_ + c]; };
	double top = g(x0, y0) + (g(x1, y0) - g(x0, y0)) * fx;
	double bottom = g(x0, y1) + (g(x1, y1) - g(x0, y1)) * fx;
	return top + (bottom - top) * fy;
}

}  // namespace kvfpgen
