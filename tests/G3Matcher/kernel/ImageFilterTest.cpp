/*
 * Checks the box filters (window mean, deviation about a given mean image, averaged darkness below
 * a level), the median filters, the variance helper and quick-select of the image kernel. The
 * references are brute-force results built from the clipped windows of ImageTestUtil. Each test
 * feeds seeded or hand-made byte images to a kernel call and compares every output pixel with a
 * reference worked out in truncating integer arithmetic. Failures are read from return codes:
 * -1000 when AllocFailure makes an allocation fail and -1002 for a null image or a non-positive
 * size.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <numeric>

#include "ImageTestUtil.h"
#include "g3_img_filter.h"

using imgtest::AllocFailure;
using imgtest::Image;
using imgtest::randomImage;
using imgtest::window;

namespace {

// Truncating integer mean. Every window passed here holds at least its own centre pixel, so the
// size is never zero. All values are non-negative, so the division rounds down.
int meanOf(const std::vector<int> &v)
{
	return std::accumulate(v.begin(), v.end(), 0) / int(v.size());
}

struct Shape {
	int width, height, radius;
};

// Covers a single pixel, a single column, a single row, radius 0 and radii that reach past the
// image; for example, 20 x 6 with radius 9 makes every window span all six rows.
const Shape kShapes[] = {
	{ 1, 1, 0 }, { 1, 9, 2 }, { 9, 1, 3 }, { 7, 5, 0 }, { 7, 5, 1 }, { 13, 11, 2 }, { 25, 25, 12 }, { 20, 6, 9 },
};

/* Every member of the box family against the window mean taken pixel by
 * pixel, over sizes where the window is clipped on one or all sides. */
TEST(G3BoxFilters, MatchTheClippedWindowMean)
{
	for (const Shape &s : kShapes) {
		SCOPED_TRACE(testing::Message() << s.width << "x" << s.height << " r" << s.radius);
		// Each seed mixes in the shape, so each entry gets different content but the same bytes on
		// every run.
		Image src = randomImage(s.width, s.height, 7u + s.width * 31u + s.radius);
		// The mean image is unrelated random content. The reference below uses the same image, so
		// it need not be the real window mean.
		Image mean = randomImage(s.width, s.height, 99u + s.height);

		Image smooth(s.width, s.height);
		ASSERT_EQ(G3SmoothImage(smooth.rows(), src.rows(), s.width, s.height, s.radius), 0);

		// The reference deviation is the window mean of |mean - src|, raised to this floor where
		// it is smaller.
		const int floorValue = 9;
		Image dev(s.width, s.height);
		ASSERT_EQ(G3GetVarImage(dev.rows(), src.rows(), mean.rows(), s.width, s.height, s.radius, floorValue), 0);

		const int level = 140;
		// block_avg works in place and takes width and height first, so it runs on a copy of the
		// source.
		Image dark(s.width, s.height, src.values());
		ASSERT_EQ(block_avg(s.width, s.height, dark.rows(), level, s.radius), 0);

		Image absDiff(s.width, s.height, [&](int x, int y) { return std::abs(mean.at(x, y) - src.at(x, y)); });
		// Darkness is the level minus the pixel, or 0 for pixels at or above the level; block_avg
		// must give its clipped window mean.
		Image darkness(s.width, s.height, [&](int x, int y) { return std::max(0, level - src.at(x, y)); });
		for (int y = 0; y < s.height; ++y)
			for (int x = 0; x < s.width; ++x) {
				ASSERT_EQ(smooth.at(x, y), meanOf(window(src, x, y, s.radius))) << x << "," << y;
				ASSERT_EQ(dev.at(x, y), std::max(floorValue, meanOf(window(absDiff, x, y, s.radius))));
				ASSERT_EQ(dark.at(x, y), meanOf(window(darkness, x, y, s.radius)));
			}
	}
}

TEST(G3BoxFilters, RadiusZeroCopiesAndCornerWindowHoldsOnlyInsidePixels)
{
	Image src = randomImage(6, 4, 3);
	Image out(6, 4);
	ASSERT_EQ(G3SmoothImage(out.rows(), src.rows(), 6, 4, 0), 0);
	EXPECT_EQ(out.values(), src.values());

	// 25 x 25 radius 12: the corner sees the 13 x 13 pixels inside, here
	// 169 pixels of which 13 are 169 and the rest 0 -> mean 13.
	Image corner(25, 25, [](int x, int y) { return y == 0 && x <= 12 ? 169 : 0; });
	Image smooth(25, 25);
	ASSERT_EQ(G3SmoothImage(smooth.rows(), corner.rows(), 25, 25, 12), 0);
	EXPECT_EQ(smooth.at(0, 0), 13);

	// Floor 0 on a constant image against itself: all zero.
	Image flat(5, 5, [](int, int) { return 77; });
	Image dev(5, 5, [](int, int) { return 1; });
	// Passing the same image as source and mean makes every difference 0, and floor 0 raises
	// nothing.
	ASSERT_EQ(G3GetVarImage(dev.rows(), flat.rows(), flat.rows(), 5, 5, 2, 0), 0);
	EXPECT_EQ(dev.values(), std::vector<int>(25, 0));

	// A level below every pixel leaves no darkness.
	Image bright(5, 3, [](int x, int) { return 50 + x; });
	ASSERT_EQ(block_avg(5, 3, bright.rows(), 50, 1), 0);
	EXPECT_EQ(bright.values(), std::vector<int>(15, 0));
}

TEST(G3BoxFilters, AnyLargerRadiusTakesTheWholeImage)
{
	Image src = randomImage(5, 4, 77);
	const auto all = src.values();
	std::vector<int> sorted = all;
	std::sort(sorted.begin(), sorted.end());
	// With 20 pixels the median averages sorted indices 9 and 10 and truncates, the same rule as
	// medianReference.
	const int mean = meanOf(all), median = (sorted[10] + sorted[9]) / 2;
	// Radius 5 already reaches every pixel of a 5 x 4 image from any position, and the largest int
	// radius must give the same whole-image result.
	for (int radius : { 5, 1000, 0x7fffffff }) {
		Image smooth(5, 4), med(5, 4);
		ASSERT_EQ(G3SmoothImage(smooth.rows(), src.rows(), 5, 4, radius), 0);
		ASSERT_EQ(G3MedianImage(med.rows(), src.rows(), 5, 4, radius), 0);
		EXPECT_EQ(smooth.values(), std::vector<int>(20, mean)) << radius;
		EXPECT_EQ(med.values(), std::vector<int>(20, median)) << radius;
	}
}

TEST(G3BoxFilters, FailedScratchLeavesTheOutputAlone)
{
	Image src = randomImage(8, 8, 5);
	Image out(8, 8, [](int, int) { return 42; });
	{
		// AllocFailure(0) fails the very first allocation, so each call must give up before
		// writing into out.
		AllocFailure fail(0);
		EXPECT_EQ(G3SmoothImage(out.rows(), src.rows(), 8, 8, 2), -1000);
		EXPECT_EQ(G3GetVarImage(out.rows(), src.rows(), src.rows(), 8, 8, 2, 0), -1000);
		EXPECT_EQ(block_avg(8, 8, out.rows(), 100, 2), -1000);
		EXPECT_EQ(G3MedianImage(out.rows(), src.rows(), 8, 8, 2), -1000);
	}
	EXPECT_EQ(out.values(), std::vector<int>(64, 42));
}

TEST(G3BoxFilters, RefuseMissingImagesAndEmptySizes)
{
	Image img(4, 4);
	EXPECT_EQ(G3SmoothImage(nullptr, img.rows(), 4, 4, 1), -1002);
	EXPECT_EQ(G3SmoothImage(img.rows(), nullptr, 4, 4, 1), -1002);
	EXPECT_EQ(G3SmoothImage(img.rows(), img.rows(), 0, 4, 1), -1002);
	EXPECT_EQ(G3GetVarImage(img.rows(), img.rows(), nullptr, 4, 4, 1, 0), -1002);
	EXPECT_EQ(block_avg(4, -1, img.rows(), 10, 1), -1002);
	EXPECT_EQ(G3MedianImage(img.rows(), img.rows(), 4, 0, 1), -1002);
}

TEST(G3Variations, IsThePopulationVarianceAboutTheTruncatedMean)
{
	Image flat(7, 3, [](int, int) { return 200; });
	EXPECT_EQ(variations(flat.rows(), 7, 3), 0);
	// 0 2 4 6: mean 3, squares 9 1 1 9 -> 5.
	Image ramp(4, 1, std::vector<int>{ 0, 2, 4, 6 });
	EXPECT_EQ(variations(ramp.rows(), 4, 1), 5);
	// 0 0 255: mean 85, (85^2 * 2 + 170^2) / 3 = 14450.
	Image spike(3, 1, std::vector<int>{ 0, 0, 255 });
	EXPECT_EQ(variations(spike.rows(), 3, 1), 14450);
	// 0 2 3: the mean 5 / 3 truncates to 1 (not 2), squares 1 1 4 -> 2.
	Image lopsided(3, 1, std::vector<int>{ 0, 2, 3 });
	EXPECT_EQ(variations(lopsided.rows(), 3, 1), 2);
	EXPECT_EQ(variations(flat.rows(), 0, 3), 0);
}

// Median of the full 3 x 3 neighbourhood. It is used only for interior pixels, where the window
// holds nine values and index 4 is the middle one.
int median9(const Image &img, int x, int y)
{
	std::vector<int> v = window(img, x, y, 1);
	std::sort(v.begin(), v.end());
	return v[4];
}

/* Every median is taken over the unfiltered neighbours, the outer frame is
 * kept; checked against a copy of the input for several heights (the last
 * rows are written back at the end). */
TEST(G3MediumFilter, MediansOfTheOriginalNeighbourhoods)
{
	for (int height : { 3, 4, 5, 6, 11 }) {
		SCOPED_TRACE(height);
		const Image before = randomImage(9, height, 11u + height);
		// medium_filter works in place through the flat pixel pointer, so the reference reads the
		// untouched copy kept in before.
		Image img(9, height, before.values());
		EXPECT_EQ(medium_filter(img.pixels(), 9, height), 0);
		for (int y = 0; y < height; ++y)
			for (int x = 0; x < 9; ++x) {
				const bool frame = x == 0 || y == 0 || x == 8 || y == height - 1;
				ASSERT_EQ(img.at(x, y), frame ? before.at(x, y) : median9(before, x, y)) << x << "," << y;
			}
	}
}

TEST(G3MediumFilter, RemovesASpikeAndLeavesSmallOrUnservedBlocks)
{
	Image spike(5, 5, [](int x, int y) { return x == 2 && y == 2 ? 250 : 30; });
	medium_filter(spike.pixels(), 5, 5);
	EXPECT_EQ(spike.values(), std::vector<int>(25, 30));

	// With fewer than three columns or rows there is no interior pixel, so the call must return 0
	// and change nothing.
	for (auto [w, h] : { std::pair{ 2, 5 }, std::pair{ 5, 2 }, std::pair{ 1, 1 } }) {
		const Image before = randomImage(w, h, 4);
		Image img(w, h, before.values());
		EXPECT_EQ(medium_filter(img.pixels(), w, h), 0);
		EXPECT_EQ(img.values(), before.values());
	}

	const Image before = randomImage(6, 6, 8);
	Image img(6, 6, before.values());
	{
		AllocFailure fail(0);
		// Unlike the box filters, this call is expected to return 0 when its allocation fails and
		// to leave the image as it was.
		EXPECT_EQ(medium_filter(img.pixels(), 6, 6), 0);
	}
	EXPECT_EQ(img.values(), before.values());
}

// For an odd count both indices name the middle element. For an even count such as 4, indices 2
// and 1 are averaged and truncated.
int medianReference(std::vector<int> v)
{
	std::sort(v.begin(), v.end());
	const size_t k = v.size();
	return (v[k / 2] + v[(k - 1) / 2]) / 2;
}

TEST(G3MedianImage, MatchesTheSortedClippedWindow)
{
	for (const Shape &s : kShapes) {
		SCOPED_TRACE(testing::Message() << s.width << "x" << s.height << " r" << s.radius);
		Image src = randomImage(s.width, s.height, 21u + s.radius * 7u + s.width);
		Image out(s.width, s.height);
		ASSERT_EQ(G3MedianImage(out.rows(), src.rows(), s.width, s.height, s.radius), 0);
		for (int y = 0; y < s.height; ++y)
			for (int x = 0; x < s.width; ++x)
				ASSERT_EQ(out.at(x, y), medianReference(window(src, x, y, s.radius))) << x << "," << y;
	}
}

TEST(G3MedianImage, EvenCornerWindowHalvesTheTwoMiddleValues)
{
	// Radius 1 at the corner of a 2 x 2 image: 2 2 5 5 -> (2 + 5) / 2 = 3.
	Image src(2, 2, std::vector<int>{ 2, 5, 5, 2 });
	Image out(2, 2);
	ASSERT_EQ(G3MedianImage(out.rows(), src.rows(), 2, 2, 1), 0);
	EXPECT_EQ(out.values(), std::vector<int>(4, 3));
}

TEST(G3QuickSelect, GivesEveryOrderStatistic)
{
	std::mt19937 gen(17);
	for (int count : { 1, 2, 3, 7, 9, 25, 64 }) {
		std::vector<uint8_t> values(static_cast<size_t>(count));
		for (auto &v : values)
			v = uint8_t(gen() % (count < 9 ? 4 : 256)); // small ranges repeat values
		std::vector<uint8_t> sorted = values;
		std::sort(sorted.begin(), sorted.end());
		for (int k = 0; k < count; ++k) {
			// QuickSelect reorders its input, so each k gets a fresh copy; sorting afterwards
			// checks that only the order changed.
			std::vector<uint8_t> work = values;
			ASSERT_EQ(QuickSelect(work.data(), count, k), sorted[size_t(k)]) << count << " k" << k;
			std::sort(work.begin(), work.end());
			ASSERT_EQ(work, sorted); // only reordered
		}
	}
	const uint8_t a = 200, b = 3;
	// 200 against 3 would compare the wrong way if the bytes were read as signed chars.
	EXPECT_GT(PixelCmp(&a, &b), 0);
	EXPECT_LT(PixelCmp(&b, &a), 0);
	EXPECT_EQ(PixelCmp(&a, &a), 0);
}

} // namespace
