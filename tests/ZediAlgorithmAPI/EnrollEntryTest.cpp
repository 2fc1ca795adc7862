/* The enrolment entry points over scripted kernel stages: state, counting,
 * progress, settings, the duplicate checks and the template hand-out. */
#include <gtest/gtest.h>

#include "EntryStageFakes.h"
#include "G3EnrollContext.h"
#include "ZediAlgorithmAPI.h"
#include "ZediG3AlgorithmAPI.h"

namespace {

using entrytest::Bytes;
using entrytest::imageWith;
using entrytest::script;

class EnrollEntry : public entrytest::EntryFixture
{
protected:
	g3_enroll_context *start(int type, int samples)
	{
		init(type);
		g3_enroll_context *ctx = enroll_init();
		EXPECT_NE(ctx, nullptr);
		EXPECT_EQ(g_g3_algo_api_state, G3_STATE_ENROLLING);
		if (ctx && samples > 0) {
			EXPECT_EQ(set_enroll_context(ctx, 1215, samples), 0);
		}
		return ctx;
	}
	int add(g3_enroll_context *ctx, const Bytes &image, int *percentage)
	{
		int ox = 0, oy = 0, qs = 0, dir = 0, result = 0;
		return enroll_ex(image.data(), 120, 25, ctx, percentage, 0, 0, &ox, &oy, &qs, &dir, &result);
	}
};

TEST_F(EnrollEntry, EveryAcceptedSampleAdvancesTheProgress)
{
	struct Case {
		int type, samples;
		std::vector<int> steps;
	};
	const Case cases[] = {
		{ 19, 16, { 6, 12, 18, 25, 31, 37, 43, 50, 56, 62, 68, 75, 81, 87, 93 } },
		{ 29, 20, { 5, 10, 15, 20, 25, 30, 35, 40, 45, 50, 55, 60, 65, 70, 75, 80, 85, 90, 95 } },
	};
	for (const Case &c : cases) {
		g3_enroll_context *ctx = start(c.type, c.samples);
		for (int expected : c.steps) {
			int percentage = -1;
			ASSERT_EQ(add(ctx, imageWith(40), &percentage), 1);
			EXPECT_EQ(percentage, expected);
		}
		int percentage = -1;
		EXPECT_EQ(add(ctx, imageWith(40), &percentage), 2);
		EXPECT_EQ(percentage, 100);
		EXPECT_EQ(g_g3_algo_api_state, G3_STATE_ENROLL_COMPLETE);
		/* nothing more is taken once complete */
		EXPECT_EQ(add(ctx, imageWith(40), &percentage), -1022);
		EXPECT_EQ(enroll_uninit(ctx), 0);
		EXPECT_EQ(g_g3_algo_api_state, G3_STATE_INITIALISED);
		algorithm_uninitialization(nullptr, 0);
	}
}

TEST_F(EnrollEntry, RedundantSamplesCountOnlyWhenAccepted)
{
	g3_enroll_context *ctx = start(29, 20);
	int percentage = -1;
	ASSERT_EQ(add(ctx, imageWith(40), &percentage), 1);
	/* default: refused, progress reports what was counted */
	script().admissions = { 3 };
	EXPECT_EQ(add(ctx, imageWith(40), &percentage), -8);
	EXPECT_EQ(percentage, 5);
	EXPECT_EQ(set_enroll_context(ctx, 1229, 1), 0);
	script().admissions = { 3 };
	EXPECT_EQ(add(ctx, imageWith(40), &percentage), 4);
	EXPECT_EQ(percentage, 10);
	ASSERT_EQ(add(ctx, imageWith(40), &percentage), 1);
	EXPECT_EQ(percentage, 15);
	EXPECT_EQ(enroll_uninit(ctx), 0);
}

/* With redundant_mark a counted redundant sample makes the next one count
 * as redundant too once redundant images are refused. */
TEST_F(EnrollEntry, PendingRedundancyRefusesTheNextSample)
{
	g3_enroll_context *ctx = start(29, 20);
	ASSERT_EQ(set_enroll_context(ctx, 1229, 1), 0);
	ASSERT_EQ(set_enroll_context(ctx, 1252, 1), 0);
	int percentage = -1;
	script().admissions = { 3 };
	ASSERT_EQ(add(ctx, imageWith(40), &percentage), 4);
	ASSERT_EQ(set_enroll_context(ctx, 1229, 0), 0);
	EXPECT_EQ(add(ctx, imageWith(40), &percentage), -8);
	EXPECT_EQ(percentage, 5);
	EXPECT_EQ(add(ctx, imageWith(40), &percentage), 1);
	EXPECT_EQ(percentage, 10);
	EXPECT_EQ(enroll_uninit(ctx), 0);
}

TEST_F(EnrollEntry, RejectedImagesChangeNothing)
{
	/* left behind by an earlier swipe enrolment that was never released */
	g_last_percentage = 41;
	g3_enroll_context *ctx = start(29, 20);
	int percentage = -1;
	EXPECT_EQ(add(ctx, imageWith(10), &percentage), -1);
	EXPECT_EQ(percentage, 0);
	EXPECT_EQ(add(ctx, imageWith(0), &percentage), -1019);
	/* keypoints of sensor noise on an empty frame */
	Bytes empty = imageWith(40);
	empty[2] = 1 + 7;
	EXPECT_EQ(add(ctx, empty, &percentage), -1);
	empty[2] = 1 + 8;
	EXPECT_EQ(add(ctx, empty, &percentage), 1);
	EXPECT_EQ(percentage, 5);
	EXPECT_EQ(script().admitted, 1);
	/* an environment that cannot take the sample does not count it */
	script().admissions = { -1000 };
	EXPECT_EQ(add(ctx, imageWith(40), &percentage), -1000);
	EXPECT_EQ(add(ctx, imageWith(11), &percentage), 1);
	EXPECT_EQ(percentage, 10);
	int taken = -1;
	EXPECT_EQ(g3api_get_enroll_context(ctx, 1254, &taken), 0);
	EXPECT_EQ(taken, 2);
	EXPECT_EQ(enroll_uninit(ctx), 0);
}

TEST_F(EnrollEntry, ArgumentsStateAndMagicAreChecked)
{
	init(29);
	int percentage = 0, result = 0;
	const Bytes image = imageWith(40);
	EXPECT_EQ(enroll_uninit(nullptr), -1007);
	g3_enroll_context *ctx = enroll_init();
	ASSERT_NE(ctx, nullptr);
	EXPECT_EQ(enroll_init(), nullptr); /* one context at a time */
	EXPECT_EQ(g3api_enroll(nullptr, 120, 25, ctx, &percentage, &result), -1007);
	EXPECT_EQ(g3api_enroll(image.data(), 120, 25, ctx, nullptr, &result), -1007);
	EXPECT_EQ(g3api_enroll(image.data(), 120, 25, ctx, &percentage, nullptr), -1007);
	EXPECT_EQ(g3api_enroll(image.data(), 0, 25, ctx, &percentage, &result), -1008);
	EXPECT_EQ(g3api_enroll(image.data(), 120, 2000, ctx, &percentage, &result), -1008);
	EXPECT_EQ(enroll_ex(image.data(), 120, 25, nullptr, &percentage, 0, 0, nullptr, nullptr, nullptr, nullptr,
			    &result),
		  -1007);
	const uint16_t magic = ctx->magic;
	ctx->magic = 0x1234;
	EXPECT_EQ(g3api_enroll(image.data(), 120, 25, ctx, &percentage, &result), -1010);
	EXPECT_EQ(set_enroll_context(ctx, 1229, 1), -1010);
	EXPECT_EQ(enroll_uninit(ctx), -1010);
	int value = 0;
	EXPECT_EQ(g3api_get_enroll_context(ctx, 1215, &value), -1010);
	ctx->magic = magic;
	EXPECT_EQ(get_enroll_template(ctx, &value), nullptr); /* not complete */
	EXPECT_EQ(g3api_enroll_practice(image.data(), 120, 25, ctx, 0, &result), -1022);
	EXPECT_EQ(enroll_uninit(ctx), 0);
	EXPECT_EQ(enroll_uninit(ctx = nullptr), -1007);
}

TEST_F(EnrollEntry, NoSamplesWantedRefusesEveryImage)
{
	g3_enroll_context *ctx = start(29, 0);
	ASSERT_EQ(set_enroll_context(ctx, 1215, 0), 0);
	int percentage = -1;
	EXPECT_EQ(add(ctx, imageWith(40), &percentage), -3);
	ASSERT_EQ(set_enroll_context(ctx, 1215, -4), 0);
	EXPECT_EQ(add(ctx, imageWith(40), &percentage), -3);
	EXPECT_EQ(enroll_uninit(ctx), 0);
}

TEST_F(EnrollEntry, SettingsAndTheirLimits)
{
	g3_enroll_context *ctx = start(29, 0);
	/* a new context wants the largest number of samples */
	int wanted = 0;
	EXPECT_EQ(g3api_get_enroll_context(ctx, 1215, &wanted), 0);
	EXPECT_EQ(wanted, 80);
	EXPECT_EQ(ctx->remaining_samples, 80);
	struct Case {
		int key, value, expected;
	};
	const Case cases[] = {
		{ 1215, 81, -1889 }, { 1215, 80, 0 }, { 1212, 20, 0 },	 { 1214, 3, 0 },    { 1238, 2, -1889 },
		{ 1238, 1, 0 },	     { 1242, -1, -1889 }, { 1234, 1, -1889 }, { 1235, 0, 0 }, { 1999, 0, -1889 },
		{ 1251, 5, 0 },	     { 1233, 0x107, 0 },
	};
	for (const Case &c : cases)
		EXPECT_EQ(set_enroll_context(ctx, c.key, c.value), c.expected) << c.key << " " << c.value;
	/* a refused 1234 still leaves its byte */
	EXPECT_EQ(ctx->mode_flags[5], 1);
	EXPECT_EQ(ctx->mode_flags[3], 1);
	EXPECT_EQ(g_easy_mode_count, 7);
	int value = 0;
	EXPECT_EQ(g3api_get_enroll_context(ctx, 1215, &value), 0);
	EXPECT_EQ(value, 20);
	/* 1251 adds back at most up to the samples wanted */
	EXPECT_EQ(ctx->remaining_samples, 20);
	EXPECT_EQ(g3api_get_enroll_context(ctx, 1214, &value), 0);
	EXPECT_EQ(value, 3);
	EXPECT_EQ(g3api_get_enroll_context(ctx, 1255, &value), -1889);
	EXPECT_EQ(g3api_get_enroll_context(ctx, 1215, nullptr), -1007);

	/* mode 3 refuses key 1214 and accepts a positive lane count */
	EXPECT_EQ(set_enroll_context(ctx, 1200, 3), 0);
	EXPECT_EQ(set_enroll_context(ctx, 1214, 3), -1889);
	EXPECT_EQ(set_enroll_context(ctx, 1234, 3), 0);
	EXPECT_EQ(set_enroll_context(ctx, 1234, -1), -1889);
	EXPECT_EQ(g_opt->opt_enroll_samples, 50);
	EXPECT_EQ(ctx->mode_flags[8], 5);
	EXPECT_EQ(set_enroll_context(ctx, 1200, 2), 0);
	/* type 29 in mode 2 */
	EXPECT_EQ(g_opt->opt_enroll_samples, 12);
	EXPECT_EQ(ctx->remaining_samples, 12);
	EXPECT_EQ(ctx->swipe_divisor, 13);
	EXPECT_EQ(enroll_uninit(ctx), 0);
}

TEST_F(EnrollEntry, TemplateIsMadeOnceAndKeptUntilRelease)
{
	g3_enroll_context *ctx = start(29, 2);
	int percentage = 0;
	ASSERT_EQ(add(ctx, imageWith(40), &percentage), 1);
	ASSERT_EQ(add(ctx, imageWith(40), &percentage), 2);
	int length = 0;
	const uint8_t *first = get_enroll_template(ctx, &length);
	ASSERT_NE(first, nullptr);
	ASSERT_GT(length, 0);
	int again = -5;
	EXPECT_EQ(get_enroll_template(ctx, &again), first);
	EXPECT_EQ(again, -5); /* left as it was */
	EXPECT_EQ(script().finals, 1);
	/* the merged template, packed with the enrolment key */
	g3_enroll_feature *unpacked = nullptr;
	uint8_t counter = 0xff;
	EXPECT_EQ(g3_unpack_enroll_template(&unpacked, first, length, &counter), 0);
	ASSERT_NE(unpacked, nullptr);
	EXPECT_EQ(unpacked->feature_count, 1);
	EXPECT_EQ(unpacked->features[0]->keypoints[0].response, 1500);
	EXPECT_EQ(counter, 0);
	g3_free_enroll_feature(unpacked);
	EXPECT_EQ(get_enroll_template(ctx, nullptr), nullptr);
	EXPECT_EQ(enroll_uninit(ctx), 0);
}

/* A merge that produces nothing leaves no environment behind; asking again
 * answers null instead of merging a released environment. */
TEST_F(EnrollEntry, FailedMergeAnswersNullEveryTime)
{
	g3_enroll_context *ctx = start(29, 1);
	int percentage = 0;
	ASSERT_EQ(add(ctx, imageWith(40), &percentage), 2);
	script().finalFails = true;
	int length = 9;
	EXPECT_EQ(get_enroll_template(ctx, &length), nullptr);
	EXPECT_EQ(length, 0);
	length = 9;
	EXPECT_EQ(get_enroll_template(ctx, &length), nullptr);
	EXPECT_EQ(length, 0);
	EXPECT_EQ(script().finals, 1);
	EXPECT_EQ(g_g3_algo_api_state, G3_STATE_ENROLL_COMPLETE);
	EXPECT_EQ(enroll_uninit(ctx), 0);
}

TEST_F(EnrollEntry, PracticeAddsAfterCompletion)
{
	g3_enroll_context *ctx = start(29, 1);
	int percentage = 0, result = 0;
	ASSERT_EQ(add(ctx, imageWith(40), &percentage), 2);
	const Bytes image = imageWith(40);
	EXPECT_EQ(g3api_enroll_practice(image.data(), 120, 25, ctx, 0, &result), 0);
	EXPECT_EQ(g_opt->opt_enroll_samples, 2);
	const Bytes poor = imageWith(5);
	EXPECT_EQ(g3api_enroll_practice(poor.data(), 120, 25, ctx, 0, &result), -1);
	EXPECT_EQ(script().admitted, 2);
	EXPECT_EQ(enroll_uninit(ctx), 0);
}

class DuplicateEntry : public EnrollEntry
{
protected:
	/* Loads one enrolled finger scoring `score` against quality-0 probes. */
	g3_enroll_context *withEnrolled(int score)
	{
		g3_enroll_context *ctx = start(29, 20);
		enrolled = entrytest::packTemplate(score);
		templates[0] = enrolled.data();
		lengths[0] = int32_t(enrolled.size());
		init_ = _verify_init_{ templates, lengths, 1 };
		EXPECT_EQ(g3api_algo_enroll_setDB(ctx, &init_), 0);
		EXPECT_EQ(g_g3_algo_api_state, G3_STATE_ENROLLING);
		EXPECT_EQ(ctx->check_duplicates, 1);
		return ctx;
	}
	Bytes enrolled;
	uint8_t *templates[1] = {};
	int32_t lengths[1] = {};
	_verify_init_ init_{};
};

TEST_F(DuplicateEntry, SampleOfAnEnrolledFingerIsRefused)
{
	/* policy word 0 (the decision threshold) is 1000 by default */
	g3_enroll_context *ctx = withEnrolled(999);
	int percentage = 0;
	EXPECT_EQ(add(ctx, imageWith(40), &percentage), 1);
	EXPECT_EQ(add(ctx, imageWith(40, 1), &percentage), -1004);
	EXPECT_EQ(percentage, 5);
	EXPECT_EQ(script().admitted, 1);
	script().matchFailure = -1000;
	EXPECT_EQ(add(ctx, imageWith(40), &percentage), -1000);
	EXPECT_EQ(enroll_uninit(ctx), 0);
}

TEST_F(DuplicateEntry, LoadingChecksItsArguments)
{
	init(29);
	g3_enroll_context *ctx = enroll_init();
	_verify_init_ six{ nullptr, nullptr, 6 };
	EXPECT_EQ(g3api_algo_enroll_setDB(ctx, &six), -1024);
	EXPECT_EQ(ctx->check_duplicates, 0);
	EXPECT_EQ(g_g3_algo_api_state, G3_STATE_ENROLLING);
	EXPECT_EQ(g3api_algo_enroll_setDB(ctx, nullptr), -1007);
	EXPECT_EQ(enroll_uninit(ctx), 0);
}

TEST_F(EnrollEntry, TwoTemplatesAreComparedAgainstTheThreshold)
{
	init(29);
	const Bytes a = entrytest::packTemplate(1200), b = entrytest::packTemplate(1300);
	const int threshold = 500;
	script().compareScore = 500;
	EXPECT_EQ(g3api_algo_enroll_duplicate_check(a.data(), b.data(), int(a.size()), int(b.size()), &threshold), 101);
	script().compareScore = 499;
	EXPECT_EQ(g3api_algo_enroll_duplicate_check(a.data(), b.data(), int(a.size()), int(b.size()), &threshold), 104);
	/* without a threshold: policy word 0 */
	script().compareScore = 999;
	EXPECT_EQ(g3api_algo_enroll_duplicate_check(a.data(), b.data(), int(a.size()), int(b.size()), nullptr), 104);
	script().compareScore = 1000;
	EXPECT_EQ(g3api_algo_enroll_duplicate_check(a.data(), b.data(), int(a.size()), int(b.size()), nullptr), 101);
	EXPECT_EQ(g3api_algo_enroll_duplicate_check(a.data(), b.data(), 0x46001, int(b.size()), nullptr), -1007);
	EXPECT_EQ(g3api_algo_enroll_duplicate_check(nullptr, b.data(), int(a.size()), int(b.size()), nullptr), -1007);
	Bytes broken = a;
	broken[broken.size() / 2] ^= 0x5a;
	EXPECT_LT(g3api_algo_enroll_duplicate_check(broken.data(), b.data(), int(a.size()), int(b.size()), nullptr),
		  0);
	script().matchFailure = -1000;
	EXPECT_EQ(g3api_algo_enroll_duplicate_check(a.data(), b.data(), int(a.size()), int(b.size()), nullptr), -1000);
}

TEST_F(EnrollEntry, ContextCreationSurvivesEveryAllocationFailure)
{
	init(29);
	for (long n = 0; n < 10; ++n) {
		KSAllocFailAfter(n);
		g3_enroll_context *ctx = enroll_init();
		KSAllocFailAfter(-1);
		if (ctx) {
			EXPECT_EQ(enroll_uninit(ctx), 0);
			EXPECT_GE(n, 5);
			return;
		}
		EXPECT_EQ(g_g3_algo_api_state, G3_STATE_INITIALISED);
	}
	FAIL() << "no context after ten allocations";
}

/* Mode 2 without a merged template reports the samples taken and keeps the
 * last percentage; with one it measures how far the template grew. */
TEST_F(EnrollEntry, SwipeModeProgress)
{
	g3_enroll_context *ctx = start(29, 0);
	ASSERT_EQ(set_enroll_context(ctx, 1200, 2), 0); /* 12 samples, divisor 13, floor 156 */
	int percentage = 0;
	ASSERT_EQ(add(ctx, imageWith(40), &percentage), 1);
	EXPECT_EQ(percentage, 8);
	EXPECT_EQ(g_last_percentage, 8);
	script().admissions = { 3 };
	EXPECT_EQ(add(ctx, imageWith(40), &percentage), -8);
	EXPECT_EQ(percentage, 0);

	/* a merged template whose largest part spans 100 x 30 */
	g3_enroll_environment *env = ctx->environment;
	env->result = entrytest::makeTemplate(100);
	g3_feature *part = env->result->features[0];
	part->keypoints[0].x = 0;
	part->keypoints[0].y = 0;
	part->keypoints[1].x = 100;
	part->keypoints[1].y = 30;
	/* done = 2 = single samples (0) + 2: the baseline is taken, growth 0;
	 * h = 2 x 100 / 12 = 16, L = 8: 16 - 8 < 26 gives 16 */
	ASSERT_EQ(add(ctx, imageWith(40), &percentage), 1);
	EXPECT_EQ(percentage, 16);
	EXPECT_EQ(env->swipe_baseline, 30);
	/* the part grows to 130 rows: g = 100 x 10 / 13 = 76, area 100 < 156:
	 * 76 x 9 / 10 = 68; h = max(25, 68) = 68, L = 16: 52 apart, so 16 + 25 */
	part->keypoints[1].y = 130;
	ASSERT_EQ(add(ctx, imageWith(40), &percentage), 1);
	EXPECT_EQ(percentage, 41);
	/* a redundant sample reports the last percentage */
	script().admissions = { 3 };
	EXPECT_EQ(add(ctx, imageWith(40), &percentage), -8);
	EXPECT_EQ(percentage, 41);
	EXPECT_EQ(enroll_uninit(ctx), 0);
}

} // namespace
