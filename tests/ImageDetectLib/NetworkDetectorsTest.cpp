// Water detection, image type and palm entries, and the VDM coverage
// check. The water tables here are built in the test: all weights 0 and
// chosen output biases, so the logits, and with them the percentages, are
// known without running a trained network.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "GeneratedCases.h"
#include "base/KSAlloc.h"
#include "detect/IDImageType.h"
#include "detect/IDVdmCoverage.h"
#include "detect/IDWater.h"

namespace {

using namespace imagedetect_test;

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
	p.waterWeights = nullptr;
	EXPECT_EQ(IDWaterDetect(&pct, &cls, p), ID_ERR_FAILED);
	// A window larger than the image is refused.
	p = params(g, &t);
	p.width = 100;
	p.height = 20;
	EXPECT_EQ(IDWaterDetect(&pct, &cls, p), ID_ERR_FAILED);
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
