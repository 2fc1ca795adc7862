/*
 * Turns a generated impression pair into descriptor training patches. corresponding builds the
 * pair with CorrespondingPoints::make, runs prepare on both images at the resampling given by
 * resampleScale, cuts one patch per point from each with cut, and drops pairs whose patches are
 * flat. Point coordinates are in sensor pixels, so they are multiplied by the same factor prepare
 * resamples by before cutting. All draws come from one stream per finger and pair index, so the
 * same arguments give the same patches.
 */
#include "DescriptorPatches.h"

#include <algorithm>
#include <cmath>

#include "Rng.h"

namespace kvfpgen {

namespace {

// Coordinates are clamped to the image first, so points outside it read the edge; x1 and y1 are
// clamped because at the last column or row fx or fy is 0 anyway.
double bilinear(const std::vector<double>& img, int w, int h, double x, double y)
{
	x = std::clamp(x, 0.0, double(w - 1));
	y = std::clamp(y, 0.0, double(h - 1));
	const int x0 = int(std::floor(x));
	const int y0 = int(std::floor(y));
	const int x1 = std::min(x0 + 1, w - 1);
	const int y1 = std::min(y0 + 1, h - 1);
	const double fx = x - x0;
	const double fy = y - y0;
	auto at = [&](int yy, int xx) { return img[size_t(yy) * size_t(w) + size_t(xx)]; };
	const double top = at(y0, x0) * (1 - fx) + at(y0, x1) * fx;
	const double bottom = at(y1, x0) * (1 - fx) + at(y1, x1) * fx;
	return top * (1 - fy) + bottom * fy;
}

// Mean over a (2r+1)^2 window with the edges replicated.
std::vector<double> boxMean(const std::vector<double>& img, int w, int h, int r)
{
	std::vector<double> out(img.size());
	// Every window counts as full size: clamped indices repeat edge pixels rather than shrinking
	// the divisor.
	const double n = double((2 * r + 1) * (2 * r + 1));
	for (int y = 0; y < h; ++y) {
		for (int x = 0; x < w; ++x) {
			double s = 0.0;
			for (int dy = -r; dy <= r; ++dy) {
				const int yy = std::clamp(y + dy, 0, h - 1);
				for (int dx = -r; dx <= r; ++dx) {
					s += img[size_t(yy) * size_t(w) + size_t(std::clamp(x + dx, 0, w - 1))];
				}
			}
			out[size_t(y) * size_t(w) + size_t(x)] = s / n;
		}
	}
	return out;
}

// Spread of the grey levels; flat patches hold no ridges.
double deviation(const uint8_t* p, int n)
{
	double s = 0.0;
	double s2 = 0.0;
	for (int i = 0; i < n; ++i) {
		s += p[i];
		s2 += double(p[i]) * p[i];
	}
	const double m = s / n;
	// Population deviation from the sums of values and squares; the max guards against a tiny
	// negative left by rounding.
	return std::sqrt(std::max(s2 / n - m * m, 0.0));
}

}  // namespace

std::vector<PatchPair> DescriptorPatches::corresponding(FingerprintGenerator& gen, uint32_t finger, uint32_t index,
    int points, const PairSettings& settings, double angleErrorDeg)
{
	const ImpressionPair pair = CorrespondingPoints::make(gen, finger, index, points, settings);
	const int scale = resampleScale(gen.window().sensorType);
	const double f = scale / 1024.0;
	int wa = 0, ha = 0, wb = 0, hb = 0;
	const std::vector<double> ia = prepare(pair.a, scale, &wa, &ha);
	const std::vector<double> ib = prepare(pair.b, scale, &wb, &hb);
	Rng rng(Rng::derive(gen.seed(), 0x70617463ull, (static_cast<uint64_t>(finger) << 32) | index));
	std::vector<PatchPair> out;
	for (const PointPair& p : pair.points) {
		// Both draws happen before the inB test, so each point takes the same two values whatever
		// became of earlier points.
		const double angle = rng.uniform(0.0, 360.0);
		const double error = rng.uniform(-angleErrorDeg, angleErrorDeg);
		if (!p.inB) {
			continue;
		}
		PatchPair pp;
		pp.finger = finger;
		// B's patch is also turned by the skin's turn, so with zero error both patches show the
		// same skin in the same frame.
		if (!cut(ia, wa, ha, p.xa * f, p.ya * f, angle, pp.a) ||
		    !cut(ib, wb, hb, p.xb * f, p.yb * f, angle + p.turnDeg + error, pp.b)) {
			continue;
		}
		// A deviation under 12 grey levels over the 324 pixels counts as ridgeless.
		if (deviation(pp.a, kSide * kSide) < 12.0 || deviation(pp.b, kSide * kSide) < 12.0) {
			continue;
		}
		out.push_back(pp);
	}
	return out;
}

int DescriptorPatches::resampleScale(int sensorType)
{
	// 1920/1024 = 1.875 for sensor 19, 1860/1024 ≈ 1.816 for any other type.
	return sensorType == 19 ? 1920 : 1860;
}

std::vector<double> DescriptorPatches::prepare(const Impression& image, int scale1024, int* outWidth,
    int* outHeight)
{
	const double f = scale1024 / 1024.0;
	// Sizes truncate: a 200 pixel side at 1.875 gives 375.
	const int W = int(image.width * f);
	const int H = int(image.height * f);
	std::vector<double> src(image.pixels.begin(), image.pixels.end());
	std::vector<double> r(size_t(W) * size_t(H));
	for (int y = 0; y < H; ++y) {
		for (int x = 0; x < W; ++x) {
			// Each output pixel reads the source at x / f, the inverse of the scaling applied to
			// point coordinates.
			r[size_t(y) * size_t(W) + size_t(x)] = bilinear(src, image.width, image.height, x / f, y / f);
		}
	}
	// Local mean over 11 x 11 pixels, then the mean squared deviation from it over 17 x 17.
	const std::vector<double> mean = boxMean(r, W, H, 5);
	std::vector<double> sq(r.size());
	for (size_t i = 0; i < r.size(); ++i) {
		sq[i] = (r[i] - mean[i]) * (r[i] - mean[i]);
	}
	const std::vector<double> var = boxMean(sq, W, H, 8);
	for (size_t i = 0; i < r.size(); ++i) {
		// Flooring the variance at 64 keeps the deviation at least 8, so the gain is at most 6 in
		// flat areas; a pixel one local deviation above the mean becomes 176, and the clamp keeps
		// results in 0..255.
		const double dev = std::sqrt(std::max(var[i], 64.0));
		r[i] = std::clamp(128.0 + 48.0 * (r[i] - mean[i]) / dev, 0.0, 255.0);
	}
	*outWidth = W;
	*outHeight = H;
	return r;
}

bool DescriptorPatches::cut(const std::vector<double>& prepared, int width, int height, double x, double y,
    double angleDeg, uint8_t out[kSide * kSide])
{
	// The turned patch reaches at most 3/4 of its side from its centre.
	const double reach = kSide * 0.75;
	// Half the patch diagonal is 9·√2 ≈ 12.7, inside the 13.5 reach, so every sample of an
	// accepted patch lies within the image.
	if (x < reach || y < reach || x > width - 1 - reach || y > height - 1 - reach) {
		return false;
	}
	const double a = angleDeg * 3.14159265358979323846 / 180.0;
	const double c = std::cos(a);
	const double s = std::sin(a);
	const double half = kSide / 2.0;
	for (int q = 0; q < kSide; ++q) {
		for (int p = 0; p < kSide; ++p) {
			// Column p steps along (c, s) and row q along (-s, c); at p = q = 9 the sample lands
			// exactly on (x, y).
			const double px = x - half * (c - s) + p * c - q * s;
			const double py = y - half * (c + s) + p * s + q * c;
			// Bilinear values of a 0..255 image stay in 0..255, so the floor fits the byte.
			out[q * kSide + p] = uint8_t(std::floor(bilinear(prepared, width, height, px, py)));
		}
	}
	return true;
}

}  // namespace kvfpgen
