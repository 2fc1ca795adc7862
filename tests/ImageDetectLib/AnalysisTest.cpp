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

TEST(Orientation, RuleOfMoments)
{
	EXPECT_EQ(IDOrientCode(0, 0, 0), 30);
	EXPECT_EQ(IDOrientCode(5, 5, 3), 90);
	EXPECT_EQ(IDOrientCode(100, 0, 0), 60);  // gradient along x: vertical ridges
	EXPECT_EQ(IDOrientCode(0, 100, 0), 0);   // gradient along y: horizontal ridges
	// The doubled angle of a pure cross moment is 45 degrees either way.
	EXPECT_EQ(IDOrientCode(0, 0, 50), 90);
	EXPECT_EQ(IDOrientCode(0, 0, -50), 30);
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

// Window moments summed pixel by pixel; only the orientation rule itself
// is shared with the code under test.
TEST(Orientation, PixelWindowsMatchDirectSums)
{
	const int w = 23, h = 17, r = 3;
	Img img(w, h);
	unsigned seed = 99;
	for (int i = 0; i < w * h; ++i) {
		seed = seed * 1103515245u + 12345u;
		img.p[0][i] = uint8_t((i % w) * 9 % 200 + (seed >> 16) % 40);
	}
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
