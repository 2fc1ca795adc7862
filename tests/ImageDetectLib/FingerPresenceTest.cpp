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

TEST(FingerPresence, MedianFilter)
{
	std::vector<uint8_t> img(5 * 5, 10);
	img[12] = 250;
	img[0] = 77;  // border pixel keeps its value
	IPimage_medium_filter(img.data(), 5, 5);
	EXPECT_EQ(img[12], 10);
	EXPECT_EQ(img[0], 77);
	std::vector<uint8_t> row = { 5, 200, 9 };
	fill_gray_part(row.data(), 3, 1, 100, 7);
	EXPECT_EQ(row, (std::vector<uint8_t>{ 0, 200, 2 }));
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
