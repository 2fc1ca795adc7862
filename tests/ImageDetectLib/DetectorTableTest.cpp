// The empty, coverage/partial and wet detectors over a table of generated
// sensor images: each kind must land in its own class.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "GeneratedCases.h"
#include "detect/IDEmptyCoverage.h"
#include "base/KSAlloc.h"
#include "detect/IDWet.h"

namespace {

using namespace imagedetect_test;

struct Verdict {
	int32_t emptyScore = -1, emptyClass = -1, coverage = -1, partialClass = -1;
	uint32_t wet = 0;
};

Verdict judge(const Generated &g)
{
	IDDetectParams p{};
	p.pixels = g.pixels.data();
	p.width = g.width;
	p.height = g.height;
	p.emptyHigh = 85;
	p.emptyLow = 45;
	p.waterThreshold = 50;
	p.partialThreshold = 50;
	Verdict v;
	EXPECT_EQ(IDEmptyDetection(&v.emptyScore, &v.emptyClass, p), 0) << g.name;
	EXPECT_EQ(IDCoveragePercentage(nullptr, &v.coverage, &v.partialClass, p), 0) << g.name;
	EXPECT_EQ(IDapi_wet_finger_detect(g.pixels.data(), g.width, g.height, &v.wet), 0) << g.name;
	return v;
}

// Each kind of image lands in its own class: the empty detector finds the
// blank frames, coverage and partial class tell whole from partly covered
// fingers, and the wet measure picks out the drowned ones. The 108 x 21
// crops take the entropy wet measure and the small sensor's empty score.
TEST(DetectorTable, GeneratedKindsSeparate)
{
	for (int sensor : { 19, 29 })
		for (uint32_t f = 0; f < 2; ++f)
			for (Kind k : { Kind::Blank, Kind::Full, Kind::Half, Kind::Wet }) {
				const Generated whole = generate(sensor, k, f);
				std::vector<Generated> cases{ whole };
				if (sensor == 29)
					cases.push_back(crop(whole, 108, 21));
				for (const Generated &g : cases) {
					const Verdict v = judge(g);
					SCOPED_TRACE(g.name);
					switch (k) {
					case Kind::Blank:
						EXPECT_EQ(v.emptyClass, ID_EMPTY_EMPTY);
						EXPECT_LE(v.coverage, 5);
						EXPECT_LE(v.wet, 5u);
						break;
					case Kind::Full:
						EXPECT_EQ(v.emptyClass, ID_EMPTY_FINGER);
						EXPECT_GE(v.coverage, 90);
						EXPECT_EQ(v.partialClass, ID_PARTIAL_COVERED);
						EXPECT_LE(v.wet, 5u);
						break;
					case Kind::Half:
						EXPECT_EQ(v.emptyClass, ID_EMPTY_FINGER);
						EXPECT_GE(v.coverage, 20);
						EXPECT_LE(v.coverage, 60);
						EXPECT_EQ(v.partialClass, ID_PARTIAL_PARTIAL);
						EXPECT_LE(v.wet, 5u);
						break;
					case Kind::Wet:
						EXPECT_EQ(v.emptyClass, ID_EMPTY_FINGER);
						EXPECT_GE(v.wet, g.width == 108 ? 10u : 30u);
						break;
					}
				}
			}
}

TEST(EmptyScore, Rules)
{
	EXPECT_EQ(IDgetEmptyscore(50, 50, 21, 255, 0, 0, 0, 0), 103);
	EXPECT_EQ(IDgetEmptyscore(50, 50, 22, 200, 10, 0, 0, 0), 84);
	EXPECT_EQ(IDgetEmptyscore(50, 50, 101, 255, 0, 0, 0, 0), 50);
	EXPECT_EQ(IDgetEmptyscore616(50, 50, 21, 236, 4, 0, 0, 0), 89);
	EXPECT_EQ(IDgetEmptyscore616(50, 50, 60, 200, 20, 0, 0, 0), 82);
	EXPECT_EQ(IDgetEmptyscore616(50, 50, 60, 100, 50, 0, 25, 0), 2);
	EXPECT_EQ(IDgetEmptyscore616(50, 50, 60, 100, 50, 200, 0, 230), (3 * 230 - 630) / 4 + 40);
	EXPECT_EQ(IDgetEmptyscore616(50, 50, 60, 100, 50, 200, 0, 100), 44);
	EXPECT_EQ(IDgetEmptyscore616(50, 50, 60, 100, 50, 100, 0, 100), 23);
	// A flat 250 scores ((3 x 250 - 630) >> 2) + 70 = 100: empty at emptyHigh 100.
	const std::vector<uint8_t> white(120 * 25, 250);
	IDDetectParams p{};
	p.pixels = white.data();
	p.width = 120;
	p.height = 25;
	p.emptyHigh = 100;
	p.emptyLow = 45;
	int32_t score = -1, cls = -1;
	EXPECT_EQ(IDEmptyDetection(&score, &cls, p), 0);
	EXPECT_EQ(score, 100);
	EXPECT_EQ(cls, ID_EMPTY_EMPTY);
	// Each rule at its boundary.
	struct Row {
		int range, mid1, dev1, mid3, dev3, mid2, score, score616;
	};
	const Row rows[] = {
		{ 21, 235, 4, 0, 0, 0, 46, 98 },      // not bright enough for rule 1; 616 rule 2
		{ 21, 236, 4, 0, 0, 0, 89, 89 },      // rule 1 of both
		{ 100, 191, 15, 0, 0, 0, 45, 70 + (5 * 88 - 350) / 8 },
		{ 60, 150, 39, 0, 0, 0, 29, 61 },      // 616: (5 x 55 - 350) / 8 truncates to -9
		{ 60, 149, 39, 0, 20, 0, 29, 2 },      // 616 rule 3
		{ 60, 149, 40, 190, 19, 210, 29, 40 }, // 616 rule 4
		{ 60, 149, 40, 190, 19, 209, 29, 48 }, // 616 rule 5
	};
	for (const Row &r : rows) {
		EXPECT_EQ(IDgetEmptyscore(50, 50, r.range, r.mid1, r.dev1, r.mid3, r.dev3, r.mid2), r.score) << r.mid1;
		EXPECT_EQ(IDgetEmptyscore616(50, 50, r.range, r.mid1, r.dev1, r.mid3, r.dev3, r.mid2), r.score616) << r.mid1;
	}
}

struct Owned {
	int w, h;
	IDByteImage p;
	Owned(int width, int height, uint8_t v) : w(width), h(height), p(IDAllocByteImage(width, height))
	{
		std::fill(p[0], p[0] + w * h, v);
	}
	~Owned() { IDFree2DImage(p); }
};

TEST(Coverage, UniformImagesAndClasses)
{
	Owned bright(40, 30, 240), dark(40, 30, 60), mask(40, 30, 7);
	int32_t cov = -1, t = -1, cls = -1;
	ASSERT_EQ(IPPartialDetect(mask.p, bright.p, bright.p, 0, 40, 30, &cov, &t), 0);
	EXPECT_EQ(cov, 0);
	EXPECT_EQ(mask.p[10][10], 0);
	ASSERT_EQ(IPPartialDetect(mask.p, dark.p, dark.p, 0, 40, 30, &cov, &t), 0);
	EXPECT_EQ(cov, 100);
	EXPECT_EQ(mask.p[10][10], 255);
	ASSERT_EQ(IDPartialDetection(mask.p, bright.p, 40, 30, &cov), 0);
	EXPECT_EQ(cov, 100);  // no bright-image case in the lighter variant
	ASSERT_EQ(IPCoveragePCTAPI(nullptr, dark.p, dark.p, 40, 30, 0, 50, &cov, &cls), 0);
	EXPECT_EQ(cls, ID_PARTIAL_COVERED);
	ASSERT_EQ(IPCoveragePCTAPI(nullptr, bright.p, bright.p, 40, 30, 0, 50, &cov, &cls), 0);
	EXPECT_EQ(cls, ID_PARTIAL_PARTIAL);
	// Uncovered 100 % against a threshold of 100: covered.
	ASSERT_EQ(IPCoveragePCTAPI(nullptr, bright.p, bright.p, 40, 30, 0, 100, &cov, &cls), 0);
	EXPECT_EQ(cls, ID_PARTIAL_COVERED);
	KSAllocFailAfter(0);
	EXPECT_EQ(IPCoveragePCTAPI(nullptr, dark.p, dark.p, 40, 30, 0, 50, &cov, &cls), ID_ERR_FAILED);
	KSAllocFailAfter(-1);
}

TEST(Coverage, RowProfileFillsDips)
{
	// Finger rows of 80 %, 20 % and 90 % (dark left parts) on a bright
	// background; the middle row's dip is raised to 80.
	const int w = 100, h = 3 * 20;
	Owned img(w, h, 230);
	const int share[3] = { 80, 20, 90 };
	for (int band = 0; band < 3; ++band)
		for (int y = band * 20; y < band * 20 + 20; ++y)
			for (int x = 0; x < w * share[band] / 100; ++x)
				img.p[y][x] = 30;
	int32_t cov = -1, t = -1;
	ASSERT_EQ(IPPartialDetect(nullptr, img.p, img.p, 250, w, h, &cov, &t), 0);
	// The 13 x 13 minimum widens each dark run by 6 pixels.
	EXPECT_GE(cov, 80);
	EXPECT_LE(cov, 90);
}

TEST(Coverage, ErosionSeparationAndBrightLevel)
{
	// Levels `dark` in columns 0..39 and `bright` elsewhere of 100 x 20: the
	// 13 x 13 minimum widens the dark part to 46 columns, wf x wb =
	// 0.46 x 0.54. 30 / 230: separation 200^2 x 0.2484, split: 46 %;
	// 150 / 230: 80^2 x 0.2484 = 1590, split; 155 / 230: 75^2 x 0.2484 =
	// 1397, no split, mid level 192: all finger.
	struct Case {
		uint8_t dark, bright;
		int32_t coverage;
	};
	for (const Case c : { Case{ 30, 230, 46 }, Case{ 150, 230, 46 }, Case{ 155, 230, 100 } }) {
		Owned img(100, 20, c.bright);
		for (int y = 0; y < 20; ++y)
			for (int x = 0; x < 40; ++x)
				img.p[y][x] = c.dark;
		int32_t cov = -1, t = -1;
		ASSERT_EQ(IPPartialDetect(nullptr, img.p, img.p, 250, 100, 20, &cov, &t), 0);
		EXPECT_EQ(cov, c.coverage) << int(c.dark);
	}
	// Without a split a mid level above 210 is an empty sensor.
	for (auto [level, want] : { std::pair{ uint8_t(210), 100 }, { uint8_t(211), 0 } }) {
		Owned flat(40, 30, level);
		int32_t cov = -1, t = -1;
		ASSERT_EQ(IPPartialDetect(nullptr, flat.p, flat.p, 0, 40, 30, &cov, &t), 0);
		EXPECT_EQ(cov, want) << int(level);
	}
	// Up to range 199 the normalised image is eroded, above it the raw one
	// (here flat 240: empty).
	Owned raw(100, 20, 240), normalised(100, 20, 230);
	for (int y = 0; y < 20; ++y)
		for (int x = 0; x < 40; ++x)
			normalised.p[y][x] = 30;
	for (auto [range, want] : { std::pair{ 199, 46 }, { 200, 0 } }) {
		int32_t cov = -1, t = -1;
		ASSERT_EQ(IPPartialDetect(nullptr, raw.p, normalised.p, range, 100, 20, &cov, &t), 0);
		EXPECT_EQ(cov, want) << range;
	}
}

// The empty detector's own images: statistics of the image without a
// 2-pixel border, the 7 x 7 maximum of it, the class boundaries and the
// failure class.
TEST(EmptyScore, DetectionApiImagesAndClasses)
{
	int32_t score = -1, cls = -1;
	// Flat 250 but for rows and columns 3 and w - 4 / h - 4 at 0: the
	// crop and its own 2-pixel interior leave them out, so rule 1 gives
	// ((3 x 250 - 630) >> 2) + 70 = 100.
	Owned framed(120, 25, 250);
	for (int x = 0; x < 120; ++x)
		framed.p[3][x] = framed.p[21][x] = 0;
	for (int y = 0; y < 25; ++y)
		framed.p[y][3] = framed.p[y][116] = 0;
	// A score equal to emptyLow is doubtful, one below it finger.
	struct Row {
		int high, low, cls;
	};
	for (const Row r : { Row{ 101, 100, ID_EMPTY_DOUBTFUL }, Row{ 101, 101, ID_EMPTY_FINGER },
			     Row{ 100, 45, ID_EMPTY_EMPTY } }) {
		ASSERT_EQ(IDEmptyDetectionAPI(framed.p, 120, 25, r.high, r.low, 0, &score, &cls), 0);
		EXPECT_EQ(score, 100);
		EXPECT_EQ(cls, r.cls) << r.high << " " << r.low;
	}
	// 108 x 21: flat 250 with five 8 x 8 blocks of 150 (rows 6..13, columns
	// 20j + 6 ..). mid1 = (150 + 249) / 2 = 199 with deviation 49, so
	// rules 1 and 2 fail (range 100); the smoothed image stays near 235,
	// flat. The 7 x 7 maximum keeps a 2 x 2 core of each block (20 pixels,
	// above the 1 % trim): mid2 = 199, rule 5 gives 199 / 25 + 40 = 47.
	// A 9 x 9 maximum would clear the blocks (mid2 250, score 70).
	Owned blocks(108, 21, 250);
	for (int j = 0; j < 5; ++j)
		for (int y = 6; y < 14; ++y)
			for (int x = 20 * j + 6; x < 20 * j + 14; ++x)
				blocks.p[y][x] = 150;
	ASSERT_EQ(IDEmptyDetectionAPI(blocks.p, 108, 21, 85, 45, 100, &score, &cls), 0);
	EXPECT_EQ(score, 47);
	EXPECT_EQ(cls, ID_EMPTY_DOUBTFUL);
	// Only 108 x 21 takes the small sensor's score: flat 200 (mid1 200,
	// deviation 0, range 0) scores 70 + (5 x 100 - 350) / 8 = 88 there and
	// 200 / 255 x 50 = 39 at any other size.
	struct Size {
		int w, h;
		int32_t score;
	};
	for (const Size s : { Size{ 108, 21, 88 }, Size{ 108, 22, 39 }, Size{ 107, 21, 39 } }) {
		Owned flat(s.w, s.h, 200);
		ASSERT_EQ(IDEmptyDetectionAPI(flat.p, s.w, s.h, 85, 45, 0, &score, &cls), 0);
		EXPECT_EQ(score, s.score) << s.w << " x " << s.h;
	}
	// Any failed allocation (work images or the maximum filter's): -1001
	// with class -1.
	int failures = 0;
	for (long n = 0; n < 64; ++n) {
		KSAllocFailAfter(n);
		cls = 7;
		const int rc = IDEmptyDetectionAPI(framed.p, 120, 25, 85, 45, 0, &score, &cls);
		KSAllocFailAfter(-1);
		if (rc == 0)
			break;
		++failures;
		EXPECT_EQ(rc, ID_ERR_ALLOC) << n;
		EXPECT_EQ(cls, -1) << n;
	}
	EXPECT_GE(failures, 1);
}

// The lighter variant on 100 x 80 with a 9 x 9 square of 30 in the middle:
// the 7 x 7 minimum widens it to rows 32..46, columns 42..56 (225 pixels,
// 2.8 %, truncated to 2), wf x wb = 0.0273. Background 230: range 199, the
// stretch to 0 / 255 separates by 255^2 x 0.0273 = 1777, a split. Background
// 231: range 200, the raw image separates by 201^2 x 0.0273 = 1104, no
// split: coverage 100 and the whole mask 255.
TEST(Coverage, LighterVariantSourceSplitAndMask)
{
	struct Case {
		uint8_t bright;
		int32_t coverage;
		uint8_t outside;
	};
	for (const Case c : { Case{ 230, 2, 0 }, Case{ 231, 100, 255 } }) {
		Owned img(100, 80, c.bright), mask(100, 80, 7);
		for (int y = 35; y < 44; ++y)
			for (int x = 45; x < 54; ++x)
				img.p[y][x] = 30;
		int32_t cov = -1;
		ASSERT_EQ(IDPartialDetection(mask.p, img.p, 100, 80, &cov), 0);
		EXPECT_EQ(cov, c.coverage) << int(c.bright);
		EXPECT_EQ(mask.p[32][42], 255) << int(c.bright);
		EXPECT_EQ(mask.p[46][56], 255) << int(c.bright);
		EXPECT_EQ(mask.p[31][42], c.outside) << int(c.bright);
		EXPECT_EQ(mask.p[46][57], c.outside) << int(c.bright);
		EXPECT_EQ(mask.p[0][0], c.outside) << int(c.bright);
	}
	// A failed work image gives -1001; the minimum filter's own allocation
	// (the last one) gives -1000.
	Owned img(20, 20, 100);
	std::vector<int> codes;
	for (long n = 0; n < 64; ++n) {
		KSAllocFailAfter(n);
		int32_t cov = -1;
		const int rc = IDPartialDetection(nullptr, img.p, 20, 20, &cov);
		KSAllocFailAfter(-1);
		if (rc == 0)
			break;
		codes.push_back(rc);
	}
	ASSERT_GE(codes.size(), 2u);
	EXPECT_EQ(codes.back(), ID_ERR_FAILED);
	codes.pop_back();
	for (int rc : codes)
		EXPECT_EQ(rc, ID_ERR_ALLOC);
}

TEST(WetMeasures, ConstantImageGivesTheBias)
{
	std::vector<uint8_t> flat(120 * 25, 100);
	uint32_t wet = 77;
	EXPECT_EQ(IDapi_wet_finger_detect(flat.data(), 120, 25, &wet), 0);
	EXPECT_EQ(wet, 2u);
	std::vector<uint8_t> map(120 * 25, 9);
	EXPECT_EQ(IDcount_dark_percentage_bias(map.data(), flat.data(), 120, 25, 3, 128, 10, 99, &wet), 0);
	EXPECT_EQ(wet, 99u);
	EXPECT_EQ(map, std::vector<uint8_t>(120 * 25, 9));
	EXPECT_EQ(IDapi_wet_finger_detect(nullptr, 120, 25, &wet), ID_ERR_ALLOC);
	// Too narrow for the line histograms.
	EXPECT_EQ(IDget_wet_percentage(flat.data(), 20, 25, &wet), ID_ERR_FAILED);
}

// 120 x 25 from a linear congruential generator: columns 0 .. a - 1 black,
// the next m columns at v + noise % s, the rest near white.
std::vector<uint8_t> threeLevels(unsigned seed, int a, int m, int v, int s)
{
	std::vector<uint8_t> img(120 * 25);
	for (int y = 0; y < 25; ++y)
		for (int x = 0; x < 120; ++x) {
			seed = seed * 1103515245u + 12345u;
			const int n = int((seed >> 16) & 0xFFFF);
			img[size_t(y) * 120 + size_t(x)] = uint8_t(x < a ? n % 2 : x < a + m ? v + n % s : 250 + n % 3);
		}
	return img;
}

// Known answers computed by an independent script from the definitions.
TEST(WetMeasures, DarkAndFlatKnownAnswers)
{
	struct Case {
		std::vector<uint8_t> image;
		uint32_t wet;
		long marked;
	};
	// In the first the Otsu threshold of the local means lies above 100;
	// in the second some local means equal it.
	const Case cases[] = { { threeLevels(244, 23, 74, 104, 5), 72, 2119 },
			       { threeLevels(732, 18, 65, 123, 9), 24, 665 },
			       { threeLevels(890, 20, 68, 89, 5), 64, 1875 } };
	for (const Case &c : cases) {
		uint32_t wet = 0;
		EXPECT_EQ(IDapi_wet_finger_detect(c.image.data(), 120, 25, &wet), 0);
		EXPECT_EQ(wet, c.wet);
		std::vector<uint8_t> map(120 * 25, 9);
		EXPECT_EQ(IDcount_dark_percentage_bias(map.data(), c.image.data(), 120, 25, 3, 128, 10, 2, &wet), 0);
		EXPECT_EQ(wet, c.wet);
		EXPECT_EQ(std::count(map.begin(), map.end(), 255), c.marked);
		EXPECT_EQ(std::count(map.begin(), map.end(), 9), 120 * 25 - c.marked);
	}
}

TEST(WetMeasures, EntropyKnownAnswers)
{
	// Levels 20, 39, 40, 120 and 200 scattered over 150: entropy sum 593;
	// the second also has dark pixels in column 0, which no count takes
	// (sum 599).
	auto scattered = [](unsigned seed, bool darkFirstColumn) {
		std::vector<uint8_t> img(108 * 21);
		for (int y = 0; y < 21; ++y)
			for (int x = 0; x < 108; ++x) {
				seed = seed * 1103515245u + 12345u;
				const int n = int((seed >> 16) & 0xFFFF);
				const uint8_t levels[5] = { 20, 39, 40, 120, 200 };
				img[size_t(y) * 108 + size_t(x)] = (n >> 4) % 7 < (x * y) % 5 ? levels[n % 5] : 150;
			}
		for (int y = 0; darkFirstColumn && y < 21; y += 3)
			img[size_t(y) * 108] = 10;
		return img;
	};
	uint32_t wet = 77;
	for (const auto &[img, want] : { std::pair{ scattered(12, false), 3u }, std::pair{ scattered(13, true), 4u } }) {
		EXPECT_EQ(IDget_wet_percentage(img.data(), 108, 21, &wet), 0);
		EXPECT_EQ(wet, want);
		EXPECT_EQ(IDapi_wet_finger_detect(img.data(), 108, 21, &wet), 0);
		EXPECT_EQ(wet, want);
	}
	// A staircase gives every row and every column its own count: 7 bits
	// each, a sum of 1400, capped at 100.
	std::vector<uint8_t> stairs(130 * 130);
	for (int y = 0; y < 130; ++y)
		for (int x = 0; x < 130; ++x)
			stairs[size_t(y) * 130 + size_t(x)] = x < y ? 30 : 200;
	EXPECT_EQ(IDget_wet_percentage(stairs.data(), 130, 130, &wet), 0);
	EXPECT_EQ(wet, 100u);
	// Only 108 x 21 takes the entropy measure: a flat 108 x 20 gets the bias.
	const std::vector<uint8_t> flat(108 * 21, 100);
	EXPECT_EQ(IDapi_wet_finger_detect(flat.data(), 108, 21, &wet), 0);
	EXPECT_EQ(wet, 0u);
	EXPECT_EQ(IDapi_wet_finger_detect(flat.data(), 108, 20, &wet), 0);
	EXPECT_EQ(wet, 2u);
}

TEST(Quality, EntriesRunTheBlockNetwork)
{
	std::vector<uint8_t> img(120 * 25, 128);
	int32_t score = -1, pct = -1;
	EXPECT_EQ(IDapi_get_img_qty(img.data(), 120, 25, &score), 0);
	EXPECT_GE(score, 0);
	std::vector<uint8_t> big(132 * 32, 128);
	EXPECT_EQ(IDapi_get_img_qty617(big.data(), 132, 32, &pct, &score), 0);
	EXPECT_GE(pct, 0);
	EXPECT_LE(pct, 100);
	EXPECT_EQ(IDapi_get_img_qty616(img.data(), 100, 20, &pct, &score), ID_ERR_FAILED);
	EXPECT_EQ(IDapi_get_img_qty616(nullptr, 120, 25, &pct, &score), ID_ERR_ALLOC);
}

} // namespace
