/*
 * Turns generator impressions into the bytes a module would send. For the wide sensor the pixels
 * pass through unchanged. For the tall sensor they are widened bilinearly to 80 x 64 and then
 * stored column by column, giving a 64-wide, 80-high buffer. The generator is owned here and gets
 * a sensor-dependent second constructor argument.
 */
#include "sim/fpmodule/FpImageSource.h"

#include <algorithm>
#include <cmath>

#include "FingerprintGenerator.h"

namespace cosapi {
namespace sim {

namespace {

constexpr int kTallW = 64, kTallH = 80;

/* Bilinear widening of a w x h image to W x H (sample centres aligned). */
std::vector<uint8_t> widen(const std::vector<uint8_t> &in, int w, int h, int W, int H)
{
	std::vector<uint8_t> out(size_t(W) * size_t(H));
	for (int y = 0; y < H; ++y) {
		// Maps the centre of a destination pixel back into source coordinates, clamped to the
		// edges; for example, w = 57, W = 80 and x = 0 give 0.5 * 57 / 80 - 0.5 ≈ -0.14, which is
		// clamped to 0.
		const double sy = std::clamp((y + 0.5) * h / H - 0.5, 0.0, double(h - 1));
		// y1 is clamped to the last row so that the neighbour read stays in range when sy sits on
		// row h - 1.
		const int y0 = int(sy), y1 = std::min(y0 + 1, h - 1);
		const double fy = sy - y0;
		for (int x = 0; x < W; ++x) {
			const double sx = std::clamp((x + 0.5) * w / W - 0.5, 0.0, double(w - 1));
			const int x0 = int(sx), x1 = std::min(x0 + 1, w - 1);
			const double fx = sx - x0;
			const double top = in[y0 * w + x0] * (1 - fx) + in[y0 * w + x1] * fx;
			const double bottom = in[y1 * w + x0] * (1 - fx) + in[y1 * w + x1] * fx;
			out[size_t(y) * W + x] = uint8_t(std::lround(top * (1 - fy) + bottom * fy));
		}
	}
	return out;
}

} /* namespace */

FpImageSource::FpImageSource(uint64_t seed, Sensor sensor)
	: sensor_(sensor),
	  gen_(new kvfpgen::FingerprintGenerator(seed, sensor == Sensor::Wide120x25 ? 29 : 19))
{
}

FpImageSource::~FpImageSource() = default;

size_t FpImageSource::rawBytes() const
{
	return sensor_ == Sensor::Wide120x25 ? 120 * 25 : size_t(kTallW) * kTallH;
}

Bytes FpImageSource::toModule(const std::vector<uint8_t> &pixels, int width, int height) const
{
	if (sensor_ == Sensor::Wide120x25)
		return Bytes(pixels.begin(), pixels.end());
	/* 80 wide, 64 high, then sent transposed: 64 wide, 80 high. */
	const std::vector<uint8_t> wide = widen(pixels, width, height, kTallH, kTallW);
	// The widened image is kTallH (80) wide and kTallW (64) high, so both buffers hold 64 * 80 =
	// 5120 bytes, matching rawBytes.
	Bytes out(size_t(kTallW) * kTallH);
	for (int r = 0; r < kTallW; ++r)
		for (int c = 0; c < kTallH; ++c)
			out[size_t(c) * kTallW + r] = wide[size_t(r) * kTallH + c];
	return out;
}

Bytes FpImageSource::impression(uint32_t finger, uint32_t index)
{
	const kvfpgen::Impression im = gen_->impression(finger, index);
	return toModule(im.pixels, im.width, im.height);
}

Bytes FpImageSource::blank(uint32_t index)
{
	const kvfpgen::Impression im = gen_->blank(index);
	return toModule(im.pixels, im.width, im.height);
}

} /* namespace sim */
} /* namespace cosapi */
