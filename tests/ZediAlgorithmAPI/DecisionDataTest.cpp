/*
 * Checks the 64-byte decision blob, the match order and the verify queues. The tests build a plain
 * blob (marker, seven 16-bit words, five 32-bit order entries) and seal it with AES-192 ECB under
 * the fixture's decision key. Initialisation reads the blob into g_learning_policy and
 * g_match_index_array, and release writes the blob back out. The fixture puts the test keys in
 * force before each test and releases the algorithm after it. The order and queue tests work on
 * the same globals, so the tests restore the globals they change.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>

#include "AlgoTestKeys.h"
#include "FingerprintGenerator.h"
#include "G3AlgoState.h"
#include "G3DecisionData.h"
#include "g3_base.h"
#include "g3_extract.h"
#include "g3_feature.h"

namespace {

using namespace algotest;

/* The plain blob written out from the format table. */
Bytes plainBlob(std::vector<uint16_t> words, std::vector<int32_t> order, uint8_t m0 = 'A', uint8_t m1 = 'E')
{
	// Layout: two marker bytes, then the seven words little-endian (14 bytes), then the five order
	// entries little-endian (20 bytes), for 36 bytes in all.
	Bytes b = { m0, m1 };
	for (uint16_t w : words) {
		b.push_back(uint8_t(w));
		b.push_back(uint8_t(w >> 8));
	}
	for (int32_t v : order)
		for (int i = 0; i < 4; ++i)
			b.push_back(uint8_t(uint32_t(v) >> (8 * i)));
	// Zero padding brings the blob to 64 bytes, four whole AES blocks, as ECB without padding
	// needs.
	b.resize(64, 0);
	return b;
}

// The 24-byte decision key selects AES-192 in ecb.
Bytes sealed(const Bytes &plain)
{
	const g3_algorithm_keys k = testKeys();
	return ecb(true, k.decision, 24, plain);
}

Bytes opened(const Bytes &blob)
{
	const g3_algorithm_keys k = testKeys();
	return ecb(false, k.decision, 24, blob);
}

using G3DecisionData = AlgoFixture;

/* Pinned ciphertext of the default blob of type 29 under the test key: a
 * change of layout, marker or cipher shows up here. */
TEST_F(G3DecisionData, GoldenBlobOfTheDefaults)
{
	// An all-zero buffer is not a valid blob, so initialisation falls back to the type 29
	// defaults.
	const uint8_t none[64] = {};
	ASSERT_EQ(algorithm_initialization_by_sensor(none, 64, 29, 0), 0);
	uint8_t out[64];
	algorithm_uninitialization(out, 64);
	EXPECT_EQ(Bytes(out, out + 64), hex("f3128a75e255933d3b59c5b57abff13a3e74acbc1fa6c446816e9bad258a"
					    "8bead8d18638ab47ea5b1a1253cc8b415671916251821c73a522c396d627"
					    "38019607"));
	// Decrypting the output gives the defaults: words 1000, 2, 0, 0, 1000, 0, 0 and the identity
	// order.
	EXPECT_EQ(opened(Bytes(out, out + 64)), plainBlob({ 1000, 2, 0, 0, 1000, 0, 0 }, { 0, 1, 2, 3, 4 }));
}

/* The blob the module keeps in its file comes back unchanged through an
 * initialisation and a release. */
TEST_F(G3DecisionData, StoredBlobSurvivesARoundTrip)
{
	// Two passes show that the release output is the stored ciphertext byte for byte, and that the
	// same blob initialises again after a release.
	const Bytes stored = sealed(plainBlob({ 1500, 7, 8, 9, 1200, 3, 11 }, { 3, 1, 4, 0, 2 }));
	for (int pass = 0; pass < 2; ++pass) {
		ASSERT_EQ(algorithm_initialization_by_sensor(stored.data(), 64, 29, 0), 0);
		// Word 6 is the last word (11), and the first order entry is 3.
		EXPECT_EQ(g_learning_policy[6], 11);
		EXPECT_EQ(g_match_index_array[0], 3);
		uint8_t out[64];
		algorithm_uninitialization(out, 64);
		EXPECT_EQ(Bytes(out, out + 64), stored) << pass;
	}
}

TEST_F(G3DecisionData, WordsAreRaisedToTheSensorFloors)
{
	// For type 19, word 0 is raised to at least 620 and word 4 to at least 670: 500 and 600 become
	// 620 and 670, while 900 and 700 are kept. Word 1 is passed through unchanged.
	const struct {
		uint16_t word0, word4, want0, want4;
	} cases[] = { { 500, 600, 620, 670 }, { 900, 700, 900, 700 } };
	for (const auto &c : cases) {
		Bytes blob = sealed(plainBlob({ c.word0, 1, 0, 0, c.word4, 0, 0 }, { 0, 1, 2, 3, 4 }));
		ASSERT_EQ(algorithm_initialization_by_sensor(blob.data(), 64, 19, 0), 0);
		EXPECT_EQ(g_learning_policy[0], c.want0);
		EXPECT_EQ(g_learning_policy[4], c.want4);
		EXPECT_EQ(g_learning_policy[1], 1);
		// The release between cases makes each initialisation start fresh.
		algorithm_uninitialization(nullptr, 0);
	}
}

TEST_F(G3DecisionData, OrderIsTakenOnlyWhenItIsAPermutation)
{
	// The global order is set to the identity first, so the result does not depend on earlier
	// tests.
	const int32_t identity[5] = { 0, 1, 2, 3, 4 };
	std::memcpy(g_match_index_array, identity, sizeof(identity));
	Bytes reversed = sealed(plainBlob({ 1000, 2, 0, 0, 1000, 0, 0 }, { 4, 3, 2, 1, 0 }));
	ASSERT_EQ(algorithm_initialization_by_sensor(reversed.data(), 64, 29, 0), 0);
	EXPECT_EQ(std::vector<int32_t>(g_match_index_array, g_match_index_array + 5),
		  (std::vector<int32_t>{ 4, 3, 2, 1, 0 }));
	algorithm_uninitialization(nullptr, 0);

	// The duplicate 0 makes this order no permutation. The previous order 4, 3, 2, 1, 0 stays in
	// place, but the words, such as 1111, are still taken.
	Bytes broken = sealed(plainBlob({ 1111, 2, 0, 0, 1000, 0, 0 }, { 0, 0, 1, 2, 3 }));
	ASSERT_EQ(algorithm_initialization_by_sensor(broken.data(), 64, 29, 0), 0);
	EXPECT_EQ(std::vector<int32_t>(g_match_index_array, g_match_index_array + 5),
		  (std::vector<int32_t>{ 4, 3, 2, 1, 0 }));
	EXPECT_EQ(g_learning_policy[0], 1111);
	algorithm_uninitialization(nullptr, 0);
	// g_match_index_array is global and is read by the other tests, so the identity is restored.
	std::memcpy(g_match_index_array, identity, sizeof(identity));
}

TEST_F(G3DecisionData, InvalidBlobsGiveTheDefaults)
{
	// The cases are all zeros, the wrong second marker 'F', and a correct plain blob that was
	// never encrypted. Each one decrypts to -1010 and yields the type 19 defaults.
	const Bytes cases[] = {
		Bytes(64, 0),
		sealed(plainBlob({ 1, 1, 1, 1, 1, 1, 1 }, { 0, 1, 2, 3, 4 }, 'A', 'F')),
		plainBlob({ 1, 1, 1, 1, 1, 1, 1 }, { 0, 1, 2, 3, 4 }), /* never encrypted */
	};
	for (const Bytes &blob : cases) {
		ASSERT_EQ(algorithm_initialization_by_sensor(blob.data(), 64, 19, 0), 0);
		EXPECT_EQ(g3_decrypt_decision_data(blob.data(), 64), -1010);
		EXPECT_EQ(std::vector<uint16_t>(g_learning_policy, g_learning_policy + 7),
			  (std::vector<uint16_t>{ 620, 2, 0, 0, 670, 0, 0 }));
		algorithm_uninitialization(nullptr, 0);
	}
	/* No blob at all reads as zeros. */
	ASSERT_EQ(algorithm_initialization_by_sensor(nullptr, 0, 29, 0), 0);
	// A null blob gives the type 29 default of 1000 for word 0.
	EXPECT_EQ(g_learning_policy[0], 1000);
}

TEST(G3MatchOrder, MatchedFingerMovesToTheFront)
{
	// In each moved case, the finger goes to the front and the entries before it shift back by
	// one. The case with count 2 and finger 4 leaves the order unchanged.
	const struct {
		std::vector<int32_t> before;
		int count, finger;
		std::vector<int32_t> after;
	} cases[] = {
		{ { 0, 1, 2, 3, 4 }, 5, 2, { 2, 0, 1, 3, 4 } },
		{ { 0, 1, 2, 3, 4 }, 5, 4, { 4, 0, 1, 2, 3 } },
		{ { 0, 1, 2, 3, 4 }, 2, 4, { 0, 1, 2, 3, 4 } },
		{ { 0, 1, 2, 3, 4 }, 4, 4, { 4, 0, 1, 2, 3 } }, /* count equal to the finger */
		{ { 3, 1, 0, 2, 4 }, 5, 3, { 3, 1, 0, 2, 4 } },
		{ { 3, 1, 0, 2, 4 }, 3, 2, { 2, 3, 1, 0, 4 } }, /* not among the first 3 */
	};
	for (const auto &c : cases) {
		std::vector<int32_t> order = c.before;
		SortMatchingIndex(order.data(), c.count, c.finger);
		EXPECT_EQ(order, c.after) << c.count << " " << c.finger;
	}
}

TEST(G3MatchOrder, VerificationUsesOnlyOrdersThatFitTheTemplateCount)
{
	// With 2 templates, the adopted prefix 1, 0 fits and is used, returning 0. With 3, the prefix
	// holds 4, so the identity 0, 1, 2 is returned with 1.
	const int32_t adopted[5] = { 1, 0, 4, 2, 3 };
	std::memcpy(g_match_index_array, adopted, sizeof(adopted));
	int32_t order[5] = {};
	EXPECT_EQ(g3_verification_order(2, order), 0);
	EXPECT_EQ(order[0], 1);
	EXPECT_EQ(order[1], 0);
	EXPECT_EQ(g3_verification_order(3, order), 1); /* 4 is no template of 3 */
	EXPECT_EQ(std::vector<int32_t>(order, order + 3), (std::vector<int32_t>{ 0, 1, 2 }));
	// The stored order is altered as well: its last entry now reads 4, where the adopted order had
	// 3.
	EXPECT_EQ(g_match_index_array[4], 4);
}

// The deleter frees the queue list when an ASSERT leaves the test early.
struct QueueListDeleter {
	void operator()(g3_verify_queue *q) const { free_queue_list(q); }
};

TEST(G3VerifyQueue, HoldsTheLatestEightProbes)
{
	std::unique_ptr<g3_verify_queue, QueueListDeleter> list(alloc_queue_list());
	ASSERT_TRUE(list);
	g3_verify_queue *q = &list.get()[2];
	// Nine adds into eight slots drop the oldest entry (x = 0), leaving x = 1 to 8 in order from
	// oldest to newest.
	for (int i = 0; i < 9; ++i) {
		g3_feature *f = g3_alloc_features(1);
		f->keypoint_count = 1;
		f->keypoints[0].x = i;
		EXPECT_EQ(add_queue(q, f), 0);
		g3_free_features(f);
	}
	EXPECT_EQ(q->count, 8);
	EXPECT_EQ(q->features[0]->keypoints[0].x, 1);
	EXPECT_EQ(q->features[7]->keypoints[0].x, 8);
	// A null queue, feature or probe returns -1028.
	EXPECT_EQ(add_queue(nullptr, q->features[0]), -1028);
	EXPECT_EQ(add_queue(q, nullptr), -1028);
	EXPECT_EQ(clean_queue(nullptr), -1028);
	EXPECT_EQ(queue_match(nullptr, nullptr, nullptr), -1028);
	/* Without the algorithm's queues nothing is found. */
	int32_t finger = -1, score = -1;
	// The algorithm's queues are not allocated here, so the search finds nothing and finger and
	// score keep their -1.
	EXPECT_EQ(queue_match(q->features[0], &finger, &score), 0);
	EXPECT_EQ(finger, -1);
	EXPECT_EQ(score, -1);
	EXPECT_EQ(clean_queue(q), 0);
	EXPECT_EQ(q->count, 0);
}

struct FeatureDeleter {
	void operator()(g3_feature *f) const { g3_free_features(f); }
};
using Feature = std::unique_ptr<g3_feature, FeatureDeleter>;

Feature extract(const kvfpgen::Impression &im)
{
	uint8_t **image = G3AllocByteImage(im.width, im.height);
	std::memcpy(image[0], im.pixels.data(), im.pixels.size());
	g3_feature *out = nullptr;
	// EXPECT rather than ASSERT lets this helper return, possibly with a null feature, which the
	// callers then check.
	EXPECT_EQ(g3_extract(image, im.width, im.height, &out, g_opt), 0);
	if (!g_opt->opt_free_source_image)
		G3FreeImage(image);
	return Feature(out);
}

/* Impressions of three fingers queued under fingers 1, 3 and 4: a new
 * impression of a queued finger is found under its own index with a score
 * of at least 400; a finger that was never queued leaves both outputs as
 * they were. */
TEST_F(G3DecisionData, QueueSearchFindsTheQueuedFinger)
{
	for (int type : { 19, 29 }) {
		SCOPED_TRACE(type);
		// The flag is set only around initialisation so that g_queue_list is allocated. It is
		// cleared again so that later initialisations do not allocate it.
		g_verify_queue_alloc = 1;
		const uint8_t none[64] = {};
		const int init = algorithm_initialization_by_sensor(none, 64, type, 0);
		g_verify_queue_alloc = 0;
		ASSERT_EQ(init, 0);
		ASSERT_NE(g_queue_list, nullptr);
		kvfpgen::FingerprintGenerator gen(0x9e7a, type);
		// Impressions 0 to 2 of fingers 0, 1 and 2 go to queues 1, 3 and 4. Impression 7, which
		// was never queued, is the probe.
		const int queueOf[3] = { 1, 3, 4 };
		for (uint32_t finger = 0; finger < 3; ++finger)
			for (uint32_t index = 0; index < 3; ++index) {
				Feature f = extract(gen.impression(finger, index, 4.0, 5.0));
				ASSERT_TRUE(f);
				ASSERT_EQ(add_queue(&g_queue_list[queueOf[finger]], f.get()), 0);
			}
		for (uint32_t finger = 0; finger < 3; ++finger) {
			Feature probe = extract(gen.impression(finger, 7, 4.0, 5.0));
			ASSERT_TRUE(probe);
			int32_t found = -1, score = -1;
			EXPECT_EQ(queue_match(probe.get(), &found, &score), 0);
			EXPECT_EQ(found, queueOf[finger]) << "finger " << finger;
			EXPECT_GE(score, 400) << "finger " << finger;
		}
		for (uint32_t stranger : { 3u, 4u }) {
			Feature probe = extract(gen.impression(stranger, 7, 4.0, 5.0));
			ASSERT_TRUE(probe);
			// The sentinels -7 and -9 show that a miss leaves both outputs untouched.
			int32_t found = -7, score = -9;
			EXPECT_EQ(queue_match(probe.get(), &found, &score), 0);
			EXPECT_EQ(found, -7) << "finger " << stranger;
			EXPECT_EQ(score, -9) << "finger " << stranger;
		}
		algorithm_uninitialization(nullptr, 0);
	}
}

/* Four keypoints with random descriptors; the probe is the same feature
 * with `flips` descriptor bits changed in each keypoint, so each pair scores
 * 129 - flips: 29 flips give exactly 400. */
Feature fourKeypoints(uint32_t seed, int flips)
{
	// The same seed gives the same angles and descriptor bits. The flips then toggle the distinct
	// bits 0, 7, 14 and onward.
	std::mt19937 rng(seed);
	Feature f(g3_alloc_features(4));
	f->keypoint_count = 4;
	f->width = 120;
	f->height = 100;
	f->descriptor_type = 3;
	f->percentage = 128;
	const int places[4][2] = { { 30, 30 }, { 80, 35 }, { 40, 70 }, { 90, 75 } };
	for (int i = 0; i < 4; ++i) {
		g3_keypoint &k = f->keypoints[i];
		k.x = places[i][0];
		k.y = places[i][1];
		k.angle = int16_t(rng() % 360);
		k.response = 3000;
		for (int b = 0; b < 486; ++b)
			if (rng() & 1)
				k.descriptor[b / 8] |= uint8_t(1u << (b % 8));
		for (int b = 0; b < flips; ++b)
			k.descriptor[(7 * b) / 8] ^= uint8_t(1u << ((7 * b) % 8));
	}
	return f;
}

TEST_F(G3DecisionData, QueuedProbeCountsFromScore400)
{
	g_verify_queue_alloc = 1;
	const uint8_t none[64] = {};
	const int init = algorithm_initialization_by_sensor(none, 64, 19, 0);
	g_verify_queue_alloc = 0;
	ASSERT_EQ(init, 0);
	Feature queued = fourKeypoints(11, 0);
	ASSERT_EQ(add_queue(&g_queue_list[2], queued.get()), 0);
	const struct {
		int flips;
		int32_t finger, score;
	} cases[] = { { 29, 2, 400 }, { 30, -1, -1 }, { 0, 2, 516 } };
	for (const auto &c : cases) {
		Feature probe = fourKeypoints(11, c.flips);
		int32_t finger = -1, score = -1;
		EXPECT_EQ(queue_match(probe.get(), &finger, &score), 0);
		EXPECT_EQ(finger, c.finger) << c.flips;
		EXPECT_EQ(score, c.score) << c.flips;
	}
	// The release frees what initialisation allocated before the next test.
	algorithm_uninitialization(nullptr, 0);
}

} // namespace
