// Image selection and image-quality entry points over small synthetic
// images: spot fields that the quick matcher follows, bursts and sequences.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "ExtraTestUtil.h"
#include "G3ExtraEntryPoints.h"

using namespace extratest;

namespace {

using Selection = Initialised;

// A field of soft dark spots on a jittered grid (distinct corners).
std::vector<uint8_t> spotField(int w, int h, uint32_t seed)
{
	std::vector<double> v(size_t(w) * size_t(h), 200.0);
	std::mt19937 rng(seed);
	for (int cy = 4; cy < h; cy += 11)
		for (int cx = 4; cx < w; cx += 11) {
			const double px = cx + int(rng() % 5), py = cy + int(rng() % 5);
			const double radius = 1.6 + (rng() % 100) / 100.0, depth = 90.0 + rng() % 80;
			for (int y = std::max(0, int(py) - 8); y < std::min(h, int(py) + 9); ++y)
				for (int x = std::max(0, int(px) - 8); x < std::min(w, int(px) + 9); ++x) {
					const double d2 = (x - px) * (x - px) + (y - py) * (y - py);
					v[size_t(y) * w + x] -= depth * std::exp(-d2 / (2 * radius * radius));
				}
		}
	std::vector<uint8_t> out(v.size());
	for (size_t i = 0; i < v.size(); ++i)
		out[i] = uint8_t(std::clamp(v[i], 0.0, 255.0));
	return out;
}

constexpr int kW = 80;
constexpr int kH = 60;

// Appends the kW x kH window at (x0, y0) of a 140 x 120 field.
void appendWindow(std::vector<uint8_t> &seq, const std::vector<uint8_t> &field, int x0, int y0)
{
	for (int y = 0; y < kH; ++y)
		seq.insert(seq.end(), field.begin() + (y0 + y) * 140 + x0, field.begin() + (y0 + y) * 140 + x0 + kW);
}

std::vector<uint8_t> ridges(int w, int h, double period)
{
	std::vector<uint8_t> img(size_t(w) * h);
	for (int y = 0; y < h; ++y)
		for (int x = 0; x < w; ++x)
			img[size_t(y) * w + x] = uint8_t(128 + 100 * std::sin((x + 0.4 * y) * 2 * M_PI / period));
	return img;
}

} // namespace

TEST_F(Selection, BurstPicksTheBestAndTheLastOfEquals)
{
	const std::vector<uint8_t> good = ridges(kW, kH, 7.0);
	const std::vector<uint8_t> blank(size_t(kW) * kH, 200);
	std::vector<uint8_t> strip;
	for (const auto *img : { &blank, &good, &blank })
		strip.insert(strip.end(), img->begin(), img->end());
	int index = -5;
	ASSERT_EQ(g3api_algo_get_good_img(strip.data(), kW, 3 * kH, kW, kH, 0, 0, &index), 0);
	EXPECT_EQ(index, 1);
	strip.clear();
	for (int i = 0; i < 3; ++i)
		strip.insert(strip.end(), good.begin(), good.end());
	ASSERT_EQ(g3api_algo_get_good_img(strip.data(), kW, 3 * kH, kW, kH, 0, 0, &index), 0);
	EXPECT_EQ(index, 2) << "ties go to the later image";
	EXPECT_EQ(g3api_algo_get_good_img(strip.data(), kW, kH - 1, kW, kH, 0, 0, &index), G3_ERR_BUFFER_OR_TABLE);
	EXPECT_EQ(g3api_algo_get_good_img(nullptr, kW, kH, kW, kH, 0, 0, &index), G3_ERR_BUFFER_OR_TABLE);
	KSAllocFailAfter(0);
	EXPECT_EQ(g3api_algo_get_good_img(strip.data(), kW, 3 * kH, kW, kH, 0, 0, &index), G3_ERR_MEMORY);
	KSAllocFailAfter(-1);
}

TEST_F(Selection, TryIndexLimitsAndSingleImage)
{
	std::vector<uint8_t> images(size_t(kW) * kH * 36, 100);
	std::vector<uint8_t> flags(36, 7);
	EXPECT_EQ(g3api_find_try_index(images.data(), kW, kH, 36, flags.data()), G3_NO_MATCH);
	EXPECT_EQ(flags[0], 7) << "flags untouched";
	EXPECT_EQ(g3api_find_try_index(images.data(), kW, kH, 1, flags.data()), G3_SAME_FINGER);
	EXPECT_EQ(flags[0], 1);
	EXPECT_EQ(g3api_find_try_index(nullptr, kW, kH, 2, flags.data()), G3_ERR_NULL_ARGUMENT);
	EXPECT_EQ(g3api_find_try_index(images.data(), kW, kH, 2, nullptr), G3_ERR_NULL_ARGUMENT);
}

TEST_F(Selection, TryIndexFlagsOneImagePerSteadyRun)
{
	const std::vector<uint8_t> field = spotField(140, 120, 5), other = spotField(140, 120, 6);
	struct Case {
		const char *name;
		std::vector<std::pair<int, int>> offsets; // windows of field; (-1, -1): of the other field
		std::vector<int> flagged;		  // -1: either of the first two
	};
	const Case cases[] = {
		// Two still images: the walk reaches the last pair at once.
		{ "still pair", { { 20, 20 }, { 20, 20 } }, { 1, 0 } },
		// A step of (6, 6) ends the run although neither exceeds 9.
		{ "diagonal step", { { 20, 20 }, { 26, 26 }, { 26, 26 } }, { 1, 1, 0 } },
		// A step of (3, 0) keeps the run going to the last pair.
		{ "small step", { { 20, 20 }, { 23, 20 }, { 23, 20 } }, { -1, -1, 0 } },
		// A different finger breaks the run; the next run ends at the last pair.
		{ "break", { { 20, 20 }, { 21, 20 }, { -1, -1 }, { -1, -1 } }, { -1, -1, 1, 0 } },
	};
	for (const Case &c : cases) {
		std::vector<uint8_t> seq;
		for (auto [x, y] : c.offsets)
			appendWindow(seq, x < 0 ? other : field, x < 0 ? 30 : x, y < 0 ? 30 : y);
		std::vector<uint8_t> flags(c.offsets.size(), 9);
		ASSERT_EQ(g3api_find_try_index(seq.data(), kW, kH, int(c.offsets.size()), flags.data()), G3_SAME_FINGER)
			<< c.name;
		int either = 0;
		for (size_t i = 0; i < flags.size(); ++i) {
			if (c.flagged[i] < 0)
				either += flags[i];
			else
				EXPECT_EQ(flags[i], c.flagged[i]) << c.name << " image " << i;
		}
		if (std::count(c.flagged.begin(), c.flagged.end(), -1)) {
			EXPECT_EQ(either, 1) << c.name;
		}
	}
}

TEST_F(Selection, BlockQualityOnTheCentralWindow)
{
	const std::vector<uint8_t> img = ridges(120, 25, 7.0);
	int percentage = -1, quality = -1;
	ASSERT_EQ(g3api_get_img_qty(img.data(), 120, 25, &percentage, &quality), 0);
	EXPECT_GE(percentage, 0);
	EXPECT_LE(percentage, 100);
	EXPECT_GE(quality, 0);
	const std::vector<uint8_t> small(100 * 20, 128);
	EXPECT_EQ(g3api_get_img_qty(small.data(), 100, 20, &percentage, &quality), G3_ERR_LENGTH);
	EXPECT_EQ(g3api_get_img_qty(nullptr, 120, 25, &percentage, &quality), G3_ERR_NULL_ARGUMENT);
	EXPECT_EQ(g3api_get_img_qty(img.data(), 120, 25, nullptr, &quality), G3_ERR_NULL_ARGUMENT);
}

TEST_F(Selection, BlockQualityAfterBoundaryExtension)
{
	const std::vector<uint8_t> img = ridges(120, 25, 7.0);
	int percentage = -1, quality = -1;
	ASSERT_EQ(g3api_get_img_percentage_qty(img.data(), 120, 25, &percentage, &quality), 0);
	EXPECT_GE(percentage, 0);
	EXPECT_LE(percentage, 100);
	EXPECT_GE(quality, 0);
	EXPECT_EQ(g3api_get_img_percentage_qty(nullptr, 120, 25, &percentage, &quality), G3_ERR_NULL_ARGUMENT);
	KSAllocFailAfter(0);
	EXPECT_EQ(g3api_get_img_percentage_qty(img.data(), 120, 25, &percentage, &quality), G3_ERR_MEMORY);
	KSAllocFailAfter(-1);
}

TEST_F(Selection, WetFingerPercentage)
{
	const std::vector<uint8_t> img = ridges(120, 25, 7.0);
	int percentage = -1;
	ASSERT_EQ(g3api_wet_finger_detect(img.data(), 120, 25, 3, 40, 10, &percentage), 0);
	EXPECT_GE(percentage, 0);
	EXPECT_LE(percentage, 100);
	EXPECT_EQ(g3api_wet_finger_detect(nullptr, 120, 25, 3, 40, 10, &percentage), G3_ERR_BUFFER_OR_TABLE);
	EXPECT_EQ(g3api_wet_finger_detect(img.data(), 120, 25, 3, 40, 10, nullptr), G3_ERR_BUFFER_OR_TABLE);
}
