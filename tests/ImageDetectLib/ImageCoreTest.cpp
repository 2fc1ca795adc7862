// Row-table images, box means and local contrast stretches, checked
// against slow direct filters written here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "base/KSAlloc.h"
#include "core/IDBoxFilter.h"
#include "core/IDImage.h"

namespace {

struct Image {
	int w, h;
	IDByteImage p;
	Image(int width, int height) : w(width), h(height), p(IDAllocByteImage(width, height)) {}
	~Image() { IDFree2DImage(p); }
	void fill(unsigned seed)
	{
		for (int i = 0; i < w * h; ++i) {
			seed = seed * 1103515245u + 12345u;
			p[0][i] = uint8_t(seed >> 16);
		}
	}
	std::vector<uint8_t> flat() const { return std::vector<uint8_t>(p[0], p[0] + w * h); }
};

// Clipped (2r+1)^2 window mean, computed pixel by pixel.
std::vector<uint8_t> slowMean(const std::vector<uint8_t> &in, int w, int h, int r, bool putty)
{
	std::vector<uint8_t> out(in.size());
	for (int y = 0; y < h; ++y)
		for (int x = 0; x < w; ++x) {
			int s = 0, n = 0;
			for (int j = y - r; j <= y + r; ++j)
				for (int i = x - r; i <= x + r; ++i)
					if (i >= 0 && i < w && j >= 0 && j < h) {
						s += in[j * w + i];
						++n;
					}
			out[y * w + x] = uint8_t(putty && n == 9 ? (s >> 3) + (s >> 10) - (s >> 6) : s / n);
		}
	return out;
}

TEST(ImageRecord, RowsAddressOneBlock)
{
	Image img(7, 5);
	ASSERT_NE(img.p, nullptr);
	for (int y = 0; y < 5; ++y)
		EXPECT_EQ(img.p[y], img.p[0] + 7 * y);
	for (int i = 0; i < 35; ++i)
		EXPECT_EQ(img.p[0][i], 0);
	EXPECT_EQ(IDAllocByteImage(-1, 5), nullptr);
	EXPECT_EQ(IDAllocTypeImage(65536, 65536, 1), nullptr);  // 2^32 bytes cannot be made
	KSAllocFailAfter(0);
	EXPECT_EQ(IDAllocIntImage(4, 4), nullptr);
	KSAllocFailAfter(-1);
	int bw = 0, bh = 0;
	IDComputeBlockedImageSize(120, 25, &bw, &bh);
	EXPECT_EQ(bw, 7);
	EXPECT_EQ(bh, 1);
}

TEST(BoxFilter, PuttyMatchesDirectMean)
{
	for (auto [w, h] : { std::pair{ 1, 1 }, { 2, 9 }, { 17, 3 }, { 33, 21 } }) {
		Image img(w, h);
		img.fill(unsigned(w * 31 + h));
		const auto want = slowMean(img.flat(), w, h, 1, true);
		IDPuttyImage(w, h, img.p);
		EXPECT_EQ(img.flat(), want) << w << "x" << h;
	}
	Image white(6, 5);
	std::fill(white.p[0], white.p[0] + 30, 255);
	IDPuttyImage(6, 5, white.p);
	EXPECT_EQ(white.p[2][2], 253);
	EXPECT_EQ(white.p[0][3], 255);
	EXPECT_EQ(white.p[4][5], 255);
}

TEST(BoxFilter, SmoothMatchesDirectMeanAtEveryRadius)
{
	for (int r : { 0, 1, 3, 7, 30 }) {
		Image img(23, 12);
		img.fill(unsigned(r + 7));
		const auto want = r == 0 ? img.flat() : slowMean(img.flat(), 23, 12, r, false);
		IDSmoothImage(23, 12, img.p, r);
		EXPECT_EQ(img.flat(), want) << "radius " << r;
	}
	Image flat(9, 9);
	std::fill(flat.p[0], flat.p[0] + 81, 77);
	IDSmoothImage(9, 9, flat.p, 4);
	for (int i = 0; i < 81; ++i)
		EXPECT_EQ(flat.p[0][i], 77);
}

TEST(BoxFilter, ScratchFailureLeavesImage)
{
	Image img(10, 10);
	img.fill(3);
	const auto before = img.flat();
	KSAllocFailAfter(0);
	IDSmoothImage(10, 10, img.p, 2);
	KSAllocFailAfter(-1);
	EXPECT_EQ(img.flat(), before);
}

// The stretch written out directly from its definition.
std::vector<uint8_t> slowNormalize(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b, int w, int h, int r)
{
	std::vector<uint8_t> out(a.size());
	for (int y = 0; y < h; ++y)
		for (int x = 0; x < w; ++x) {
			int s = 0, n = 0;
			for (int j = y - r; j <= y + r; ++j)
				for (int i = x - r; i <= x + r; ++i)
					if (i >= 0 && i < w && j >= 0 && j < h) {
						s += std::abs(b[j * w + i] - a[j * w + i]);
						++n;
					}
			const int d = s / n, bv = b[y * w + x], av = a[y * w + x];
			const int hi = std::min(255, bv + d), lo = std::max(0, bv - d);
			int o;
			if (hi == lo)
				o = av;
			else if (av <= lo)
				o = 0;
			else if (av >= hi)
				o = 255;
			else
				o = (av - lo) * 255 / (hi - lo);
			out[y * w + x] = uint8_t(o);
		}
	return out;
}

TEST(ContrastStretch, NormalizeMatchesDefinition)
{
	Image a(19, 14), b(19, 14);
	a.fill(11);
	IDCopyByteImage(b.p, a.p, 19, 14);
	IDSmoothImage(19, 14, b.p, 2);
	const auto want = slowNormalize(a.flat(), b.flat(), 19, 14, 3);
	IDNormalizeImage(19, 14, a.p, b.p, 3);
	EXPECT_EQ(b.flat(), want);

	IDCopyByteImage(b.p, a.p, 19, 14);
	IDNormalizeImage(19, 14, a.p, b.p, 2);
	EXPECT_EQ(b.flat(), a.flat());
	// One level of difference in a 5 x 5 window: the mean deviation
	// truncates to 0, so the pixel takes A's value, not its local mean.
	Image c(5, 5), m(5, 5);
	std::fill(c.p[0], c.p[0] + 25, 100);
	std::fill(m.p[0], m.p[0] + 25, 100);
	m.p[2][2] = 101;
	IDNormalizeImage(5, 5, c.p, m.p, 2);
	EXPECT_EQ(m.flat(), std::vector<uint8_t>(25, 100));
}

// The flat-area fallback written out from its definition: stretched
// pixels feed per-level bins, flat pixels take their bin's mean.
std::vector<uint8_t> slowNormalize2(const std::vector<uint8_t> &av, const std::vector<uint8_t> &bv, int w, int h, int r,
				    int minRange, std::vector<int> &span)
{
	std::vector<int> out(w * h);
	span.assign(w * h, 0);
	std::vector<bool> flat(w * h);
	long binSum[64] = {}, binCount[64] = {}, flatSum = 0, flatCount = 0;
	for (int y = 0; y < h; ++y)
		for (int x = 0; x < w; ++x) {
			int s = 0, n = 0;
			for (int j = std::max(0, y - r); j <= std::min(h - 1, y + r); ++j)
				for (int i = std::max(0, x - r); i <= std::min(w - 1, x + r); ++i) {
					s += std::abs(bv[j * w + i] - av[j * w + i]);
					++n;
				}
			const int d = s / n, c = bv[y * w + x], p = av[y * w + x];
			const int hi = std::min(255, c + d), lo = std::max(0, c - d);
			span[y * w + x] = hi - lo;
			if (hi - lo > minRange) {
				const int o = p <= lo ? 0 : p >= hi ? 255 : (p - lo) * 255 / (hi - lo);
				out[y * w + x] = o;
				binSum[p / 4] += o;
				++binCount[p / 4];
			} else {
				flat[y * w + x] = true;
				flatSum += p;
				++flatCount;
			}
		}
	std::vector<uint8_t> result(w * h);
	for (int i = 0; i < w * h; ++i) {
		if (flat[i]) {
			const int bin = av[i] / 4;
			out[i] = binCount[bin] ? int(binSum[bin] / binCount[bin]) : int(flatSum / std::max(1L, flatCount));
		}
		result[i] = uint8_t(out[i]);
	}
	return result;
}

TEST(ContrastStretch, Normalize2MatchesDefinition)
{
	const int w = 21, h = 15, r = 2, minRange = 12;
	Image a(w, h), b(w, h), range(w, h);
	a.fill(21);
	for (int i = 0; i < w * h; ++i)
		a.p[0][i] = uint8_t(100 + a.p[0][i] % (i % 3 == 0 ? 40 : 6));
	IDCopyByteImage(b.p, a.p, w, h);
	IDSmoothImage(w, h, b.p, 1);
	std::vector<int> span;
	const auto out = slowNormalize2(a.flat(), b.flat(), w, h, r, minRange, span);
	IDNormalizeImage2(w, h, a.p, b.p, r, minRange, range.p);
	for (int i = 0; i < w * h; ++i) {
		ASSERT_EQ(b.p[0][i], out[i]) << i;
		ASSERT_EQ(range.p[0][i], span[i]) << i;
	}
}

// Radius 0: each pixel's deviation is its own |B - A|. Pixel 0 is flat and
// takes the mean of its level bin 40..43, whose one member (pixel 1,
// range 4) stretched to 255; pixel 3's range is 3 (the upper limit clipped
// at 255), which is not above the minimum 3; pixels 2 and 3 have empty bins
// and take the flat-area mean (40 + 200 + 252) / 3.
TEST(ContrastStretch, Normalize2SingleRowKnownAnswer)
{
	Image a(4, 1), b(4, 1), range(4, 1);
	const uint8_t av[4] = { 40, 43, 200, 252 }, bv[4] = { 40, 41, 200, 254 };
	std::copy(av, av + 4, a.p[0]);
	std::copy(bv, bv + 4, b.p[0]);
	IDNormalizeImage2(4, 1, a.p, b.p, 0, 3, range.p);
	EXPECT_EQ(b.flat(), (std::vector<uint8_t>{ 255, 255, 164, 164 }));
	EXPECT_EQ(range.flat(), (std::vector<uint8_t>{ 0, 4, 0, 3 }));
}

TEST(ContrastStretch, FlatImageKeepsItsLevel)
{
	Image a(12, 10), b(12, 10), r(12, 10);
	std::fill(a.p[0], a.p[0] + 120, 140);
	std::fill(b.p[0], b.p[0] + 120, 140);
	IDNormalizeImage2(12, 10, a.p, b.p, 4, 3, r.p);
	for (int i = 0; i < 120; ++i) {
		EXPECT_EQ(b.p[0][i], 140);
		EXPECT_EQ(r.p[0][i], 0);
	}
	// The chain's 3 x 3 mean turns inner 90s into 89; every pixel is flat
	// and ends at the flat-area mean.
	std::vector<uint8_t> buf(120, 90);
	_Normalize_image(buf.data(), 12, 10);
	EXPECT_EQ(buf, std::vector<uint8_t>(120, 89));
}

// The chain composed of the direct definitions: 3 x 3 mean, local mean of
// radius 3, stretch of radius 4 with minimum range 3.
TEST(ContrastStretch, NormalizeChainMatchesDefinitions)
{
	const int w = 37, h = 29;
	Image img(w, h);
	img.fill(5);
	for (int y = 0; y < h; ++y)
		for (int x = 0; x < w; ++x) {
			uint8_t &p = img.p[y][x];
			p = x < 18 ? uint8_t((x / 3) % 2 ? 150 + p % 30 : 60 + p % 30) : uint8_t(120 + p % (y % 4 + 2));
		}
	const auto a = slowMean(img.flat(), w, h, 1, true);
	const auto b = slowMean(a, w, h, 3, false);
	std::vector<int> span;
	const auto want = slowNormalize2(a, b, w, h, 4, 3, span);
	std::vector<uint8_t> buf = img.flat();
	_Normalize_image(buf.data(), w, h);
	EXPECT_EQ(buf, want);
}

TEST(ContrastStretch, NormalizeChainStretchesStripes)
{
	// Low-contrast stripes come out spread over most of the grey range.
	const int w = 40, h = 30;
	std::vector<uint8_t> buf(w * h);
	for (int y = 0; y < h; ++y)
		for (int x = 0; x < w; ++x)
			buf[y * w + x] = uint8_t((x / 3) % 2 ? 130 : 110);
	_Normalize_image(buf.data(), w, h);
	int lo = 255, hi = 0;
	for (uint8_t v : buf) {
		lo = std::min<int>(lo, v);
		hi = std::max<int>(hi, v);
	}
	EXPECT_GT(hi - lo, 150);
}

} // namespace
