// Configuration keys, the fixed-pattern reference, the template checks and
// the easy-mode rewrite.
#include <gtest/gtest.h>

#include "ExtraTestUtil.h"
#include "G3EnrollDb.h"
#include "G3ExtraEntryPoints.h"
#include "G3ExtraState.h"

using namespace extratest;

namespace {

using Config = Initialised;

// Reads a configuration key through the entry point and records a failure tagged with the key
// unless the call returns 0.
int get(int key)
{
	// The sentinel makes a call that succeeds without writing the value show up as a wrong result.
	int v = -12345;
	EXPECT_EQ(g3api_get_algo_config(key, &v), 0) << key;
	return v;
}

} // namespace

TEST_F(Config, PlainKeysStoreAndReadBack)
{
	struct Case {
		int key;
		int value;
		// The global that the key is expected to write, compared with the value after each set.
		int32_t *field;
	};
	const Case cases[] = {
		{ G3_CONFIG_REDESCRIBE, 3, &g_opt->opt_match_redescribe },
		{ G3_CONFIG_MAX_ENROLL, 12, &g_init_max_enroll },
		{ G3_CONFIG_B, -7, &g_opt->opt_algo_config_b },
		{ G3_CONFIG_ENROLL_MATCH_SCORE, 480, &g_opt->opt_enroll_match_score },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(g3api_set_algo_config(c.key, c.value), 0);
		EXPECT_EQ(*c.field, c.value) << c.key;
		EXPECT_EQ(get(c.key), c.value);
	}
	// Keys 1999 and 2006 are refused by set, and 2006 by get, with G3_ERR_CONFIG.
	EXPECT_EQ(g3api_set_algo_config(1999, 1), G3_ERR_CONFIG);
	EXPECT_EQ(g3api_set_algo_config(2006, 1), G3_ERR_CONFIG);
	int v = 0;
	EXPECT_EQ(g3api_get_algo_config(2006, &v), G3_ERR_CONFIG);
	// Key 2000 is otherwise accepted, so this result comes from the null out pointer alone.
	EXPECT_EQ(g3api_get_algo_config(2000, nullptr), G3_ERR_NULL_ARGUMENT);
}

TEST_F(Config, ThresholdKeepsOnlyItsLow16Bits)
{
	// 0x12345 keeps only 0x2345, and that value lands in policy words 0 and 4 and in both option
	// fields.
	EXPECT_EQ(g3api_set_algo_config(G3_CONFIG_THRESHOLD, 0x12345), 0);
	EXPECT_EQ(g_learning_policy[0], 0x2345);
	EXPECT_EQ(g_learning_policy[4], 0x2345);
	EXPECT_EQ(g_opt->opt_match_threshold, 0x2345);
	EXPECT_EQ(g_opt->opt_learning_limit, 0x2345);
	EXPECT_EQ(get(G3_CONFIG_THRESHOLD), 0x2345);
}

TEST_F(Config, AccuracyLevelsOfTheTwoModuleSensors)
{
	struct Case {
		int type, level, queueAlloc;
		int threshold, mode, queue;
	};
	// In these rows, levels 0 and 1 give decision mode 4, level 2 gives mode 3, and levels 3 to 5
	// give mode 5; the queue switch is 1 for levels 0 to 2 and 0 above, but only when the queues
	// are allocated.
	const Case cases[] = {
		{ 29, 0, 1, 800, 4, 1 },  { 29, 1, 1, 900, 4, 1 },  { 29, 2, 1, 1000, 3, 1 }, { 29, 3, 1, 1100, 5, 0 },
		{ 29, 3, 0, 1100, 5, -1 }, { 29, 4, 1, 1300, 5, 0 }, { 29, 5, 1, 1800, 5, 0 }, { 23, 0, 1, 500, 4, 1 },
		{ 23, 1, 1, 600, 4, 1 },  { 23, 2, 1, 700, 3, 1 },  { 23, 3, 1, 800, 5, 0 },  { 23, 4, 1, 1000, 5, 0 },
		{ 23, 5, 1, 1500, 5, 0 },
	};
	for (const Case &c : cases) {
		g_g3_sensor_type = c.type;
		g_verify_queue_alloc = c.queueAlloc;
		// -1 marks the switch as untouched, so the unallocated row expects it to stay -1.
		g_verify_queue_enable = -1;
		g_opt->opt_score_normalize = 0;
		// The level goes in with 0x10000 added, and policy word 1 and the read-back hold the bare
		// level; for example, 0x10003 on type 29 gives level 3 and threshold 1100.
		EXPECT_EQ(g3api_set_algo_config(G3_CONFIG_ACCURACY_LEVEL, 0x10000 + c.level), 0);
		EXPECT_EQ(g_learning_policy[1], c.level);
		EXPECT_EQ(g_opt->opt_score_normalize, 1);
		EXPECT_EQ(g_learning_policy[0], c.threshold) << c.type << " " << c.level;
		EXPECT_EQ(g_learning_policy[4], c.threshold);
		EXPECT_EQ(g_opt->opt_match_threshold, c.threshold);
		EXPECT_EQ(g_opt->opt_learning_limit, c.threshold);
		EXPECT_EQ(g_opt->opt_decision_mode, c.mode);
		EXPECT_EQ(g_verify_queue_enable, c.queue) << "queue switched only when allocated";
		EXPECT_EQ(get(G3_CONFIG_ACCURACY_LEVEL), c.level);
	}
	g_verify_queue_alloc = 0;
	g_verify_queue_enable = 0;
}

TEST_F(Config, AccuracyLevelOfOtherSensorsFollowsTheBase)
{
	g_g3_sensor_type = 19;
	// As 16 bits the base is 900, so levels 0 to 5 give 900 - 200, - 100, + 0, + 100, + 200 and +
	// 400, and the decision mode stays 2.
	g_opt->opt_normalize_base = 0x10000 + 900; // read as 16 bits
	g_opt->opt_decision_mode = 2;
	const int expected[6] = { 700, 800, 900, 1000, 1100, 1300 };
	for (int level = 0; level < 6; ++level) {
		EXPECT_EQ(g3api_set_algo_config(G3_CONFIG_ACCURACY_LEVEL, level), 0);
		EXPECT_EQ(g_learning_policy[0], expected[level]);
		EXPECT_EQ(g_opt->opt_learning_limit, expected[level]);
		EXPECT_EQ(g_opt->opt_decision_mode, 2);
	}
	g_opt->opt_score_normalize = 0;
	// Level 6 is refused after policy word 1 and the normalize flag are already written, and the
	// threshold keeps level 5's 1300.
	EXPECT_EQ(g3api_set_algo_config(G3_CONFIG_ACCURACY_LEVEL, 6), G3_ERR_CONFIG);
	EXPECT_EQ(g_learning_policy[1], 6) << "stored before the level is refused";
	EXPECT_EQ(g_opt->opt_score_normalize, 1);
	EXPECT_EQ(g_learning_policy[0], 1300);
}

TEST_F(Config, TemplateCheckRefusesOversizeAndCorruptTemplates)
{
	// Two sub-features of 30 and 20 keypoints, with easy-mode counter 0.
	const Bytes good = packedTemplate({ 30, 20 }, 0);
	EXPECT_EQ(g3api_algo_check_enroll_template(good.data(), int(good.size())), 0);
	// One byte over 286,720 is refused by the length check itself.
	Bytes big(286721, 0);
	EXPECT_EQ(g3api_algo_check_enroll_template(big.data(), int(big.size())), G3_ERR_LENGTH);
	// 286,720 bytes are not too long: the unpacking judges them.
	big.pop_back();
	// The zero-filled buffer passes the length check and then fails in unpacking with some other
	// code.
	const int atLimit = g3api_algo_check_enroll_template(big.data(), int(big.size()));
	EXPECT_NE(atLimit, 0);
	EXPECT_NE(atLimit, G3_ERR_LENGTH);
	// A null template with a nonzero length is also reported as a length error.
	EXPECT_EQ(g3api_algo_check_enroll_template(nullptr, 10), G3_ERR_LENGTH);
	Bytes bad = good;
	// A flipped middle byte, or the last 9 bytes cut off, must make the check fail.
	bad[bad.size() / 2] ^= 0x5A;
	EXPECT_NE(g3api_algo_check_enroll_template(bad.data(), int(bad.size())), 0);
	EXPECT_NE(g3api_algo_check_enroll_template(good.data(), int(good.size()) - 9), 0);
}

TEST_F(Config, EnrolQualityGradesUsableKeypoints)
{
	// Usable: 30 - 5 and 20: sum 45, largest 25.
	const Bytes t = packedTemplate({ 30, 20 }, 0, { 5, 0 });
	int area = -1, spread = -1, enrolled = -1;
	ASSERT_EQ(g3api_evaluate_enroll_quality(t.data(), int(t.size()), &area, &spread, &enrolled), 0);
	// Integer division: 45 x 100 / 2463 gives 1, and 25 x 100 / 45 gives 55.
	EXPECT_EQ(area, 45 * 100 / 2463);
	EXPECT_EQ(spread, 25 * 100 / 45);
	EXPECT_GE(enrolled, 0);
	// Each out pointer is required; a null area pointer alone is refused.
	EXPECT_EQ(g3api_evaluate_enroll_quality(t.data(), int(t.size()), nullptr, &spread, &enrolled),
		  G3_ERR_NULL_ARGUMENT);
	// Usable 30 + 15 x 50 = 780: area 780 x 100 / 2463 = 31, spread from
	// the largest sub-feature, 50 x 100 / 780 = 6.
	std::vector<int> counts(16, 50);
	counts[0] = 30;
	const Bytes many = packedTemplate(counts, 0);
	ASSERT_EQ(g3api_evaluate_enroll_quality(many.data(), int(many.size()), &area, &spread, &enrolled), 0);
	EXPECT_EQ(area, 31);
	EXPECT_EQ(spread, 6);

	Bytes bad = t;
	// A flipped byte near the start must also fail the evaluation.
	bad[10] ^= 0xFF;
	EXPECT_NE(g3api_evaluate_enroll_quality(bad.data(), int(bad.size()), &area, &spread, &enrolled), 0);
}

TEST_F(Config, DisablingEasyModeRewritesEachTemplateWithCountZero)
{
	// Easy-mode counters 4 and 7 before the rewrite.
	Bytes a = packedTemplate({ 12 }, 4), b = packedTemplate({ 15, 9 }, 7);
	const Bytes bOriginal = b;
	uint8_t *templates[3] = { a.data(), nullptr, b.data() };
	// The null entry has length 50, so the test can check that its length is left unchanged.
	int32_t lengths[3] = { int32_t(a.size()), 50, int32_t(b.size()) };
	const _verify_init_ init{ templates, lengths, 3 };
	ASSERT_EQ(g3api_disable_easy_mode(&init), 0);
	for (int i : { 0, 2 }) {
		g3_enroll_feature *raw = nullptr;
		uint8_t counter = 99;
		// Each entry is unpacked from its own buffer and length after the call, so the rewrite
		// lands there.
		ASSERT_EQ(g3_unpack_enroll_template(&raw, templates[i], lengths[i], &counter), 0);
		Enroll e(raw);
		EXPECT_EQ(counter, 0) << i;
	}
	EXPECT_EQ(lengths[1], 50) << "a null template is skipped";
	// A corrupt entry stops the call; entries before it stay rewritten.
	Bytes c = packedTemplate({ 11 }, 3), d = bOriginal;
	// d is b's original with a middle byte flipped; the call must fail on it and leave its bytes
	// unchanged.
	d[d.size() / 2] ^= 0x33;
	const Bytes dBefore = d;
	uint8_t *more[2] = { c.data(), d.data() };
	int32_t moreLengths[2] = { int32_t(c.size()), int32_t(d.size()) };
	const _verify_init_ second{ more, moreLengths, 2 };
	EXPECT_NE(g3api_disable_easy_mode(&second), 0);
	EXPECT_EQ(d, dBefore);
	uint8_t counter = 99;
	g3_enroll_feature *raw = nullptr;
	// c comes before the corrupt entry, so its counter is already 0.
	ASSERT_EQ(g3_unpack_enroll_template(&raw, more[0], moreLengths[0], &counter), 0);
	Enroll keep(raw);
	EXPECT_EQ(counter, 0);
	EXPECT_EQ(g3api_disable_easy_mode(nullptr), G3_ERR_NULL_ARGUMENT);
}

TEST_F(Config, FixedPatternReferenceGoesInOnceAndComesOutOnce)
{
	Feature f(randomFeature(25, 7));
	Bytes probe = packedProbe(f.get());
	g3_blob in{ int32_t(probe.size()), probe.data() };
	g_fixed_pattern_enable = 0;

	Bytes corrupt = probe;
	// A corrupted byte 6 makes the set fail, yet the enable flag is already 1 and no reference is
	// kept.
	corrupt[6] ^= 0x40;
	g3_blob bad{ int32_t(corrupt.size()), corrupt.data() };
	EXPECT_NE(g3api_set_fix_pattern_ref(&bad), 0);
	EXPECT_EQ(g_fixed_pattern_enable, 1) << "set even when the blob is refused";
	EXPECT_EQ(g_fixed_pattern_ref, nullptr);

	ASSERT_EQ(g3api_set_fix_pattern_ref(&in), 0);
	ASSERT_NE(g_fixed_pattern_ref, nullptr);
	EXPECT_EQ(g_fixed_pattern_ref->keypoint_count, 25);
	// While a reference is held, a second set returns -1004.
	EXPECT_EQ(g3api_set_fix_pattern_ref(&in), -1004);
	EXPECT_EQ(g3api_set_fix_pattern_ref(nullptr), G3_ERR_NULL_ARGUMENT);

	g3_blob out{ 0, nullptr };
	// Get hands the caller a packed copy to free with KSFree, drops the stored reference and
	// clears the enable flag, so the next get returns -1019.
	ASSERT_EQ(g3api_get_fix_pattern_ref(&out), 0);
	ASSERT_NE(out.data, nullptr);
	EXPECT_EQ(g_fixed_pattern_ref, nullptr);
	EXPECT_EQ(g_fixed_pattern_enable, 0);
	g3_feature *back = nullptr;
	ASSERT_EQ(g3_unpack_verify_template(&back, out.data, out.length), 0);
	Feature hold(back);
	ASSERT_EQ(back->keypoint_count, 25);
	EXPECT_EQ(back->keypoints[3].x, f->keypoints[3].x);
	KSFree(out.data);
	EXPECT_EQ(g3api_get_fix_pattern_ref(&out), -1019);
	EXPECT_EQ(g3api_get_fix_pattern_ref(nullptr), G3_ERR_NULL_ARGUMENT);
}

TEST_F(Config, FingerOffDropsTheSecondPassImage)
{
	g3api_set_finger_on(1);
	EXPECT_EQ(g_finger_on_state, 1);
	g3api_set_finger_on(0);
	EXPECT_EQ(g_finger_on_state, 0);
	// Finger-off must free both buffers and null them; the second call, with both already null, is
	// expected to return normally.
	g_max_img = G3CAllocByteImage(8, 8);
	g_max_img_feat = randomFeature(3, 1);
	g3api_finger_off();
	EXPECT_EQ(g_max_img, nullptr);
	EXPECT_EQ(g_max_img_feat, nullptr);
	g3api_finger_off();
}
