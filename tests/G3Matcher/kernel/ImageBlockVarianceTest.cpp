#include <gtest/gtest.h>

#include <numeric>

#include "ImageTestUtil.h"
#include "g3_img_block_variance.h"

using imgtest::AllocFailure;
using imgtest::Image;
using imgtest::randomImage;
using imgtest::window;

namespace {

struct MapFree {
	void operator()(uint8_t *p) const { KSFree(p); }
};

int blockVariance(const std::vector<int> &px, int width, int x0, int y0)
{
	int sum = 0;
	for (int y = y0; y < y0 + 6; ++y)
		for (int x = x0; x < x0 + 6; ++x)
			sum += px[size_t(y) * width + x];
	int sq = 0;
	for (int y = y0; y < y0 + 6; ++y)
		for (int x = x0; x < x0 + 6; ++x)
			sq += (px[size_t(y) * width + x] - sum / 36) * (px[size_t(y) * width + x] - sum / 36);
	return sq / 36;
}

// 3 x 3 mean, times 4 in eight bits, 6 x 6 block variances capped at 255,
// then their variance.
int dispersionReference(const Image &img)
{
	const int w = img.width(), h = img.height();
	std::vector<int> amplified;
	for (int y = 0; y < h; ++y)
		for (int x = 0; x < w; ++x) {
			const auto v = window(img, x, y, 1);
			amplified.push_back((std::accumulate(v.begin(), v.end(), 0) / int(v.size()) * 4) % 256);
		}
	std::vector<int> map;
	for (int by = 0; by < h / 6; ++by)
		for (int bx = 0; bx < w / 6; ++bx)
			map.push_back(std::min(255, blockVariance(amplified, w, 6 * bx, 6 * by)));
	const int n = int(map.size());
	const int mean = std::accumulate(map.begin(), map.end(), 0) / n;
	int sq = 0;
	for (int v : map)
		sq += (v - mean) * (v - mean);
	return sq / n;
}

TEST(G3BlockVariance, DispersionOfTheAmplifiedBlockVariances)
{
	const struct {
		int w, h;
		uint32_t seed;
		int lo, hi;
	} cases[] = { { 57, 46, 1, 0, 255 }, { 60, 60, 2, 60, 70 }, { 13, 20, 3, 0, 40 }, { 120, 25, 4, 10, 90 } };
	for (const auto &c : cases) {
		Image img = randomImage(c.w, c.h, c.seed, c.lo, c.hi);
		int32_t dispersion = -1;
		ASSERT_EQ(check_vdm_sbsd(img.pixels(), c.w, c.h, nullptr, &dispersion), 0);
		EXPECT_EQ(dispersion, dispersionReference(img)) << c.w << "x" << c.h;
	}
}

TEST(G3BlockVariance, AmplificationWrapsInEightBits)
{
	// Block 0 flat 64, block 1 flat 63. Smoothed and amplified, block 0
	// reads 256 -> 0 except its last column (63 -> 252), block 1 reads 252:
	// block variances 255 (capped) and 0, dispersion (128^2 + 127^2) / 2.
	// Without the wrap they would be 2 and 0 and the dispersion 1.
	Image img(12, 6, [](int x, int) { return x < 6 ? 64 : 63; });
	int32_t dispersion = -1;
	ASSERT_EQ(check_vdm_sbsd(img.pixels(), 12, 6, nullptr, &dispersion), 0);
	EXPECT_EQ(dispersion, 16256);
}

TEST(G3BlockVariance, UniformImagePaintsZerosWhereSquaresFit)
{
	const struct {
		int w, h, paintedCols, paintedRows;
	} cases[] = { { 60, 60, 9, 9 }, { 57, 46, 9, 7 } };
	for (const auto &c : cases) {
		Image img(c.w, c.h, [](int, int) { return 90; });
		Image mask(c.w, c.h, [](int, int) { return 7; });
		int32_t dispersion = -1;
		ASSERT_EQ(check_vdm_sbsd(img.pixels(), c.w, c.h, mask.pixels(), &dispersion), 0);
		EXPECT_EQ(dispersion, 0);
		for (int y = 0; y < c.h; ++y)
			for (int x = 0; x < c.w; ++x) {
				const bool painted = x < 6 * c.paintedCols && y < 6 * c.paintedRows;
				ASSERT_EQ(mask.at(x, y), painted ? 0 : 7) << c.w << "x" << c.h << " " << x << "," << y;
			}
	}
}

TEST(G3BlockVariance, MapAndSquares)
{
	// Two blocks: flat and 0/60 alternating (mean 30, variance 900 -> 255).
	Image img(12, 7, [](int x, int y) { return x < 6 ? 5 : ((x + y) % 2) * 60; });
	int32_t mw = 0, mh = 0, variance = -1;
	std::unique_ptr<uint8_t, MapFree> map(count_stddev_map(img.pixels(), 12, 7, &variance, &mw, &mh));
	ASSERT_TRUE(map);
	EXPECT_EQ(mw, 2);
	EXPECT_EQ(mh, 1);
	EXPECT_EQ(map.get()[0], 0);
	EXPECT_EQ(map.get()[1], 255);
	// 42 fives, 21 zeros, 21 sixties: mean (210 + 1260) / 84 = 17,
	// (42 * 144 + 21 * 289 + 21 * 1849) / 84 = 606.
	EXPECT_EQ(variance, 606);

	std::vector<uint8_t> mask(12 * 7, 1);
	draw_map_mask(mask.data(), 12, 7, map.get(), 3, 1); // wrong map width: nothing
	EXPECT_EQ(mask, std::vector<uint8_t>(12 * 7, 1));
	draw_map_mask(mask.data(), 12, 7, map.get(), 2, 1); // block 1 reaches the last column
	for (int y = 0; y < 7; ++y)
		for (int x = 0; x < 12; ++x)
			ASSERT_EQ(mask[size_t(y) * 12 + x], x < 6 && y < 6 ? 0 : 1);

	std::vector<uint8_t> px(5 * 5, 0);
	mark_square(px.data(), 5, 5, 1, 1, 3, 9); // 1 + 3 < 5
	mark_square(px.data(), 5, 5, 2, 0, 3, 8); // reaches column 4: left out
	mark_square(px.data(), 5, 5, -1, 0, 2, 8); // outside: left out
	int nines = 0, eights = 0;
	for (uint8_t v : px)
		nines += v == 9, eights += v == 8;
	EXPECT_EQ(nines, 9);
	EXPECT_EQ(eights, 0);
}

TEST(G3BlockVariance, MapRowByRowAndSquaresFromTheirEntries)
{
	// 3 x 3 blocks: block (r, c) alternates base +- (3r + c + 1) with base
	// 100, 110, 120 by block row: variances 1, 4, 9 / 16, 25, 36 / 49, 64, 81;
	// image mean 110, image variance (200 / 3 + 95 / 3) = 98.
	Image img(18, 18, [](int x, int y) {
		const int d = (y / 6) * 3 + x / 6 + 1;
		return 100 + 10 * (y / 6) + ((x + y) % 2 ? d : -d);
	});
	int32_t mw = 0, mh = 0, variance = -1;
	std::unique_ptr<uint8_t, MapFree> map(count_stddev_map(img.pixels(), 18, 18, &variance, &mw, &mh));
	ASSERT_TRUE(map);
	ASSERT_EQ(mw, 3);
	ASSERT_EQ(mh, 3);
	EXPECT_EQ((std::vector<int>(map.get(), map.get() + 9)), (std::vector<int>{ 1, 4, 9, 16, 25, 36, 49, 64, 81 }));
	EXPECT_EQ(variance, 98);

	// Squares reaching the last row or column (map row 2, map column 2)
	// stay unpainted.
	std::vector<uint8_t> mask(18 * 18, 7);
	draw_map_mask(mask.data(), 18, 18, map.get(), 3, 3);
	for (int y = 0; y < 18; ++y)
		for (int x = 0; x < 18; ++x) {
			const int want = x < 12 && y < 12 ? map.get()[(y / 6) * 3 + x / 6] : 7;
			ASSERT_EQ(mask[size_t(y) * 18 + x], want) << x << "," << y;
		}
	std::vector<uint8_t> untouched(18 * 18, 7);
	draw_map_mask(untouched.data(), 18, 18, map.get(), 3, 2); // wrong map height: nothing
	EXPECT_EQ(untouched, std::vector<uint8_t>(18 * 18, 7));
}

TEST(G3BlockVariance, DispersionAboutTheTruncatedMean)
{
	// Bands 0 | 3 | 12, six columns each: smoothed and amplified, the block
	// variances are 2, 25 and 20; mean 47 / 3 = 15 (not 16):
	// (169 + 100 + 25) / 3 = 98.
	Image img(18, 6, [](int x, int) { return x < 6 ? 0 : x < 12 ? 3 : 12; });
	int32_t dispersion = -1;
	ASSERT_EQ(check_vdm_sbsd(img.pixels(), 18, 6, nullptr, &dispersion), 0);
	EXPECT_EQ(dispersion, 98);
}

TEST(G3BlockVariance, SmallImagesAndMemoryFailures)
{
	Image small(5, 20, [](int x, int) { return x * 40; });
	int32_t dispersion = -1;
	ASSERT_EQ(check_vdm_sbsd(small.pixels(), 5, 20, nullptr, &dispersion), 0);
	EXPECT_EQ(dispersion, 0);

	Image img = randomImage(30, 30, 5);
	Image mask(30, 30, [](int, int) { return 7; });
	for (long n : { 0L, 1L, 2L, 3L }) { // smoothed, copy, column sums, map
		AllocFailure fail(n);
		dispersion = 33;
		EXPECT_EQ(check_vdm_sbsd(img.pixels(), 30, 30, mask.pixels(), &dispersion), -1000) << n;
		EXPECT_EQ(dispersion, 33);
	}
	EXPECT_EQ(mask.values(), std::vector<int>(900, 7));
	EXPECT_EQ(check_vdm_sbsd(nullptr, 30, 30, nullptr, &dispersion), -1002);
}

} // namespace
