// The generated impressions: sizes, reproducibility, ridge structure
// measured independently of the generator, and identity: the same finger
// looks alike, different fingers do not.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

#include "FingerprintGenerator.h"

using namespace kvfpgen;

namespace {

uint64_t fnv1a(const std::vector<uint8_t>& v)
{
	uint64_t h = 0xCBF29CE484222325ull;
	for (uint8_t b : v) {
		h = (h ^ b) * 0x100000001B3ull;
	}
	return h;
}

// Dominant ridge period (pixels) of an image by a brute-force 2-D DFT of
// its mean-free pixels: the frequency with the most power, leaving out the
// slowest rings (shading, finger outline).
double dominantPeriod(const Impression& im)
{
	const int w = im.width;
	const int h = im.height;
	double mean = 0.0;
	for (uint8_t p : im.pixels) {
		mean += p;
	}
	mean /= im.pixels.size();
	double best = -1.0;
	double bestPeriod = 0.0;
	// Half plane of frequencies in cycles per pixel, step 1/64.
	for (int ky = 0; ky <= 32; ++ky) {
		for (int kx = -32; kx <= 32; ++kx) {
			double fx = kx / 64.0;
			double fy = ky / 64.0;
			double f = std::sqrt(fx * fx + fy * fy);
			if (f < 1.0 / 12.0) {
				continue;
			}
			double re = 0.0;
			double imag = 0.0;
			for (int y = 0; y < h; ++y) {
				for (int x = 0; x < w; ++x) {
					double v = im.pixels[static_cast<size_t>(y) * w + x] - mean;
					double ph = 2.0 * M_PI * (fx * x + fy * y);
					re += v * std::cos(ph);
					imag -= v * std::sin(ph);
				}
			}
			double power = re * re + imag * imag;
			if (power > best) {
				best = power;
				bestPeriod = 1.0 / f;
			}
		}
	}
	return bestPeriod;
}

double correlation(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
	double ma = 0.0;
	double mb = 0.0;
	for (size_t i = 0; i < a.size(); ++i) {
		ma += a[i];
		mb += b[i];
	}
	ma /= a.size();
	mb /= b.size();
	double sab = 0.0;
	double saa = 0.0;
	double sbb = 0.0;
	for (size_t i = 0; i < a.size(); ++i) {
		sab += (a[i] - ma) * (b[i] - mb);
		saa += (a[i] - ma) * (a[i] - ma);
		sbb += (b[i] - mb) * (b[i] - mb);
	}
	return sab / std::sqrt(saa * sbb);
}

// A centred impression under plain conditions, full contact.
ImpressionParams centred(uint64_t seed)
{
	ImpressionParams p;
	p.seed = seed;
	p.distortion = 1.0;
	return p;
}

}  // namespace

TEST(FpgenImpression, WindowSizesPerSensorType)
{
	FingerprintGenerator g19(1, 19);
	Impression a = g19.impression(0, 0);
	EXPECT_EQ(a.width, 57);
	EXPECT_EQ(a.height, 46);
	EXPECT_EQ(a.pixels.size(), 57u * 46u);
	FingerprintGenerator g29(1, 29);
	Impression b = g29.impression(0, 0);
	EXPECT_EQ(b.width, 120);
	EXPECT_EQ(b.height, 25);
	EXPECT_EQ(b.pixels.size(), 120u * 25u);
	EXPECT_THROW(FingerprintGenerator(1, 7), std::invalid_argument);
}

TEST(FpgenImpression, SameSeedSameBytesInAnyOrder)
{
	FingerprintGenerator a(77, 29);
	FingerprintGenerator b(77, 29);
	Impression late = a.impression(3, 5);
	// b visits other fingers first: the cache must not leak into results.
	b.impression(1, 0);
	b.impression(4, 2);
	Impression again = b.impression(3, 5);
	EXPECT_EQ(late.pixels, again.pixels);
	EXPECT_NE(late.pixels, a.impression(3, 6).pixels);
	EXPECT_NE(late.pixels, FingerprintGenerator(78, 29).impression(3, 5).pixels);
}

TEST(FpgenImpression, BytesArePinnedAcrossBuilds)
{
	// The generator promises the same bytes on every machine and in every
	// build type (integer-exact random source, own elementary functions, no
	// fused multiply-add). These digests were taken from a release build
	// with GCC; -O0, clang and sanitised builds reproduce them.
	FingerprintGenerator g29(2024, 29);
	FingerprintGenerator g19(2024, 19);
	EXPECT_EQ(fnv1a(g29.impression(6, 3).pixels), 0x78FCC642401BC62Eull);
	EXPECT_EQ(fnv1a(g19.impression(6, 3).pixels), 0x7BDFC399A00E55CBull);
}

struct RidgeCase {
	int sensorType;
	uint32_t finger;
};

class FpgenRidges : public ::testing::TestWithParam<RidgeCase> {};

TEST_P(FpgenRidges, RidgePeriodAndBothTonesPresent)
{
	const RidgeCase c = GetParam();
	FingerprintGenerator g(9, c.sensorType);
	Impression im = g.impression(c.finger, centred(c.finger + 100));
	// Canvas periods of 8.6..10.6 pixels (+-8 %) seen at about 1.85 canvas
	// pixels per sensor pixel: 4.2..6.2 sensor pixels.
	double period = dominantPeriod(im);
	EXPECT_GE(period, 3.8) << period;
	EXPECT_LE(period, 6.8) << period;
	size_t dark = 0;
	size_t light = 0;
	for (uint8_t p : im.pixels) {
		dark += p < 110;
		light += p > 150;
	}
	EXPECT_GT(dark, im.pixels.size() / 5);
	EXPECT_GT(light, im.pixels.size() / 5);
}

INSTANTIATE_TEST_SUITE_P(Fingers, FpgenRidges,
    ::testing::Values(RidgeCase { 19, 0 }, RidgeCase { 19, 1 }, RidgeCase { 19, 2 }, RidgeCase { 29, 0 },
        RidgeCase { 29, 3 }, RidgeCase { 29, 4 }));

TEST(FpgenImpression, SameFingerAlikeOtherFingersNot)
{
	FingerprintGenerator g(31, 19);
	// Same finger and placement, other noise, dryness and distortion.
	ImpressionParams p1 = centred(1);
	ImpressionParams p2 = centred(2);
	p2.dryness = 0.2;
	p2.noise = 5.0;
	Impression a = g.impression(0, p1);
	Impression b = g.impression(0, p2);
	EXPECT_GT(correlation(a.pixels, b.pixels), 0.7);
	for (uint32_t other = 1; other <= 4; ++other) {
		Impression c = g.impression(other, p1);
		EXPECT_LT(std::fabs(correlation(a.pixels, c.pixels)), 0.35) << other;
	}
}

TEST(FpgenImpression, ShiftOnTheCanvasShiftsTheImage)
{
	// Moving the window by exactly k sensor pixels on the canvas moves the
	// picture by k pixels; only the sensor's own shading (fixed to the
	// sensor, up to +-6 grey) differs.
	FingerprintGenerator g(5, 29);
	const double step = g.window().canvasPixelsPerSensorPixel;
	ImpressionParams p = centred(3);
	p.distortion = 0.0;
	p.noise = 0.0;
	Impression base = g.impression(2, p);
	const int k = 7;
	p.shiftX = k * step;
	Impression moved = g.impression(2, p);
	int worst = 0;
	for (int y = 0; y < base.height; ++y) {
		for (int x = 0; x + k < base.width; ++x) {
			int d = std::abs(base.pixels[static_cast<size_t>(y) * base.width + x + k] -
			    moved.pixels[static_cast<size_t>(y) * base.width + x]);
			worst = std::max(worst, d);
		}
	}
	EXPECT_LE(worst, 13);
}

TEST(FpgenImpression, BlankFrameHasNoRidges)
{
	FingerprintGenerator g(12, 29);
	Impression im = g.blank(0);
	ASSERT_EQ(im.pixels.size(), 120u * 25u);
	int lo = 255;
	int hi = 0;
	double mean = 0.0;
	for (uint8_t p : im.pixels) {
		lo = std::min<int>(lo, p);
		hi = std::max<int>(hi, p);
		mean += p;
	}
	mean /= im.pixels.size();
	EXPECT_GT(mean, 215.0);
	EXPECT_LT(hi - lo, 60);
	EXPECT_NE(im.pixels, g.blank(1).pixels);
}

TEST(FpgenImpression, PressureThickensRidges)
{
	FingerprintGenerator g(8, 19);
	ImpressionParams light = centred(4);
	light.pressure = -0.8;
	ImpressionParams heavy = centred(4);
	heavy.pressure = 0.8;
	auto darkShare = [](const Impression& im) {
		size_t n = 0;
		for (uint8_t p : im.pixels) {
			n += p < 125;
		}
		return static_cast<double>(n) / im.pixels.size();
	};
	EXPECT_GT(darkShare(g.impression(1, heavy)), darkShare(g.impression(1, light)) + 0.1);
}
