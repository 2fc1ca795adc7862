// Orientation, coherence, local measures and block-variance coverage.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "GeneratedCases.h"
#include "analysis/IDBlockVariance.h"
#include "analysis/IDMeasures.h"
#include "analysis/IDOrientation.h"
#include "base/KSAlloc.h"

namespace {

using namespace imagedetect_test;

struct Img {
	int w, h;
	IDByteImage p;
	Img(int width, int height, uint8_t v = 0) : w(width), h(height), p(IDAllocByteImage(width, height))
	{
		std::fill(p[0], p[0] + w * h, v);
	}
	Img(const Generated &g) : Img(g.width, g.height) { std::memcpy(p[0], g.pixels.data(), g.pixels.size()); }
	~Img() { IDFree2DImage(p); }
};

Img stripes(int w, int h, bool vertical, int period = 6)
{
	Img img(w, h);
	for (int y = 0; y < h; ++y)
		for (int x = 0; x < w; ++x)
			img.p[y][x] = ((vertical ? x : y) % period) < period / 2 ? 40 : 200;
	return img;
}

// Rings around (cx, cy) as a triangle wave of the squared distance, with
// noise from a linear congruential generator; used by the known answers
// below, which an independent script computed from the definitions.
Img rings(int w, int h, unsigned seed, int cx, int cy, int spread)
{
	Img img(w, h);
	for (int y = 0; y < h; ++y)
		for (int x = 0; x < w; ++x) {
			seed = seed * 1103515245u + 12345u;
			const int r = ((x - cx) * (x - cx) + (y - cy) * (y - cy)) / spread % 16;
			img.p[y][x] = uint8_t(40 + (r < 8 ? r : 15 - r) * 22 + int((seed >> 16) & 0xFFFF) % 23);
		}
	return img;
}

// 100, 101 or 102 from the same generator: moments small enough that
// every rounding term shows.
Img lowContrast(int w, int h, unsigned seed)
{
	Img img(w, h);
	for (int i = 0; i < w * h; ++i) {
		seed = seed * 1103515245u + 12345u;
		img.p[0][i] = uint8_t(100 + int((seed >> 16) & 0xFFFF) % 3);
	}
	return img;
}

TEST(Orientation, RuleOfMoments)
{
	EXPECT_EQ(IDOrientCode(0, 0, 0), 30);
	EXPECT_EQ(IDOrientCode(5, 5, 3), 90);
	EXPECT_EQ(IDOrientCode(100, 0, 0), 60);  // gradient along x: vertical ridges
	EXPECT_EQ(IDOrientCode(0, 100, 0), 0);   // gradient along y: horizontal ridges
	// The doubled angle of a pure cross moment is 45 degrees either way.
	EXPECT_EQ(IDOrientCode(0, 0, 50), 90);
	EXPECT_EQ(IDOrientCode(0, 0, -50), 30);
	// Both branches of the angle lookup, their rounding, and each side.
	struct Row {
		int64_t a, b, d;
		int code;
	};
	const Row rows[] = {
		{ 0, 3, -29, 29 },  // steep: (488 - atan[7] = 17) >> 4
		{ 0, 9, -4, 14 },   // flat: (atan[114] = 222 + 8) >> 4
		{ 0, 21, -10, 15 }, // flat: index (2560 + 10) / 21 = 122 rounds up
		{ 100, 40, 20, 71 },
		{ 100, 40, -20, 49 },
		{ 40, 100, 20, 109 },
		{ 40, 100, -20, 11 },
		{ 77, 13, 50, 79 },
	};
	for (const Row &r : rows)
		EXPECT_EQ(IDOrientCode(r.a, r.b, r.d), r.code) << r.a << "," << r.b << "," << r.d;
}

TEST(Orientation, BlockCodesAndCoherenceOfStripes)
{
	for (bool vertical : { true, false }) {
		Img img = stripes(64, 48, vertical);
		Img orient(4, 3), coh(4, 3);
		IDComputeBlockedOrientImage(64, 48, img.p, 4, 3, orient.p, coh.p, 50);
		for (int by = 0; by < 3; ++by)
			for (int bx = 0; bx < 4; ++bx) {
				EXPECT_EQ(orient.p[by][bx], vertical ? 60 : 0);
				EXPECT_GT(coh.p[by][bx], 200);
			}
		Img bad(4, 3);
		EXPECT_EQ(IDComputeBlockedBadArea(4, 3, bad.p, coh.p, 80), 0);
	}
	Img flat(64, 48, 128), orient(4, 3), coh(4, 3), bad(4, 3);
	IDComputeBlockedOrientImage(64, 48, flat.p, 4, 3, orient.p, coh.p, 50);
	for (int i = 0; i < 12; ++i) {
		EXPECT_EQ(orient.p[0][i], 30);
		EXPECT_EQ(coh.p[0][i], 0);
	}
	EXPECT_EQ(IDComputeBlockedBadArea(4, 3, bad.p, coh.p, 80), 12);
}

TEST(Orientation, BlockMapsKnownAnswer)
{
	Img img = rings(64, 48, 7, 20, 10, 30);
	Img orient(4, 3), coh(4, 3);
	IDComputeBlockedOrientImage(64, 48, img.p, 4, 3, orient.p, coh.p, 30);
	const uint8_t wantOrient[3][4] = { { 24, 70, 70, 69 }, { 8, 109, 84, 79 }, { 8, 112, 90, 85 } };
	// Block (0, 0) has energy 654, below 30 x 30.
	const uint8_t wantCoh[3][4] = { { 0, 89, 177, 207 }, { 144, 78, 144, 184 }, { 195, 127, 183, 235 } };
	for (int by = 0; by < 3; ++by)
		for (int bx = 0; bx < 4; ++bx) {
			EXPECT_EQ(orient.p[by][bx], wantOrient[by][bx]) << bx << "," << by;
			EXPECT_EQ(coh.p[by][bx], wantCoh[by][bx]) << bx << "," << by;
		}
	// Stripes 10 / 66 of period 4: every block window has energy 1225 = 35 x 35.
	Img s(32, 32);
	for (int y = 0; y < 32; ++y)
		for (int x = 0; x < 32; ++x)
			s.p[y][x] = x % 4 < 2 ? 10 : 66;
	Img o2(2, 2), c2(2, 2);
	IDComputeBlockedOrientImage(32, 32, s.p, 2, 2, o2.p, c2.p, 35);
	EXPECT_EQ(c2.p[1][1], 255);
	IDComputeBlockedOrientImage(32, 32, s.p, 2, 2, o2.p, c2.p, 36);
	EXPECT_EQ(c2.p[1][1], 0);
	// Rings around the top right corner: negative cross moments.
	Img diag = rings(48, 48, 1, 48, 0, 30);
	Img o3(3, 3), c3(3, 3);
	IDComputeBlockedOrientImage(48, 48, diag.p, 3, 3, o3.p, c3.p, 0);
	const uint8_t wantDiagOrient[3][3] = { { 42, 39, 31 }, { 35, 31, 23 }, { 31, 26, 19 } };
	const uint8_t wantDiagCoh[3][3] = { { 232, 198, 224 }, { 212, 189, 195 }, { 238, 212, 230 } };
	// Low contrast: the moments' scale 1/2304 and its rounding decide.
	Img low = lowContrast(48, 48, 1);
	Img o4(3, 3), c4(3, 3);
	IDComputeBlockedOrientImage(48, 48, low.p, 3, 3, o4.p, c4.p, 0);
	const uint8_t wantLowOrient[3][3] = { { 0, 90, 99 }, { 0, 99, 99 }, { 30, 90, 0 } };
	for (int by = 0; by < 3; ++by)
		for (int bx = 0; bx < 3; ++bx) {
			EXPECT_EQ(o3.p[by][bx], wantDiagOrient[by][bx]) << bx << "," << by;
			EXPECT_EQ(c3.p[by][bx], wantDiagCoh[by][bx]) << bx << "," << by;
			EXPECT_EQ(o4.p[by][bx], wantLowOrient[by][bx]) << bx << "," << by;
			EXPECT_EQ(c4.p[by][bx], 0) << bx << "," << by;
		}
}

// Threshold 100: coherent blocks are those above it (100 is not). A block
// is bad when at most half of its clipped window is coherent; blocks found
// good keep what the bad map held.
TEST(Orientation, BlockBadAreaAtHalf)
{
	Img coh(3, 3), bad(3, 3, 7);
	const uint8_t c[3][3] = { { 200, 100, 200 }, { 0, 101, 200 }, { 0, 0, 0 } };
	for (int y = 0; y < 3; ++y)
		for (int x = 0; x < 3; ++x)
			coh.p[y][x] = c[y][x];
	EXPECT_EQ(IDComputeBlockedBadArea(3, 3, bad.p, coh.p, 100), 7);
	const uint8_t want[3][3] = { { 255, 7, 7 }, { 255, 255, 255 }, { 255, 255, 255 } };
	for (int y = 0; y < 3; ++y)
		for (int x = 0; x < 3; ++x)
			EXPECT_EQ(bad.p[y][x], want[y][x]) << x << "," << y;
}

TEST(Orientation, PixelOrientationAndBadArea)
{
	Img img = stripes(40, 30, true);
	Img orient(40, 30);
	IDIntImage coh = IDAllocIntImage(40, 30);
	IDComputeOrientImage(40, 30, img.p, orient.p, coh, 4, 20);
	EXPECT_EQ(orient.p[15][20], 60);
	EXPECT_GT(coh[15][20], 60000);
	EXPECT_GT(IDComputeBadArea(40, 30, orient.p, coh, 2, 1000), 60000);
	EXPECT_EQ(orient.p[15][20] & 0x80, 0);
	Img flat(40, 30, 90);
	IDComputeOrientImage(40, 30, flat.p, orient.p, coh, 4, 20);
	EXPECT_EQ(orient.p[10][10], 30);
	EXPECT_EQ(coh[10][10], 0);
	EXPECT_EQ(IDComputeBadArea(40, 30, orient.p, coh, 2, 1000), 0);
	EXPECT_EQ(orient.p[10][10], 30 | 0x80);
	IDFree2DImage(coh);
}

TEST(Orientation, PixelMapsKnownAnswer)
{
	Img img = rings(24, 20, 11, 5, 3, 20);
	Img orient(24, 20);
	IDIntImage coh = IDAllocIntImage(24, 20);
	IDComputeOrientImage(24, 20, img.p, orient.p, coh, 3, 53);
	const int wantOrient[2][24] = {
		{ 10, 10, 8, 5, 3, 0, 117, 112, 107, 100, 96, 93, 90, 89, 86, 84, 83, 81, 79, 79, 78, 77, 76, 76 },
		{ 7, 7, 6, 4, 3, 0, 117, 114, 111, 108, 105, 103, 100, 98, 95, 94, 91, 90, 89, 88, 87, 87, 86, 86 },
	};
	// Row 16, column 15 has energy A/36 + B/36 = 2809 = 53 x 53 exactly.
	const int wantCoh[2][24] = {
		{ 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 59088, 61589, 59792, 64338, 0, 0, 0 },
		{ 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 61552, 59143, 61152, 61830, 59418, 58077, 59467, 0, 0 },
	};
	const int rowsChecked[2] = { 10, 16 };
	for (int k = 0; k < 2; ++k)
		for (int x = 0; x < 24; ++x) {
			EXPECT_EQ(orient.p[rowsChecked[k]][x], wantOrient[k][x]) << x << "," << rowsChecked[k];
			EXPECT_EQ(coh[rowsChecked[k]][x], wantCoh[k][x]) << x << "," << rowsChecked[k];
		}
	IDFree2DImage(coh);
}

// Threshold 1000 over 3 x 3 windows: a pixel is good only when more than
// half of its clipped window is above the threshold; the result is the mean
// coherence of the good pixels (1000 and 2000).
TEST(Orientation, PixelBadAreaAtHalf)
{
	IDIntImage coh = IDAllocIntImage(3, 3);
	const int32_t c[3][3] = { { 2000, 1000, 2000 }, { 0, 1001, 2000 }, { 0, 0, 0 } };
	for (int y = 0; y < 3; ++y)
		for (int x = 0; x < 3; ++x)
			coh[y][x] = c[y][x];
	Img orient(3, 3, 5);
	EXPECT_EQ(IDComputeBadArea(3, 3, orient.p, coh, 1, 1000), 1500);
	const uint8_t want[3][3] = { { 0x85, 5, 5 }, { 0x85, 0x85, 0x85 }, { 0x85, 0x85, 0x85 } };
	for (int y = 0; y < 3; ++y)
		for (int x = 0; x < 3; ++x)
			EXPECT_EQ(orient.p[y][x], want[y][x]) << x << "," << y;
	IDFree2DImage(coh);
}

// Window moments summed pixel by pixel; only the orientation rule itself
// is shared with the code under test.
void checkPixelWindows(const Img &img, int r)
{
	const int w = img.w, h = img.h;
	Img orient(w, h);
	IDComputeOrientImage(w, h, img.p, orient.p, nullptr, r, 0);
	const long area = (2 * r + 1) * (2 * r + 1);
	for (int y = 0; y < h; ++y)
		for (int x = 0; x < w; ++x) {
			long xx = 0, yy = 0, xy = 0;
			for (int j = y - r; j <= y + r; ++j)
				for (int i = x - r; i <= x + r; ++i) {
					if (i < 1 || j < 1 || i > w - 2 || j > h - 2)
						continue;
					auto P = [&](int a, int b) { return long(img.p[b][a]); };
					const long gx = P(i + 1, j - 1) + 4 * P(i + 1, j) + P(i + 1, j + 1) - P(i - 1, j - 1) -
							4 * P(i - 1, j) - P(i - 1, j + 1);
					const long gy = P(i - 1, j + 1) + 4 * P(i, j + 1) + P(i + 1, j + 1) - P(i - 1, j - 1) -
							4 * P(i, j - 1) - P(i + 1, j - 1);
					xx += gx * gx;
					yy += gy * gy;
					xy += gx * gy;
				}
			const int want = IDOrientCode((area / 2 + xx) / area, (area / 2 + yy) / area, (area / 2 + xy) / area);
			ASSERT_EQ(orient.p[y][x], want) << x << "," << y;
		}
}

TEST(Orientation, PixelWindowsMatchDirectSums)
{
	const int w = 23, h = 17;
	Img img(w, h);
	unsigned seed = 99;
	for (int i = 0; i < w * h; ++i) {
		seed = seed * 1103515245u + 12345u;
		img.p[0][i] = uint8_t((i % w) * 9 % 200 + (seed >> 16) % 40);
	}
	// The second image has moments small enough for the rounding to show.
	const Img low = lowContrast(w, h, 4);
	for (auto [src, r] : { std::pair<const Img *, int>{ &img, 3 }, { &low, 1 } })
		checkPixelWindows(*src, r);
}

TEST(Orientation, DirectionalFilterRecords)
{
	for (int c = 0; c < 120; ++c) {
		const IDFilterRecord &r = idFilter[c];
		long total = r.centre;
		ASSERT_GE(r.taps, 5) << c;
		ASSERT_LE(r.taps, 15) << c;
		for (int t = 0; t < r.taps; ++t) {
			total += 2L * r.weight[t];
			EXPECT_LE(std::abs(r.dx[t]), 6);
			EXPECT_LE(std::abs(r.dy[t]), 6);
		}
		EXPECT_EQ(total, 112211) << c;
	}
	EXPECT_EQ(idFilter[0].centre, 10201);
	EXPECT_EQ(idFilter[0].taps, 5);
	for (int t = 0; t < 5; ++t) {
		EXPECT_EQ(idFilter[0].dy[t], 0);
		EXPECT_EQ(idFilter[0].dx[t], t - 5);
		EXPECT_EQ(idFilter[0].weight[t], 10201);
		EXPECT_EQ(idFilter[60].dx[t], 0);
		EXPECT_EQ(idFilter[60].dy[t], t - 5);
	}
	const IDFilterRecord &d = idFilter[30];
	EXPECT_EQ(d.centre, 9343);
	std::vector<int> diag(7, 0), side;
	for (int t = 0; t < d.taps; ++t) {
		if (d.dx[t] == d.dy[t])
			diag[-d.dx[t]] = d.weight[t];
		else
			side.push_back(d.weight[t]);
	}
	EXPECT_EQ(diag[1], 9343);
	EXPECT_EQ(diag[2], 9343);
	EXPECT_EQ(diag[3], 9242);
	EXPECT_EQ(diag[4], 3106);
	EXPECT_EQ(side, std::vector<int>(8, 2550));
}

TEST(Orientation, SmoothingAlongRidgesKeepsStripes)
{
	Img img = stripes(40, 30, true);
	Img orient(40, 30, 60);
	IDOrientSmoothImage(40, 30, img.p, orient.p);
	// Smoothing along vertical ridges does not blur them.
	Img want = stripes(40, 30, true);
	EXPECT_EQ(0, std::memcmp(img.p[0], want.p[0], 40 * 30));
	Img across(40, 30, 0);  // horizontal code across vertical stripes mixes them
	IDOrientSmoothImage(40, 30, img.p, across.p);
	EXPECT_GT(img.p[15][20], 40);
	EXPECT_LT(img.p[15][20], 200);
}

// Code 0 is an 11-pixel line of equal weights along the row, code 60 the
// same along the column; codes of 120 and more take the 3 x 3 mean. All
// windows are clipped at the border and read the image as it was.
TEST(Orientation, SmoothingWindowsMatchDirectMeans)
{
	const int w = 30, h = 20;
	auto noise = [&] {
		Img img(w, h);
		unsigned seed = 5;
		for (int i = 0; i < w * h; ++i) {
			seed = seed * 1103515245u + 12345u;
			img.p[0][i] = uint8_t(seed >> 16);
		}
		return img;
	};
	auto mean = [&](const Img &in, int x, int y, int rx, int ry) {
		int sum = 0, n = 0;
		for (int j = std::max(0, y - ry); j <= std::min(h - 1, y + ry); ++j)
			for (int i = std::max(0, x - rx); i <= std::min(w - 1, x + rx); ++i) {
				sum += in.p[j][i];
				++n;
			}
		return sum / n;
	};
	struct Case {
		uint8_t code;
		int rx, ry;
	};
	// Bit 7 marks a bad area and does not change the direction.
	for (const Case c : { Case{ 0, 5, 0 }, Case{ 60 | 0x80, 0, 5 }, Case{ 125, 1, 1 }, Case{ 120 | 0x80, 1, 1 } }) {
		const Img before = noise();
		Img img = noise(), orient(w, h, c.code);
		IDOrientSmoothImage(w, h, img.p, orient.p);
		for (int y = 0; y < h; ++y)
			for (int x = 0; x < w; ++x)
				ASSERT_EQ(img.p[y][x], mean(before, x, y, c.rx, c.ry)) << int(c.code) << " at " << x << "," << y;
	}
}

TEST(Orientation, BadPointOrientationKnownAnswer)
{
	const int w = 20, h = 20;
	std::vector<uint8_t> img(w * h), mask(w * h, 0);
	unsigned seed = 3;
	for (int y = 0; y < h; ++y)
		for (int x = 0; x < w; ++x) {
			seed = seed * 1103515245u + 12345u;
			img[y * w + x] = uint8_t((x * 7 + y * 3) % 50 * 3 + int((seed >> 16) & 0xFFFF) % 5);
		}
	// Mask bytes of 2 (bit 0 clear) still keep their 3 x 3 neighbourhoods out.
	for (int k = 0; k < w * h; ++k)
		if (k * 37 % 11 == 0)
			mask[k] = 2;
	struct Row {
		int x, y, d, code;
	};
	for (const Row r : { Row{ 10, 10, 6, 75 }, Row{ 10, 10, 5, 75 }, Row{ 3, 4, 4, 69 }, Row{ 1, 1, 6, 78 },
			     Row{ 18, 17, 6, 67 }, Row{ 15, 6, 8, 70 } })
		EXPECT_EQ(IDComputeBadPointOrientImage(img.data(), mask.data(), r.x, r.y, w, h, r.d), r.code)
			<< r.x << "," << r.y << " d " << r.d;
	// Low contrast, no mask: the moments' rounding by n / 2 decides.
	const Img low = lowContrast(w, h, 4);
	std::fill(mask.begin(), mask.end(), 0);
	for (const Row r : { Row{ 8, 2, 4, 60 }, Row{ 14, 2, 4, 71 }, Row{ 11, 11, 4, 95 } })
		EXPECT_EQ(IDComputeBadPointOrientImage(low.p[0], mask.data(), r.x, r.y, w, h, r.d), r.code)
			<< r.x << "," << r.y;
}

TEST(Orientation, RepairWeightsByDirection)
{
	const uint8_t want[8][8] = {
		{ 0, 0, 0, 16, 16, 0, 0, 0 }, { 8, 0, 0, 8, 8, 0, 0, 8 }, { 16, 0, 0, 0, 0, 0, 0, 16 },
		{ 8, 8, 0, 0, 0, 0, 8, 8 },   { 0, 16, 0, 0, 0, 0, 16, 0 }, { 0, 8, 8, 0, 0, 8, 8, 0 },
		{ 0, 0, 16, 0, 0, 16, 0, 0 }, { 0, 0, 8, 8, 8, 8, 0, 0 },
	};
	for (int d = 0; d < 8; ++d)
		for (int k = 0; k < 8; ++k)
			EXPECT_EQ(IDBO_WGT[d][k], want[d][k]) << d << "," << k;
	// Neighbours of (5, 5) in a 10 x 10 image, TL T TR / L R / BL B BR.
	std::vector<uint8_t> img(100, 0), mask(100, 0);
	const int vals[8] = { 10, 20, 30, 40, 50, 60, 70, 81 };
	const int dx[8] = { -1, 0, 1, -1, 1, -1, 0, 1 }, dy[8] = { -1, -1, -1, 0, 0, 1, 1, 1 };
	for (int k = 0; k < 8; ++k)
		img[(5 + dy[k]) * 10 + 5 + dx[k]] = uint8_t(vals[k]);
	const uint8_t *row = img.data() + 50, *mrow = mask.data() + 50;
	EXPECT_EQ(IDFixByDir(row, mrow, 10, 10, 5, 5, 1), (10 + 40 + 50 + 81) / 4);
	EXPECT_EQ(IDFixByDir(row, mrow, 10, 10, 5, 5, 2), (10 + 81) / 2);
	EXPECT_EQ(IDFixByDir(row, mrow, 10, 10, 5, 5, 6), (30 + 60) / 2);
	// Only bit 0 of the mask keeps a neighbour out.
	mask[4 * 10 + 4] = 2;
	EXPECT_EQ(IDFixByDir(row, mrow, 10, 10, 5, 5, 2), (10 + 81) / 2);
	mask[4 * 10 + 4] = 3;
	EXPECT_EQ(IDFixByDir(row, mrow, 10, 10, 5, 5, 2), 81);
	// The last row and column never serve: at (8, 8) of the same image
	// direction 4 has only the pixel above.
	img[7 * 10 + 8] = 90;
	img[9 * 10 + 8] = 10;
	EXPECT_EQ(IDFixByDir(img.data() + 80, mask.data() + 80, 10, 10, 8, 8, 4), 90);
}

TEST(Orientation, BadPointsAndRepair)
{
	std::vector<uint8_t> img(20 * 20, 100), mask(20 * 20, 1);
	EXPECT_EQ(IDComputeBadPointOrientImage(img.data(), mask.data(), 10, 10, 20, 20, 16), 255);
	std::vector<uint8_t> clean(20 * 20, 0);
	for (int y = 0; y < 20; ++y)
		for (int x = 0; x < 20; ++x)
			img[y * 20 + x] = (x % 6) < 3 ? 40 : 200;
	EXPECT_EQ(IDComputeBadPointOrientImage(img.data(), clean.data(), 10, 10, 20, 20, 16), 60);
	// Direction 4 takes the pixels above and below.
	img[10 * 20 + 10] = 0;
	EXPECT_EQ(IDFixByDir(img.data() + 200, clean.data() + 200, 20, 20, 10, 10, 4), img[9 * 20 + 10]);
	// Direction 0 uses left and right; with both flagged nothing is left.
	clean[10 * 20 + 9] = clean[10 * 20 + 11] = 1;
	EXPECT_EQ(IDFixByDir(img.data() + 200, clean.data() + 200, 20, 20, 10, 10, 0), -1);
}

TEST(Orientation, CountDirWindow)
{
	int32_t h[120] = {};
	int index = -7;
	EXPECT_EQ(IDcount_dir(h, 5, &index), 0);
	EXPECT_EQ(index, -7);
	EXPECT_EQ(IDcount_dir(h, 120, &index), 0);
	h[118] = 3;
	h[119] = 4;
	h[0] = 5;
	h[50] = 11;
	EXPECT_EQ(IDcount_dir(h, 3, &index), 12);
	EXPECT_EQ(index, 1);  // window 118, 119, 0
	EXPECT_EQ(idcount_dir(h, 1), 11);
	// A window of all 120 entries is refused.
	EXPECT_EQ(IDcount_dir(h, 120, &index), 0);
	// Ties keep the earliest window: 118..119 (sum 9) before 119..0.
	int32_t t[120] = {};
	t[119] = 9;
	EXPECT_EQ(IDcount_dir(t, 2, &index), 9);
	EXPECT_EQ(index, 120);
	t[10] = 9;
	EXPECT_EQ(IDcount_dir(t, 1, &index), 9);
	EXPECT_EQ(index, 11);
}

TEST(Measures, CornersAndWindows)
{
	uint8_t win[4] = { 63, 192, 64, 191 };
	EXPECT_EQ(IDCountCorner(win, 2, 2), 2);
	EXPECT_EQ(IDCountCorner(win, 2, 0), 0);
	uint8_t run1[8] = { 0, 0, 200, 0, 0, 0, 0, 0 }, run2[8] = { 200, 0, 0, 0, 0, 0, 0, 0 };
	int lo, hi;
	EXPECT_EQ(IDFindMinMaxInWindow(run1, 8, &lo, &hi, 1), 200);
	EXPECT_EQ(IDFindMinMaxInWindow(run2, 8, &lo, &hi, 1), 0);
	EXPECT_EQ(IDFindMinMaxInWindow(run2, 0, &lo, &hi, 1), 0);
	EXPECT_EQ(lo, 255);
	EXPECT_EQ(hi, 0);
	Img dark(40, 40, 10);
	EXPECT_EQ(IDCheckImageCorner(dark.p, 40, 40, 100), 4);
	EXPECT_EQ(IDCheckImageCornerByIntensity(dark.p, 40, 40, 11), 4);
	EXPECT_EQ(IDCheckImageCornerByIntensity(dark.p, 40, 40, 10), 0);
	std::vector<uint8_t> v = { 64, 63 };
	IDvdm_to_gray(v.data(), 2, 1);
	EXPECT_EQ(v, (std::vector<uint8_t>{ 0, 252 }));
	EXPECT_EQ(IDnormalize_vdm_converage_score(10, 3, 5, 0), -1);
	EXPECT_EQ(IDnormalize_vdm_converage_score(10, 16, 16, 0), 160);
	EXPECT_EQ(IDnormalize_vdm_converage_score(10, 4, 4, 0), 2560);  // divisor exactly 1
}

// The corner windows stop one pixel short of the last column and row.
TEST(Measures, CornerWindowsAndThresholds)
{
	Img img(40, 40, 100);
	for (int i = 0; i < 40; ++i)
		img.p[39][i] = img.p[i][39] = 10;
	EXPECT_EQ(IDCheckImageCorner(img.p, 40, 40, 0), 0);
	EXPECT_EQ(IDCheckImageCornerByIntensity(img.p, 40, 40, 100), 0);
	for (int i = 0; i < 5; ++i)
		img.p[3][i] = 10;
	EXPECT_EQ(IDCheckImageCorner(img.p, 40, 40, 5), 0);
	EXPECT_EQ(IDCheckImageCorner(img.p, 40, 40, 4), 1);
	// 255 x 100 + 228 over 256 pixels: a mean of 100.5 truncates to 100.
	Img flat(16, 16, 100);
	flat.p[7][7] = 228;
	EXPECT_EQ(IDCountCornerIntensity(flat.p[0], 16, 16), 100);
}

TEST(Measures, BlockSumsBySide)
{
	Img img(8, 8, 3);
	int32_t sums[2] = { 0, 0 }, counts[2] = { 0, 0 };
	for (int x : { 59, 60, 120, 121 })
		IDsum_block(img.p[0], 8, 0, x, sums, counts);
	EXPECT_EQ(sums[0], 192);
	EXPECT_EQ(sums[1], 192);
	EXPECT_EQ(counts[0], 64);
	EXPECT_EQ(counts[1], 64);
}

TEST(Measures, MinMaxIndicesApart)
{
	struct Row {
		uint8_t v[8];
		int range;
	};
	const Row rows[] = {
		{ { 0, 50, 200, 50, 50, 50, 50, 200 }, 200 },  // first maximum at 2
		{ { 0, 50, 50, 50, 50, 200, 50, 50 }, 200 },   // 5 apart
		{ { 0, 50, 50, 50, 50, 50, 200, 50 }, 0 },     // 6 apart
		{ { 200, 90, 0, 50, 50, 50, 50, 50 }, 200 },   // 2 apart, minimum after
	};
	for (const Row &r : rows) {
		int lo = -1, hi = -1;
		EXPECT_EQ(IDFindMinMaxInWindow(r.v, 8, &lo, &hi, 1), r.range) << int(r.v[5]) << "," << int(r.v[6]);
		EXPECT_EQ(lo, 0);
		EXPECT_EQ(hi, 200);
	}
}

// Rows of 48 with spikes of 200 on 0: a window of 8 counts when its first
// maximum lies 2..5 samples after its minimum at index 0. A row is a ridge
// row with more than four counted windows.
std::vector<uint8_t> spikeRow(std::initializer_list<int> spikes)
{
	std::vector<uint8_t> row(48, 0);
	for (int s : spikes)
		row[size_t(s)] = 200;
	return row;
}

TEST(Measures, RidgeWindowCounting)
{
	struct Case {
		std::vector<uint8_t> row;
		int threshold, ridge;
	};
	const Case cases[] = {
		{ spikeRow({ 7, 16, 25, 34, 43 }), 199, 1 },  // windows at 2, 11, 20, 29, 38
		{ spikeRow({ 7, 16, 25, 34, 43 }), 200, 0 },  // range not above the threshold
		{ spikeRow({ 7, 16, 25, 34 }), 199, 0 },      // four windows
		{ spikeRow({ 2, 7, 14, 25, 31, 32, 42 }), 199, 0 },
		{ spikeRow({ 3, 4, 7, 12, 21, 32, 39 }), 199, 0 },
	};
	for (const Case &c : cases) {
		// n = 2 takes the single centre row (and needs it).
		EXPECT_EQ(IDCheckRowRidge(c.row.data(), 48, 1, 0, 2, c.threshold), c.ridge);
		// The same samples down one column of a 3-wide image.
		std::vector<uint8_t> col(48 * 3, 0);
		for (int y = 0; y < 48; ++y)
			col[size_t(y) * 3 + 1] = c.row[size_t(y)];
		EXPECT_EQ(IDCheckColumnRidge(col.data(), 3, 48, 1, 2, c.threshold), c.ridge);
	}
	// n = 4 takes three rows and needs two of them.
	std::vector<uint8_t> three;
	for (const auto &r : { cases[0].row, cases[2].row, cases[0].row })
		three.insert(three.end(), r.begin(), r.end());
	EXPECT_EQ(IDCheckRowRidge(three.data(), 48, 3, 1, 4, 199), 1);
	std::vector<uint8_t> cols(48 * 3);
	for (int y = 0; y < 48; ++y)
		for (int x = 0; x < 3; ++x)
			cols[size_t(y) * 3 + x] = three[size_t(x) * 48 + y];
	EXPECT_EQ(IDCheckColumnRidge(cols.data(), 3, 48, 1, 4, 199), 1);
	// Column windows start at rows 2 .. height - 9: in a column of 47 the
	// fifth spike (row 44) would need a window starting at row 39.
	std::vector<uint8_t> tall(47, 0);
	for (int r : { 7, 16, 25, 34, 44 })
		tall[size_t(r)] = 200;
	EXPECT_EQ(IDCheckColumnRidge(tall.data(), 1, 47, 0, 2, 199), 0);
}

TEST(Measures, RidgeRowsAndColumns)
{
	Img v = stripes(60, 60, true), hz = stripes(60, 60, false);
	EXPECT_EQ(IDCheckRowRidge(v.p[0], 60, 60, 20, 5, 50), 1);
	EXPECT_EQ(IDCheckRowRidge(v.p[0], 60, 60, 20, 5, 170), 0);
	EXPECT_EQ(IDCheckRowRidge(hz.p[0], 60, 60, 20, 5, 50), 0);
	EXPECT_EQ(IDCheckColumnRidge(hz.p[0], 60, 60, 30, 5, 50), 1);
	EXPECT_EQ(IDCheckColumnRidge(v.p[0], 60, 60, 30, 5, 50), 0);
	EXPECT_EQ(IDCheckRowRidge(v.p[0], 60, 60, 1, 5, 50), 0);  // rows outside
	// Too short a column for five windows of eight.
	Img low = stripes(60, 40, false);
	EXPECT_EQ(IDCheckColumnRidge(low.p[0], 60, 40, 30, 5, 50), 0);
}

TEST(Measures, DarkGroups)
{
	Img bright(30, 20, 200);
	int small = -1, largest = -1;
	EXPECT_EQ(IDFindBlackGroupCount(bright.p, 30, 20, &small, &largest), 1);
	EXPECT_EQ(small, 0);
	EXPECT_EQ(largest, 0);
	// Two dark squares of 16 and one speck of 2 pixels.
	for (int y = 2; y < 6; ++y)
		for (int x = 2; x < 6; ++x)
			bright.p[y][x] = bright.p[y + 10][x + 15] = 20;
	bright.p[18][28] = bright.p[18][29] = 0;
	EXPECT_EQ(IDFindBlackGroupCount(bright.p, 30, 20, &small, &largest), 3);
	EXPECT_EQ(largest, 16);
	EXPECT_EQ(small, 1);
	// One dark region over the whole image stops spreading at a quarter.
	Img dark(64, 64, 0);
	EXPECT_GT(IDFindBlackGroupCount(dark.p, 64, 64, nullptr, &largest), 2);
	EXPECT_GT(largest, 64 * 64 / 4);
	EXPECT_LT(largest, 64 * 64 / 2);
	// 128 is dark; a region of 6 pixels takes no label, one of 7 does; one of
	// 110 is small, and two small regions of a result of 3 set the flag.
	Img sizes(40, 20, 200);
	for (int x = 0; x < 6; ++x)
		sizes.p[1][x + 1] = 128;
	for (int x = 0; x < 7; ++x)
		sizes.p[4][x + 1] = 128;
	EXPECT_EQ(IDFindBlackGroupCount(sizes.p, 40, 20, &small, &largest), 2);
	EXPECT_EQ(largest, 7);
	EXPECT_EQ(small, 1);
	for (int y = 6; y < 16; ++y)
		for (int x = 10; x < 21; ++x)
			sizes.p[y][x] = 0;
	EXPECT_EQ(IDFindBlackGroupCount(sizes.p, 40, 20, &small, &largest), 3);
	EXPECT_EQ(largest, 110);
	EXPECT_EQ(small, 1);
	// 400 regions of 7 pixels, found row by row: labels stop at 254, so the
	// 254th region (8 pixels) is not measured.
	Img many(100, 60, 200);
	for (int y = 0; y < 60; ++y)
		for (int x = 0; x < 100; ++x) {
			const bool cut = y % 3 == 1 && x % 5 == 3 && (y / 3) * 20 + x / 5 != 253;
			if (y % 3 != 2 && x % 5 != 4 && !cut)
				many.p[y][x] = 0;
		}
	EXPECT_EQ(IDFindBlackGroupCount(many.p, 100, 60, nullptr, &largest), 254);
	EXPECT_EQ(largest, 7);
	KSAllocFailAfter(0);
	EXPECT_EQ(IDFindBlackGroupCount(dark.p, 64, 64, nullptr, nullptr), -1002);
	KSAllocFailAfter(-1);
}

TEST(Measures, MaskSums)
{
	std::vector<uint8_t> mask = { 255, 0, 0, 255, 255, 0, 255, 255, 255 };
	EXPECT_EQ(IDmask_area(mask.data(), 3, 3), 3);
	EXPECT_EQ(IDmask_area(mask.data(), 0, 3), 0);
	// (0,0) has 0 to its right; (0,1) has 0 to its right; (1,1)... below is 255.
	EXPECT_EQ(IDcheck_edge_length(mask.data(), 3, 3), 2);
	EXPECT_EQ(IDcheck_edge_length(mask.data(), 3, 1), 0);
	// Background with finger below it counts; the last column never does.
	const uint8_t above[4] = { 255, 255, 0, 0 }, corner[4] = { 255, 255, 255, 0 };
	EXPECT_EQ(IDcheck_edge_length(above, 2, 2), 1);
	EXPECT_EQ(IDcheck_edge_length(corner, 2, 2), 0);
	Img img(32, 16, 100), map(2, 1, 0);
	map.p[0][1] = 255;
	for (int y = 0; y < 16; ++y)
		for (int x = 16; x < 32; ++x)
			img.p[y][x] = 0;
	EXPECT_EQ(IDcount_avg_delta(img.p, 32, 16, map.p), 25600);
}

TEST(BlockVariance, StddevAndFlatImages)
{
	uint8_t two[2] = { 0, 3 };
	EXPECT_EQ(IDcount_stddev(two, 2), 2);
	EXPECT_EQ(IDcount_stddev(two, 0), -1);
	EXPECT_EQ(IDcount_stddev(two, -3), 0);
	Img flat(40, 30, 120), mask(40, 30);
	EXPECT_EQ(IDcount_percentage_bsd_opt(flat.p, 40, 30, mask.p, 0, 128), 0);
	for (int i = 0; i < 1200; ++i)
		EXPECT_EQ(mask.p[0][i], 255);
	EXPECT_EQ(IPcount_percentageBSD2(flat.p[0], 40, 30), 0);
}

TEST(BlockVariance, StripesCoverEverything)
{
	Img s = stripes(48, 36, true), mask(48, 36);
	EXPECT_EQ(IDcount_percentage_bsd_opt2(s.p, 48, 36, mask.p, 2, 128, 0), 128);
	EXPECT_EQ(IDmask_area(mask.p[0], 48, 36), 48 * 36);
	// Stripes on the right half only.
	for (int y = 0; y < 36; ++y)
		for (int x = 0; x < 24; ++x)
			s.p[y][x] = 230;
	const int p = IDcount_percentage_bsd_opt(s.p, 48, 36, mask.p, 2, 128);
	EXPECT_GE(p, 60);
	EXPECT_LE(p, 72);
	EXPECT_GT(IPcount_percentageBSD2(s.p[0], 48, 36), 0);
}

struct Band {
	int rows;
	uint8_t a, b, c;  // columns repeat a, b, c
};

// Rows of bands whose columns repeat with period 3: every 6 x 6 window
// inside a band holds each value 12 times, so all its windows share one
// variance and one sum.
Img bandImage(int w, std::initializer_list<Band> bands)
{
	int h = 0;
	for (const Band &b : bands)
		h += b.rows;
	Img img(w, h);
	int y = 0;
	for (const Band &b : bands)
		for (int r = 0; r < b.rows; ++r, ++y)
			for (int x = 0; x < w; ++x)
				img.p[y][x] = x % 3 == 0 ? b.a : x % 3 == 1 ? b.b : b.c;
	return img;
}

// Every row of the mask is either all finger (0) or all background (255).
void expectFingerRows(const Img &mask, const std::vector<int> &fingerRows)
{
	for (int y = 0; y < mask.h; ++y) {
		const bool finger = std::find(fingerRows.begin(), fingerRows.end(), y) != fingerRows.end();
		for (int x = 0; x < mask.w; ++x)
			ASSERT_EQ(mask.p[y][x], finger ? 0 : 255) << x << "," << y;
	}
}

std::vector<int> rowRange(int first, int last)
{
	std::vector<int> r;
	for (int y = first; y <= last; ++y)
		r.push_back(y);
	return r;
}

// Known answers computed by an independent script from the definitions.
TEST(BlockVariance, BandsAtTheThresholds)
{
	// Variances 14, 20 and 21 (c stays 20 since the band at rows 30..35,
	// which would raise it, is no stored block row).
	Img a = bandImage(24, { { 12, 90, 90, 98 }, { 12, 90, 91, 100 }, { 6, 90, 98, 101 }, { 6, 0, 0, 255 } });
	Img mask(24, 36);
	EXPECT_EQ(IDcount_percentage_bsd_opt2(a.p, 24, 36, mask.p, 2, 128, 0), 53);
	expectFingerRows(mask, rowRange(21, 35));
	// Mode 0: the level is 9/8 of the textured blocks' mean sum; variance 14
	// is no texture.
	EXPECT_EQ(IDcount_percentage_bsd_opt2(a.p, 24, 36, mask.p, 0, 128, 0), 96);
	expectFingerRows(mask, rowRange(9, 35));

	// Variance 2400 sets c = 281; one band has variance exactly 281.
	Img c = bandImage(24, { { 6, 20, 48, 60 }, { 6, 88, 108, 133 }, { 6, 90, 95, 102 }, { 6, 40, 100, 160 },
				{ 6, 45, 45, 45 } });
	Img cm(24, 30);
	std::vector<int> rows = rowRange(0, 9);
	for (int y = 11; y < 30; ++y)
		rows.push_back(y);
	EXPECT_EQ(IDcount_percentage_bsd_opt2(c.p, 24, 30, cm.p, 0, 114, 1), 123);
	expectFingerRows(cm, rows);
	rows = rowRange(3, 9);
	for (int y = 15; y <= 25; ++y)
		rows.push_back(y);
	EXPECT_EQ(IDcount_percentage_bsd_opt2(c.p, 24, 30, cm.p, 1, 114, 0), 76);
	expectFingerRows(cm, rows);

	// A flat band of 60 sums to 2160 = 27 x the image mean 80: dark enough.
	Img d = bandImage(24, { { 6, 40, 100, 160 }, { 6, 60, 60, 60 }, { 6, 70, 80, 90 }, { 6, 70, 80, 90 },
				{ 6, 70, 80, 90 } });
	EXPECT_EQ(IDcount_percentage_bsd_opt2(d.p, 24, 30, cm.p, 0, 128, 1), 128);
	// Without the flag only row 8, whose window lies wholly in that band, is
	// left out.
	EXPECT_EQ(IDcount_percentage_bsd_opt2(d.p, 24, 30, cm.p, 0, 128, 0), 123);
	rows = rowRange(0, 7);
	for (int y = 9; y < 30; ++y)
		rows.push_back(y);
	expectFingerRows(cm, rows);

	// The boundary score: edge length x 100 / coverage, with the mask of
	// the plain texture test.
	std::vector<uint8_t> out(24 * 36, 7);
	EXPECT_EQ(_IPcount_percentage_bsd2(a.p[0], 24, 36, out.data()), 43);
	Img outImg(24, 36);
	std::memcpy(outImg.p[0], out.data(), out.size());
	expectFingerRows(outImg, rowRange(21, 35));
	EXPECT_EQ(IPcount_percentageBSD2(c.p[0], 24, 30), 60);
}

TEST(BlockVariance, WindowCopy)
{
	std::vector<uint8_t> src(10 * 4), dst(9, 0);
	for (int i = 0; i < 40; ++i)
		src[size_t(i)] = uint8_t(i);
	IDput_data_into_array(src.data(), 10, 2, 1, dst.data(), 3);
	EXPECT_EQ(dst, (std::vector<uint8_t>{ 12, 13, 14, 22, 23, 24, 32, 33, 34 }));
	EXPECT_EQ(IDcont_block_intensity(dst.data(), 9), 207);
}

TEST(BlockVariance, GeneratedImages)
{
	for (int sensor : { 19, 29 }) {
		for (uint32_t f = 0; f < 2; ++f) {
			const Generated blank = generate(sensor, Kind::Blank, f);
			const Generated full = generate(sensor, Kind::Full, f);
			const Generated half = generate(sensor, Kind::Half, f);
			Img b(blank), u(full), h(half);
			const int pb = IDcount_percentage_bsd_opt(b.p, b.w, b.h, nullptr, 2, 128);
			const int pu = IDcount_percentage_bsd_opt(u.p, u.w, u.h, nullptr, 2, 128);
			const int ph = IDcount_percentage_bsd_opt(h.p, h.w, h.h, nullptr, 2, 128);
			EXPECT_LE(pb, 10) << blank.name;
			EXPECT_GE(pu, 110) << full.name;
			EXPECT_GE(ph, 30) << half.name;
			EXPECT_LE(ph, 100) << half.name;
		}
	}
}

} // namespace
