// Whole-image statistics: Otsu variants, trimmed statistics, entropy,
// stretch and bright-pixel lift.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/KSAlloc.h"
#include "core/IDStats.h"
#include "g3_img_histogram.h"
#include "g3_img_wet.h"

namespace {

// Between-class variance (times n^2) of every split, by brute force in
// doubles; the best split, lowest level on ties.
int bruteOtsu(const std::vector<uint8_t> &v)
{
	double best = 0;
	int bestT = 0;
	for (int t = 0; t < 256; ++t) {
		double w0 = 0, w1 = 0, s0 = 0, s1 = 0;
		for (uint8_t p : v)
			(p <= t ? (w0 += 1, s0 += p) : (w1 += 1, s1 += p));
		if (w0 == 0 || w1 == 0)
			continue;
		const double d = s0 / w0 - s1 / w1;
		const double j = d * d * w0 * w1;
		if (j > best * (1 + 1e-9) + 1e-9) {
			best = j;
			bestT = t;
		}
	}
	return bestT;
}

TEST(Otsu, IntegerCriterion)
{
	std::vector<uint8_t> one(50, 77);
	EXPECT_EQ(get_threshold_value_Otsu(one.data(), 50), 0);
	std::vector<uint8_t> two(100);
	for (int i = 0; i < 100; ++i)
		two[i] = i % 2 ? 200 : 10;
	EXPECT_EQ(get_threshold_value_Otsu(two.data(), 100), 10);
	unsigned seed = 5;
	for (int round = 0; round < 20; ++round) {
		std::vector<uint8_t> v(300);
		for (auto &p : v) {
			seed = seed * 1103515245u + 12345u;
			p = uint8_t(((seed >> 16) % 2 ? 60 : 170) + (seed >> 8) % 40);
		}
		EXPECT_EQ(get_threshold_value_Otsu(v.data(), 300), bruteOtsu(v)) << round;
	}
}

TEST(Otsu, FloatCriterionPicksHigherLevelOnTies)
{
	uint32_t h[256] = {};
	h[10] = 50;
	h[200] = 50;
	EXPECT_EQ(otsu_threshold(h, 100), 199);
	uint32_t zero[256] = {};
	zero[0] = 100;
	EXPECT_EQ(otsu_threshold(zero, 100), 0);
}

TEST(Otsu, ClassMeansAndBrightExclusion)
{
	std::vector<uint8_t> img(100);
	for (int i = 0; i < 100; ++i)
		img[i] = i < 40 ? 20 : i < 80 ? 120 : 250;
	uint8_t hi = 0, lo = 0;
	// Without the bright pixels the split lies between 20 and 120.
	EXPECT_EQ(IPotsu_info_w(img.data(), 10, 10, &hi, &lo), 20);
	EXPECT_EQ(lo, 20);
	EXPECT_EQ(hi, 120);
	EXPECT_EQ(IPotsu_gap_w(img.data(), 10, 10), 100);
	// 240 is bright enough to leave out.
	std::vector<uint8_t> at240(img);
	std::fill(at240.begin() + 80, at240.end(), 240);
	EXPECT_EQ(IPotsu_info_w(at240.data(), 10, 10, &hi, &lo), 20);
	EXPECT_EQ(hi, 120);
	IPotsu_info(img.data(), 10, 10, &hi, &lo);
	EXPECT_EQ(lo, (40 * 20 + 40 * 120) / 80);
	EXPECT_EQ(hi, 250);
}

TEST(TrimmedStatistics, RangeIgnoresFrameAndOutliers)
{
	std::vector<uint8_t> img(20 * 12, 100);
	EXPECT_EQ(image_data_range_roi(img.data(), 20, 12), 0);
	for (int x = 0; x < 20; ++x)
		img[x] = img[11 * 20 + x] = 0;
	for (int y = 0; y < 12; ++y)
		img[y * 20] = img[y * 20 + 19] = 0;
	EXPECT_EQ(image_data_range_roi(img.data(), 20, 12), 0);
	// Half the interior at 100, half at 160, one outlier pixel far off.
	for (int y = 1; y < 11; ++y)
		for (int x = 1; x < 19; ++x)
			img[y * 20 + x] = x < 10 ? 100 : 160;
	img[5 * 20 + 5] = 255;
	// The upper limit is the last offset with more than 1 % of the
	// pixels above it: one below the bright level.
	EXPECT_EQ(image_data_range_roi(img.data(), 20, 12), 59);
	// Row 1 belongs to the interior.
	std::fill(img.begin() + 20, img.end(), 100);
	std::fill(img.begin() + 20, img.begin() + 40, 200);
	EXPECT_EQ(image_data_range_roi(img.data(), 20, 12), 99);
	// 10 x 10 interior, T = 1: one pixel at 50 is trimmed (cumulative 1 is
	// not above 1), two at 200 are not (2 are above offset 149).
	std::vector<uint8_t> few(12 * 12, 100);
	few[13] = 50;
	few[5 * 12 + 5] = few[6 * 12 + 7] = 200;
	EXPECT_EQ(image_data_range_roi(few.data(), 12, 12), 99);
	KSAllocFailAfter(0);
	EXPECT_EQ(image_data_range_roi(img.data(), 20, 12), -1);
	KSAllocFailAfter(-1);
}

TEST(TrimmedStatistics, VariantMean)
{
	std::vector<uint8_t> img(24 * 14);
	for (int y = 0; y < 14; ++y)
		for (int x = 0; x < 24; ++x)
			img[y * 24 + x] = x % 2 ? 90 : 130;
	int32_t mid = -1;
	// Trimmed limits 90 and 129: mid 109, and only the 90s lie inside.
	EXPECT_EQ(image_data_variant_mean(img.data(), 24, 14, &mid), 19);
	EXPECT_EQ(mid, 109);
	// Interior of 16 x 16 at 100 (60), 110 (100), 130 (93) and 131 (3):
	// limits 100 and 130, mid 115; the 130s count (deviation 2795 / 253).
	std::vector<uint8_t> levels(20 * 20, 0);
	for (int i = 0; i < 256; ++i)
		levels[size_t(i / 16 + 2) * 20 + size_t(i % 16 + 2)] = uint8_t(i < 60 ? 100 : i < 160 ? 110 : i < 253 ? 130 : 131);
	EXPECT_EQ(image_data_variant_mean(levels.data(), 20, 20, &mid), 11);
	EXPECT_EQ(mid, 115);
	// No interior: deviation 0.
	EXPECT_EQ(image_data_variant_mean(img.data(), 4, 4, &mid), 0);
}

TEST(Entropy, UniformCountsAndSpread)
{
	int32_t bins[30] = {};
	bins[7] = 19;
	EXPECT_EQ(get_entropy100(bins, 1, 1, 30, 21), 0);
	// Two equally full bins carry one bit.
	int32_t two[30] = {};
	two[2] = 10;
	two[5] = 10;
	EXPECT_EQ(get_entropy100(two, 2, 1, 30, 22), 100);
	// Four equal bins: two bits.
	int32_t four[30] = {};
	four[1] = four[3] = four[9] = four[11] = 5;
	EXPECT_EQ(get_entropy100(four, 4, 1, 30, 22), 200);
}

TEST(Entropy, LogarithmTable)
{
	EXPECT_EQ(IDLOG_2e16[0], 0);
	EXPECT_EQ(IDLOG_2e16[1], 0);
	EXPECT_EQ(IDLOG_2e16[2], 19728);
	EXPECT_EQ(IDLOG_2e16[10], 65536);
	EXPECT_EQ(IDLOG_2e16[100], 131072);
	for (int i = 1; i <= 128; ++i)
		EXPECT_NEAR(IDLOG_2e16[i], std::log10(double(i)) * 65536.0, 0.5) << i;
}

TEST(Stretch, MinMax)
{
	std::vector<uint8_t> src = { 100, 101, 101, 100 }, dst(4);
	IDMaxMinNorImage(dst.data(), src.data(), 2, 2);
	EXPECT_EQ(dst, (std::vector<uint8_t>{ 0, 255, 255, 0 }));
	// A span of 2: k = 130560, so the middle level rounds to 128.
	std::vector<uint8_t> three = { 10, 11, 12 }, stretched(3);
	IDMaxMinNorImage(stretched.data(), three.data(), 3, 1);
	EXPECT_EQ(stretched, (std::vector<uint8_t>{ 0, 128, 255 }));
	std::vector<uint8_t> flat(6, 42), out(6);
	IDMaxMinNorImage(out.data(), flat.data(), 3, 2);
	EXPECT_EQ(out, flat);
}

TEST(Intensity, FloorAndLift)
{
	std::vector<uint8_t> win = { 40, 50, 60, 29, 70, 80 };
	EXPECT_EQ(IPcount_intensity(win.data(), 3, 2, 3, 30), 0u);
	EXPECT_EQ(IPcount_intensity(win.data(), 3, 2, 3, 0), 329u);
	EXPECT_EQ(IPcount_average_intensity(win.data(), 3, 2, 3, 0), 54u);
	win[3] = 30;  // at the floor, not below it
	EXPECT_EQ(IPcount_intensity(win.data(), 3, 2, 3, 30), 330u);
	// A 3 x 2 window of a 4-wide image.
	const std::vector<uint8_t> wide = { 1, 2, 3, 9, 4, 5, 6, 9 };
	EXPECT_EQ(IPcount_intensity(wide.data(), 4, 2, 3, 0), 21u);
	std::vector<uint8_t> img(100, 50);
	std::fill(img.begin(), img.begin() + 10, 220);
	IPvrb_foot3(img.data(), 10, 10, 10);
	EXPECT_EQ(std::count(img.begin(), img.end(), 255), 10);
	EXPECT_EQ(std::count(img.begin(), img.end(), 50), 90);
}

} // namespace
