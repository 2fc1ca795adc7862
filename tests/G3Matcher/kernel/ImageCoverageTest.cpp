#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numeric>

#include "ImageTestUtil.h"
#include "g3_img_coverage.h"

using imgtest::AllocFailure;
using imgtest::Image;
using imgtest::randomImage;
using imgtest::window;

namespace {

struct Stats6 {
	int sum, variance;
};

Stats6 stats6(const Image &img, int x0, int y0)
{
	int sum = 0;
	for (int y = y0; y < y0 + 6; ++y)
		for (int x = x0; x < x0 + 6; ++x)
			sum += img.at(x, y);
	const int mean = sum / 36;
	int sq = 0;
	for (int y = y0; y < y0 + 6; ++y)
		for (int x = x0; x < x0 + 6; ++x)
			sq += (img.at(x, y) - mean) * (img.at(x, y) - mean);
	return { sum, sq / 36 };
}

struct Coverage {
	int coverage;
	std::vector<int> mask;
};

// The 6 x 6 block statistic written out plainly.
Coverage bsdReference(const Image &img, int mode, int scale, int brightTest)
{
	const int w = img.width(), h = img.height();
	std::vector<Stats6> blocks;
	for (int y0 = 0; y0 < h - 6; y0 += 6)
		for (int x0 = 0; x0 < w - 6; x0 += 6)
			blocks.push_back(stats6(img, x0, y0));
	int vmax = 0;
	for (const auto &b : blocks)
		vmax = std::max(vmax, b.variance);
	const int m = std::max(20, (15 * vmax) >> 7);
	const auto v = img.values();
	const long bright = (std::accumulate(v.begin(), v.end(), 0L) / long(v.size())) * 27;
	long ridgeSum = 0, ridgeCount = 0;
	for (const auto &b : blocks)
		if (b.variance > m)
			ridgeSum += b.sum, ++ridgeCount;
	const long g = ridgeCount ? (scale * ((9 * (ridgeSum / ridgeCount)) / 8) + 64) / 128 : 0;
	Coverage out{ 0, std::vector<int>(v.size(), 0) };
	long finger = long(v.size());
	for (int y = 0; y < h; ++y)
		for (int x = 0; x < w; ++x) {
			const Stats6 s = stats6(img, std::clamp(x - 2, 0, w - 6), std::clamp(y - 2, 0, h - 6));
			const bool k = mode == 0 ? s.sum < g : mode == 1 ? s.sum > g : false;
			if (((brightTest == 0 || s.sum > bright) && s.variance <= 14) || (s.variance <= m && !k)) {
				--finger;
				out.mask[size_t(y) * w + x] = 255;
			}
		}
	out.coverage = int(finger * 128 / long(v.size()));
	return out;
}

// Vertical ridges of period 8 on the left, the rest flat at a given grey.
Image ridgesBeside(int w, int h, int ridgeColumns, int flat)
{
	return Image(w, h, [=](int x, int) {
		return x < ridgeColumns ? int(120 + 100 * std::sin(x * 2 * M_PI / 8)) : flat;
	});
}

TEST(G3BlockCoverage, AgreesWithThePlainStatisticInEveryMode)
{
	std::vector<std::pair<const char *, Image>> images;
	images.emplace_back("ridges and bright flat", ridgesBeside(40, 30, 22, 230));
	images.emplace_back("ridges and dark flat", ridgesBeside(37, 19, 15, 20));
	images.emplace_back("noise", randomImage(25, 13, 4));
	images.emplace_back("soft noise", randomImage(30, 24, 8, 100, 112));
	// 120 x 25: 19 x 4 blocks visited of 20 x 4; texture only in the last
	// (unvisited) block column.
	images.emplace_back("texture only at the right edge", Image(120, 25, [](int x, int y) {
				    return x >= 114 ? ((x + y) % 2) * 255 : 100;
			    }));
	for (auto &[what, img] : images)
		for (int mode : { 0, 1, 2 })
			for (int scale : { 90, 128 })
				for (int bright : { 0, 1 }) {
					SCOPED_TRACE(testing::Message() << what << " mode " << mode << " scale " << scale
									<< " bright " << bright);
					Image mask(img.width(), img.height(), [](int, int) { return 9; });
					int32_t coverage = -1;
					ASSERT_EQ(count_percentage_bsd_opt2(img.rows(), img.width(), img.height(), mask.rows(),
									    mode, scale, bright, &coverage),
						  0);
					const Coverage want = bsdReference(img, mode, scale, bright);
					EXPECT_EQ(coverage, want.coverage);
					EXPECT_EQ(mask.values(), want.mask);
				}
}

TEST(G3BlockCoverage, HandCheckedCases)
{
	// Uniform: every window flat, all background.
	Image flat(30, 20, [](int, int) { return 140; });
	Image mask(30, 20);
	int32_t coverage = -1;
	ASSERT_EQ(count_percentage_bsd(flat.rows(), 30, 20, mask.rows(), &coverage), 0);
	EXPECT_EQ(coverage, 0);
	EXPECT_EQ(mask.values(), std::vector<int>(600, 255));

	// The texture in the unvisited last block column leaves m at 20 and the
	// ridge level at 0: the finger is the 9 columns whose windows reach it,
	// 225 of 3000 pixels -> 9.
	Image edge(120, 25, [](int x, int y) { return x >= 114 ? ((x + y) % 2) * 255 : 100; });
	ASSERT_EQ(count_percentage_bsd(edge.rows(), 120, 25, nullptr, &coverage), 0);
	EXPECT_EQ(coverage, 9);

	// Ridges over the whole image are all finger.
	Image ridges = ridgesBeside(36, 24, 36, 0);
	ASSERT_EQ(count_percentage_bsd_opt(ridges.rows(), 36, 24, nullptr, 0, 90, &coverage), 0);
	EXPECT_EQ(coverage, 128);

	// The bright test spares flat windows no brighter than 27 x the mean.
	Image half = ridgesBeside(36, 24, 18, 20);
	int32_t plain = -1, spared = -1;
	ASSERT_EQ(count_percentage_bsd_opt2(half.rows(), 36, 24, nullptr, 2, 128, 0, &plain), 0);
	ASSERT_EQ(count_percentage_bsd_opt2(half.rows(), 36, 24, nullptr, 2, 128, 1, &spared), 0);
	EXPECT_LE(plain, spared);
}

// Vertical bands, 12 rows high, on the 6-pixel block grid: a checker c +- d
// (every aligned block and window of it has variance d^2 about the mean c)
// or a flat grey (d = 0).
struct Band {
	int width, centre, amplitude;
};

Image bandImage(std::initializer_list<Band> bands)
{
	std::vector<Band> columns;
	for (const Band &b : bands)
		columns.insert(columns.end(), size_t(b.width), b);
	return Image(int(columns.size()), 12, [&](int x, int y) {
		const Band &b = columns[size_t(x)];
		return b.centre + ((x + y) % 2 ? b.amplitude : -b.amplitude);
	});
}

TEST(G3BlockCoverage, LimitsAtTheirBoundaries)
{
	enum Form { Opt2, Opt, Bsd };
	struct {
		const char *what;
		Image img;
		Form form;
		int mode, scale, bright, want;
	} cases[] = {
		// Mean (40 + 96 + 250) / 3 = 128, bright limit 27 x 128 = 3456: the
		// flat 96 windows sum to exactly that and are spared.
		{ "window sum at the bright limit", bandImage({ { 12, 40, 20 }, { 12, 96, 0 }, { 12, 250, 0 } }), Opt2, 1,
		  90, 1, 92 },
		// Integer mean 106 first: limit 2862, so the flat 80 windows (2880)
		// are above it (2880 if the sum were multiplied before dividing).
		{ "integer mean before the product", bandImage({ { 12, 100, 38 }, { 12, 140, 13 }, { 12, 80, 0 } }), Opt2,
		  0, 128, 1, 67 },
		// Ridge sum 2304, raised by 9 / 8 to 2592 = 36 x 72: the flat 72
		// windows are at the ridge level, not below it.
		{ "mode 0 window at the ridge level", bandImage({ { 12, 64, 20 }, { 12, 72, 0 }, { 12, 250, 0 } }), Opt2, 0,
		  128, 1, 67 },
		// 74 x 1620 / 128 = 936.6 rounds to 937: the flat 26 windows (936)
		// are below the level.
		{ "ridge level rounded", bandImage({ { 12, 40, 38 }, { 12, 26, 0 }, { 12, 250, 0 } }), Opt2, 0, 74, 1, 92 },
		// Vmax 38^2 = 1444 gives the limit 169 = 13^2: the 30 +- 13 blocks are
		// at the limit and take no part in the ridge level.
		{ "block variance at the limit", bandImage({ { 12, 60, 38 }, { 12, 30, 13 }, { 12, 38, 0 } }), Opt2, 0, 90,
		  0, 92 },
		{ "window variance at the limit", bandImage({ { 12, 60, 38 }, { 12, 30, 13 }, { 12, 20, 0 } }), Opt2, 2, 128,
		  0, 49 },
		// The 0 / 254 checker fills the unvisited last block column: the
		// limit stays 20 and the 100 +- 5 windows (variance 25) are finger.
		{ "last whole block not visited", bandImage({ { 30, 100, 5 }, { 6, 127, 127 } }), Opt2, 2, 128, 0, 128 },
		// Ridge level 2430 at scale 128 (1709 at 90); the 56 +- 13 windows
		// (sum 2016, variance at the limit 169) are below it in mode 0.
		{ "plain form: mode 0, scale 128", bandImage({ { 12, 60, 38 }, { 12, 56, 13 }, { 12, 50, 0 } }), Bsd, 0,
		  128, 0, 92 },
		{ "fixed-bright form: no bright test", bandImage({ { 12, 40, 20 }, { 12, 96, 0 }, { 12, 250, 0 } }), Opt, 1,
		  90, 0, 67 },
	};
	for (auto &c : cases) {
		int32_t coverage = -1;
		Image &img = c.img;
		int rc = -1;
		switch (c.form) {
		case Opt2:
			rc = count_percentage_bsd_opt2(img.rows(), img.width(), img.height(), nullptr, c.mode, c.scale,
						       c.bright, &coverage);
			break;
		case Opt:
			rc = count_percentage_bsd_opt(img.rows(), img.width(), img.height(), nullptr, c.mode, c.scale,
						      &coverage);
			break;
		case Bsd:
			rc = count_percentage_bsd(img.rows(), img.width(), img.height(), nullptr, &coverage);
			break;
		}
		ASSERT_EQ(rc, 0) << c.what;
		EXPECT_EQ(coverage, c.want) << c.what;
	}
}

TEST(G3BlockCoverage, RefusesTooSmallAndStopsWithoutMemory)
{
	Image small(5, 9, [](int, int) { return 1; });
	Image smallMask(5, 9, [](int, int) { return 7; });
	int32_t coverage = 77;
	EXPECT_EQ(count_percentage_bsd(small.rows(), 5, 9, smallMask.rows(), &coverage), -1002);
	EXPECT_EQ(coverage, 0);
	EXPECT_EQ(count_percentage_bsd(small.rows(), 5, 9, nullptr, nullptr), -1002);

	Image img = randomImage(20, 20, 6);
	Image mask(20, 20, [](int, int) { return 7; });
	for (long n : { 0L, 1L }) {
		AllocFailure fail(n);
		coverage = 77;
		EXPECT_EQ(count_percentage_bsd(img.rows(), 20, 20, mask.rows(), &coverage), -1000);
		EXPECT_EQ(coverage, 0);
		EXPECT_EQ(mask.values(), std::vector<int>(400, 0));
	}
}

TEST(G3RidgeCoverage, RidgesAreFingerAndBrightFlatIsBackground)
{
	Image ridges = ridgesBeside(64, 40, 64, 0);
	Image mask(64, 40, [](int, int) { return 3; });
	int32_t coverage = -1;
	ASSERT_EQ(count_percentage(ridges.rows(), 64, 40, mask.rows(), &coverage), 0);
	EXPECT_EQ(coverage, 128);
	EXPECT_EQ(mask.values(), std::vector<int>(64 * 40, 0));

	Image half = ridgesBeside(96, 40, 48, 250);
	Image halfMask(96, 40);
	ASSERT_EQ(count_percentage(half.rows(), 96, 40, halfMask.rows(), &coverage), 0);
	EXPECT_GT(coverage, 40);
	EXPECT_LT(coverage, 88);
	for (int y = 0; y < 40; ++y) {
		EXPECT_EQ(halfMask.at(0, y), 0);
		EXPECT_EQ(halfMask.at(95, y), 255);
	}
}

TEST(G3RidgeCoverage, WithoutCoherentBlocksTheCoverageIsZero)
{
	// Flat 254: no block passes the energy limit, yet the smoothed image
	// reaches the background level 254 + 0 and fills the mask.
	Image flat(40, 30, [](int, int) { return 254; });
	Image mask(40, 30);
	int32_t coverage = -1;
	ASSERT_EQ(count_percentage(flat.rows(), 40, 30, mask.rows(), &coverage), 0);
	EXPECT_EQ(coverage, 0);
	EXPECT_EQ(mask.values(), std::vector<int>(1200, 255));

	// Under 14 x 14 there is no block at all: no finger, no crash.
	Image tiny = randomImage(12, 13, 2);
	Image tinyMask(12, 13);
	ASSERT_EQ(count_percentage(tiny.rows(), 12, 13, tinyMask.rows(), &coverage), 0);
	EXPECT_EQ(coverage, 0);

	EXPECT_EQ(count_percentage(flat.rows(), 40, 30, nullptr, &coverage), -1002);
	coverage = 55;
	Image keep(40, 30, [](int, int) { return 6; });
	for (long n : { 0L, 1L }) { // the scratch image, then the smoothing
		AllocFailure fail(n);
		EXPECT_EQ(count_percentage(flat.rows(), 40, 30, keep.rows(), &coverage), -1000);
	}
	EXPECT_EQ(coverage, 55);
}

// Cells of 12 x 12 on the ridge block grid (blocks start at 1, 13, 25, ...):
// grey base, + D1 on columns 3 and 4 of every 4 counted from column 1, + D2
// on such rows. A block amid cells of its own kind has Sxy = 0,
// Sxx = 5184 D1^2, Syy = 5184 D2^2 and the energy 40.5 D1^2 + 40.5 D2^2
// (each term truncated). Optional ramp rows below the blocks' reach (from
// rampLo at the left to rampHi at the right) set the image variance and
// spread the smoothed levels.
struct Cell {
	int base, d1, d2;
};

Image cellImage(const std::vector<std::vector<Cell>> &grid, int rampLo = -1, int rampHi = -1)
{
	const int ny = int(grid.size()), nx = int(grid[0].size());
	const int w = 12 * nx + 2, h = 12 * ny + 2 + (rampLo >= 0 ? 11 : 0);
	return Image(w, h, [&](int x, int y) {
		if (rampLo >= 0 && y >= 12 * ny + 2)
			return rampLo + (rampHi - rampLo) * x / (w - 1);
		const Cell &c = grid[size_t(std::clamp((y - 1) / 12, 0, ny - 1))][size_t(std::clamp((x - 1) / 12, 0, nx - 1))];
		return std::clamp(c.base + ((x + 3) % 4 >= 2 ? c.d1 : 0) + ((y + 3) % 4 >= 2 ? c.d2 : 0), 0, 255);
	});
}

TEST(G3RidgeCoverage, BlockClassesAndLimitsAtTheirBoundaries)
{
	struct {
		const char *what;
		Image img;
		int coverage, background;
	} cases[] = {
		// Variance 30: limit 4900 (the floor); D1 = 11 gives the energy
		// 4900, not above it: no coherent block, coverage 0.
		{ "energy at the floor limit", cellImage({ { { 100, 11, 0 }, { 100, 11, 0 }, { 100, 11, 0 } },
							     { { 100, 11, 0 }, { 100, 11, 0 }, { 100, 11, 0 } } }),
		  0, 0 },
		// Variance 50: limit 66 x 50 + 2617 = 5917; energy 5832 is below.
		{ "energy under the sloped limit", cellImage({ { { 100, 12, 0 }, { 100, 12, 0 }, { 100, 12, 0 } } }, 92, 120),
		  0, 0 },
		// Variance 2633: limit capped at 7056; energy 6844 + 162 = 7006.
		{ "energy under the capped limit", cellImage({ { { 100, 13, 2 }, { 100, 13, 2 }, { 100, 13, 2 } } }, 0, 255),
		  0, 12 },
		// Energies 14512 and 19858, u 50 and 94, but q too small: class 0
		// both; background level 150 + 105 / 2 = 202.
		{ "incoherent blocks", cellImage({ { { 160, 0, 15 }, { 120, 12, 15 } } }, 0, 255), 0, 0 },
		// Block 1: energy 10884, u 28, class 2; block 2: 13404, u 43,
		// class 1. Level from the class 2 block: 85 + 170 / 2 = 170.
		{ "one block of each coherent class", cellImage({ { { 80, 10, 0 }, { 40, 10, 8 } } }, 0, 255), 127, 1 },
	};
	for (auto &c : cases) {
		Image mask(c.img.width(), c.img.height(), [](int, int) { return 3; });
		int32_t coverage = -1;
		ASSERT_EQ(count_percentage(c.img.rows(), c.img.width(), c.img.height(), mask.rows(), &coverage), 0)
			<< c.what;
		EXPECT_EQ(coverage, c.coverage) << c.what;
		const auto v = mask.values();
		EXPECT_EQ(std::count(v.begin(), v.end(), 255), c.background) << c.what;
		EXPECT_EQ(std::count(v.begin(), v.end(), 0), long(v.size()) - c.background) << c.what;
	}
}

TEST(G3PartialMask, MarksOnlyFlatBrightAreas)
{
	// Dark flat | bright flat | bright texture.
	Image img(36, 12, [](int x, int y) { return x < 12 ? 30 : x < 24 ? 200 : ((x + y) % 2 ? 150 : 250); });
	Image mask(36, 12, [](int, int) { return 7; });
	ASSERT_EQ(get_partial_mask(mask.rows(), img.rows(), 36, 12, 4, 128, 14), 0);
	auto meanOf = [](const std::vector<int> &v) { return std::accumulate(v.begin(), v.end(), 0) / int(v.size()); };
	Image mean(36, 12, [&](int x, int y) { return meanOf(window(img, x, y, 4)); });
	Image diff(36, 12, [&](int x, int y) { return std::abs(mean.at(x, y) - img.at(x, y)); });
	for (int y = 0; y < 12; ++y)
		for (int x = 0; x < 36; ++x) {
			const bool flatBright = mean.at(x, y) >= 128 && meanOf(window(diff, x, y, 4)) < 14;
			ASSERT_EQ(mask.at(x, y), flatBright ? 255 : 7) << x << "," << y;
		}
	EXPECT_EQ(mask.at(18, 6), 255);
	EXPECT_EQ(mask.at(3, 6), 7);
	EXPECT_EQ(mask.at(32, 6), 7);

	// Flat 128: mean exactly the minimum, deviation 0 (the floor): marked
	// under the limit 1, not under the limit 0.
	Image grey(8, 8, [](int, int) { return 128; });
	Image marked(8, 8, [](int, int) { return 7; });
	ASSERT_EQ(get_partial_mask(marked.rows(), grey.rows(), 8, 8, 4, 128, 1), 0);
	EXPECT_EQ(marked.values(), std::vector<int>(64, 255));
	Image unmarked(8, 8, [](int, int) { return 7; });
	ASSERT_EQ(get_partial_mask(unmarked.rows(), grey.rows(), 8, 8, 4, 128, 0), 0);
	EXPECT_EQ(unmarked.values(), std::vector<int>(64, 7));

	Image keep(36, 12, [](int, int) { return 7; });
	for (long n : { 0L, 1L, 2L }) { // mean, deviation, the smoothing's scratch
		AllocFailure fail(n);
		EXPECT_EQ(get_partial_mask(keep.rows(), img.rows(), 36, 12, 4, 128, 14), -1000);
	}
	EXPECT_EQ(keep.values(), std::vector<int>(36 * 12, 7));
}

} // namespace
