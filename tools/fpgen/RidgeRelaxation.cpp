#include "RidgeRelaxation.h"

#include <cstddef>

#include "DetMath.h"
#include "OrientationModel.h"
#include "Rng.h"

namespace kvfpgen {

namespace {

constexpr int kSteps = 110;
constexpr float kStep = 0.5f;
constexpr float kGrowth = 0.3f;
constexpr float kAcross = 0.4f;  // smoothing along the normal: kills harmonics
constexpr float kAlong = 0.5f;   // smoothing along the ridge

// Bilinear sample of a field at a fixed offset from a pixel, precomputed.
struct Tap {
	int index;  // top-left neighbour; -1 when the point leaves the canvas
	float w[4];
};

Tap makeTap(int width, int height, double x, double y)
{
	Tap t { -1, { 0.0f, 0.0f, 0.0f, 0.0f } };
	if (!(x >= 0.0 && y >= 0.0 && x < width - 1.0 && y < height - 1.0)) {
		return t;
	}
	const double fx = DetMath::floor(x);
	const double fy = DetMath::floor(y);
	const double ax = x - fx;
	const double ay = y - fy;
	t.index = static_cast<int>(fy) * width + static_cast<int>(fx);
	t.w[0] = static_cast<float>((1.0 - ax) * (1.0 - ay));
	t.w[1] = static_cast<float>(ax * (1.0 - ay));
	t.w[2] = static_cast<float>((1.0 - ax) * ay);
	t.w[3] = static_cast<float>(ax * ay);
	return t;
}

float sample(const std::vector<float>& f, int width, const Tap& t)
{
	if (t.index < 0) {
		return 0.0f;
	}
	const size_t i = static_cast<size_t>(t.index);
	const size_t w = static_cast<size_t>(width);
	return t.w[0] * f[i] + t.w[1] * f[i + 1] + t.w[2] * f[i + w] + t.w[3] * f[i + w + 1];
}

}  // namespace

std::vector<float> RidgeRelaxation::grow(Rng& rng, const OrientationModel& orientation, int width, int height,
    const std::vector<unsigned char>& inside, const std::vector<float>& period)
{
	const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
	std::vector<int> pixels;
	// Per grown pixel: half a period each way along the normal, one pixel
	// each way along the normal, two pixels each way along the ridge.
	std::vector<Tap> taps;
	for (int y = 0; y < height; ++y) {
		for (int x = 0; x < width; ++x) {
			const size_t i = static_cast<size_t>(y) * width + x;
			if (!inside[i]) {
				continue;
			}
			pixels.push_back(static_cast<int>(i));
			const double theta = orientation.angleAt(x, y);
			const double tx = DetMath::cos(theta);
			const double ty = DetMath::sin(theta);
			const double nx = -ty;
			const double ny = tx;
			const double half = 0.5 * period[i];
			taps.push_back(makeTap(width, height, x + half * nx, y + half * ny));
			taps.push_back(makeTap(width, height, x - half * nx, y - half * ny));
			taps.push_back(makeTap(width, height, x + nx, y + ny));
			taps.push_back(makeTap(width, height, x - nx, y - ny));
			taps.push_back(makeTap(width, height, x + 2.0 * tx, y + 2.0 * ty));
			taps.push_back(makeTap(width, height, x - 2.0 * tx, y - 2.0 * ty));
		}
	}
	std::vector<float> u(n, 0.0f);
	for (int i : pixels) {
		u[static_cast<size_t>(i)] = static_cast<float>(rng.uniform(-0.1, 0.1));
	}
	std::vector<float> next(n, 0.0f);
	for (int step = 0; step < kSteps; ++step) {
		for (size_t k = 0; k < pixels.size(); ++k) {
			const size_t i = static_cast<size_t>(pixels[k]);
			const Tap* t = &taps[k * 6];
			const float v = u[i];
			// Zero for stripes of the local period across the ridges,
			// v for a flat field: only the wanted stripes grow.
			const float swift = 0.5f * v + 0.25f * (sample(u, width, t[0]) + sample(u, width, t[1]));
			const float across = 0.5f * (sample(u, width, t[2]) + sample(u, width, t[3])) - v;
			const float along = 0.5f * (sample(u, width, t[4]) + sample(u, width, t[5])) - v;
			next[i] = v + kStep * (kGrowth * v - swift - v * v * v + kAcross * across + kAlong * along);
		}
		u.swap(next);
	}
	double sq = 0.0;
	for (int i : pixels) {
		sq += static_cast<double>(u[static_cast<size_t>(i)]) * u[static_cast<size_t>(i)];
	}
	const double rms = pixels.empty() ? 0.0 : DetMath::sqrt(sq / static_cast<double>(pixels.size()));
	// The same rounded profile as the Gabor growth's last pass.
	const double gain = rms > 0.0 ? 0.75 / rms : 0.0;
	std::vector<float> out(n, 0.0f);
	for (int i : pixels) {
		const double v = u[static_cast<size_t>(i)] * gain;
		out[static_cast<size_t>(i)] = static_cast<float>(v > 1.0 ? 1.0 : (v < -1.0 ? -1.0 : v));
	}
	return out;
}

}  // namespace kvfpgen
