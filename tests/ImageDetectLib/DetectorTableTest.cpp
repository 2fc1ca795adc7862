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
