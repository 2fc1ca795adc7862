// Detector filters against direct references written here.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "analysis/IDFilters.h"
#include "analysis/IDOrientation.h"
#include "base/KSAlloc.h"
#include "g3_img_normalize.h"
#include "base/G3Image.h"

namespace {

struct Img {
	int w, h;
	IDByteImage p;
	Img(int width, int height, uint8_t v = 0) : w(width), h(height), p(IDAllocByteImage(width, height))
	{
		std::fill(p[0], p[0] + w * h, v);
	}
	~Img() { IDFree2DImage(p); }
	std::vector<uint8_t> flat() const { return std::vector<uint8_t>(p[0], p[0] + w * h); }
};

std::vector<uint8_t> slowExtreme(const Img &in, int window, bool minimum)
{
	const int h = window / 2;
	std::vector<uint8_t> out(in.w * in.h);
	for (int y = 0; y < in.h; ++y)
		for (int x = 0; x < in.w; ++x) {
			int e = minimum ? 255 : 0;
			for (int j = std::max(0, y - h); j <= std::min(in.h - 1, y + h); ++j)
				for (int i = std::max(0, x - h); i <= std::min(in.w - 1, x + h); ++i)
					e = minimum ? std::min<int>(e, in.p[j][i]) : std::max<int>(e, in.p[j][i]);
			out[y * in.w + x] = uint8_t(e);
		}
	return out;
}

TEST(SquareFilters, MatchBruteForceIncludingTies)
{
	for (int window : { 1, 2, 7, 12, 40 }) {
		Img src(31, 17), dst(31, 17), dst2(31, 17);
		unsigned seed = unsigned(window);
		for (int i = 0; i < 31 * 17; ++i) {
			seed = seed * 1103515245u + 12345u;
			src.p[0][i] = uint8_t((seed >> 16) % 6 * 40);  // few levels: many ties
		}
		ASSERT_EQ(IDMinimumImage(dst.p, src.p, 31, 17, window), 0);
		EXPECT_EQ(dst.flat(), slowExtreme(src, window, true)) << window;
		ASSERT_EQ(IDMaximumImage(dst2.p, src.p, 31, 17, window), 0);
		EXPECT_EQ(dst2.flat(), slowExtreme(src, window, false)) << window;
	}
	Img one(30, 30, 200), out(30, 30);
	one.p[15][15] = 10;
	IDMinimumImage(out.p, one.p, 30, 30, 12);
	EXPECT_EQ(std::count(out.p[0], out.p[0] + 900, 10), 13 * 13);
	KSAllocFailAfter(0);
	EXPECT_EQ(IDMinimumImage(out.p, one.p, 30, 30, 3), ID_ERR_ALLOC);
	KSAllocFailAfter(-1);
}

TEST(Geometry, CropMirrorAndBoxBorder)
{
	Img row(4, 3);
	const uint8_t values[4] = { 10, 20, 30, 40 };
	for (int y = 0; y < 3; ++y)
		std::copy(values, values + 4, row.p[y]);
	Img wide(8, 7);
	IDMirrorCopy(wide.p, row.p, 4, 3, 2);
	EXPECT_EQ(std::vector<uint8_t>(wide.p[3], wide.p[3] + 8), (std::vector<uint8_t>{ 30, 20, 10, 20, 30, 40, 30, 20 }));
	Img back(4, 3);
	idCrop(back.p, wide.p, 8, 7, 2);
	EXPECT_EQ(back.flat(), row.flat());
	// A mirrored-border box mean of a constant image is the constant.
	Img flat(20, 12, 77), box(20, 12);
	IDBoxfilterboard101(box.p, flat.p, 20, 12, 5);
	EXPECT_EQ(box.flat(), std::vector<uint8_t>(240, 77));
	// A noisy image: every pixel is the mean of its full (2r+1)^2 window of
	// mirrored samples (no pixel repeated at the edge).
	Img noisy(9, 7);
	unsigned seed = 3;
	for (int i = 0; i < 63; ++i) {
		seed = seed * 1103515245u + 12345u;
		noisy.p[0][i] = uint8_t(seed >> 16);
	}
	Img smoothed(9, 7);
	IDBoxfilterboard101(smoothed.p, noisy.p, 9, 7, 2);
	auto m = [](int k, int n) { return k < 0 ? -k : k >= n ? 2 * n - 2 - k : k; };
	for (int y = 0; y < 7; ++y)
		for (int x = 0; x < 9; ++x) {
			int sum = 0;
			for (int j = y - 2; j <= y + 2; ++j)
				for (int i = x - 2; i <= x + 2; ++i)
					sum += noisy.p[m(j, 7)][m(i, 9)];
			EXPECT_EQ(smoothed.p[y][x], sum / 25) << x << "," << y;
		}
	// A margin as large as the image is refused, not read outside it.
	Img untouched(20, 12, 3);
	IDBoxfilterboard101(untouched.p, flat.p, 20, 12, 12);
	EXPECT_EQ(untouched.flat(), std::vector<uint8_t>(240, 3));
}

TEST(Resample, SameSizeAveragesTheLastTwo)
{
	std::vector<uint8_t> src(120 * 25);
	for (int i = 0; i < 120 * 25; ++i)
		src[i] = uint8_t(i * 7);
	uint8_t **out = resample_image(src.data(), 120, 25, 120, 25);
	ASSERT_NE(out, nullptr);
	EXPECT_EQ(out[0][0], src[0]);
	const int i = 10, j = 40;
	const int want = (src[(i - 1) * 120 + j - 1] + src[(i - 1) * 120 + j] + src[i * 120 + j - 1] + src[i * 120 + j] + 2) / 4;
	EXPECT_NEAR(out[i][j], want, 1);
	G3FreeImage(out);
}

TEST(Stripes, ColumnOffsetsVanish)
{
	std::vector<uint8_t> img(30 * 10);
	for (int y = 0; y < 10; ++y)
		for (int x = 0; x < 30; ++x)
			img[y * 30 + x] = uint8_t(50 + 3 * x);
	IPremove_vertical_line_byte(img.data(), 30, 10);
	EXPECT_EQ(img, std::vector<uint8_t>(300, 0));
	uint8_t *means = count_mean_clumn(img.data(), 30, 10);
	ASSERT_NE(means, nullptr);
	KSFree(means);
	// A block reaching below the image is refused.
	EXPECT_EQ(sample_block(img.data(), 30, 10, 2, 0), nullptr);
	std::vector<uint8_t> tall(20 * 20);
	for (int i = 0; i < 400; ++i)
		tall[i] = uint8_t(i);
	int32_t *block = sample_block(tall.data(), 20, 20, 3, 2);
	ASSERT_NE(block, nullptr);
	EXPECT_EQ(block[0], tall[2 * 20 + 3]);
	EXPECT_EQ(block[255], tall[17 * 20 + 18]);
	EXPECT_EQ(block[1], tall[2 * 20 + 4]);  // row by row
	// Column means truncate: (0 + 1) / 2 is 0.
	const uint8_t column[2] = { 0, 1 };
	uint8_t *m = count_mean_clumn(column, 1, 2);
	ASSERT_NE(m, nullptr);
	EXPECT_EQ(m[0], 0);
	KSFree(m);
	KSFree(block);
}

TEST(BadPoints, RepairAlongRidges)
{
	const int w = 40, h = 30;
	std::vector<uint8_t> img(w * h), flags(w * h, 0);
	for (int y = 0; y < h; ++y)
		for (int x = 0; x < w; ++x)
			img[y * w + x] = (x % 6) < 3 ? 40 : 200;
	const auto clean = img;
	EXPECT_EQ(IPbadpointfix(img.data(), w, h, flags.data(), 3), 0);
	EXPECT_EQ(img, clean);
	// A wrong pixel inside a vertical ridge is rebuilt from the ridge.
	img[15 * w + 19] = 255;
	flags[15 * w + 19] = 1;
	EXPECT_EQ(IPbadpointfix(img.data(), w, h, flags.data(), 3), 0);
	EXPECT_EQ(img[15 * w + 19], clean[15 * w + 19]);
	EXPECT_EQ(flags[15 * w + 19], 2);
	EXPECT_EQ(IPbadpointfix(nullptr, w, h, flags.data(), 3), -1);
	EXPECT_EQ(IPbadpointfix(img.data(), w, h, flags.data(), -1), -1);
	// Everything flagged: no clean neighbourhood, nothing repaired.
	std::fill(flags.begin(), flags.end(), 1);
	EXPECT_EQ(IPbadpointfix(img.data(), w, h, flags.data(), 2), w * h);
}

TEST(BadPoints, DirectionWindowAndPasses)
{
	const int w = 40, h = 30;
	auto stripes = [&] {
		std::vector<uint8_t> img(w * h);
		for (int y = 0; y < h; ++y)
			for (int x = 0; x < w; ++x)
				img[y * w + x] = (x % 6) < 3 ? 40 : 200;
		return img;
	};
	// Stripes along 3x - y (period 8): orientation code 69 at (19, 15), which
	// (69 + 7) x 274 >> 12 puts in sector 5 (above, above right, below left,
	// below: 40, 200, 200, 40); sector 4 would take only 40 and 40.
	std::vector<uint8_t> img(w * h), flags(w * h, 0);
	for (int y = 0; y < h; ++y)
		for (int x = 0; x < w; ++x)
			img[y * w + x] = (((3 * x - y) % 8) + 8) % 8 < 4 ? 40 : 200;
	img[15 * w + 19] = 255;
	flags[15 * w + 19] = 1;
	ASSERT_EQ(IDComputeBadPointOrientImage(img.data(), flags.data(), 19, 15, w, h, 16), 69);
	EXPECT_EQ(IPbadpointfix(img.data(), w, h, flags.data(), 1), 0);
	EXPECT_EQ(img[15 * w + 19], (40 + 200 + 200 + 40) / 4);
	// Vertical stripes with every pixel within 5 of (19, 15) marked 2: no
	// clean 3 x 3 neighbourhood lies within 4 of it, but the window of 16
	// reaches 8 and finds the stripes; the pixels above and below serve.
	img = stripes();
	std::fill(flags.begin(), flags.end(), 0);
	for (int y = 10; y <= 20; ++y)
		for (int x = 14; x <= 24; ++x)
			flags[y * w + x] = 2;
	img[15 * w + 19] = 255;
	flags[15 * w + 19] = 1;
	EXPECT_EQ(IPbadpointfix(img.data(), w, h, flags.data(), 1), 0);
	EXPECT_EQ(img[15 * w + 19], 40);
	// (19, 0) has no row above and the pixel below is flagged too: it waits
	// for the second pass, after (19, 1) took the value below it.
	for (int limit : { 1, 2 }) {
		img = stripes();
		std::fill(flags.begin(), flags.end(), 0);
		img[19] = img[w + 19] = 255;
		flags[19] = flags[w + 19] = 1;
		EXPECT_EQ(IPbadpointfix(img.data(), w, h, flags.data(), limit), limit == 1 ? 1 : 0);
		EXPECT_EQ(img[w + 19], 40);
		EXPECT_EQ(img[19], limit == 1 ? 255 : 40) << limit;
		EXPECT_EQ(flags[19], limit == 1 ? 1 : 2) << limit;
	}
}

} // namespace
