// Finger-presence checks on uniform, striped and generated images.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "GeneratedCases.h"
#include "detect/IDFingerPresence.h"

namespace {

using namespace imagedetect_test;

TEST(FingerPresence, UniformImages)
{
	std::vector<uint8_t> bright(64 * 48, 250);
	int32_t corners = -1, borders = -1;
	EXPECT_EQ(IPis_fp_image_lite_core(bright.data(), 64, 48, &corners, &borders, 0), 0);
	EXPECT_EQ(corners, 0);
	EXPECT_EQ(borders, 0);
	std::vector<uint8_t> grey(64 * 48, 120);
	EXPECT_EQ(IPis_fp_image_lite_core(grey.data(), 64, 48, &corners, &borders, 0), 0);
	EXPECT_EQ(corners, 0);
	int32_t contrast = -1;
	EXPECT_EQ(navi_count_percentage(grey.data(), 64, 48, &contrast), -2);
	int32_t pct = -1;
	IPnavi_is_fp_image_percentage(grey.data(), 64, 48, &pct);
	EXPECT_EQ(pct, 0);
	EXPECT_EQ(navi_count_percentage(nullptr, 64, 48, &contrast), -1);
	EXPECT_EQ(IPis_fp_image_raw(grey.data(), 64, 48, 5), 0);
	EXPECT_EQ(IPis_fp_image_lite_core(grey.data(), 15, 48, nullptr, nullptr, 0), -1000);
}

// Rings of ridges around (45, 30), a bright patch at the top right and a
// grey one at the bottom left, with noise from a linear congruential
// generator. The answers below were computed by an independent script
// from the definitions.
std::vector<uint8_t> ringImage()
{
	const int w = 96, h = 64;
	std::vector<uint8_t> img(size_t(w) * h);
	unsigned seed = 5;
	for (int y = 0; y < h; ++y)
		for (int x = 0; x < w; ++x) {
			seed = seed * 1103515245u + 12345u;
			const int n = int((seed >> 16) & 0xFFFF);
			int v;
			if (x > 70 && y < 20)
				v = 250 - n % 4;
			else if (x < 20 && y > 44)
				v = 180 + n % 8;
			else {
				const int r = ((x - 45) * (x - 45) + (y - 30) * (y - 30)) / 40 % 16;
				v = 60 + (r < 8 ? r : 15 - r) * 20 + n % 23;
			}
			img[size_t(y) * w + x] = uint8_t(v);
		}
	return img;
}

TEST(FingerPresence, BlockCheckKnownAnswer)
{
	const std::vector<uint8_t> src = ringImage();
	std::vector<uint8_t> img = src;
	int32_t corners = -1, borders = -1;
	// 6 x 4 blocks, 3 of them bad; the top-right corner is bright.
	EXPECT_EQ(IPis_fp_image_lite_core(img.data(), 96, 64, &corners, &borders, 0), 214);
	EXPECT_EQ(corners, 3);
	EXPECT_EQ(borders, 7);
	EXPECT_EQ(img, src);
	EXPECT_EQ(IPis_fp_image_lite_core(img.data(), 96, 64, nullptr, nullptr, 3), 214);
	const std::vector<uint8_t> coherence = { 215, 179, 80, 72, 130, 167, 171, 131, 37, 29, 130, 182,
						 161, 102, 38, 82,  156, 186, 180, 136, 92, 127, 197, 224 };
	EXPECT_EQ(std::vector<uint8_t>(img.begin(), img.begin() + 24), coherence);
	img = src;
	EXPECT_EQ(IPis_fp_image_lite_core(img.data(), 96, 64, nullptr, nullptr, 2), 214);
	const std::vector<uint8_t> orient = { 77, 81, 255, 255, 44, 52, 70, 73, 255, 255, 60, 62,
					      55, 50, 16,  89,  75, 72, 42, 33, 12,  95,  81, 77 };
	EXPECT_EQ(std::vector<uint8_t>(img.begin(), img.begin() + 24), orient);
	// Mode 1 hands back the stretched image, before its second 3 x 3 mean.
	img = src;
	EXPECT_EQ(IPis_fp_image_lite_core(img.data(), 96, 64, nullptr, nullptr, 1), 214);
	long sum = 0, weighted = 0;
	for (size_t i = 0; i < img.size(); ++i) {
		sum += img[i];
		weighted = (weighted + long(i) * img[i]) % 1000003;
	}
	EXPECT_EQ(sum, 826514);
	EXPECT_EQ(weighted, 336697);
}

struct Patch {
	int x0, y0, x1, y1;  // columns x0 .. x1 - 1, rows y0 .. y1 - 1
	int base, spread;    // base + noise % spread
};

// 112 x 64 (7 x 4 blocks, so the border windows sit at columns 31 and 63):
// rings around (cx, cy) with patches over them, noise from a linear
// congruential generator.
std::vector<uint8_t> patchedRings(unsigned seed, int cx, int cy, int spread, std::initializer_list<Patch> patches)
{
	const int w = 112, h = 64;
	std::vector<int> noise(size_t(w) * h);
	for (int &n : noise) {
		seed = seed * 1103515245u + 12345u;
		n = int((seed >> 16) & 0xFFFF);
	}
	std::vector<uint8_t> img(size_t(w) * h);
	for (int y = 0; y < h; ++y)
		for (int x = 0; x < w; ++x) {
			const int n = noise[size_t(y) * w + x];
			const int r = ((x - cx) * (x - cx) + (y - cy) * (y - cy)) / spread % 16;
			int v = 60 + (r < 8 ? r : 15 - r) * 20 + n % 23;
			for (const Patch &p : patches)
				if (x >= p.x0 && x < p.x1 && y >= p.y0 && y < p.y1)
					v = p.base + n % p.spread;
			img[size_t(y) * w + x] = uint8_t(std::min(v, 255));
		}
	return img;
}

// Corner and border counts where a window mean sits at the level T, at the
// image mean, at coherence 79, or where T comes from a high Otsu split.
TEST(FingerPresence, BlockCheckCountsKnownAnswers)
{
	struct Case {
		std::vector<uint8_t> image;
		int score, corners, borders;
	};
	const Case cases[] = {
		{ patchedRings(186, 110, 11, 40,
			       { { 16, 33, 73, 54, 200, 1 }, { 61, 55, 92, 64, 170, 6 }, { 62, 52, 92, 64, 230, 1 },
				 { 68, 34, 112, 63, 200, 12 }, { 3, 51, 25, 64, 170, 12 } }),
		  183, 2, 6 },
		{ patchedRings(831, 72, 17, 40,
			       { { 58, 10, 112, 50, 250, 6 }, { 25, 22, 39, 43, 170, 6 }, { 75, 12, 112, 26, 120, 6 },
				 { 37, 32, 76, 41, 230, 12 }, { 51, 18, 60, 36, 240, 4 } }),
		  238, 4, 7 },
		{ patchedRings(990, 39, 5, 40, { { 23, 34, 44, 61, 240, 2 }, { 46, 5, 106, 30, 250, 6 }, { 11, 41, 55, 64, 240, 6 } }),
		  238, 4, 8 },
		{ patchedRings(661, 12, 37, 60,
			       { { 87, 46, 112, 54, 200, 4 }, { 33, 49, 91, 64, 240, 2 }, { 88, 40, 112, 50, 40, 6 },
				 { 58, 34, 67, 50, 240, 6 } }),
		  202, 3, 6 },
		{ patchedRings(13, 50, 30, 30,
			       { { 0, 0, 112, 64, 250, 5 }, { 63, 5, 81, 41, 210, 12 }, { 35, 8, 95, 43, 200, 4 },
				 { 90, 26, 112, 58, 230, 2 }, { 10, 11, 27, 33, 190, 2 } }),
		  10, 1, 2 },
	};
	for (const Case &c : cases) {
		std::vector<uint8_t> img = c.image;
		int32_t corners = -1, borders = -1;
		EXPECT_EQ(IPis_fp_image_lite_core(img.data(), 112, 64, &corners, &borders, 0), c.score) << &c - cases;
		EXPECT_EQ(corners, c.corners) << &c - cases;
		EXPECT_EQ(borders, c.borders) << &c - cases;
	}
	// Stripes of 235 and 255 have the mean 245 exactly: no finger.
	std::vector<uint8_t> stripes(96 * 48);
	for (size_t i = 0; i < stripes.size(); ++i)
		stripes[i] = i % 96 % 6 < 3 ? 235 : 255;
	int32_t corners = -1, borders = -1;
	EXPECT_EQ(IPis_fp_image_lite_core(stripes.data(), 96, 48, &corners, &borders, 0), 0);
	EXPECT_EQ(corners, 0);
	EXPECT_EQ(borders, 0);
}

TEST(FingerPresence, MedianFilter)
{
	std::vector<uint8_t> img(5 * 5, 10);
	img[12] = 250;
	img[0] = 77;  // border pixel keeps its value
	IPimage_medium_filter(img.data(), 5, 5);
	EXPECT_EQ(img[12], 10);
	EXPECT_EQ(img[0], 77);
	std::vector<uint8_t> row = { 5, 200, 9, 100 };
	fill_gray_part(row.data(), 4, 1, 100, 7);
	EXPECT_EQ(row, (std::vector<uint8_t>{ 0, 200, 2, 100 }));
	// Every inner pixel of a noisy image: the fifth smallest of its 3 x 3
	// neighbourhood as it was before the call.
	std::vector<uint8_t> noisy(9 * 7);
	unsigned seed = 9;
	for (uint8_t &v : noisy) {
		seed = seed * 1103515245u + 12345u;
		v = uint8_t(seed >> 16);
	}
	std::vector<uint8_t> want = noisy;
	for (int y = 1; y < 6; ++y)
		for (int x = 1; x < 8; ++x) {
			std::vector<uint8_t> n;
			for (int j = -1; j <= 1; ++j)
				for (int i = -1; i <= 1; ++i)
					n.push_back(noisy[size_t(y + j) * 9 + size_t(x + i)]);
			std::nth_element(n.begin(), n.begin() + 4, n.end());
			want[size_t(y) * 9 + size_t(x)] = n[4];
		}
	IPimage_medium_filter(noisy.data(), 9, 7);
	EXPECT_EQ(noisy, want);
}

// Threshold 100, amount 40: dark pixels lower their lower and right
// neighbours above 100; a pixel lowered twice (counter 2) spreads no
// further, and one lowered from a lowered pixel counts 2 at once.
TEST(FingerPresence, DilateKnownAnswer)
{
	std::vector<uint8_t> img = { 160, 0,   100, 100, 0,   0,   130, 60,  130, 130, 220, 0,   130, 220, 250,
				     0,   130, 160, 100, 220, 100, 60,  130, 60,  0,   220, 100, 250, 160, 220 };
	dilate_image(img.data(), 6, 5, 100, 40);
	const std::vector<uint8_t> want = { 160, 0,   100, 100, 0,   0,   130, 60,  90,  90,  180, 0,   130, 180, 210,
					    0,   90,  120, 100, 220, 100, 60,  90,  60,  0,   220, 100, 210, 160, 220 };
	EXPECT_EQ(img, want);
}

// Answers computed by an independent script from the definitions.
TEST(FingerPresence, DarkShareKnownAnswers)
{
	// Slanted stripes of 30 and 200 with bright streaks of 250 and more.
	std::vector<uint8_t> img(24 * 20);
	unsigned seed = 7;
	for (int y = 0; y < 20; ++y)
		for (int x = 0; x < 24; ++x) {
			seed = seed * 1103515245u + 12345u;
			const int n = int((seed >> 16) & 0xFFFF);
			img[size_t(y) * 24 + size_t(x)] =
				uint8_t((x + 2 * y) % 23 < 3 ? 250 + n % 6 : ((x * 3 + y * 2) / 6 % 2 ? 30 : 200) + n % 17);
		}
	int32_t contrast = -1, pct = -1;
	EXPECT_EQ(navi_count_percentage(img.data(), 24, 20, &contrast), 91);
	EXPECT_EQ(contrast, 167);
	IPnavi_is_fp_image_percentage(img.data(), 24, 20, &pct);
	EXPECT_EQ(pct, 91);
	// Halves of 100 and 109: contrast 9 is enough.
	std::vector<uint8_t> halves(20 * 10);
	for (size_t i = 0; i < halves.size(); ++i)
		halves[i] = i % 20 < 10 ? 100 : 109;
	EXPECT_EQ(navi_count_percentage(halves.data(), 20, 10, &contrast), 50);
	EXPECT_EQ(contrast, 9);
	IPnavi_is_fp_image_percentage(halves.data(), 20, 10, &pct);
	EXPECT_EQ(pct, 50);
}

// 48 x 48 of 100 with spikes of 100 + a in rows 6 and 7 and in columns 37
// and 38 (at 7, 16, 25, 34, 43), inside a frame of level d that the ridge
// windows never sample but that sets the Otsu gap.
std::vector<uint8_t> spikeFrame(int a, int d)
{
	std::vector<uint8_t> img(48 * 48, 100);
	for (int y = 0; y < 48; ++y)
		for (int x = 0; x < 48; ++x)
			if (y < 2 || y == 47 || x < 2 || x == 47)
				img[size_t(y) * 48 + size_t(x)] = uint8_t(d);
	for (int s : { 7, 16, 25, 34, 43 })
		for (int k : { 6, 7 }) {
			img[size_t(k) * 48 + size_t(s)] = uint8_t(100 + a);
			img[size_t(s) * 48 + size_t(k + 31)] = uint8_t(100 + a);
		}
	return img;
}

TEST(FingerPresence, RidgeTestsKnownAnswers)
{
	struct Case {
		int a, d, passed;
	};
	// Gap 10: thresholds 18 and 27, spikes of 27 pass the first only.
	// Gap 35: half of it is 17, still the defaults, so spikes of 18 fail.
	// Gap 37: thresholds 18 and 27 from h = 18; the bands at row 5 and
	// column 36 each hold two ridge lines.
	for (const Case c : { Case{ 27, 90, 2 }, Case{ 18, 65, 0 }, Case{ 20, 63, 2 } }) {
		const std::vector<uint8_t> img = spikeFrame(c.a, c.d);
		EXPECT_EQ(IPis_fp_image_raw(img.data(), 48, 48, 5), c.passed) << c.a << "," << c.d;
	}
	const std::vector<uint8_t> img = spikeFrame(20, 63);
	int32_t pct = -1;
	EXPECT_EQ(IPis_fp_image_raw_info(img.data(), 48, 48, &pct), 2);
	int32_t direct = -2;
	IPnavi_is_fp_image_percentage(img.data(), 48, 48, &direct);
	EXPECT_EQ(pct, direct);
}

TEST(FingerPresence, GeneratedFingersAgainstBlanks)
{
	for (uint32_t f = 0; f < 2; ++f) {
		// The block check needs several blocks across: the 120 x 25 sensor.
		Generated blank = generate(29, Kind::Blank, f), full = generate(29, Kind::Full, f);
		const int sb = IPis_fp_image_lite_core(blank.pixels.data(), blank.width, blank.height, nullptr, nullptr, 0);
		const int sf = IPis_fp_image_lite_core(full.pixels.data(), full.width, full.height, nullptr, nullptr, 0);
		EXPECT_LE(sb, 64) << blank.name;
		EXPECT_GE(sf, 192) << full.name;
		EXPECT_GT(IPis_fp_image_raw(full.pixels.data(), full.width, full.height, 5),
			  IPis_fp_image_raw(blank.pixels.data(), blank.width, blank.height, 5))
			<< full.name;
		int32_t pb = -1, pf = -1;
		IPis_fp_image_raw_info(blank.pixels.data(), blank.width, blank.height, &pb);
		IPis_fp_image_raw_info(full.pixels.data(), full.width, full.height, &pf);
		EXPECT_GT(pf, pb) << full.name;
	}
}

TEST(FingerPresence, OutputModesWriteMaps)
{
	Generated full = generate(29, Kind::Full, 0);
	std::vector<uint8_t> img = full.pixels;
	const int s = IPis_fp_image_lite_core(img.data(), full.width, full.height, nullptr, nullptr, 3);
	ASSERT_GT(s, 0);
	// The 7 x 1 coherence map now sits at the start of the buffer; the
	// score counts the blocks whose neighbourhood is mostly coherent.
	const int coherent = int(std::count_if(img.begin(), img.begin() + 7, [](uint8_t c) { return c > 80; }));
	EXPECT_GE(coherent, 4);
	img = full.pixels;
	EXPECT_EQ(IPis_fp_image_lite_core(img.data(), full.width, full.height, nullptr, nullptr, 2), s);
	const int marked = int(std::count(img.begin(), img.begin() + 7, 255));
	EXPECT_EQ(256 - marked * 256 / 7, s);
}

} // namespace
