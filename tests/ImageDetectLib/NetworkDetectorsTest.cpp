// Water detection, image type and palm entries, and the VDM coverage
// check. The water tables here are built in the test: all weights 0 and
// chosen output biases, so the logits, and with them the percentages, are
// known without running a trained network.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "../ZediAlgorithmBase/PassThroughTables.h"
#include "GeneratedCases.h"
#include "base/KSAlloc.h"
#include "detect/IDImageType.h"
#include "detect/IDVdmCoverage.h"
#include "detect/IDWater.h"

namespace {

using namespace imagedetect_test;
using nettables::framedWindow;
using nettables::percent1;

std::vector<int32_t> waterTable(int32_t bias0, int32_t bias1)
{
	std::vector<int32_t> t(ID_WATER_WEIGHT_COUNT, 0);
	t[ID_WATER_WEIGHT_COUNT - 2] = bias0;
	t[ID_WATER_WEIGHT_COUNT - 1] = bias1;
	return t;
}

IDDetectParams params(const Generated &g, const ml_weight_table *water)
{
	IDDetectParams p{};
	p.pixels = g.pixels.data();
	p.width = g.width;
	p.height = g.height;
	IDImageType_sensordefault(&p, 29);
	p.waterWeights = water;
	return p;
}

TEST(Softmax, EqualAndDistantLogits)
{
	int32_t pct[2];
	IDsoftmax2(100, 100, pct);
	EXPECT_EQ(pct[0], 50);
	EXPECT_EQ(pct[1], 50);
	IDsoftmax2(0, 256 * 20, pct);  // e^-20: nothing left of class 0
	EXPECT_EQ(pct[0], 0);
	EXPECT_EQ(pct[1], 100);
	IDsoftmax2(256, 0, pct);  // e / (e + 1)
	EXPECT_EQ(pct[0], 73);
	// 4000 apart: the smaller exponent is 4095 - 4000 = 95, which still
	// gives e = 1 against about 8.85e6, so class 0 stays below 100.
	IDsoftmax2(0, -4000, pct);
	EXPECT_EQ(pct[0], 99);
	EXPECT_EQ(pct[1], 0);
}

TEST(Water, OwnNetworkFollowsBiasShift)
{
	const Generated g = generate(29, Kind::Full, 0);
	const auto equal = waterTable(0, 0);
	const ml_weight_table t{ equal.data(), equal.size() };
	// Equal logits: class 0 (water) wins the tie.
	EXPECT_EQ(IDres_water_identifier_filter(g.pixels.data(), g.width, g.height, &t, -1), ID_WATER);
	EXPECT_EQ(IDres_water_identifier_filter(g.pixels.data(), g.width, g.height, &t, 72), ID_WATER);
	// A shift below 72 lowers the water bias.
	EXPECT_EQ(IDres_water_identifier_filter(g.pixels.data(), g.width, g.height, &t, 70), ID_NO_WATER);
	const auto dead = waterTable(-70000 * 256, -70000 * 256);
	const ml_weight_table d{ dead.data(), dead.size() };
	EXPECT_EQ(IDres_water_identifier_filter(g.pixels.data(), g.width, g.height, &d, -1), -1);
	const ml_weight_table shortTable{ equal.data(), equal.size() - 1 };
	EXPECT_EQ(IDres_water_identifier_filter(g.pixels.data(), g.width, g.height, &shortTable, -1), -1);
	EXPECT_EQ(IDres_water_identifier_filter(g.pixels.data(), 100, 20, &t, -1), -1);
	// Logits of exactly -65535 give no class; hidden values of -1000 (fully
	// connected biases) would lift them if the ReLU let them through, with
	// every last-layer weight -1000.
	auto floorTable = waterTable(-65535 * 256, -65535 * 256);
	for (int i = 0; i < 16; ++i) {
		floorTable[size_t(ID_WATER_WEIGHT_COUNT - 34 - 16 + i)] = -1000 * 256;
		floorTable[size_t(ID_WATER_WEIGHT_COUNT - 34 + 2 * i)] = -1000;
		floorTable[size_t(ID_WATER_WEIGHT_COUNT - 34 + 2 * i + 1)] = -1000;
	}
	const ml_weight_table f{ floorTable.data(), floorTable.size() };
	EXPECT_EQ(IDres_water_identifier_filter(g.pixels.data(), g.width, g.height, &f, -1), -1);
	// a = 73 adds 16384 to the water bias and takes it from the other:
	// logits 64 and 100 - 64.
	const auto apart = waterTable(0, 100 * 256);
	const ml_weight_table a{ apart.data(), apart.size() };
	EXPECT_EQ(IDres_water_identifier_filter(g.pixels.data(), g.width, g.height, &a, 73), ID_WATER);
	EXPECT_EQ(IDres_water_identifier_filter(g.pixels.data(), g.width, g.height, &a, -1), ID_NO_WATER);
}

TEST(Water, ThresholdDecides)
{
	const Generated g = generate(29, Kind::Full, 0);
	const auto equal = waterTable(0, 0);
	const ml_weight_table t{ equal.data(), equal.size() };
	IDDetectParams p = params(g, &t);
	int32_t pct = -1, cls = -1;
	for (auto [threshold, want] : { std::pair{ 0, ID_WATER }, { 50, ID_WATER }, { 51, ID_NO_WATER }, { -1, ID_WATER } }) {
		p.waterThreshold = threshold;
		ASSERT_EQ(IDWaterDetect(&pct, &cls, p), 0);
		EXPECT_EQ(pct, 50);
		EXPECT_EQ(cls, want) << threshold;
	}
	// Logits 0 and 57: 44 % water, below the default threshold 50.
	const auto dry = waterTable(0, 57 * 256);
	const ml_weight_table d{ dry.data(), dry.size() };
	p.waterWeights = &d;
	p.waterThreshold = -1;
	ASSERT_EQ(IDWaterDetect(&pct, &cls, p), 0);
	EXPECT_EQ(pct, 44);
	EXPECT_EQ(cls, ID_NO_WATER);
	// 132 x 33 takes the 108 x 20 window and its network.
	const std::vector<uint8_t> tall(132 * 33, 120);
	p.pixels = tall.data();
	p.width = 132;
	p.height = 33;
	p.waterWeights = &t;
	ASSERT_EQ(IDWaterDetect(&pct, &cls, p), 0);
	EXPECT_EQ(pct, 50);
	p = params(g, &t);
	p.waterWeights = nullptr;
	EXPECT_EQ(IDWaterDetect(&pct, &cls, p), ID_ERR_FAILED);
	// A window larger than the image is refused.
	p = params(g, &t);
	p.width = 100;
	p.height = 20;
	EXPECT_EQ(IDWaterDetect(&pct, &cls, p), ID_ERR_FAILED);
}

// A water table whose other (non-water) output is max(0, v) of one plane's
// value v at window position (4 cx, 4 cy) (the stride-2 convolutions hand
// channel 0 on) and whose water output is the constant `water`.
std::vector<int32_t> waterReads(int plane, int cx, int cy, int32_t water)
{
	return nettables::passThrough<ID_WATER_WEIGHT_COUNT>({ { 2, 4, plane }, { 4, 8, 0 } },
							     { 1080, 16, { (cy * 27 + cx) * 8 }, 2, 1, { water, 0 } });
}

// Image `w` x `h` of level `fill` with the listed pixels set.
struct Pixel {
	int x, y;
	uint8_t v;
};
std::vector<uint8_t> levelImage(int w, int h, uint8_t fill, std::initializer_list<Pixel> set)
{
	std::vector<uint8_t> img(size_t(w) * size_t(h), fill);
	for (const Pixel &p : set)
		img[size_t(p.y * w + p.x)] = p.v;
	return img;
}

// Left half `hi`, right half `lo`: the trimmed range is hi - lo - 1 (the
// top level counts from one below it), the stretch makes `hi` 255.
std::vector<uint8_t> halves(int w, int h, uint8_t hi, uint8_t lo)
{
	std::vector<uint8_t> img(size_t(w) * size_t(h));
	for (int y = 0; y < h; ++y)
		for (int x = 0; x < w; ++x)
			img[size_t(y * w + x)] = x < w / 2 ? hi : lo;
	return img;
}

// With the water output at v the logits tie (water, 50 %); one below it
// the other output wins (49 %): that pins the plane value v.
void expectPlaneValue(const std::vector<uint8_t> &img, int w, int h, int plane, int cx, int cy, int32_t v,
		      bool viaDetect, const std::string &what)
{
	for (int32_t water : { v, v - 1 }) {
		const auto t = waterReads(plane, cx, cy, water);
		const ml_weight_table table{ t.data(), t.size() };
		const bool wet = water == v;
		EXPECT_EQ(IDres_water_identifier_filter(img.data(), w, h, &table, -1), wet ? ID_WATER : ID_NO_WATER)
			<< what << " water output " << water;
		if (!viaDetect)
			continue;
		int32_t pct[2] = { -7, -7 }, cls = -7;
		ASSERT_EQ(ID_water_detect(img.data(), w, h, &table, 50, pct, &cls), ID_OK) << what;
		EXPECT_EQ(pct[0], wet ? 50 : 49) << what << " water output " << water;
		EXPECT_EQ(cls, wet ? ID_WATER : ID_NO_WATER) << what;
	}
}

TEST(Water, PlanesOfTheCentralWindow)
{
	struct Case {
		const char *what;
		std::vector<uint8_t> img;
		int w, h, plane, cx, cy;
		int32_t v;
	};
	const Case cases[] = {
		// 20 x 200 - 2550
		{ "grey level", levelImage(108, 20, 200, {}), 108, 20, 0, 0, 0, 1450 },
		// 4 x 200 - 4 x 60 = 560: 20 x 560 - 2550
		{ "laplacian", levelImage(108, 20, 200, { { 4, 4, 60 } }), 108, 20, 1, 1, 1, 8650 },
		// corner: two neighbours outside count 0: 200 + 200 - 4 x 50 = 200
		{ "corner laplacian", levelImage(108, 20, 200, { { 0, 0, 50 } }), 108, 20, 1, 0, 0, 1450 },
		// 132 x 33 takes the 108 x 20 window from column 12, row 13 / 2 = 6
		{ "window corner", levelImage(132, 33, 100, { { 12, 6, 200 } }), 132, 33, 0, 0, 0, 1450 },
	};
	for (const Case &c : cases) {
		ASSERT_LT(image_data_range_roi(c.img.data(), c.w, c.h), 33) << c.what;  // fed unstretched
		expectPlaneValue(c.img, c.w, c.h, c.plane, c.cx, c.cy, c.v, true, c.what);
	}
	// The filter stretches an image whose range lies in 33..100: the left
	// half then reads 255 (20 x 255 - 2550 = 2550), else its own level.
	struct Range {
		uint8_t hi;
		int range;
		int32_t v;
	};
	for (const Range &r : { Range{ 133, 32, 110 }, { 134, 33, 2550 }, { 201, 100, 2550 }, { 202, 101, 1490 } }) {
		const auto img = halves(108, 20, r.hi, 100);
		ASSERT_EQ(image_data_range_roi(img.data(), 108, 20), r.range);
		expectPlaneValue(img, 108, 20, 0, 0, 0, r.v, false, "range " + std::to_string(r.range));
	}
}

TEST(Water, RangePicksTheStretchedImage)
{
	// Raw 150 reads 20 x 150 - 2550 = 450, the stretched image 200 reads
	// 1450; a water output of 1000 lies between them.
	const auto t = waterReads(0, 0, 0, 1000);
	const ml_weight_table table{ t.data(), t.size() };
	const auto raw = levelImage(108, 20, 150, {}), stretched = levelImage(108, 20, 200, {});
	for (auto [range, wet] : { std::pair{ 32, true }, { 33, false }, { 100, false }, { 101, true } }) {
		int32_t pct = -7, cls = -7;
		ASSERT_EQ(ID_WaterDetectApi(raw.data(), stretched.data(), 108, 20, 50, &table, range, &pct, &cls), ID_OK);
		EXPECT_EQ(cls, wet ? ID_WATER : ID_NO_WATER) << range;
		EXPECT_EQ(pct, percent1(wet ? 1000 - 450 : 1000 - 1450)) << range;
	}
	// The detector entry measures the range itself: left half 134 over 100
	// is range 33 and is stretched (2550 beats 2000); 133 (range 32) is not
	// (110).
	const auto u = waterReads(0, 0, 0, 2000);
	const ml_weight_table high{ u.data(), u.size() };
	for (auto [hi, wet] : { std::pair{ uint8_t(133), true }, { uint8_t(134), false } }) {
		const auto img = halves(108, 20, hi, 100);
		IDDetectParams p{};
		p.pixels = img.data();
		p.width = 108;
		p.height = 20;
		p.waterThreshold = 50;
		p.waterWeights = &high;
		int32_t pct = -7, cls = -7;
		ASSERT_EQ(IDWaterDetect(&pct, &cls, p), ID_OK);
		EXPECT_EQ(cls, wet ? ID_WATER : ID_NO_WATER) << int(hi);
	}
}

TEST(ImageType, DefaultsAndRules)
{
	IDDetectParams p{};
	IDImageType_sensordefault(&p, 19);
	EXPECT_EQ(p.emptyHigh, 95);
	IDImageType_sensordefault(&p, 20);
	EXPECT_EQ(p.emptyHigh, 91);
	IDImageType_sensordefault(&p, 14);
	EXPECT_EQ(p.emptyHigh, 85);
	EXPECT_EQ(p.emptyLow, 45);
	EXPECT_EQ(p.waterThreshold, 50);
	EXPECT_EQ(p.partialThreshold, 50);
	int32_t palm = 0;
	IDImageType_sensorpalmdefault(&palm);
	EXPECT_EQ(palm, 50);
}

TEST(ImageType, GeneratedImages)
{
	// A water table that never calls water (class 1 far ahead).
	const auto dry = waterTable(0, 256 * 256 * 40);
	const ml_weight_table t{ dry.data(), dry.size() };
	struct Row {
		Kind kind;
		int32_t type;
	} rows[] = { { Kind::Blank, ID_TYPE_EMPTY }, { Kind::Full, ID_TYPE_COVERED }, { Kind::Half, ID_TYPE_PARTIAL } };
	for (const Row &r : rows) {
		const Generated g = generate(29, r.kind, 0);
		int32_t scores[3] = { -9, -9, -9 }, type = -9;
		std::vector<uint8_t> mask(g.pixels.size(), 7);
		ASSERT_EQ(IDImageType_mask(mask.data(), scores, &type, params(g, &t)), 0) << g.name;
		EXPECT_EQ(type, r.type) << g.name;
		EXPECT_EQ(scores[1], 0) << g.name;
		const long finger = std::count(mask.begin(), mask.end(), 255);
		EXPECT_NEAR(double(finger) * 100 / mask.size(), scores[2], 1.0) << g.name;
		int32_t plain = -9;
		ASSERT_EQ(IDImageType(scores, &plain, params(g, &t)), 0);
		EXPECT_EQ(plain, type);
	}
	// Wet whenever the water network says so over a finger.
	const auto wet = waterTable(256 * 256 * 40, 0);
	const ml_weight_table w{ wet.data(), wet.size() };
	const Generated g = generate(29, Kind::Full, 0);
	int32_t scores[3], type = -9;
	ASSERT_EQ(IDImageType(scores, &type, params(g, &w)), 0);
	EXPECT_EQ(type, ID_TYPE_WET);
	EXPECT_EQ(scores[1], 100);
	// A failing detector: type -1 and its result.
	IDDetectParams none = params(g, nullptr);
	EXPECT_EQ(IDImageType(scores, &type, none), ID_ERR_FAILED);
	EXPECT_EQ(type, -1);
}

// A flat 250 has empty score 100, coverage 0 (a bright image without a
// split) and so partial class 4; the water table with equal biases gives
// 50 % water. The thresholds pick the rule.
TEST(ImageType, RulesOnAFlatBrightImage)
{
	const std::vector<int32_t> equal = waterTable(0, 0);
	const ml_weight_table water{ equal.data(), equal.size() };
	struct Case {
		int width, emptyHigh, emptyLow, waterThreshold, type;
	};
	const Case cases[] = {
		{ 120, 101, 0, 101, ID_TYPE_PARTIAL },  // doubtful, coverage 0 >= 0 x 3 / 4: the partial class
		{ 121, 101, 0, 101, ID_TYPE_DOUBTFUL }, // not the 120 x 25 sensor: doubtful, no water
		{ 120, 100, 45, 101, ID_TYPE_EMPTY },   // empty, no water
		{ 120, 200, 150, 50, ID_TYPE_WET },     // finger class and 50 % water at threshold 50
		{ 120, 200, 150, 51, ID_TYPE_PARTIAL }, // finger class, dry: the partial class
	};
	for (const Case &c : cases) {
		const std::vector<uint8_t> white(size_t(c.width) * 25, 250);
		IDDetectParams p{};
		p.pixels = white.data();
		p.width = c.width;
		p.height = 25;
		p.emptyHigh = c.emptyHigh;
		p.emptyLow = c.emptyLow;
		p.waterThreshold = c.waterThreshold;
		p.partialThreshold = 50;
		p.waterWeights = &water;
		int32_t scores[3] = { -1, -1, -1 }, type = -7;
		EXPECT_EQ(IDImageType(scores, &type, p), 0);
		EXPECT_EQ(type, c.type) << c.width << " " << c.emptyHigh << " " << c.emptyLow << " " << c.waterThreshold;
		EXPECT_EQ(scores[0], 100);
		EXPECT_EQ(scores[1], 50);
		EXPECT_EQ(scores[2], 0);
	}
}

TEST(ImageType, NetworksRefuseWrongInput)
{
	std::vector<uint8_t> img(120 * 25, 100);
	std::vector<int32_t> five(ID_FIVE_CLASS_WEIGHT_COUNT, 0);
	const ml_weight_table t{ five.data(), five.size() };
	EXPECT_EQ(IPres_image_type_identifier_filter_528(img.data(), 120, 25, &t), -1);  // all outputs 0
	five[ID_FIVE_CLASS_WEIGHT_COUNT - 3] = 256 * 256;  // bias of output 2
	EXPECT_EQ(IPres_image_type_identifier_filter_528(img.data(), 120, 25, &t), 2);
	EXPECT_EQ(IPres_image_type_identifier_filter_528(img.data(), 108, 20, &t), -1);
	const ml_weight_table shortTable{ five.data(), 100 };
	EXPECT_EQ(IPres_image_type_identifier_filter_528(img.data(), 120, 25, &shortTable), -1);
	int32_t out = 0;
	EXPECT_EQ(IDimage_type_general(nullptr, 120, 25, &t, &out), ID_ERR_ALLOC);
	EXPECT_EQ(IDpalm_touch_general(img.data(), 120, 25, nullptr, &out), ID_ERR_ALLOC);
	EXPECT_EQ(IPpalm_touch_ZE617(img.data(), 120, 25, &t, &out, -1), -1);
}

TEST(Water, RefusedTableIsAFailureNotDryness)
{
	// A table the network cannot take used to read as "0 % water, no water".
	const Generated g = generate(29, Kind::Full, 0);
	const auto equal = waterTable(0, 0);
	const ml_weight_table shortTable{ equal.data(), equal.size() - 1 };
	int32_t pct = -7, cls = -7;
	EXPECT_EQ(IDWaterDetect(&pct, &cls, params(g, &shortTable)), ID_ERR_FAILED);
	EXPECT_EQ(pct, -7);
	EXPECT_EQ(cls, -7);
	int32_t scores[3], type = 0;
	EXPECT_EQ(IDImageType(scores, &type, params(g, &shortTable)), ID_ERR_FAILED);
	EXPECT_EQ(type, -1);
	// The 132 x 32 window runs the larger network, which refuses the
	// 108 x 20 network's table, and the other way round.
	const std::vector<uint8_t> big(132 * 32, 120);
	const ml_weight_table small{ equal.data(), equal.size() };
	int32_t percent[2] = { -7, -7 };
	EXPECT_EQ(ID_water_detect(big.data(), 132, 32, &small, 50, percent, &cls), ID_ERR_FAILED);
	EXPECT_EQ(percent[0], -7);
	const std::vector<int32_t> large(34214, 0);
	const ml_weight_table largeTable{ large.data(), large.size() };
	EXPECT_EQ(ID_water_detect(big.data(), 132, 32, &largeTable, 50, percent, &cls), ID_OK);
	EXPECT_EQ(percent[0], 50);
	EXPECT_EQ(cls, ID_WATER);
	EXPECT_EQ(ID_water_detect(g.pixels.data(), g.width, g.height, &largeTable, 50, percent, &cls), ID_ERR_FAILED);
}

TEST(PalmWrappers, GeneralReportsTheRO616Result)
{
	// Palm while 900 >= two window samples of max(0, 20p - 2550): p <= 150.
	const auto t = nettables::palm616(900);
	const ml_weight_table table{ t.data(), t.size() };
	int32_t palm = -7;
	EXPECT_EQ(IDpalm_touch_general(framedWindow(150, 151).data(), 120, 30, &table, &palm), ID_OK);
	EXPECT_EQ(palm, 1);
	EXPECT_EQ(IDpalm_touch_general(framedWindow(151, 150).data(), 120, 30, &table, &palm), ID_OK);
	EXPECT_EQ(palm, 0);
	const std::vector<uint8_t> narrow(100 * 20, 150);
	EXPECT_EQ(IDpalm_touch_general(narrow.data(), 100, 20, &table, &palm), ID_ERR_FAILED);
	EXPECT_EQ(palm, -1);
	EXPECT_EQ(IDpalm_touch_general(nullptr, 120, 30, &table, &palm), ID_ERR_ALLOC);
}

// Left half `lo`, right half `hi`, and `probe` at (0,0), (4,0), (0,4) and
// (4,4), the points the packed palm tables read.
std::vector<uint8_t> twoLevels(int w, int h, uint8_t lo, uint8_t hi, uint8_t probe)
{
	std::vector<uint8_t> img(size_t(w) * size_t(h));
	for (int y = 0; y < h; ++y)
		for (int x = 0; x < w; ++x)
			img[size_t(y * w + x)] = x < w / 2 ? lo : hi;
	for (int p : { 0, 4, 4 * w, 4 * w + 4 })
		img[size_t(p)] = probe;
	return img;
}

struct PalmImage {
	const char *what;
	uint8_t lo, hi;
	bool stretched;  // trimmed range within 14..130: the min..max stretch feeds the network
};

// The probe of 130 is 191 after the 100..140 stretch: 20 x 191 - 2550 = 1270
// against output 0 = 600; unstretched it is 50.
const PalmImage kPalmImages[] = { { "narrow range", 100, 140, true }, { "wide range", 0, 200, false } };

int32_t palmPercent(const PalmImage &p)
{
	return percent1(p.stretched ? 1270 - 600 : 50 - 600);
}

TEST(PalmWrappers, GeneralPicksTheNetworkBySize)
{
	const auto oneC = nettables::palmPacked<17818>(600);
	const auto ze = nettables::palmPacked<37274>(600);
	const ml_weight_table oneCTable{ oneC.data(), oneC.size() }, zeTable{ ze.data(), ze.size() };
	for (const PalmImage &p : kPalmImages) {
		const int expected = palmPercent(p) < 50 ? 1 : 0;
		const auto window = twoLevels(108, 20, p.lo, p.hi, 130);
		EXPECT_EQ(IPpalm_touch_general(window.data(), 108, 20, &oneCTable), expected) << p.what;
		EXPECT_EQ(IPpalm_touch_general(window.data(), 108, 20, &zeTable), -1) << p.what;
		const auto sensor = twoLevels(132, 32, p.lo, p.hi, 130);
		EXPECT_EQ(IPpalm_touch_general(sensor.data(), 132, 32, &zeTable), expected) << p.what;
		EXPECT_EQ(IPpalm_touch_general(sensor.data(), 132, 32, &oneCTable), -1) << p.what;
	}
}

TEST(PalmWrappers, OneChannelAndZE617ReportPercentRangeAndThreshold)
{
	const auto oneC = nettables::palmPacked<17818>(600);
	const auto ze = nettables::palmPacked<37274>(600);
	const ml_weight_table oneCTable{ oneC.data(), oneC.size() }, zeTable{ ze.data(), ze.size() };
	for (const PalmImage &p : kPalmImages) {
		const int32_t want = palmPercent(p);
		const auto window = twoLevels(108, 20, p.lo, p.hi, 130);
		const auto sensor = twoLevels(132, 32, p.lo, p.hi, 130);
		// -1 stands for 50; other thresholds are taken as given.
		for (int threshold : { -1, int(want), int(want) + 1 }) {
			const int expected = want < (threshold == -1 ? 50 : threshold) ? 1 : 0;
			int32_t percent = -7, range = -7;
			EXPECT_EQ(IPpalm_touch_1Cgeneral(window.data(), 108, 20, &oneCTable, &percent, threshold, &range),
				  expected)
				<< p.what << " " << threshold;
			EXPECT_EQ(percent, want) << p.what;
			EXPECT_EQ(range, image_data_range_roi(window.data(), 108, 20)) << p.what;
			EXPECT_EQ(range >= 14 && range <= 130, p.stretched) << p.what;
			percent = -7;
			EXPECT_EQ(IPpalm_touch_ZE617(sensor.data(), 132, 32, &zeTable, &percent, threshold), expected)
				<< p.what << " " << threshold;
			EXPECT_EQ(percent, want) << p.what;
		}
	}
}

TEST(PalmWrappers, RangeEndsAndDefaultThreshold)
{
	const auto oneC = nettables::palmPacked<17818>(2300);
	const auto ze = nettables::palmPacked<37274>(2300);
	const ml_weight_table oneCTable{ oneC.data(), oneC.size() }, zeTable{ ze.data(), ze.size() };
	// Halves 100 and 100 + r + 1 (probes at the top level too): range r.
	// Stretched, the probes read 20 x 255 - 2550 = 2550, ahead of output 0
	// = 2300 (not palm); raw at most 20 x 232 - 2550 = 2090 (palm).
	for (int r : { 13, 14, 130, 131 }) {
		const uint8_t hi = uint8_t(100 + r + 1);
		const int want = r >= 14 && r <= 130 ? 0 : 1;
		const auto window = twoLevels(108, 20, 100, hi, hi);
		const auto sensor = twoLevels(132, 32, 100, hi, hi);
		int32_t percent = -7, range = -7;
		EXPECT_EQ(IPpalm_touch_1Cgeneral(window.data(), 108, 20, &oneCTable, &percent, -1, &range), want) << r;
		ASSERT_EQ(range, r);
		EXPECT_EQ(IPpalm_touch_ZE617(sensor.data(), 132, 32, &zeTable, &percent, -1), want) << r;
		EXPECT_EQ(IPpalm_touch_general(window.data(), 108, 20, &oneCTable), want) << r;
		EXPECT_EQ(IPpalm_touch_general(sensor.data(), 132, 32, &zeTable), want) << r;
	}
	// Flat 150 reads 450: output 0 at 450 gives 50 % (not below 50, not
	// palm), at 451 it gives 49 % (palm).
	for (int32_t out0 : { 450, 451 }) {
		const auto o = nettables::palmPacked<17818>(out0);
		const auto z = nettables::palmPacked<37274>(out0);
		const ml_weight_table oTable{ o.data(), o.size() }, zTable{ z.data(), z.size() };
		const int32_t pct = out0 == 450 ? 50 : 49;
		const int want = out0 == 450 ? 0 : 1;
		const std::vector<uint8_t> window(108 * 20, 150), sensor(132 * 32, 150);
		int32_t percent = -7, range = -7;
		EXPECT_EQ(IPpalm_touch_1Cgeneral(window.data(), 108, 20, &oTable, &percent, -1, &range), want) << out0;
		EXPECT_EQ(percent, pct);
		percent = -7;
		EXPECT_EQ(IPpalm_touch_ZE617(sensor.data(), 132, 32, &zTable, &percent, -1), want) << out0;
		EXPECT_EQ(percent, pct);
		EXPECT_EQ(IPpalm_touch_general(window.data(), 108, 20, &oTable), want) << out0;
		EXPECT_EQ(IPpalm_touch_general(sensor.data(), 132, 32, &zTable), want) << out0;
	}
}

// The five-class network with output `target` = max(0, v) of the plane's
// largest value among (0,0), (4,0), (0,4) and (4,4): the stride-1
// convolutions are zero, so the value only passes through the residual
// additions.
std::vector<int32_t> fiveClasses(int target, std::vector<int32_t> biases)
{
	return nettables::passThrough<ID_FIVE_CLASS_WEIGHT_COUNT>(
		{ { 1, 4, 0 }, { 4, 8, 0 }, { 8, 8, -1 }, { 8, 16, 0 }, { 16, 16, -1 } },
		{ 960, 128, { 0 }, 5, target, std::move(biases) });
}

TEST(ImageTypeWrappers, FiveClassNetworkPlaneAndRule)
{
	// Flat 200: 2 x 200 - 255 = 145 on output 2. Output 0 at 145 ties and
	// keeps the lower index; at 144 output 2 wins.
	const std::vector<uint8_t> flat(120 * 25, 200);
	for (auto [out0, want] : { std::pair{ 145, 0 }, { 144, 2 } }) {
		const auto t = fiveClasses(2, { out0, 0, 0, 0, 0 });
		const ml_weight_table table{ t.data(), t.size() };
		EXPECT_EQ(IPres_image_type_identifier_filter_528(flat.data(), 120, 25, &table), want) << out0;
	}
	// Halves 100 and 100 + r + 1 (range r): stretched the left half reads
	// 255 and beats output 0 = 200; raw it reads at most 2 x 202 - 255 = 149.
	const auto t = fiveClasses(2, { 200, 0, 0, 0, 0 });
	const ml_weight_table table{ t.data(), t.size() };
	for (int r : { 32, 33, 100, 101 }) {
		std::vector<uint8_t> img(120 * 25);
		for (int y = 0; y < 25; ++y)
			for (int x = 0; x < 120; ++x)
				img[size_t(y * 120 + x)] = uint8_t(x < 60 ? 100 + r + 1 : 100);
		ASSERT_EQ(image_data_range_roi(img.data(), 120, 25), r);
		EXPECT_EQ(IPres_image_type_identifier_filter_528(img.data(), 120, 25, &table), r >= 33 && r <= 100 ? 2 : 0)
			<< r;
	}
	// Every output at or below 0 is no class, even when one hidden unit is
	// -1000 and output 0 weighs it -1: only the ReLU keeps output 0 at 0.
	auto dead = fiveClasses(2, { 0, 0, 0, 0, 0 });
	const size_t last = ID_FIVE_CLASS_WEIGHT_COUNT - 5 * 129, hiddenBias = last - 128;
	dead[hiddenBias + 1] = -1000 * 256;
	dead[last + 1] = -65536;  // output 0, hidden unit 1
	const ml_weight_table deadTable{ dead.data(), dead.size() };
	const std::vector<uint8_t> dark(120 * 25, 100);  // 2 x 100 - 255 < 0
	EXPECT_EQ(IPres_image_type_identifier_filter_528(dark.data(), 120, 25, &deadTable), -1);
}

TEST(ImageTypeWrappers, SixClassNetworkOnTheCentralWindow)
{
	// Class 2 when max(0, 2p - 255) of the window's first pixel beats
	// output 0 = 100, that is from p = 178; class 0 below.
	const auto t = nettables::sixClasses(100);
	const ml_weight_table table{ t.data(), t.size() };
	int32_t type = -7;
	const std::vector<uint8_t> bright(108 * 20, 178), dim(108 * 20, 177);
	EXPECT_EQ(IDimage_type_general(bright.data(), 108, 20, &table, &type), ID_OK);
	EXPECT_EQ(type, 2);
	EXPECT_EQ(IDimage_type_general(dim.data(), 108, 20, &table, &type), ID_OK);
	EXPECT_EQ(type, 0);
	EXPECT_EQ(IDimage_type_general(dim.data(), 100, 20, &table, &type), ID_OK);
	EXPECT_EQ(type, -1);  // smaller than the window
	// The 120 x 25 sensor is stretched first: its window's first pixel,
	// 130 in 100..140, becomes 191 (2p - 255 = 127 > 100); a 120 x 26 image
	// keeps 130 (5 < 100).
	// A 121 x 25 image keeps it too.
	for (auto [w, h] : { std::pair{ 120, 25 }, { 120, 26 }, { 121, 25 } }) {
		std::vector<uint8_t> img(size_t(w * h), 100);
		img.back() = 140;
		img[size_t(((h - 20) / 2) * w + (w - 108) / 2)] = 130;
		EXPECT_EQ(IPres_image_type_identifier_filter_typical_616(img.data(), w, h, &table),
			  w == 120 && h == 25 ? 2 : 0)
			<< w << " x " << h;
	}
}

// A VDM sensor delivers levels 0..63: the generated images are scaled
// down to that range first.
std::vector<uint8_t> vdmLevels(const Generated &g)
{
	std::vector<uint8_t> v = g.pixels;
	for (uint8_t &p : v)
		p = uint8_t(p / 4);
	return v;
}

TEST(VdmCoverage, BlankRidgeAndHalfImages)
{
	for (uint32_t f = 0; f < 2; ++f) {
		const auto blank = vdmLevels(generate(29, Kind::Blank, f));
		const auto full = vdmLevels(generate(29, Kind::Full, f));
		const auto half = vdmLevels(generate(29, Kind::Half, f));
		for (int method : { 3, 5, 6 }) {
			SCOPED_TRACE("finger " + std::to_string(f) + " method " + std::to_string(method));
			std::vector<uint8_t> mask(120 * 25, 7);
			EXPECT_LE(algo_check_vdm_coverage(blank.data(), 120, 25, mask.data(), method), 20);
			EXPECT_GE(std::count(mask.begin(), mask.end(), 255), 120 * 25 * 8 / 10);
			EXPECT_GE(algo_check_vdm_coverage(full.data(), 120, 25, mask.data(), method), 115);
			EXPECT_GE(std::count(mask.begin(), mask.end(), 0), 120 * 25 * 9 / 10);
			const int h = algo_check_vdm_coverage(half.data(), 120, 25, nullptr, method);
			EXPECT_GE(h, 30);
			EXPECT_LE(h, 90);
		}
		// The quality measure finds nothing on an empty sensor.
		EXPECT_EQ(algo_check_vdm_coverage(blank.data(), 120, 25, nullptr, 4), 0);
		EXPECT_GT(algo_check_vdm_coverage(full.data(), 120, 25, nullptr, 4), 100);
	}
}

// What the methods make of the mask they hand out: the block statistics'
// share (textured pixels x 128 / area) corrected by the edge length.
int tailFromMask(const std::vector<uint8_t> &mask, int w, int h, int method)
{
	long zeros = 0, edge = 0;
	for (uint8_t v : mask)
		zeros += v == 0;
	for (int y = 0; y + 1 < h; ++y)
		for (int x = 0; x + 1 < w; ++x) {
			const size_t i = size_t(y) * size_t(w) + size_t(x);
			edge += mask[i] == 255 && (mask[i + 1] == 0 || mask[i + size_t(w)] == 0);
		}
	if (method == 1) {
		const long f = zeros >= 1000 ? (zeros - 1000) / 16 : 0;
		return int(f * 256 / ((long(w) * h - 1000) / 16));
	}
	const long cov = zeros * 128 / (long(w) * h);
	long t = edge * 100;
	if (cov > 0)
		t /= cov;
	const long f = t > 200 ? t / 16 : t >= 150 ? 0 : (t - 150) / 16;
	const long c = cov - (method == 6 || method == 7 ? 2 * f : f);
	return int(std::clamp(c, 0L, 128L));
}

TEST(VdmCoverage, EdgeCorrectionFromTheMask)
{
	for (uint32_t f = 0; f < 2; ++f)
		for (Kind k : { Kind::Blank, Kind::Full, Kind::Half }) {
			const auto img = vdmLevels(generate(29, k, f));
			for (int method : { 1, 3, 5, 6, 7 }) {
				std::vector<uint8_t> mask(120 * 25, 7);
				const int c = algo_check_vdm_coverage(img.data(), 120, 25, mask.data(), method);
				EXPECT_EQ(c, tailFromMask(mask, 120, 25, method)) << f << " " << int(k) << " method " << method;
			}
		}
}

// Crafted images for the block statistics (6 x 6 windows, a pixel's window
// spanning columns x - 2 .. x + 3) given as the levels after the method's
// own conversion: methods 3 and 6 multiply by 4, method 7 inverts, method 1
// stretches around Otsu's classes (unchanged when the lower class is one
// level). 2-wide stripes survive the median filter.
std::vector<uint8_t> vdmInput(const std::vector<uint8_t> &levels, int method)
{
	std::vector<uint8_t> in(levels);
	for (uint8_t &p : in)
		p = method == 7 ? uint8_t(255 - p) : method == 1 ? p : uint8_t(p / 4);
	return in;
}

std::vector<uint8_t> vdmColumns(uint8_t (*level)(int x))
{
	std::vector<uint8_t> img(120 * 25);
	for (int y = 0; y < 25; ++y)
		for (int x = 0; x < 120; ++x)
			img[size_t(y * 120 + x)] = level(x);
	return img;
}

TEST(VdmCoverage, CraftedBlockStatistics)
{
	struct Case {
		const char *what;
		uint8_t (*level)(int x);
		std::vector<int> methods;
		int coverage, zeros;
	};
	const Case cases[] = {
		// Stripes 100/200 left, flat 52 right: the ridge level is about
		// 1.125 x 5400 = 6075 and a flat window sums 1872, below 27 x the
		// mean 101; the darkness test keeps it finger. Everything is
		// finger, no edge: 128 + 9 (x 2), clamped to 128.
		{ "dark flat", [](int x) -> uint8_t { return x < 60 ? ((x % 4) < 2 ? 100 : 200) : 52; }, { 3, 7 }, 128, 3000 },
		// Flat 200 with stripes 100/200 from column 111: finger from column
		// 108 (300 pixels, coverage 12), edge 24 rows: t = 2400 / 12 = 200,
		// not yet ragged, no correction.
		{ "edge ratio 200", [](int x) -> uint8_t { return x < 111 ? 200 : ((x - 111) % 4 < 2 ? 100 : 200); },
		  { 3, 6, 7 }, 12, 300 },
		// Weak stripes 125/135 left (variance 22, sums 4620..4740), ridges
		// 60/190 right (mean block sum 4413): with limit 90 the ridge level
		// is 3490 and the weak windows are background; finger from column
		// 57: n = 1575, (575 >> 4) x 256 / 125 = 71.
		{ "weak texture",
		  [](int x) -> uint8_t { return x < 60 ? ((x % 4) < 2 ? 125 : 135) : ((x % 4) < 2 ? 60 : 190); }, { 1 }, 71,
		  1575 },
	};
	for (const Case &c : cases)
		for (int method : c.methods) {
			const auto in = vdmInput(vdmColumns(c.level), method);
			std::vector<uint8_t> mask(in.size(), 7);
			EXPECT_EQ(algo_check_vdm_coverage(in.data(), 120, 25, mask.data(), method), c.coverage)
				<< c.what << " method " << method;
			EXPECT_EQ(std::count(mask.begin(), mask.end(), 0), c.zeros) << c.what << " method " << method;
		}
}

TEST(VdmCoverage, RegressionPlaneScale)
{
	// The table hands out the plane's value at (0, 0): p x 255 >> 6, then
	// clamped to 0..1000 and divided by 10.
	const auto t = nettables::passThrough<1777>({ { 1, 4, 0 }, { 4, 8, 0 } }, { 1440, 0, { 0 }, 1, 0, { 0 } });
	const ml_weight_table table{ t.data(), t.size() };
	for (auto [p, want] : { std::pair{ 200, 79 }, { 64, 25 }, { 255, 100 }, { 0, 0 } }) {
		const std::vector<uint8_t> img(120 * 25, uint8_t(p));
		int32_t cov = -7;
		ASSERT_EQ(IPml_vdm_RE528(img.data(), 120, 25, &table, &cov), 0) << p;
		EXPECT_EQ(cov, want) << p;
	}
}

TEST(VdmCoverage, MethodsAndBounds)
{
	std::vector<uint8_t> img(120 * 25, 128);
	EXPECT_EQ(algo_check_vdm_coverage(img.data(), 120, 25, nullptr, 0), -1);
	EXPECT_EQ(algo_check_vdm_coverage(img.data(), 120, 25, nullptr, 10), -1);
	EXPECT_EQ(algo_check_vdm_coverage(img.data(), 100, 30, nullptr, 9), -1);
	// The networks' methods give percentages (what they say of a finger is
	// tested with the trained tables in TrainedTablesTest.cpp).
	for (int m : { 8, 9 }) {
		const int c = algo_check_vdm_coverage(img.data(), 120, 25, nullptr, m);
		EXPECT_GE(c, 0);
		EXPECT_LE(c, 100);
	}
	EXPECT_EQ(algo_check_vdm_coverage(nullptr, 120, 25, nullptr, 3), -1);
	for (int m : { 3, 5, 6, 7 }) {
		const int c = algo_check_vdm_coverage(img.data(), 120, 25, nullptr, m);
		EXPECT_GE(c, 0);
		EXPECT_LE(c, 128);
	}
	EXPECT_GE(algo_check_vdm_coverage(img.data(), 120, 25, nullptr, 2), 0);
	EXPECT_NE(algo_check_vdm_coverage(img.data(), 120, 25, nullptr, 4), -2);
	KSAllocFailAfter(0);
	EXPECT_EQ(algo_check_vdm_coverage(img.data(), 120, 25, nullptr, 3), -1);
	KSAllocFailAfter(-1);
	int32_t cov = -5;
	EXPECT_EQ(IPml_vdm_RE528(img.data(), 120, 24, nullptr, &cov), -1000);
	EXPECT_EQ(cov, -5);
}

} // namespace
