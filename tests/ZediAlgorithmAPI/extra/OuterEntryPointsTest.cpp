// The image measures offered on the caller's pixels, and the outer names of
// the entry points beside enrolment and verification.
#include <gtest/gtest.h>

#include <vector>

#include "ExtraTestUtil.h"
#include "G3ExtraEntryPoints.h"
#include "base/KSAlloc.h"
#include "ZediAlgorithmExtraAPI.h"

using namespace extratest;

namespace {

using OuterNames = Initialised;
using Pixels = std::vector<uint8_t>;

Pixels uniform(int width, int height, uint8_t grey)
{
	return Pixels(size_t(width) * size_t(height), grey);
}

// Columns alternating 0 and 255: every 6 x 6 window holds 18 of each, so its
// variance (about 16256) is far above any limit and no pixel is background.
Pixels stripes(int width, int height)
{
	Pixels p(size_t(width) * size_t(height));
	for (int y = 0; y < height; ++y)
		for (int x = 0; x < width; ++x)
			p[size_t(y) * size_t(width) + size_t(x)] = x % 2 ? 255 : 0;
	return p;
}

using Measure = int (*)(const uint8_t *, int, int, int32_t *);

} // namespace

/* Hand-worked results on the two sensor windows: a uniform image has no
 * usable 8 x 8 block (the wet share is undecided, 255) and every pixel is
 * flat background (coverage 0); full-contrast stripes cover the image
 * (128/128). */
TEST(ImageMeasures, HandWorkedImages)
{
	struct Case {
		const char *name;
		Measure measure;
		int width, height;
		bool striped;
		int32_t expected;
	};
	const Case cases[] = {
		{ "wet uniform 120x25", g3api_algo_wet_finger_detector, 120, 25, false, 255 },
		{ "wet uniform 57x46", g3api_algo_wet_finger_detector, 57, 46, false, 255 },
		{ "coverage uniform 120x25", g3api_algo_count_percentage_bsd, 120, 25, false, 0 },
		{ "coverage uniform 57x46", g3api_algo_count_percentage_bsd, 57, 46, false, 0 },
		{ "coverage stripes 120x25", g3api_algo_count_percentage_bsd, 120, 25, true, 128 },
		{ "coverage stripes 57x46", g3api_algo_count_percentage_bsd, 57, 46, true, 128 },
		{ "outer wet uniform", algo_wet_finger_detector, 120, 25, false, 255 },
		{ "outer coverage stripes", algo_count_percentage_bsd, 57, 46, true, 128 },
	};
	for (const Case &c : cases) {
		const Pixels image = c.striped ? stripes(c.width, c.height) : uniform(c.width, c.height, 180);
		const Pixels before = image;
		int32_t value = -1;
		EXPECT_EQ(c.measure(image.data(), c.width, c.height, &value), 0) << c.name;
		EXPECT_EQ(value, c.expected) << c.name;
		EXPECT_EQ(image, before) << c.name << ": the caller's pixels changed";
	}
}

TEST(ImageMeasures, ArgumentsAreChecked)
{
	const Pixels image = uniform(120, 25, 90);
	int32_t value = 7;
	for (Measure m : { g3api_algo_wet_finger_detector, g3api_algo_count_percentage_bsd }) {
		EXPECT_EQ(m(nullptr, 120, 25, &value), G3_ERR_NULL_ARGUMENT);
		EXPECT_EQ(m(image.data(), 120, 25, nullptr), G3_ERR_NULL_ARGUMENT);
		EXPECT_EQ(m(image.data(), 0, 25, &value), G3_ERR_LENGTH);
		EXPECT_EQ(m(image.data(), 120, -1, &value), G3_ERR_LENGTH);
		EXPECT_EQ(value, 7);
	}
}

TEST(ImageMeasures, NoWorkImageIsAGeneralFailure)
{
	const Pixels image = stripes(57, 46);
	for (Measure m : { g3api_algo_wet_finger_detector, g3api_algo_count_percentage_bsd }) {
		int32_t value = 7;
		KSAllocFailAfter(0);
		const int rc = m(image.data(), 57, 46, &value);
		KSAllocFailAfter(-1);
		EXPECT_EQ(rc, G3_ERR_GENERAL);
	}
}

/* The outer names reach the same state as the g3api_ functions. */
TEST_F(OuterNames, ForwardTheirArguments)
{
	EXPECT_EQ(set_algo_config(G3_CONFIG_ENROLL_MATCH_SCORE, 480), 0);
	EXPECT_EQ(g_opt->opt_enroll_match_score, 480);
	EXPECT_EQ(set_algo_config(1999, 1), G3_ERR_CONFIG);

	EXPECT_EQ(algo_check_enroll_template(nullptr, 0), g3api_algo_check_enroll_template(nullptr, 0));
	EXPECT_EQ(disable_easy_mode(nullptr), g3api_disable_easy_mode(nullptr));
	EXPECT_EQ(get_fix_pattern_ref(nullptr), g3api_get_fix_pattern_ref(nullptr));
	EXPECT_EQ(set_fix_pattern_ref(nullptr), g3api_set_fix_pattern_ref(nullptr));
	EXPECT_EQ(swipe_touch_enroll(nullptr, 0, 0, nullptr), g3api_swipe_touch_enroll(nullptr, 0, 0, nullptr));

	const Pixels a = stripes(120, 25);
	int score = -1, sx = 0, sy = 0, rot = 0;
	int score2 = -1, sx2 = 0, sy2 = 0, rot2 = 0;
	EXPECT_EQ(algo_match_two_image(a.data(), 120, 25, a.data(), 120, 25, &score, &sx, &sy, &rot),
		  g3api_algo_match_two_image(a.data(), 120, 25, a.data(), 120, 25, &score2, &sx2, &sy2, &rot2));
	EXPECT_EQ(score, score2);
	set_finger_on(1);
	g3api_finger_off();
}

/* The caller's coverage is the 6 x 6 block statistic with mode 0 and scale
 * 128: 12 columns of 60 +- 38, 12 of 56 +- 13, 12 flat 50, 12 rows. The
 * middle band's windows (sum 2016, variance at the limit 169) lie below the
 * ridge level 2430 and count as finger: 92 (49 in mode 1). */
TEST(ImageMeasures, CoverageIsTheDarkFingerStatistic)
{
	Pixels image(36 * 12);
	for (int y = 0; y < 12; ++y)
		for (int x = 0; x < 36; ++x) {
			const int centre = x < 12 ? 60 : x < 24 ? 56 : 50, amplitude = x < 12 ? 38 : x < 24 ? 13 : 0;
			image[size_t(y) * 36 + size_t(x)] = uint8_t(centre + ((x + y) % 2 ? amplitude : -amplitude));
		}
	int32_t value = -1;
	ASSERT_EQ(g3api_algo_count_percentage_bsd(image.data(), 36, 12, &value), 0);
	EXPECT_EQ(value, 92);
}
