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

/* Where each setting lands: flag bytes, option fields, context fields and
 * map parameters; each value distinct so a neighbouring target shows. */
TEST_F(EnrollEntry, EachSettingReachesItsTarget)
{
	g3_enroll_context *ctx = start(29, 0);
	ASSERT_EQ(set_enroll_context(ctx, 1200, 4), 0); /* nonzero 1234 and 1235 are taken in mode 4 */
	const struct {
		int key, value, flag;
	} flags[] = {
		{ 1234, 34, 5 }, { 1235, 35, 6 }, { 1236, 36, 7 }, { 1237, 37, 8 }, { 1238, 1, 3 },
		{ 1239, 39, 0 }, { 1240, 40, 1 }, { 1241, 41, 2 }, { 1242, 1, 9 }, { 1243, 43, 10 },
		{ 1244, 44, 11 }, { 1245, 45, 12 }, { 1246, 46, 13 }, { 1247, 47, 14 }, { 1248, 48, 15 },
		{ 1249, 49, 16 }, { 1250, 50, 17 },
	};
	for (const auto &f : flags) {
		std::fill(ctx->mode_flags, ctx->mode_flags + 20, 0);
		EXPECT_EQ(set_enroll_context(ctx, f.key, f.value), 0) << f.key;
		for (int b = 0; b < 20; ++b)
			EXPECT_EQ(ctx->mode_flags[b], b == f.flag ? f.value : 0) << f.key << " flag " << b;
	}
	EXPECT_EQ(ctx->redundant_mark, 50); /* 1250 also marks */
	EXPECT_EQ(set_enroll_context(ctx, 1252, 52), 0);
	EXPECT_EQ(ctx->redundant_mark, 52);
	EXPECT_EQ(set_enroll_context(ctx, 1229, 29), 0);
	EXPECT_EQ(ctx->redundant_accept, 29);

	EXPECT_EQ(set_enroll_context(ctx, 1230, 30), 0);
	EXPECT_EQ(set_enroll_context(ctx, 1231, 31), 0);
	EXPECT_EQ(set_enroll_context(ctx, 1232, 32), 0);
	EXPECT_EQ(g_opt->opt_enroll_key1230, 30);
	EXPECT_EQ(g_opt->opt_enroll_key1231, 31);
	EXPECT_EQ(g_opt->opt_enroll_key1232, 32);
	int value = 0;
	EXPECT_EQ(g3api_get_enroll_context(ctx, 1231, &value), 0);
	EXPECT_EQ(value, 31);
	EXPECT_EQ(g3api_get_enroll_context(ctx, 1232, &value), 0);
	EXPECT_EQ(value, 32);

	for (int key : { 1212, 1213, 1215 }) {
		EXPECT_EQ(set_enroll_context(ctx, key, key - 1200), 0) << key;
		EXPECT_EQ(g3api_get_enroll_context(ctx, 1215, &value), 0);
		EXPECT_EQ(value, key - 1200);
		EXPECT_EQ(ctx->remaining_samples, key - 1200);
	}

	const int params[][2] = { { 1262, 3 }, { 1263, 4 }, { 1264, 0 }, { 1265, 1 } };
	for (const auto &p : params)
		EXPECT_EQ(set_enroll_context(ctx, p[0], p[0]), 0);
	for (const auto &p : params)
		EXPECT_EQ(ctx->map_params[p[1]], p[0]) << p[0];

	/* the map status words answered by 1258 to 1261 */
	for (int i = 0; i < 11; ++i)
		ctx->map_status[i] = 100 + i;
	const int status[][2] = { { 1258, 6 }, { 1259, 0 }, { 1260, 1 }, { 1261, 7 } };
	for (const auto &q : status) {
		EXPECT_EQ(g3api_get_enroll_context(ctx, q[0], &value), 0);
		EXPECT_EQ(value, 100 + q[1]) << q[0];
	}
	EXPECT_EQ(enroll_uninit(ctx), 0);
}

/* Key 1214 is refused in modes 2, 3 and 4 only. */
TEST_F(EnrollEntry, SingleSamplesKeyByMode)
{
	g3_enroll_context *ctx = start(29, 0);
	const int expected[6] = { 0, 0, -1889, -1889, -1889, 0 };
	for (int mode = 0; mode < 6; ++mode) {
		ASSERT_EQ(set_enroll_context(ctx, 1200, mode), 0);
		EXPECT_EQ(set_enroll_context(ctx, 1214, 7), expected[mode]) << mode;
	}
	EXPECT_EQ(enroll_uninit(ctx), 0);
}

/* Mode 2's samples, divisor and area floor by sensor type; modes 4 and 5. */
TEST_F(EnrollEntry, ModeSettingsBySensorType)
{
	const struct {
		int type, samples, divisor, floor, ambiguous;
	} cases[] = {
		{ 19, 30, 18, 156, 1 }, { 26, 30, 18, 156, 1 }, { 18, 13, 8, 200, 0 },
		{ 21, 15, 17, 156, 1 }, { 9, 15, 17, 156, 0 },	 { 29, 12, 13, 156, 1 },
	};
	for (const auto &c : cases) {
		g3_enroll_context *ctx = start(c.type, 0);
		ASSERT_EQ(set_enroll_context(ctx, 1200, 2), 0);
		EXPECT_EQ(g_opt->opt_enroll_samples, c.samples) << c.type;
		EXPECT_EQ(ctx->remaining_samples, c.samples) << c.type;
		EXPECT_EQ(ctx->swipe_divisor, c.divisor) << c.type;
		EXPECT_EQ(ctx->swipe_area_floor, c.floor) << c.type;
		EXPECT_EQ(g_opt->opt_ambiguous_pairs, c.ambiguous) << c.type;
		EXPECT_EQ(g_opt->opt_enroll_method, 1);
		EXPECT_EQ(g_opt->opt_enroll_single_samples, 0);
		EXPECT_EQ(enroll_uninit(ctx), 0);
		algorithm_uninitialization(nullptr, 0);
	}

	g3_enroll_context *ctx = start(29, 0);
	ASSERT_EQ(set_enroll_context(ctx, 1200, 4), 0);
	EXPECT_EQ(g_opt->opt_enroll_samples, 80);
	EXPECT_EQ(g_opt->opt_enroll_method, 2);
	EXPECT_EQ(g_opt->opt_enroll_map_mode, 1);
	const uint8_t mode4[18] = { 0, 0, 0, 0, 0, 0, 0, 5, 100, 0, 0, 0, 0, 0, 0, 0, 0, 50 };
	EXPECT_EQ(Bytes(ctx->mode_flags, ctx->mode_flags + 18), Bytes(mode4, mode4 + 18));

	ASSERT_EQ(set_enroll_context(ctx, 1215, 33), 0);
	ASSERT_EQ(set_enroll_context(ctx, 1200, 5), 0);
	EXPECT_EQ(g_opt->opt_enroll_samples, 50);
	EXPECT_EQ(ctx->remaining_samples, 33); /* unchanged */
	EXPECT_EQ(g_opt->opt_enroll_method, 9);
	EXPECT_EQ(std::vector<int32_t>(ctx->map_params, ctx->map_params + 5),
		  (std::vector<int32_t>{ 130, 2, 50, 100, 10 }));
	ASSERT_EQ(set_enroll_context(ctx, 1200, 0), 0);
	EXPECT_EQ(g_opt->opt_enroll_map_mode, 0);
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

	/* in mode 2 the admission's own result comes back */
	ctx = enroll_init();
	ASSERT_NE(ctx, nullptr);
	ASSERT_EQ(set_enroll_context(ctx, 1200, 2), 0);
	ASSERT_EQ(set_enroll_context(ctx, 1215, 1), 0);
	ASSERT_EQ(add(ctx, imageWith(40), &percentage), 2);
	script().admissions = { 3 };
	EXPECT_EQ(g3api_enroll_practice(image.data(), 120, 25, ctx, 0, &result), 3);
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

/* A score equal to the threshold is a duplicate; with the super-resolution
 * setting a match over a small area (10 %, below 35 %) counts as score 0. */
TEST_F(DuplicateEntry, ThresholdBelongsToTheDuplicates)
{
	g3_enroll_context *ctx = withEnrolled(990);
	int percentage = 0;
	EXPECT_EQ(add(ctx, imageWith(40, 0), &percentage), 1);
	EXPECT_EQ(add(ctx, imageWith(40, 1), &percentage), -1004);
	const int scale = g_opt->opt_resample_scale;
	g_opt->opt_resample_scale = 1330;
	EXPECT_EQ(add(ctx, imageWith(40, 1), &percentage), 1);
	g_opt->opt_resample_scale = scale;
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
	const Bytes largest(0x46000, 0); /* within the limit, then refused by the wrapper */
	EXPECT_EQ(g3api_algo_enroll_duplicate_check(largest.data(), b.data(), 0x46000, int(b.size()), nullptr),
		  -1010);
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

/* The smoothing of the swipe percentage step by step (12 samples, divisor
 * 13, area floor 156): growth g from the template's length, h = max(done x
 * 100 / 12, g), then L + 3, h, or L + 25 against the last percentage L. */
TEST_F(EnrollEntry, SwipePercentageSmoothing)
{
	g3_enroll_context *ctx = start(29, 0);
	ASSERT_EQ(set_enroll_context(ctx, 1200, 2), 0);
	int percentage = 0;
	ASSERT_EQ(add(ctx, imageWith(40), &percentage), 1);
	ASSERT_EQ(percentage, 8);
	g3_enroll_environment *env = ctx->environment;
	env->result = entrytest::makeTemplate(100);
	g3_feature *part = env->result->features[0];
	part->keypoints[0].x = 0;
	part->keypoints[0].y = 0;
	const struct {
		int area, length, result, percentage;
	} steps[] = {
		{ 100, 30, 1, 16 },   /* done 2: baseline 30 */
		{ 100, 128, 1, 41 },  /* g = 98 x 10 / 13 = 75, x 9 / 10 = 67; 51 above 16: 16 + 25 */
		{ 100, 128, 1, 66 },  /* h = 67, 26 above 41: 41 + 25 */
		{ 100, 128, 1, 67 },  /* 1 above 66: h */
		{ 100, 128, 1, 70 },  /* h = 67 not above 67: 67 + 3 */
		{ 100, 160, 1, 90 },  /* g = 100 on a small area counts 90 */
		{ 200, 160, 2, 100 }, /* g = 100 on a large area: 100 completes */
	};
	for (const auto &s : steps) {
		part->keypoints[1].x = s.area;
		part->keypoints[1].y = s.length;
		EXPECT_EQ(add(ctx, imageWith(40), &percentage), s.result) << s.length;
		EXPECT_EQ(percentage, s.percentage) << s.length;
	}
	EXPECT_EQ(g_g3_algo_api_state, G3_STATE_ENROLL_COMPLETE);
	EXPECT_EQ(enroll_uninit(ctx), 0);
}

} // namespace
