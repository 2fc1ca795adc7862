// Admission of samples into the enrolment environment: storing and cross
// tests, redundancy, the switch to the merged template, learning and
// appending there, the template method, and running out of memory.
#include <gtest/gtest.h>

#include <vector>

#include "EnrolTestUtil.h"
#include "g3_base.h"
#include "g3_enroll_env.h"
#include "g3_merge.h"

namespace {

using enroltest::Env;
using enroltest::randomFeature;
using enroltest::shifted;

TEST(CheckRedundant, TranslationAndRotationWindowOfTheRange)
{
	struct Case {
		int dx, dy, rotation, range, expected;
	} cases[] = {
		{ 19, -19, 345, 5, 1 }, { 20, 0, 0, 5, 0 },  { 0, -20, 0, 5, 0 }, { 0, 0, 19, 5, 1 },
		{ 0, 0, 20, 5, 0 },     { 0, 0, 21, 5, 0 },  { 0, 0, 340, 5, 0 }, { 0, 0, 341, 5, 1 },
		{ 0, 0, 0, 0, 0 },      { 7, 7, 25, 8, 1 }, // window grows with the range
	};
	for (const Case &c : cases) {
		g3_match_detail d{};
		d.shift_x = c.dx;
		d.shift_y = c.dy;
		d.rotation = c.rotation;
		EXPECT_EQ(check_redundant(&d, c.range), c.expected) << c.dx << " " << c.dy << " " << c.rotation;
	}
	EXPECT_EQ(check_redundant(nullptr, 5), 0);
}

TEST(RedundantTest, ASmallShiftRepeatsThePlacementAndLeavesTheProbeAlone)
{
	g3test::Option opt(g3_alloc_option());
	auto ref = randomFeature(40, 1);
	struct Case {
		int dx, dy, expected;
	} cases[] = { { 5, 5, 1 }, { -12, 3, 1 }, { 24, 0, 0 }, { 0, -22, 0 } };
	for (const Case &c : cases) {
		auto probe = shifted(ref.get(), c.dx, c.dy);
		auto before = shifted(probe.get(), 0, 0);
		EXPECT_EQ(redundant_test(ref.get(), probe.get(), opt.get()), c.expected) << c.dx << " " << c.dy;
		for (int i = 0; i < probe->keypoint_count; ++i) {
			EXPECT_EQ(probe->keypoints[i].x, before->keypoints[i].x);
			EXPECT_EQ(probe->keypoints[i].y, before->keypoints[i].y);
			EXPECT_EQ(probe->keypoints[i].angle, before->keypoints[i].angle);
		}
	}
	auto stranger = randomFeature(40, 99);
	EXPECT_EQ(redundant_test(ref.get(), stranger.get(), opt.get()), 0);
	// Two pairs (258 points, above the enrol match score 240) are enough.
	auto two = randomFeature(2, 7);
	EXPECT_EQ(redundant_test(two.get(), shifted(two.get(), 1, 1).get(), opt.get()), 1);
}

struct Admission : ::testing::Test {
	g3test::Option opt{ g3_alloc_option() };
	Env env;
	int out = -7;

	void start() { env.reset(g3_enroll_init(opt.get())); }
	int add(const g3_feature *f) { return g3_enroll_add_feature(const_cast<g3_feature *>(f), env.get(), &out, opt.get()); }
};

TEST_F(Admission, RefusesAMissingOutPointerOrFeature)
{
	start();
	auto f = randomFeature(20, 1);
	EXPECT_EQ(g3_enroll_add_feature(f.get(), env.get(), nullptr, opt.get()), -1002);
	EXPECT_EQ(g3_enroll_add_feature(nullptr, env.get(), &out, opt.get()), -1002);
	EXPECT_EQ(out, 0);
	EXPECT_EQ(g3_enroll_add_feature(f.get(), nullptr, &out, opt.get()), -1002);
}

TEST_F(Admission, StoresSamplesCrossMatchesThemAndSpotsRepeats)
{
	start();
	auto first = randomFeature(40, 1);
	auto again = shifted(first.get(), 2, 1);
	auto other = randomFeature(40, 2);

	EXPECT_EQ(add(first.get()), G3_ENROLL_ACCEPTED);
	EXPECT_EQ(out, 0);
	EXPECT_EQ(env->sample_count, 1);
	ASSERT_NE(env->last_sample, nullptr);
	EXPECT_EQ(env->cross_details[0][0], nullptr);

	// A repeat is reported but still stored; the last sample stays the first.
	EXPECT_EQ(add(again.get()), G3_ENROLL_REDUNDANT);
	EXPECT_EQ(env->sample_count, 2);
	EXPECT_EQ(env->last_sample->keypoints[0].x, first->keypoints[0].x);
	for (auto rc : { std::make_pair(0, 1), std::make_pair(1, 0) }) {
		const int row = rc.first, col = rc.second;
		EXPECT_GE(env->cross_pairs[row][col], 2);
		const g3_match_detail *d = env->cross_details[row][col];
		ASSERT_NE(d, nullptr);
		EXPECT_EQ(env->cross_pairs[row][col], d->count);
		const g3_feature *probeSide = env->samples[col];
		const g3_feature *refSide = env->samples[row];
		for (int p = 0; p < d->count; ++p) {
			EXPECT_GE(d->probe_points[p], probeSide->keypoints);
			EXPECT_LT(d->probe_points[p], probeSide->keypoints + probeSide->keypoint_count);
			EXPECT_GE(d->reference_points[p], refSide->keypoints);
			EXPECT_LT(d->reference_points[p], refSide->keypoints + refSide->keypoint_count);
		}
		// The kept counts are those of the matched copy after the test; the
		// first sample had already counted one match as reference.
		const g3_keypoint *q = d->probe_points[0];
		EXPECT_EQ(env->cross_ref_counts[row][col][q - probeSide->keypoints], row == 0 ? 1 : 2);
	}
	// Each matched keypoint of both samples counted as reference once.
	EXPECT_GE(env->samples[0]->keypoints[env->cross_details[0][1]->reference_points[0] -
						 env->samples[0]->keypoints]
			  .ref_count,
		  1);

	EXPECT_EQ(add(other.get()), G3_ENROLL_ACCEPTED);
	EXPECT_EQ(env->sample_count, 3);
	EXPECT_EQ(env->last_sample->keypoints[0].x, other->keypoints[0].x);
	for (int i = 0; i < 2; ++i) {
		EXPECT_EQ(env->cross_pairs[i][2], 0);
		EXPECT_EQ(env->cross_pairs[2][i], 0);
		EXPECT_EQ(env->cross_details[i][2], nullptr);
		EXPECT_EQ(env->cross_details[2][i], nullptr);
	}
}

TEST_F(Admission, ACrossTestBelowTheFusionLimitKeepsNothing)
{
	opt->opt_fusion_limit = 1 << 30;
	start();
	auto first = randomFeature(40, 1);
	auto again = shifted(first.get(), 2, 1);
	add(first.get());
	add(again.get());
	EXPECT_EQ(env->cross_pairs[0][1], 0);
	EXPECT_EQ(env->cross_details[0][1], nullptr);
	EXPECT_EQ(env->cross_ref_counts[0][1], nullptr);
}

// Two copies of 40 keypoints cross-test at 40 x 129 = 5160: a fusion limit of
// exactly that keeps the test.
TEST_F(Admission, ACrossTestAtTheFusionLimitCounts)
{
	opt->opt_enroll_key1231 = 0;
	for (const int limit : { 5160, 5161 }) {
		opt->opt_fusion_limit = limit;
		start();
		auto first = randomFeature(40, 1);
		add(first.get());
		add(shifted(first.get(), 0, 0).get());
		EXPECT_EQ(env->cross_pairs[0][1], limit == 5160 ? 40 : 0) << limit;
	}
}

// More than 255 pairs are kept as 255.
TEST_F(Admission, CrossPairCountsStopAt255)
{
	opt->opt_enroll_key1231 = 0;
	start();
	auto big = randomFeature(300, 4, 107, 400);
	add(big.get());
	add(shifted(big.get(), 0, 0).get());
	EXPECT_EQ(env->cross_pairs[0][1], 255);
	ASSERT_NE(env->cross_details[0][1], nullptr);
	EXPECT_EQ(env->cross_details[0][1]->count, 300);
}

TEST_F(Admission, ASinglePairIsNoCrossMatchWhateverItsScore)
{
	opt->opt_fusion_limit = 0;
	opt->opt_enroll_key1231 = 0;
	start();
	auto lone = randomFeature(1, 1);
	add(lone.get());
	add(lone.get());
	EXPECT_EQ(env->cross_pairs[0][1], 0);
	EXPECT_EQ(env->cross_details[0][1], nullptr);
}

TEST_F(Admission, SecondRedundancyModeTestsEveryStoredSample)
{
	opt->opt_enroll_key1231 = 2;
	start();
	auto a = randomFeature(40, 1);
	auto b = randomFeature(40, 2);
	EXPECT_EQ(add(a.get()), G3_ENROLL_ACCEPTED);
	EXPECT_EQ(add(b.get()), G3_ENROLL_ACCEPTED);
	EXPECT_EQ(env->last_sample, nullptr);
	EXPECT_EQ(add(shifted(a.get(), 3, -4).get()), G3_ENROLL_REDUNDANT);
	EXPECT_EQ(add(shifted(b.get(), 30, 0).get()), G3_ENROLL_ACCEPTED);
}

TEST_F(Admission, MapModeStoresWithoutCrossTests)
{
	opt->opt_enroll_map_mode = 1;
	start();
	auto a = randomFeature(40, 1);
	EXPECT_EQ(add(a.get()), G3_ENROLL_ACCEPTED);
	EXPECT_EQ(add(a.get()), G3_ENROLL_ACCEPTED);
	EXPECT_EQ(env->sample_count, 2);
	EXPECT_EQ(env->cross_pairs[0][1], 0);
	EXPECT_EQ(env->last_sample, nullptr);
}

TEST_F(Admission, AfterTheSingleSamplesTheTemplateLearnsOrGrows)
{
	opt->opt_enroll_single_samples = 2;
	opt->opt_enroll_key1231 = 0;
	start();
	auto finger = randomFeature(40, 3);
	EXPECT_EQ(add(finger.get()), 0);
	EXPECT_EQ(add(shifted(finger.get(), 3, 1).get()), 0);
	EXPECT_EQ(add(shifted(finger.get(), -2, 4).get()), 0);
	EXPECT_EQ(env->sample_count, 3); // the third is still stored: no more than 2 were
	EXPECT_EQ(env->result, nullptr);

	// The fourth meets the merged template (one sub-feature) and is learned.
	EXPECT_EQ(add(shifted(finger.get(), 1, 1).get()), 0);
	ASSERT_NE(env->result, nullptr);
	EXPECT_EQ(env->sample_count, 3);
	ASSERT_EQ(env->result->feature_count, 1);

	// Another finger does not match: it becomes a sub-feature of its own.
	auto other = randomFeature(30, 4);
	EXPECT_EQ(add(other.get()), 0);
	ASSERT_EQ(env->result->feature_count, 2);
	EXPECT_EQ(env->result->features[1]->keypoint_count, 30);
}

// Without single samples the second sample meets a template of the first:
// an exact copy scores 40 x 129 = 5160, and an enrol match score of exactly
// that learns it (one sub-feature) where one point more appends it.
TEST_F(Admission, ALateSampleAtTheMatchScoreIsLearned)
{
	opt->opt_enroll_single_samples = 0;
	opt->opt_enroll_key1231 = 0;
	for (const int score : { 5160, 5161 }) {
		opt->opt_enroll_match_score = score;
		start();
		auto finger = randomFeature(40, 3);
		add(finger.get());
		add(shifted(finger.get(), 0, 0).get());
		ASSERT_NE(env->result, nullptr);
		EXPECT_EQ(env->result->feature_count, score == 5160 ? 1 : 2) << score;
	}
}

// A learned copy adds no area: a gain of 0 is redundant only while the
// least gain is above 0.
TEST_F(Admission, AreaGainBelowTheLeastGainIsRedundant)
{
	opt->opt_enroll_single_samples = 0;
	opt->opt_enroll_key1231 = 2;
	for (const int least : { 1, 0 }) {
		opt->opt_enroll_key1232 = least;
		start();
		auto finger = randomFeature(40, 3);
		add(finger.get());
		EXPECT_EQ(add(shifted(finger.get(), 0, 0).get()), least == 1 ? G3_ENROLL_REDUNDANT : G3_ENROLL_ACCEPTED)
			<< least;
	}
}

TEST_F(Admission, AreaModeCallsASampleThatAddsNoAreaRedundant)
{
	opt->opt_enroll_single_samples = 1;
	opt->opt_enroll_key1231 = 2;
	start();
	auto finger = randomFeature(40, 3);
	add(finger.get());
	add(randomFeature(40, 5).get());
	EXPECT_EQ(add(shifted(finger.get(), 1, 0).get()), G3_ENROLL_REDUNDANT);
	EXPECT_GT(env->template_area, 0);
	const int area = env->template_area;
	EXPECT_EQ(add(randomFeature(40, 6).get()), G3_ENROLL_ACCEPTED); // appended: new area
	EXPECT_GT(env->template_area, area);
}

TEST_F(Admission, TemplateMethodAppendsFusesAndMeasuresTheArea)
{
	opt->opt_enroll_method = 8;
	opt->opt_enroll_key1232 = 80;
	start();
	auto finger = randomFeature(40, 3);
	EXPECT_EQ(add(finger.get()), G3_ENROLL_ACCEPTED);
	EXPECT_EQ(out, 0);
	ASSERT_NE(env->result, nullptr);
	EXPECT_EQ(env->result->feature_count, 1);
	EXPECT_EQ(add(shifted(finger.get(), 2, 2).get()), G3_ENROLL_REDUNDANT);
	EXPECT_GE(out, 80);
	EXPECT_EQ(env->result->feature_count, 1); // fused into the first
	EXPECT_EQ(add(randomFeature(40, 8).get()), G3_ENROLL_ACCEPTED);
	EXPECT_EQ(env->result->feature_count, 2);

	// A copy covers its whole area (100 %): a threshold of exactly 100 is met.
	opt->opt_enroll_key1232 = 100;
	start();
	add(finger.get());
	EXPECT_EQ(add(shifted(finger.get(), 0, 0).get()), G3_ENROLL_REDUNDANT);
	EXPECT_EQ(out, 100);
}

TEST(EnrollGenerate, MergesMutualMatchesAndKeepsStrangersApart)
{
	g3test::Option opt(g3_alloc_option());
	opt->opt_enroll_key1231 = 0;
	auto finger = randomFeature(40, 3);
	auto b = shifted(finger.get(), 3, 1);
	auto c = shifted(finger.get(), -2, 4);
	auto stranger = randomFeature(30, 9);
	g3_feature *list[] = { finger.get(), b.get(), c.get(), stranger.get() };
	g3test::Enroll t(g3_enroll_generate(list, 4, nullptr, opt.get()));
	ASSERT_TRUE(t);
	ASSERT_EQ(t->feature_count, 2);
	EXPECT_EQ(t->features[0]->keypoint_count, 40);
	EXPECT_EQ(t->features[1]->keypoint_count, 30);
	// Keypoints matched in the cross tests leave with counts of four per
	// match; the stranger's with none.
	int counted = 0;
	for (int i = 0; i < 40; ++i) {
		const int ref = enroltest::sref(t->features[0]->keypoints[i]);
		EXPECT_EQ(ref % 4, 0);
		counted += ref > 0;
	}
	EXPECT_GT(counted, 30);
	for (int i = 0; i < 30; ++i)
		EXPECT_EQ(t->features[1]->keypoints[i].ref_count, 0);
}

TEST(AppendFeature, MakesTheTemplateAndStopsWhenFull)
{
	auto f = randomFeature(10, 1);
	f->image = g3_clone_image(std::vector<uint8_t>(size_t(107) * 86, 3).data(), 107, 86);
	g3_enroll_feature *t = nullptr;
	ASSERT_EQ(g3_append_feature(&t, f.get()), 0);
	g3test::Enroll owned(t);
	ASSERT_EQ(t->feature_count, 1);
	EXPECT_EQ(t->features[0]->image, nullptr);
	ASSERT_EQ(g3_append_feature_plus(&t, f.get()), 0);
	ASSERT_NE(t->features[1]->image, nullptr);
	EXPECT_EQ(t->features[1]->image[500], 3);
	while (t->feature_count < G3_MAX_SUB_FEATURES)
		g3_append_feature(&t, f.get());
	EXPECT_EQ(g3_append_feature(&t, f.get()), 0);
	EXPECT_EQ(t->feature_count, G3_MAX_SUB_FEATURES);

	g3_enroll_feature *none = nullptr;
	KSAllocFailAfter(0);
	EXPECT_EQ(g3_append_feature(&none, f.get()), -1000);
	KSAllocFailAfter(1); // the template, not the clone
	EXPECT_EQ(g3_append_feature(&none, f.get()), 0);
	KSAllocFailAfter(-1);
	ASSERT_NE(none, nullptr);
	EXPECT_EQ(none->feature_count, 0);
	g3_free_enroll_feature(none);
}

TEST(EnrollInit, TablesThatCannotBeMadeStayNullAndAdmissionFails)
{
	g3test::Option opt(g3_alloc_option());
	KSAllocFailAfter(0);
	EXPECT_EQ(g3_enroll_init(opt.get()), nullptr);
	KSAllocFailAfter(1);
	Env env(g3_enroll_init(opt.get()));
	KSAllocFailAfter(-1);
	ASSERT_TRUE(env);
	EXPECT_EQ(env->samples, nullptr);
	EXPECT_EQ(env->capacity, opt->opt_enroll_samples);
	opt->opt_enroll_key1231 = 0;
	auto f = randomFeature(20, 1);
	int out = 0;
	EXPECT_EQ(g3_enroll_add_feature(f.get(), env.get(), &out, opt.get()), -1000);
	EXPECT_EQ(env->sample_count, 0);
}

// Every allocation of an admission with cross tests fails in turn: the call
// reports -1000 (or gets through), and the environment stays usable.
TEST(EnrollInit, EveryFailedAllocationOfAnAdmissionIsReported)
{
	g3test::Option opt(g3_alloc_option());
	auto finger = randomFeature(30, 3);
	auto again = shifted(finger.get(), 2, 2);
	bool passed = false;
	for (long n = 0; n < 5000 && !passed; ++n) {
		Env env(g3_enroll_init(opt.get()));
		int out = 0;
		ASSERT_EQ(g3_enroll_add_feature(finger.get(), env.get(), &out, opt.get()), 0);
		KSAllocFailAfter(n);
		const int rc = g3_enroll_add_feature(again.get(), env.get(), &out, opt.get());
		KSAllocFailAfter(-1);
		ASSERT_TRUE(rc == -1000 || rc == G3_ENROLL_REDUNDANT) << n << " " << rc;
		passed = rc != -1000;
		g3test::Enroll t(g3_enroll_final(env.release(), opt.get()));
		EXPECT_TRUE(t) << n;
	}
	EXPECT_TRUE(passed);
}

} // namespace
