/* The verification entry points over scripted kernel stages: loading, the
 * probe container, the decision over the loaded fingers, learning and the
 * maximum image. */
#include <gtest/gtest.h>

#include <cstring>

#include "EntryStageFakes.h"
#include "G3DecisionData.h"
#include "G3EnrollDb.h"
#include "ZediAlgorithmAPI.h"
#include "ZediG3AlgorithmAPI.h"
#include "g3_feature_codec.h"
#include "g3_pair.h"

namespace {

using entrytest::Bytes;
using entrytest::imageWith;
using entrytest::script;

class VerifyEntry : public entrytest::EntryFixture
{
protected:
	void SetUp() override
	{
		entrytest::EntryFixture::SetUp();
		init(29); /* decision threshold (policy word 0) 1000, match threshold 1000 */
	}
	void TearDown() override
	{
		if (g_g3_algo_api_state == G3_STATE_VERIFYING)
			verify_uninit();
		entrytest::EntryFixture::TearDown();
	}
	/* Loads templates scoring the given values against a quality-0 probe. */
	void load(const std::vector<int> &scores)
	{
		packed.clear();
		for (int s : scores)
			packed.push_back(entrytest::packTemplate(s));
		for (size_t i = 0; i < packed.size(); ++i) {
			pointers[i] = packed[i].data();
			lengths[i] = int32_t(packed[i].size());
		}
		_verify_init_ init{ pointers, lengths, int32_t(scores.size()) };
		ASSERT_EQ(verify_init(&init), 0);
	}
	Bytes probe(int quality = 0)
	{
		Bytes image = imageWith(40, quality), feature(40960);
		_extract_info x{};
		x.image = image.data();
		x.feature = feature.data();
		x.width = 120;
		x.height = 25;
		x.feature_capacity = int32_t(feature.size());
		EXPECT_EQ(extract_feature(&x), 0);
		feature.resize(size_t(x.feature_length));
		return feature;
	}
	_verify_info_ request(Bytes &p)
	{
		_verify_info_ v{};
		v.probe = p.data();
		v.probe_size = int32_t(p.size());
		updated.assign(0x46000, 0);
		v.updated_template = updated.data();
		v.matched_finger = -1;
		v.finger_index = -1;
		v.learning_allowed = 1;
		v.queue_finger = -1;
		return v;
	}
	/* Starts the algorithm again with decision data holding these policy
	 * words (order 0..4), optionally with the verification queues. */
	void restart(const std::vector<uint16_t> &words, bool queues = false)
	{
		if (g_g3_algo_api_state == G3_STATE_VERIFYING)
			verify_uninit();
		algorithm_uninitialization(nullptr, 0);
		Bytes plain = { 'A', 'E' };
		for (uint16_t w : words) {
			plain.push_back(uint8_t(w));
			plain.push_back(uint8_t(w >> 8));
		}
		for (uint8_t i = 0; i < 5; ++i)
			plain.insert(plain.end(), { i, 0, 0, 0 });
		plain.resize(64, 0);
		const g3_algorithm_keys k = algotest::testKeys();
		const Bytes blob = algotest::ecb(true, k.decision, 24, plain);
		g_verify_queue_alloc = queues ? 1 : 0;
		const int rc = algorithm_initialization_by_sensor(blob.data(), 64, 29, 0);
		g_verify_queue_alloc = 0;
		ASSERT_EQ(rc, 0);
		for (int i = 0; i < 7; ++i)
			ASSERT_EQ(g_learning_policy[i], words[size_t(i)]);
	}
	std::vector<Bytes> packed;
	uint8_t *pointers[6] = {};
	int32_t lengths[6] = {};
	Bytes updated;
};

TEST_F(VerifyEntry, MatchedFingerMovesToTheFront)
{
	load({ 100, 200, 1500, 300, 400 });
	Bytes p = probe();
	_verify_info_ v = request(p);
	EXPECT_EQ(verify(&v), 0);
	EXPECT_EQ(v.matched_finger, 2);
	EXPECT_EQ(v.score, 1500);
	const int32_t order[5] = { 2, 0, 1, 3, 4 };
	EXPECT_EQ(std::memcmp(g_match_index_array, order, sizeof(order)), 0);
	/* the next comparison starts with finger 2 */
	script().matchedScores.clear();
	_verify_info_ again = request(p);
	EXPECT_EQ(verify(&again), 0);
	ASSERT_FALSE(script().matchedScores.empty());
	EXPECT_EQ(script().matchedScores[0], 1500);
}

/* The learned order survives a reload of as many templates; another count
 * starts again from 0, 1, 2, 3, 4. */
TEST_F(VerifyEntry, OrderIsResetOnlyWhenTheCountChanges)
{
	load({ 100, 200, 1500, 300, 400 });
	Bytes p = probe();
	_verify_info_ v = request(p);
	v.learning_allowed = 0;
	ASSERT_EQ(verify(&v), 0);
	ASSERT_EQ(verify_uninit(), 0);
	load({ 100, 200, 1500, 300, 400 });
	const int32_t kept[5] = { 2, 0, 1, 3, 4 };
	EXPECT_EQ(std::memcmp(g_match_index_array, kept, sizeof(kept)), 0);
	ASSERT_EQ(verify_uninit(), 0);
	load({ 100, 200 });
	const int32_t fresh[5] = { 0, 1, 2, 3, 4 };
	EXPECT_EQ(std::memcmp(g_match_index_array, fresh, sizeof(fresh)), 0);
}

/* Policy word 0 decides a match and word 4 bounds learning; word 5 goes to
 * the option record. */
TEST_F(VerifyEntry, PolicyWordsInTheDecision)
{
	restart({ 1200, 2, 0, 0, 1300, 9, 0 });
	load({ 1100, 1250, 1350 });
	Bytes p = probe();
	const struct {
		int finger, decision, learned;
	} cases[] = {
		{ 0, 104, 0 }, /* 1100: below word 0 */
		{ 1, 0, 0 },   /* 1250: a match, not above word 4 */
		{ 2, 0, 1 },   /* 1350: above word 4 */
	};
	for (const auto &c : cases) {
		_verify_info_ v = request(p);
		v.finger_index = c.finger;
		EXPECT_EQ(verify(&v), c.decision) << c.finger;
		EXPECT_EQ(v.template_updated, c.learned) << c.finger;
	}
	EXPECT_EQ(g_opt->opt_decision_word5, 9);
}

/* Learning runs only above word 4, below the area limit, with learning
 * allowed exactly 1 and while the template is shorter than the size limit. */
TEST_F(VerifyEntry, LearningConditions)
{
	int templateLength = 0;
	{
		g3_enroll_feature *e = entrytest::makeTemplate(1500);
		ASSERT_EQ(g3_compress_enroll_feature(e, nullptr, &templateLength, g_opt), 0);
		g3_free_enroll_feature(e);
	}
	struct Case {
		int score, areaLimit, allowed, sizeLimit, learned;
	};
	const int big = 1 << 20;
	const Case cases[] = {
		{ 1000, 100, 1, big, 0 },  /* equal to word 4 (1000) */
		{ 1001, 100, 1, big, 1 },
		{ 1500, 10, 1, big, 0 },   /* the match's area is 10 */
		{ 1500, 11, 1, big, 1 },
		{ 1500, 100, 2, big, 0 },
		{ 1500, 100, 1, templateLength, 0 },
		{ 1500, 100, 1, templateLength + 1, 1 },
	};
	for (const Case &c : cases) {
		load({ c.score });
		g_opt->opt_learning_area_limit = c.areaLimit;
		g_opt->opt_max_template_size = c.sizeLimit;
		Bytes p = probe();
		_verify_info_ v = request(p);
		v.learning_allowed = c.allowed;
		EXPECT_EQ(verify(&v), 0) << c.score;
		EXPECT_EQ(v.template_updated, c.learned)
			<< c.score << " " << c.areaLimit << " " << c.allowed << " " << c.sizeLimit;
		ASSERT_EQ(verify_uninit(), 0);
	}
}

TEST_F(VerifyEntry, DecisionOverTheLoadedFingers)
{
	struct Case {
		std::vector<int> scores;
		int decision, finger, score, comparisons;
	};
	const Case cases[] = {
		/* equal qualifying scores: the first in the order wins */
		{ { 1200, 1200 }, 0, 0, 1200, 2 },
		/* a higher score below the threshold is reported, no match */
		{ { 900, 100, 200 }, 104, -1, 900, 3 },
		/* the best qualifying score wins even after a higher failing one */
		{ { 999, 1000 }, 0, 1, 1000, 2 },
		/* three times the match threshold ends the pass at once */
		{ { 3000, 5000, 4000 }, 0, 0, 3000, 1 },
		{ { 2999, 5000, 4000 }, 0, 1, 5000, 2 },
	};
	for (const Case &c : cases) {
		for (int i = 0; i < 5; ++i)
			g_match_index_array[i] = i;
		load(c.scores);
		script().matches = 0;
		Bytes p = probe();
		_verify_info_ v = request(p);
		v.learning_allowed = 0;
		EXPECT_EQ(verify(&v), c.decision) << c.scores[0];
		EXPECT_EQ(v.matched_finger, c.finger) << c.scores[0];
		EXPECT_EQ(v.score, c.score) << c.scores[0];
		EXPECT_EQ(script().matches, c.comparisons) << c.scores[0];
		EXPECT_EQ(v.template_updated, 0);
		ASSERT_EQ(verify_uninit(), 0);
	}
}

TEST_F(VerifyEntry, FingerIndexRestrictsAndBadIndexIsNoMatch)
{
	load({ 1500, 1600 });
	Bytes p = probe();
	_verify_info_ v = request(p);
	v.finger_index = 1;
	EXPECT_EQ(verify(&v), 0);
	EXPECT_EQ(v.matched_finger, 1);
	EXPECT_EQ(script().matches, 1);
	v = request(p);
	v.finger_index = 7;
	v.score = 55;
	EXPECT_EQ(verify(&v), 104);
	EXPECT_EQ(v.matched_finger, -1);
	EXPECT_EQ(v.score, 0);
	EXPECT_EQ(v.updated_length, 0);
	v = request(p);
	v.probe = nullptr;
	EXPECT_EQ(verify(&v), 104);
	/* a broken probe container reports its unpacking failure */
	Bytes broken = p;
	broken[0] ^= 0xff;
	v = request(broken);
	EXPECT_LT(verify(&v), 0);
	EXPECT_EQ(v.matched_finger, -1);
	v = request(p);
	v.probe_size = 3;
	EXPECT_LT(verify(&v), 0);
	EXPECT_EQ(v.matched_finger, -1);
}

TEST_F(VerifyEntry, LoadingSkipsWhatCannotBeUnpacked)
{
	_verify_init_ six{ pointers, lengths, 6 };
	EXPECT_EQ(verify_init(&six), -1024);
	EXPECT_EQ(verify_init(nullptr), -1007);
	Bytes good = entrytest::packTemplate(1500), huge(0x46001, 0x44), junk(64, 0x44);
	pointers[0] = huge.data();
	lengths[0] = int32_t(huge.size());
	pointers[1] = junk.data();
	lengths[1] = int32_t(junk.size());
	pointers[2] = nullptr;
	lengths[2] = 10;
	pointers[3] = good.data();
	lengths[3] = int32_t(good.size());
	/* the largest template loaded: one part of 12 keypoints and an image
	 * of 15044 x 19 bytes make a container of 0x46000 - 5 bytes */
	g3_enroll_feature *large = entrytest::makeTemplate(200);
	g3_feature *part = large->features[0];
	part->width = 15044;
	part->height = 19;
	part->image = static_cast<uint8_t *>(KSAlloc(size_t(15044) * 19));
	uint8_t *largest = nullptr;
	int largestLength = 0;
	const uint8_t counter = 0;
	ASSERT_EQ(g3_pack_enroll_template(large, &largest, &largestLength, &counter), 0);
	g3_free_enroll_feature(large);
	ASSERT_EQ(largestLength, 0x46000);
	pointers[4] = largest;
	lengths[4] = largestLength;
	_verify_init_ init{ pointers, lengths, 5 };
	ASSERT_EQ(verify_init(&init), 0);
	KSFree(largest);
	EXPECT_EQ(g_g3_enroll_db.templates[0], nullptr);
	EXPECT_EQ(g_g3_enroll_db.templates[1], nullptr);
	EXPECT_EQ(g_g3_enroll_db.templates[2], nullptr);
	EXPECT_NE(g_g3_enroll_db.templates[3], nullptr);
	EXPECT_NE(g_g3_enroll_db.templates[4], nullptr);
	Bytes p = probe();
	_verify_info_ v = request(p);
	EXPECT_EQ(verify(&v), 0);
	EXPECT_EQ(v.matched_finger, 3);
	EXPECT_EQ(script().matches, 2);
	EXPECT_EQ(verify_init(&init), -1022);
}

TEST_F(VerifyEntry, LearnedMatchHandsOutTheLearnedTemplate)
{
	/* its easy-mode counter travels with it */
	packed = { entrytest::packTemplate(1500, 7) };
	pointers[0] = packed[0].data();
	lengths[0] = int32_t(packed[0].size());
	_verify_init_ init{ pointers, lengths, 1 };
	ASSERT_EQ(verify_init(&init), 0);
	Bytes p = probe();
	_verify_info_ v = request(p);
	EXPECT_EQ(verify(&v), 0);
	EXPECT_EQ(v.template_updated, 1);
	ASSERT_GT(v.updated_length, 0);
	g3_enroll_feature *learned = nullptr;
	uint8_t counter = 0;
	ASSERT_EQ(g3_unpack_enroll_template(&learned, updated.data(), v.updated_length, &counter), 0);
	EXPECT_EQ(counter, 7);
	EXPECT_EQ(learned->features[0]->keypoints[1].ref_count, 99);
	g3_free_enroll_feature(learned);

	/* learning is not tried when the caller forbids it */
	v = request(p);
	v.learning_allowed = 0;
	EXPECT_EQ(verify(&v), 0);
	EXPECT_EQ(v.template_updated, 0);
	EXPECT_EQ(v.updated_length, 0);
}

/* Nothing learned keeps the decision; a learning that fails is an error,
 * never a silent no-match. */
TEST_F(VerifyEntry, LearningOutcomesAndTheDecision)
{
	load({ 1500 });
	Bytes p = probe();
	script().learnings = { -1003 };
	_verify_info_ v = request(p);
	EXPECT_EQ(verify(&v), 0);
	EXPECT_EQ(v.matched_finger, 0);
	EXPECT_EQ(v.score, 1500);
	EXPECT_EQ(v.template_updated, 0);

	script().learnings = { -1000 };
	v = request(p);
	EXPECT_EQ(verify(&v), -1000);
	EXPECT_EQ(v.matched_finger, -1);
	EXPECT_EQ(v.template_updated, 0);
}

TEST_F(VerifyEntry, ComparisonFailureIsAnError)
{
	load({ 1500, 1600 });
	Bytes p = probe();
	script().matchFailure = -1000;
	_verify_info_ v = request(p);
	EXPECT_EQ(verify(&v), -1000);
	EXPECT_EQ(v.matched_finger, -1);
	EXPECT_EQ(v.score, 0);
}

/* A learned template that cannot be packed is dropped; the match stands. */
TEST_F(VerifyEntry, UnpackableLearnedTemplateKeepsTheMatch)
{
	load({ 1500 });
	Bytes p = probe();
	script().learningBreaksTemplate = true;
	_verify_info_ v = request(p);
	EXPECT_EQ(verify(&v), 0);
	EXPECT_EQ(v.matched_finger, 0);
	EXPECT_EQ(v.score, 1500);
	EXPECT_EQ(v.template_updated, 0);
	EXPECT_EQ(v.updated_length, 0);
}

/* A buffer of exactly the wrapped length takes the probe. */
TEST_F(VerifyEntry, FeatureBufferOfExactlyTheWrappedLength)
{
	const int wrapped = int(probe().size());
	Bytes image = imageWith(40), feature(static_cast<size_t>(wrapped));
	_extract_info x{};
	x.image = image.data();
	x.feature = feature.data();
	x.width = 120;
	x.height = 25;
	x.feature_capacity = wrapped;
	EXPECT_EQ(extract_feature(&x), 0);
	EXPECT_EQ(x.feature_length, wrapped);
	x.feature_capacity = wrapped - 1;
	EXPECT_EQ(extract_feature(&x), -1028);
	EXPECT_EQ(x.feature_length, 0);
}

/* Type 23's super-resolution setting takes 151 x 38 images only. */
TEST_F(VerifyEntry, SuperResolutionSettingChecksTheImageSize)
{
	algorithm_uninitialization(nullptr, 0);
	init(23);
	g_opt->opt_resample_scale = 1330;
	g_opt->opt_boundary_code = 0;
	const int sizes[][3] = { { 120, 25, -1028 }, { 151, 25, -1028 }, { 120, 38, -1028 }, { 151, 38, 0 } };
	for (const auto &size : sizes) {
		Bytes image = imageWith(40, 0, size[0], size[1]), feature(40960);
		_extract_info x{};
		x.image = image.data();
		x.feature = feature.data();
		x.width = size[0];
		x.height = size[1];
		x.feature_capacity = int32_t(feature.size());
		EXPECT_EQ(extract_feature(&x), size[2]) << size[0] << " x " << size[1];
	}
}

/* With the queues on, a matched probe joins its finger's queue; without a
 * match a second-pass request searches the queues and reports the finger
 * found there with the score threshold + queue score - 400. */
TEST_F(VerifyEntry, VerificationQueues)
{
	restart({ 1000, 2, 0, 0, 1000, 0, 0 }, true);
	ASSERT_NE(g_queue_list, nullptr);
	g_verify_queue_enable = 1;
	load({ 1500, 500 });
	Bytes p = probe();
	_verify_info_ v = request(p);
	v.learning_allowed = 0;
	EXPECT_EQ(verify(&v), 0);
	EXPECT_EQ(g_queue_list[0].count, 1);
	EXPECT_EQ(g_queue_list[1].count, 0);
	ASSERT_EQ(verify_uninit(), 0);

	/* the matcher's score of the probe, as unpacked, against the queued feature */
	g3_feature *queued = entrytest::makeFeature(40, 0);
	g3_feature *reference = entrytest::makeFeature(40, 0);
	g3_feature *copy = nullptr;
	ASSERT_EQ(g3_unpack_verify_template(&copy, p.data(), int(p.size())), 0);
	g3_match_detail detail{};
	int32_t queueScore = 0;
	ASSERT_EQ(g3_match(reference, copy, g_opt, &detail, &queueScore), 0);
	g3_free_match_detail(&detail);
	g3_free_features(copy);
	g3_free_features(reference);
	ASSERT_GE(queueScore, 400);
	ASSERT_EQ(add_queue(&g_queue_list[3], queued), 0);
	g3_free_features(queued);
	clean_queue(&g_queue_list[0]);

	load({ 500, 600 });
	v = request(p);
	v.learning_allowed = 0;
	EXPECT_EQ(verify(&v), 104);
	EXPECT_EQ(v.queue_finger, -1); /* no second pass, no search */
	EXPECT_EQ(v.score, 600);
	v = request(p);
	v.learning_allowed = 0;
	v.second_pass = 1;
	EXPECT_EQ(verify(&v), 104);
	EXPECT_EQ(v.queue_finger, 3);
	EXPECT_EQ(v.matched_finger, 3);
	EXPECT_EQ(v.score, 1000 + queueScore - 400);
	EXPECT_EQ(g_queue_list[3].count, 2);
	g_verify_queue_enable = 0;
}

TEST_F(VerifyEntry, ProbeLargerThanTheBufferIsRefused)
{
	Bytes image = imageWith(40), feature(64, 0xee);
	_extract_info x{};
	x.image = image.data();
	x.feature = feature.data();
	x.width = 120;
	x.height = 25;
	x.feature_capacity = 64;
	x.feature_length = 5;
	EXPECT_EQ(extract_feature(&x), -1028);
	EXPECT_EQ(x.feature_length, 0);
	image = imageWith(0);
	x.image = image.data();
	EXPECT_EQ(extract_feature(&x), -1019);
	EXPECT_EQ(x.feature_length, 0);
	/* no finger on the sensor */
	image = imageWith(40);
	image[2] = 1;
	x.image = image.data();
	x.feature_capacity = 40960;
	feature.assign(40960, 0);
	x.feature = feature.data();
	EXPECT_EQ(extract_feature(&x), -1019);
	EXPECT_EQ(x.feature_length, 0);
}

/* The maximum image keeps every pixel's largest value; a second pass with
 * its features can match where the probe alone did not. */
TEST_F(VerifyEntry, MaximumImageAndTheSecondPass)
{
	Bytes a = imageWith(40, 60), b = imageWith(40, 0), feature(40960), maxFeature(40960), maxImage(120 * 25);
	a[7] = 9;
	b[7] = 200;
	_extract_info x{};
	x.feature = feature.data();
	x.width = 120;
	x.height = 25;
	x.feature_capacity = int32_t(feature.size());
	x.max_image_enable = 1;
	x.max_image = maxImage.data();
	x.max_feature = 1;
	x.max_feature_out = maxFeature.data();
	x.image = a.data();
	x.max_image_accumulate = 0;
	ASSERT_EQ(extract_feature(&x), 0);
	EXPECT_EQ(maxImage, a);
	EXPECT_EQ(x.max_feature_length, 0); /* features only after folding in */
	x.image = b.data();
	x.max_image_accumulate = 1;
	ASSERT_EQ(extract_feature(&x), 0);
	EXPECT_EQ(maxImage[1], 60);
	EXPECT_EQ(maxImage[7], 200);
	EXPECT_GT(x.max_feature_length, 0);
	/* an image of another size cannot be folded in */
	_extract_info other = x;
	Bytes small = imageWith(40, 0, 57, 46);
	other.image = small.data();
	other.width = 57;
	other.height = 46;
	EXPECT_LT(extract_feature(&other), 0);

	Bytes p(feature.begin(), feature.begin() + x.feature_length);
	load({ 500 });
	_verify_info_ v = request(p);
	EXPECT_EQ(verify(&v), 104);
	EXPECT_EQ(v.score, 500);
	v = request(p);
	v.second_pass = 1;
	EXPECT_EQ(verify(&v), 0);
	EXPECT_EQ(v.second_pass_matched, 1);
	EXPECT_EQ(v.second_pass_score, 1100);
	EXPECT_EQ(v.score, 500);
	EXPECT_EQ(v.matched_finger, 0);
}

TEST_F(VerifyEntry, ReleaseKeepsTheTableUntilTheNextLoad)
{
	load({ 1500, 1600 });
	uint8_t blob[64];
	algorithm_uninitialization(blob, sizeof(blob));
	EXPECT_NE(g_g3_enroll_db.templates[0], nullptr);
	init(29);
	load({ 700 });
	EXPECT_EQ(g_g3_enroll_db.templates[1], nullptr);
	EXPECT_EQ(g_g3_enroll_db.count, 1);
}

TEST_F(VerifyEntry, LoadingSurvivesEveryAllocationFailure)
{
	Bytes t = entrytest::packTemplate(1500);
	pointers[0] = t.data();
	lengths[0] = int32_t(t.size());
	_verify_init_ init{ pointers, lengths, 1 };
	for (long n = 0; n < 1000; ++n) {
		KSAllocFailAfter(n);
		const int rc = verify_init(&init);
		KSAllocFailAfter(-1);
		if (rc == 0) {
			EXPECT_NE(g_g3_enroll_db.templates[0], nullptr);
			return;
		}
		EXPECT_EQ(g_g3_algo_api_state, G3_STATE_INITIALISED);
		EXPECT_EQ(g_g3_enroll_db.templates[0], nullptr);
	}
	FAIL() << "never loaded";
}

} // namespace

namespace {

/* Memory running out during a decision is an error, never a no-match. */
TEST_F(VerifyEntry, AllocationFailureIsNeverANoMatch)
{
	load({ 1500, 200 });
	Bytes p = probe();
	for (long n = 0; n < 1000; ++n) {
		_verify_info_ v = request(p);
		KSAllocFailAfter(n);
		const int rc = verify(&v);
		KSAllocFailAfter(-1);
		ASSERT_NE(rc, 104) << n;
		if (rc == 0)
			return;
		EXPECT_LT(rc, 0);
		EXPECT_EQ(v.matched_finger, -1);
	}
	FAIL() << "never decided";
}

} // namespace
