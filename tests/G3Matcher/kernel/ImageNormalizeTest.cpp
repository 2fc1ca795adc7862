/*
 * Checks the grey-level operations of the normalize kernel: the min-max stretch, the
 * mean-and-deviation stretch with given or moving windows, background subtraction, regional
 * intensity equalisation, resampling, cropping, clipping and flipping. The moving filters are
 * compared with brute-force references built from the clipped windows of ImageTestUtil in the same
 * truncating integer arithmetic. The others are compared with hand-worked values. Allocation
 * failures injected with AllocFailure are expected to return -1000 and leave the image as it was,
 * and an empty size is expected to return -1002.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <numeric>

#include "ImageTestUtil.h"
#include "g3_img_normalize.h"

using imgtest::AllocFailure;
using imgtest::Image;
using imgtest::randomImage;
using imgtest::window;

namespace {

// Truncating integer mean, as in the filter tests. Every window passed here holds at least its
// centre pixel.
int meanOf(const std::vector<int> &v)
{
	return std::accumulate(v.begin(), v.end(), 0) / int(v.size());
}

TEST(G3MinMaxStretch, MapsTheRangeOntoFullGrey)
{
	// 10 -> 0, 20 -> 255, 15 -> (5 * 26112 + 512) / 1024 = 128.
	Image src(3, 1, std::vector<int>{ 10, 20, 15 });
	Image dst(3, 1);
	// G3MaxMinNorImage writes to a separate image, while max_min_normalize works in place; both
	// must give the same bytes.
	G3MaxMinNorImage(dst.rows(), src.rows(), 3, 1);
	EXPECT_EQ(dst.values(), (std::vector<int>{ 0, 255, 128 }));
	max_min_normalize(src.rows(), 3, 1);
	EXPECT_EQ(src.values(), (std::vector<int>{ 0, 255, 128 }));

	// 0..254: g = 1028 (truncated), 254 -> 261624 / 1024 = 255 and
	// 127 -> 131068 / 1024 = 127.
	Image wide(3, 1, std::vector<int>{ 0, 254, 127 });
	max_min_normalize(wide.rows(), 3, 1);
	EXPECT_EQ(wide.values(), (std::vector<int>{ 0, 255, 127 }));

	// A flat image has no range, and both calls are expected to leave the value 90.
	Image flat(4, 2, [](int, int) { return 90; });
	Image copy(4, 2);
	G3MaxMinNorImage(copy.rows(), flat.rows(), 4, 2);
	EXPECT_EQ(copy.values(), std::vector<int>(8, 90));
	max_min_normalize(flat.rows(), 4, 2);
	EXPECT_EQ(flat.values(), std::vector<int>(8, 90));
}

TEST(G3NormalizeImage, MapsMeanPlusMinusDeviationOntoFullGrey)
{
	// Each case stretches max(0, m - d) to min(255, m + d) onto 0 to 255 and clamps pixels outside
	// that range.
	const struct {
		int p, m, d, want;
	} cases[] = {
		{ 100, 100, 0, 100 }, // hi = lo: kept
		{ 80, 100, 20, 0 },   // at lo
		{ 120, 100, 20, 255 }, // at hi
		{ 110, 100, 20, 191 }, // (110 - 80) * 255 / 40
		{ 5, 10, 30, 31 },     // lo clipped to 0: 5 * 255 / 40
		{ 250, 240, 30, 226 }, // hi clipped to 255: 40 * 255 / 45
		{ 0, 0, 0, 0 },	       // black flat
	};
	for (const auto &c : cases) {
		Image p(1, 1, std::vector<int>{ c.p }), m(1, 1, std::vector<int>{ c.m }), d(1, 1, std::vector<int>{ c.d });
		// The pixel image is rewritten in place; m and d are one-pixel mean and deviation images.
		G3NormalizeImage(p.rows(), m.rows(), d.rows(), 1, 1);
		EXPECT_EQ(p.at(0, 0), c.want) << c.p << " " << c.m << " " << c.d;
	}
}

// Rebuilds moving_normalize by brute force. The mean window has radius a = 2, and the deviation is
// the radius b = 3 window mean of |mean - pixel|, raised to the floor. Each pixel then gets the
// stretch of G3NormalizeImage.
void checkMovingNormalize(int floorValue)
{
	const int w = 17, h = 12, a = 2, b = 3;
	const Image src = randomImage(w, h, 5, 40, 200);
	Image img(w, h, src.values());
	ASSERT_EQ(moving_normalize(img.rows(), w, h, a, b, floorValue), 0);

	Image mean(w, h, [&](int x, int y) { return meanOf(window(src, x, y, a)); });
	Image diff(w, h, [&](int x, int y) { return std::abs(mean.at(x, y) - src.at(x, y)); });
	for (int y = 0; y < h; ++y)
		for (int x = 0; x < w; ++x) {
			const int m = mean.at(x, y), d = std::max(floorValue, meanOf(window(diff, x, y, b)));
			const int lo = std::max(0, m - d), hi = std::min(255, m + d), p = src.at(x, y);
			// For example, m 100, d 20 and p 110 give lo 80 and hi 120, so the result is (110 -
			// 80) * 255 / 40 = 191.
			const int want = hi == lo ? p : p <= lo ? 0 : p >= hi ? 255 : (p - lo) * 255 / (hi - lo);
			ASSERT_EQ(img.at(x, y), want) << x << "," << y;
		}
}

TEST(G3MovingNormalize, IsWindowMeanAndDeviationStretch)
{
	// A floor of 60 lies above most window deviations of this image.
	for (const int floorValue : { 6, 60 }) {
		SCOPED_TRACE(floorValue);
		checkMovingNormalize(floorValue);
	}
}

TEST(G3MovingNormalize, RefusesEmptySizesAndKeepsTheImageWithoutMemory)
{
	Image img = randomImage(8, 8, 1);
	const auto before = img.values();
	{
		AllocFailure fail(0);
		// A zero width is expected to be refused with -1002, even though allocations would fail.
		EXPECT_EQ(moving_normalize(img.rows(), 0, 8, 5, 8, 0), -1002);
		EXPECT_EQ(moving_normalize(img.rows(), 8, 8, 5, 8, 0), -1000);
	}
	{
		AllocFailure fail(1); // the deviation image
		EXPECT_EQ(moving_normalize(img.rows(), 8, 8, 5, 8, 0), -1000);
	}
	{
		AllocFailure fail(2); // the column sums of the mean
		EXPECT_EQ(moving_normalize(img.rows(), 8, 8, 5, 8, 0), -1000);
	}
	EXPECT_EQ(img.values(), before);

	Image flat(9, 4, [](int, int) { return 61; });
	// Radii 5 and 8 cover the whole 9 x 4 image. With equal pixels the deviation is 0, so with
	// floor 0 lo equals hi, which keeps each pixel.
	ASSERT_EQ(moving_normalize(flat.rows(), 9, 4, 5, 8, 0), 0);
	EXPECT_EQ(flat.values(), std::vector<int>(36, 61));
}

TEST(G3BackgroundSubtraction, SubtractsTheWindowMeanAroundMidGrey)
{
	Image flat(6, 5, [](int, int) { return 13; });
	// Window 7 matches the radius-3 windows of the reference below. On a flat image each pixel
	// equals its window mean, so every output is 0 + 128.
	ASSERT_EQ(background_subtraction(flat.rows(), 6, 5, 7), 0);
	EXPECT_EQ(flat.values(), std::vector<int>(30, 128));

	const Image src = randomImage(11, 9, 12);
	Image img(11, 9, src.values());
	ASSERT_EQ(background_subtraction(img.rows(), 11, 9, 7), 0);
	for (int y = 0; y < 9; ++y)
		for (int x = 0; x < 11; ++x)
			ASSERT_EQ(img.at(x, y), std::clamp(src.at(x, y) - meanOf(window(src, x, y, 3)) + 128, 0, 255));

	Image keep = randomImage(5, 5, 2);
	const auto before = keep.values();
	{
		AllocFailure fail(0);
		EXPECT_EQ(background_subtraction(keep.rows(), 5, 5, 7), -1000);
	}
	EXPECT_EQ(keep.values(), before);
}

// Highest v with more than n / 8 pixels at or above it, else 255.
int brightLevel(const Image &img)
{
	const auto v = img.values();
	// The count must exceed one eighth of the pixels; for example, 16 pixels need at least 3.
	const size_t limit = v.size() / 8;
	for (int level = 255; level >= 0; --level)
		if (size_t(std::count_if(v.begin(), v.end(), [&](int p) { return p >= level; })) > limit)
			return level;
	return 255;
}

TEST(G3IntensityNormalize, EqualisesRegionalDarknessBelowTheBrightLevel)
{
	const int w = 15, h = 10, window = 5, r = window / 2;
	// Darker left half, lighter right half, with texture.
	const Image src(w, h, [](int x, int y) { return (x < 7 ? 40 : 120) + (x * 37 + y * 11) % 60; });
	Image img(w, h, src.values());
	ASSERT_EQ(intensity_normalize(img.rows(), w, h, window), 0);

	const int L = brightLevel(src);
	// The reference takes darkness below the bright level L and averages it over each window; f is
	// the largest of these regional averages.
	Image darkness(w, h, [&](int x, int y) { return std::max(0, L - src.at(x, y)); });
	Image t(w, h, [&](int x, int y) { return meanOf(imgtest::window(darkness, x, y, r)); });
	const auto tv = t.values();
	const int f = *std::max_element(tv.begin(), tv.end());
	for (int y = 0; y < h; ++y)
		for (int x = 0; x < w; ++x) {
			const int p = src.at(x, y), local = t.at(x, y);
			// Below L, each pixel's darkness is multiplied by f / local, and the result is clamped
			// at 0. Pixels at or above L, and pixels in regions with no darkness, become L.
			const int want = (local == 0 || p >= L) ? L : std::max(0, L - (L - p) * f / local);
			ASSERT_EQ(img.at(x, y), want) << x << "," << y;
		}
}

TEST(G3IntensityNormalize, FlattensTheBrightestEighthToItsLevel)
{
	// 16 pixels, 3 of them above 200 (more than 16 / 8 = 2): L = 210.
	Image img(4, 4, std::vector<int>{ 230, 220, 210, 100, 90, 80, 70, 60, 50, 40, 30, 20, 10, 5, 100, 100 });
	ASSERT_EQ(intensity_normalize(img.rows(), 4, 4, 5), 0);
	// The three pixels at or above 210 come out as 210, and the loop below checks that no pixel
	// exceeds it.
	EXPECT_EQ(img.at(0, 0), 210);
	EXPECT_EQ(img.at(1, 0), 210);
	EXPECT_EQ(img.at(2, 0), 210);
	for (int v : img.values())
		EXPECT_LE(v, 210);

	Image keep = randomImage(5, 5, 9);
	const auto before = keep.values();
	// Failing the first allocation, then the second, must each return -1000 and leave the image
	// unchanged.
	for (long n : { 0L, 1L }) {
		AllocFailure fail(n);
		EXPECT_EQ(intensity_normalize(keep.rows(), 5, 5, 5), -1000);
	}
	EXPECT_EQ(keep.values(), before);
}

TEST(G3Resample, SameSizeSamplesHalfAPixelUpAndLeft)
{
	Image src = randomImage(7, 6, 31);
	// resample_image takes a flat source buffer and the source and target sizes, and returns a new
	// row-table image, freed with G3FreeImage.
	uint8_t **res = resample_image(src.pixels(), 7, 6, 7, 6);
	ASSERT_NE(res, nullptr);
	for (int i = 0; i < 6; ++i)
		for (int j = 0; j < 7; ++j) {
			int want;
			// Each output pixel is the rounded average of whichever source pixels exist at columns
			// j - 1 to j and rows i - 1 to i: one at the corner, two along the top row and left
			// column, and four elsewhere.
			if (i == 0 && j == 0)
				want = src.at(0, 0);
			else if (i == 0)
				want = (src.at(j - 1, 0) + src.at(j, 0) + 1) / 2;
			else if (j == 0)
				want = (src.at(0, i - 1) + src.at(0, i) + 1) / 2;
			else
				want = (src.at(j - 1, i - 1) + src.at(j, i - 1) + src.at(j - 1, i) + src.at(j, i) + 2) / 4;
			ASSERT_EQ(res[i][j], want) << j << "," << i;
		}
	G3FreeImage(res);
}

/* An enlargement by steps that are no halves: 3 x 3 -> 5 x 7 gives steps of
 * 614 and 438 (truncated), so the fractions weigh the two samples unequally.
 * The values were worked out from the stated formulas with an independent
 * transcription of them (integer arithmetic, divisions toward zero). */
TEST(G3Resample, UnequalFractionsWeighTheNearerSampleMore)
{
	Image src(3, 3, std::vector<int>{ 0, 90, 30, 100, 10, 250, 200, 40, 60 });
	uint8_t **res = resample_image(src.pixels(), 3, 3, 5, 7);
	ASSERT_NE(res, nullptr);
	const std::vector<int> want{
		0,   27,  81, 60,  30,  //
		21,  37,  68, 75,  77,  //
		64,  57,  41, 105, 171, //
		107, 78,  22, 124, 237, //
		150, 112, 37, 90,  156, //
		192, 146, 53, 56,  74,  //
		200, 152, 56, 50,  60,
	};
	// The 35 bytes are read straight from res[0], so the rows must lie one after another.
	EXPECT_EQ(std::vector<int>(res[0], res[0] + 35), want);
	G3FreeImage(res);
}

/* Enlargements, the working sizes of both sensors and strong reductions
 * (whose first sample lies far above row 0) stay inside the source and keep
 * a flat image flat and a horizontal ramp non-decreasing. */
TEST(G3Resample, StaysInsideTheSourceAtEveryScale)
{
	const struct {
		int sw, sh, tw, th;
	} cases[] = {
		{ 120, 25, 218, 45 }, { 120, 31, 218, 56 }, { 57, 46, 107, 86 }, { 100, 100, 1, 1 },
		{ 64, 48, 3, 2 },     { 1, 1, 5, 5 },	     { 5, 1, 9, 4 },	    { 2, 2, 2, 2 },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(testing::Message() << c.sw << "x" << c.sh << " -> " << c.tw << "x" << c.th);
		std::vector<uint8_t> flat(size_t(c.sw) * c.sh, 77);
		uint8_t **res = resample_image(flat.data(), c.sw, c.sh, c.tw, c.th);
		ASSERT_NE(res, nullptr);
		for (int i = 0; i < c.tw * c.th; ++i)
			ASSERT_EQ(res[0][i], 77);
		G3FreeImage(res);

		std::vector<uint8_t> ramp(size_t(c.sw) * c.sh);
		for (int y = 0; y < c.sh; ++y)
			for (int x = 0; x < c.sw; ++x)
				ramp[size_t(y) * c.sw + x] = uint8_t(x * 255 / std::max(1, c.sw - 1));
		res = resample_image(ramp.data(), c.sw, c.sh, c.tw, c.th);
		ASSERT_NE(res, nullptr);
		for (int i = 0; i < c.th; ++i)
			for (int j = 1; j < c.tw; ++j)
				ASSERT_GE(res[i][j], res[i][j - 1]);
		G3FreeImage(res);
	}
	uint8_t one = 5;
	// A zero target width, a null source and a failed allocation must each give nullptr.
	EXPECT_EQ(resample_image(&one, 1, 1, 0, 3), nullptr);
	EXPECT_EQ(resample_image(nullptr, 1, 1, 1, 1), nullptr);
	AllocFailure fail(0);
	EXPECT_EQ(resample_image(&one, 1, 1, 2, 2), nullptr);
}

TEST(G3CropClipFlip, MoveThePixelsTheyName)
{
	Image src(5, 4, [](int x, int y) { return 10 * y + x; });
	// crop_image frees its source itself, hence release(). The 3 x 2 crop here starts at column 1
	// and row 1.
	uint8_t **crop = crop_image(src.release(), 5, 4, 3, 2); // rows 1..2, columns 1..3
	ASSERT_NE(crop, nullptr);
	EXPECT_EQ((std::vector<int>(crop[0], crop[0] + 6)), (std::vector<int>{ 11, 12, 13, 21, 22, 23 }));
	G3FreeImage(crop);

	Image larger(3, 3);
	EXPECT_EQ(crop_image(larger.release(), 3, 3, 4, 2), nullptr); // source freed all the same

	Image clipSrc(5, 4, [](int x, int y) { return 10 * y + x; });
	// The margins read as left 1, top 2, right 2 and bottom 0, giving a width of 5 - 1 - 2 = 2 and
	// a height of 4 - 2 - 0 = 2.
	uint8_t **clip = clip_image(clipSrc.release(), 5, 4, 1, 2, 2, 0); // 2 x 2 from column 1, row 2
	ASSERT_NE(clip, nullptr);
	EXPECT_EQ((std::vector<int>(clip[0], clip[0] + 4)), (std::vector<int>{ 21, 22, 31, 32 }));
	// The result replaces clip each time. Here 2 - 1 - 1 = 0 columns would remain.
	clip = clip_image(clip, 2, 2, 1, 0, 1, 0); // nothing left: unchanged
	EXPECT_EQ(clip[0][0], 21);
	clip = clip_image(clip, 2, 2, -1, 0, 0, 0); // a negative margin: unchanged
	EXPECT_EQ(clip[0][0], 21);
	G3FreeImage(clip);

	Image f(3, 2, std::vector<int>{ 1, 2, 3, 4, 5, 6 });
	const struct {
		int kind;
		std::vector<int> want;
	} flips[] = {
		{ G3_FLIP_MIRROR, { 3, 2, 1, 6, 5, 4 } },
		{ G3_FLIP_UPSIDE_DOWN, { 4, 5, 6, 1, 2, 3 } },
		{ G3_FLIP_HALF_TURN, { 6, 5, 4, 3, 2, 1 } },
		{ 0, { 9, 9, 9, 9, 9, 9 } },
	};
	// Kind 0 is none of the three flips and must leave out at its initial 9s.
	for (const auto &c : flips) {
		Image out(3, 2, [](int, int) { return 9; });
		FlipImage(out.rows(), f.rows(), 3, 2, c.kind);
		EXPECT_EQ(out.values(), c.want) << c.kind;
	}
}

} // namespace
