#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numeric>

#include "ImageTestUtil.h"
#include "g3_img_histogram.h"
#include "g3_img_wet.h"

using imgtest::AllocFailure;
using imgtest::Image;
using imgtest::randomImage;
using imgtest::window;

namespace {

struct ArrayFree {
	void operator()(int32_t *p) const { KSFree(p); }
};
using Array = std::unique_ptr<int32_t, ArrayFree>;

TEST(G3LogTable, HoldsRoundedDecimalLogarithms)
{
	EXPECT_EQ(LOG_2e16[0], 0);
	EXPECT_EQ(LOG_2e16[1], 0);
	EXPECT_EQ(LOG_2e16[2], 19728);
	EXPECT_EQ(LOG_2e16[10], 65536);
	EXPECT_EQ(LOG_2e16[100], 131072);
	for (int i = 1; i <= 128; ++i)
		EXPECT_EQ(LOG_2e16[i], std::lround(std::log10(double(i)) * 65536)) << i;
}

TEST(G3Entropy, BitsTimesHundredOfHandHistograms)
{
	// 10 x 10: eight counted lines in either mode.
	const struct {
		std::vector<int32_t> bins;
		int want;
	} cases[] = {
		{ { 8 }, 0 }, { { 4, 4 }, 100 }, { { 2, 2, 2, 2 }, 200 }, { { 1, 1, 1, 1, 1, 1, 1, 1 }, 300 },
		{ { 0, 0, 6, 0, 2 }, 81 }, // 0.75 log 4/3 + 0.25 log 4 = 0.811 bits
	};
	for (const auto &c : cases)
		for (int mode : { G3_PROFILE_ROWS, G3_PROFILE_COLUMNS }) {
			std::vector<int32_t> h(10, 0);
			std::copy(c.bins.begin(), c.bins.end(), h.begin());
			EXPECT_EQ(get_entropy100(h.data(), 0, mode, 10, 10), c.want) << c.want << " mode " << mode;
		}
	// 10 x 5 in row mode: three counted rows, counts 1 and 7 (bin 7 is past
	// the height); 0.918 bits round to 92.
	std::vector<int32_t> wide(10, 0);
	wide[1] = 1;
	wide[7] = 2;
	EXPECT_EQ(get_entropy100(wide.data(), 2, G3_PROFILE_ROWS, 10, 5), 92);

	std::vector<int32_t> h(10, 0);
	h[0] = 1;
	EXPECT_EQ(get_entropy100(h.data(), 1, G3_PROFILE_ROWS, 10, 2), 0); // no counted line
}

/* Lines longer than the table: 198 single counts are log2(198) = 7.63
 * bits, less the truncation of each share to 65536 / 198 = 330; the
 * logarithms above 128 are computed rather than read. */
TEST(G3Entropy, LongLinesStayDefined)
{
	std::vector<int32_t> h(200, 0);
	for (int v = 0; v < 198; ++v)
		h[size_t(v)] = 1;
	const int got = get_entropy100(h.data(), 198, G3_PROFILE_ROWS, 200, 200);
	EXPECT_NEAR(got, 100 * std::log2(198.0) * (198 * 330) / 65536.0, 1.0);

	std::vector<int32_t> two(300, 0);
	two[3] = 149;
	two[7] = 149;
	EXPECT_NEAR(get_entropy100(two.data(), 2, G3_PROFILE_COLUMNS, 300, 300), 100, 1);
}

TEST(G3DarkProfile, CountsInnerDarkPixelsPerLine)
{
	// 5 x 3, dark = 39 or below; the first and last pixel of a line do not count.
	const std::vector<uint8_t> px{
		0,  39, 40, 10, 0, //
		90, 90, 5,  90, 1, //
		0,  0,	0,  0,	0,
	};
	Array rows(FindStrength(px.data(), 5, 3, 1));
	ASSERT_TRUE(rows);
	EXPECT_EQ((std::vector<int32_t>(rows.get(), rows.get() + 3)), (std::vector<int32_t>{ 2, 1, 3 }));
	Array cols(FindStrength(px.data(), 5, 3, 0));
	ASSERT_TRUE(cols);
	EXPECT_EQ((std::vector<int32_t>(cols.get(), cols.get() + 5)), (std::vector<int32_t>{ 0, 0, 1, 0, 1 }));

	// Histogram of entries 1 .. n - 2; values outside the bins are no count.
	const int32_t profile[6] = { 9, 2, 0, 2, 99, 9 };
	int32_t distinct = -1;
	Array hist(get_non_zero_hist(profile, &distinct, G3_PROFILE_COLUMNS, 6, 4));
	ASSERT_TRUE(hist);
	EXPECT_EQ(distinct, 2);
	EXPECT_EQ((std::vector<int32_t>(hist.get(), hist.get() + 6)), (std::vector<int32_t>{ 1, 0, 2, 0, 0, 0 }));

	AllocFailure fail(0);
	EXPECT_EQ(FindStrength(px.data(), 5, 3, 1), nullptr);
	EXPECT_EQ(get_non_zero_hist(profile, &distinct, G3_PROFILE_COLUMNS, 6, 4), nullptr);
}

// Row r (1..n) dark over columns 1..r: every counted row and column has
// its own count, so both entropies are log2(n) bits.
Image staircase(int n)
{
	return Image(n + 2, n + 2, [n](int x, int y) { return y >= 1 && y <= n && x >= 1 && x <= y ? 20 : 200; });
}

// Row r (1..n) dark over r columns running cyclically from column r + 1:
// every row has its own count, the columns share two counts.
Image cyclicRuns(int n)
{
	return Image(n + 2, n + 2, [n](int x, int y) {
		if (y < 1 || y > n || x < 1 || x > n)
			return 200;
		return ((x - 1) - y % n + n) % n < y ? 20 : 200;
	});
}

TEST(G3WetPercentage, EntropySumMapsOntoPercent)
{
	const struct {
		const char *what;
		Image img;
		int want;
	} cases[] = {
		{ "no dark pixel", Image(30, 20, [](int x, int y) { return 40 + (x * y) % 200; }), 0 },
		// 500 + 500 -> (1000 - 575) / 5 = 85
		{ "32 distinct counts", staircase(32), 85 },
		// 600 + 600 -> 125, capped at 100
		{ "64 distinct counts", staircase(64), 100 },
		// Rows 500 (32 counts), columns 100 (two counts, equally often):
		// (600 - 575) / 5 = 5.
		{ "rows and columns differ", cyclicRuns(32), 5 },
		{ "taller than wide", Image(5, 40, [](int x, int y) { return (x + y) % 3 ? 10 : 200; }), -1 },
		{ "wider than the table", Image(300, 3, [](int x, int) { return x % 2 ? 10 : 200; }), -1 },
	};
	for (const auto &c : cases) {
		Image img(c.img.width(), c.img.height(), c.img.values());
		int32_t percent = -7;
		ASSERT_EQ(get_wet_percentage(img.rows(), img.width(), img.height(), &percent), 0) << c.what;
		if (c.want >= 0)
			EXPECT_EQ(percent, c.want) << c.what;
		else
			EXPECT_TRUE(percent >= 0 && percent <= 100) << c.what;
	}

	Image img = staircase(32);
	for (long n : { 0L, 1L, 2L, 3L }) {
		AllocFailure fail(n);
		int32_t percent = -7;
		EXPECT_EQ(get_wet_percentage(img.rows(), 34, 34, &percent), -1000) << n;
		EXPECT_EQ(percent, 0);
	}
}

int meanOf(const std::vector<int> &v)
{
	return std::accumulate(v.begin(), v.end(), 0) / int(v.size());
}

int medianOf(std::vector<int> v)
{
	std::sort(v.begin(), v.end());
	return (v[v.size() / 2] + v[(v.size() - 1) / 2]) / 2;
}

// Dark and flat share: local level under min(level, Otsu of the levels)
// and local deviation under the limit.
int darkShare(const Image &src, const Image &level, int radius, int levelLimit, int deviationLimit,
	      std::vector<int> *mask)
{
	const int w = src.width(), h = src.height();
	Image diff(w, h, [&](int x, int y) { return std::abs(level.at(x, y) - src.at(x, y)); });
	std::vector<uint8_t> levels;
	for (int v : level.values())
		levels.push_back(uint8_t(v));
	const int t = get_threshold_value_Otsu(levels.data(), int(levels.size()));
	const int cut = std::min(levelLimit, t);
	int count = 0;
	for (int y = 0; y < h; ++y)
		for (int x = 0; x < w; ++x)
			if (level.at(x, y) < cut && meanOf(window(diff, x, y, radius)) < deviationLimit) {
				++count;
				(*mask)[size_t(y) * w + x] = 255;
			}
	return count * 100 / (w * h);
}

// Dark flat patch, mid-grey flat patch, noisy rest.
Image patches(uint32_t seed)
{
	std::mt19937 gen(seed);
	return Image(40, 24, [&](int x, int y) {
		const int noise = int(gen() % 200);
		if (x < 14 && y < 14)
			return 15 + noise % 3;
		if (x > 26 && y > 8)
			return 100 + noise % 4;
		return 20 + noise;
	});
}

TEST(G3DarkPercentage, CountsDarkFlatPixelsAfterTheStretch)
{
	for (int level : { 128, 10, 255 })
		for (int radius : { 1, 3 }) {
			SCOPED_TRACE(testing::Message() << "level " << level << " radius " << radius);
			const Image src = patches(uint32_t(level + radius));
			const auto v = src.values();
			const int lo = *std::min_element(v.begin(), v.end()), hi = *std::max_element(v.begin(), v.end());
			const int g = 261120 / (hi - lo);
			Image stretched(40, 24, [&](int x, int y) { return ((src.at(x, y) - lo) * g + 512) / 1024; });
			Image mean(40, 24, [&](int x, int y) { return meanOf(window(stretched, x, y, radius)); });
			std::vector<int> wantMask(40 * 24, 0);
			const int share = darkShare(stretched, mean, radius, level, 10, &wantMask);

			Image img(40, 24, v);
			Image mask(40, 24);
			int32_t percent = -1;
			ASSERT_EQ(count_dark_percentage_bias(mask.rows(), img.rows(), 40, 24, radius, level, 10, 2, &percent),
				  0);
			EXPECT_EQ(percent, std::min(100, share + 2));
			EXPECT_EQ(mask.values(), wantMask);
			EXPECT_EQ(img.values(), v); // the input stays as it was

			Image median(40, 24, [&](int x, int y) { return medianOf(window(src, x, y, radius)); });
			std::vector<int> medianMask(40 * 24, 0);
			const int plainShare = darkShare(src, median, radius, level, 10, &medianMask);
			uint8_t bytePercent = 0;
			Image mask2(40, 24);
			ASSERT_EQ(count_dark_percentage(mask2.rows(), img.rows(), 40, 24, radius, level, 10, &bytePercent), 0);
			EXPECT_EQ(bytePercent, plainShare);
			EXPECT_EQ(mask2.values(), medianMask);
		}
}

TEST(G3DarkPercentage, LevelAndLimitsAtTheirBoundaries)
{
	// Thirds of 0, 60 and 255 (the stretch keeps them); radius 1. The
	// Otsu threshold of the means is 125. Flat inner columns of the 0 third
	// (0 .. 7, 64 of 240 pixels) have mean 0 and deviation 0.
	Image img(30, 8, [](int x, int) { return x < 10 ? 0 : x < 20 ? 60 : 255; });
	const struct {
		int level, limit, want;
	} cases[] = {
		// The 60 third sits at the level and is not dark; deviation 0 is
		// under the limit 1: (64 * 100 / 240 = 26) + 2.
		{ 60, 1, 28 },
		// Level 10 stays (the Otsu threshold only lowers it).
		{ 10, 10, 32 },
		// Level 128 is lowered to 125: the 60 third counts as well.
		{ 128, 10, 55 },
	};
	for (const auto &c : cases) {
		int32_t percent = -1;
		ASSERT_EQ(count_dark_percentage_bias(nullptr, img.rows(), 30, 8, 1, c.level, c.limit, 2, &percent), 0);
		EXPECT_EQ(percent, c.want) << c.level << " " << c.limit;
	}
}

TEST(G3DarkPercentage, BiasAloneOnTextureAndCappedAtHundred)
{
	Image texture(30, 20, [](int x, int y) { return (x + y) % 2 ? 0 : 255; });
	int32_t percent = -1;
	ASSERT_EQ(count_dark_percentage_bias(nullptr, texture.rows(), 30, 20, 3, 128, 10, 2, &percent), 0);
	EXPECT_EQ(percent, 2);
	ASSERT_EQ(count_dark_percentage_bias(nullptr, texture.rows(), 30, 20, 3, 128, 10, 150, &percent), 0);
	EXPECT_EQ(percent, 100);

	for (long n : { 0L, 1L, 2L, 3L }) {
		AllocFailure fail(n);
		percent = 44;
		EXPECT_EQ(count_dark_percentage_bias(nullptr, texture.rows(), 30, 20, 3, 128, 10, 2, &percent), -1000);
		EXPECT_EQ(percent, 44);
		uint8_t p = 44;
		EXPECT_EQ(count_dark_percentage(nullptr, texture.rows(), 30, 20, 3, 128, 10, &p), -1000);
		EXPECT_EQ(p, 44);
	}
}

TEST(G3WetDetector, BlockHistogramsAgainstTheGlobalRange)
{
	// Wide blocks (0..189) and narrow dark blocks (20..38) side by side:
	// global means 29 and 126; the wide blocks correlate 105, the narrow
	// ones 6 with a gap of 86 > 48: half of the counted blocks are wet.
	Image mixed(32, 8, [](int x, int y) {
		const int k = y * 8 + x % 8;
		return (x / 8) % 2 ? 20 + (k * 3) % 21 : k * 3;
	});
	int32_t percent = -1;
	ASSERT_EQ(wet_finger_detector(mixed.rows(), 32, 8, &percent), 0);
	EXPECT_EQ(percent, 50);

	// Every block alike: each spans the global range, none is wet.
	Image alike(32, 16, [](int x, int y) { return (y % 8 * 8 + x % 8) * 3; });
	ASSERT_EQ(wet_finger_detector(alike.rows(), 32, 16, &percent), 0);
	EXPECT_EQ(percent, 0);

	const struct {
		const char *what;
		Image img;
	} undecided[] = {
		{ "uniform", Image(24, 16, [](int, int) { return 120; }) },
		{ "smaller than a block", Image(7, 30, [](int x, int y) { return x * 30 + y; }) },
		{ "only bright blocks", Image(16, 8, [](int x, int) { return 220 + x; }) },
	};
	for (const auto &c : undecided) {
		Image img(c.img.width(), c.img.height(), c.img.values());
		ASSERT_EQ(wet_finger_detector(img.rows(), img.width(), img.height(), &percent), 0) << c.what;
		EXPECT_EQ(percent, 255) << c.what;
	}

	AllocFailure fail(0);
	percent = 9;
	EXPECT_EQ(wet_finger_detector(mixed.rows(), 32, 8, &percent), -1000);
	EXPECT_EQ(percent, 0);
}

// 8 x 8 blocks side by side, each filled row by row from runs of values.
struct PixelRun {
	int value, count;
};

Image blockRow(const std::vector<std::vector<PixelRun>> &blocks)
{
	const int n = int(blocks.size());
	std::vector<int> values(size_t(64 * n));
	for (int b = 0; b < n; ++b) {
		int k = 0;
		for (const PixelRun &r : blocks[size_t(b)])
			for (int i = 0; i < r.count; ++i, ++k)
				values[size_t((k / 8) * 8 * n + b * 8 + k % 8)] = r.value;
	}
	return Image(8 * n, 8, values);
}

TEST(G3WetDetector, BlockRulesAtTheirBoundaries)
{
	const struct {
		const char *what;
		std::vector<std::vector<PixelRun>> blocks;
		int want;
	} cases[] = {
		// Top rows of the first, second and fourth block range over 0, 0
		// and exactly 10: not usable. The third (mean 40) is the only kept
		// one; its class means, bin 40 included on both sides, are 40 and
		// 40: R = L, undecided.
		{ "top row range 10; class means at m",
		  { { { 120, 63 }, { 250, 1 } },
		    { { 240, 16 }, { 60, 39 }, { 0, 9 } },
		    { { 40, 7 }, { 60, 1 }, { 40, 56 } },
		    { { 20, 4 }, { 30, 4 }, { 20, 46 }, { 30, 10 } } },
		  255 },
		// The second block: mean exactly 210, kept and counted; it spans
		// the global range 60 .. 220: not wet.
		{ "block mean 210", { { { 240, 63 }, { 10, 1 } }, { { 60, 4 }, { 220, 60 } } }, 0 },
		// The only kept block's left mean 50 equals the global mean 50:
		// not counted, undecided.
		{ "left mean at the global mean",
		  { { { 50, 4 }, { 80, 4 }, { 50, 4 }, { 80, 52 } }, { { 50, 32 }, { 0, 32 } } },
		  255 },
		// L 45, R 92, half 23. Kept blocks 80 / 180 (reaches past R:
		// (92 - 80 + 1) x 128 / 48 = 34, gap 53: wet), 60 / 140 and 30 / 54
		// (gap exactly 23: not wet): 1 of 3.
		{ "gap against half the range",
		  { { { 220, 64 } },
		    { { 80, 13 }, { 50, 48 }, { 30, 3 } },
		    { { 80, 4 }, { 180, 4 }, { 80, 55 }, { 180, 1 } },
		    { { 140, 5 }, { 60, 59 } },
		    { { 30, 4 }, { 40, 2 }, { 120, 2 }, { 30, 49 }, { 40, 7 } },
		    { { 140, 20 }, { 180, 44 } } },
		  33 },
		// L 152, R 200: block 20 / 160 correlates (160 - 152 + 1) x 128 / 49
		// = 23, gap 92: wet; block 140 / 200 spans the range: 1 of 2.
		{ "block starting below L", { { { 140, 4 }, { 200, 4 }, { 140, 14 }, { 200, 42 } }, { { 20, 2 }, { 160, 62 } } },
		  50 },
		// L 97, R 186: block 0 / 157 correlates (157 - 97 + 1) x 128 / 90
		// = 86 with gap 68 > 44, yet 86 is not below 86: no block is wet.
		{ "correlation 86",
		  { { { 100, 4 }, { 160, 4 }, { 100, 5 }, { 160, 51 } },
		    { { 0, 4 }, { 210, 4 }, { 0, 12 }, { 140, 36 }, { 210, 8 } },
		    { { 60, 64 } },
		    { { 200, 4 }, { 220, 4 }, { 200, 45 }, { 220, 11 } } },
		  0 },
	};
	for (const auto &c : cases) {
		Image img = blockRow(c.blocks);
		int32_t percent = -1;
		ASSERT_EQ(wet_finger_detector(img.rows(), img.width(), 8, &percent), 0) << c.what;
		EXPECT_EQ(percent, c.want) << c.what;
	}
}

} // namespace
