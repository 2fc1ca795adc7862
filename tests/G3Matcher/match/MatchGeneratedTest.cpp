// Metamorphic checks of the template match on generated fingerprints.
#include <gtest/gtest.h>

#include <utility>
#include <cstring>
#include <memory>
#include <vector>

#include "FingerprintGenerator.h"
#include "MatchFixture.h"
#include "../kernel/GeneratedFeature.h"
#include "base/G3Image.h"
#include "base/KSAlloc.h"
#include "g3_extract.h"
#include "g3_feature_codec.h"
#include "g3_learn.h"
#include "g3_match.h"
#include "g3_probe_cache.h"
#include "weights/WeightTables.h"

namespace {

using namespace g3match;

// Every test in this file builds its options here, so the image match prediction weight table is
// always in place.
g3test::Option matcherOptions(int type)
{
	auto opt = g3test::optionFor(type);
	opt->opt_match_weights = &WGT_IMAGE_MATCH_PREDICT;
	return opt;
}

// Clones the reference into a one-slot template, so the caller keeps the reference. The score
// stays -1 if the match never writes it. EXPECT_EQ is used because gtest's ASSERT_* macros cannot
// be used in a function that returns a value.
int matchScore(const g3_feature *reference, g3_feature *probe, const g3_option *opt)
{
	g3test::Enroll e(g3_alloc_enroll_feature(1));
	e->features[0] = g3_clone_features_plus(reference);
	e->feature_count = 1;
	int score = -1;
	EXPECT_EQ(g3_match_enroll(e.get(), probe, nullptr, opt, &score), 0);
	return score;
}

// The option and the generator both follow the sensor type. The fixed seed 0x5eed gives every run
// the same impressions.
struct Fingers {
	int type;
	g3test::Option opt;
	kvfpgen::FingerprintGenerator gen;
	explicit Fingers(int t) : type(t), opt(matcherOptions(t)), gen(0x5eed, t) {}
	// Impressions placed close to each other: within 6 canvas pixels and
	// 4 degrees.
	g3test::Feature near(uint32_t finger, uint32_t index)
	{
		// Extraction can give a null feature, so every caller checks the result before using it.
		return g3test::extractImpression(gen.impression(finger, index, 6.0, 4.0), opt.get());
	}
};

// Unlike the fixture's overload that takes a vector of owned features, this one clones a single
// feature into slot 0. It still allocates all G3_MAX_SUB_FEATURES slots.
g3test::Enroll templateOf(const g3_feature *f)
{
	g3test::Enroll e(g3_alloc_enroll_feature(G3_MAX_SUB_FEATURES));
	e->features[0] = g3_clone_features_plus(f);
	e->feature_count = 1;
	return e;
}

class MatchGenerated : public ::testing::TestWithParam<int> {};

TEST_P(MatchGenerated, ItselfScoresFarAboveTheThreshold)
{
	Fingers fingers(GetParam());
	for (uint32_t finger = 0; finger < 4; ++finger) {
		auto a = fingers.near(finger, 0);
		ASSERT_TRUE(a) << finger;
		// The probe is a separate clone because g3_match_enroll takes a non-const probe.
		auto probe = g3test::Feature(g3_clone_features_plus(a.get()));
		const int score = matchScore(a.get(), probe.get(), fingers.opt.get());
		EXPECT_GT(score, 5 * fingers.opt->opt_match_threshold) << finger;
	}
}

// A 4 by 4 score matrix: the 4 diagonal entries must reach the threshold and the 12 others must
// stay below it.
TEST_P(MatchGenerated, NearbyImpressionsMatchAndOtherFingersDoNot)
{
	Fingers fingers(GetParam());
	const int threshold = fingers.opt->opt_match_threshold;
	std::vector<g3test::Feature> first, second;
	for (uint32_t finger = 0; finger < 4; ++finger) {
		first.push_back(fingers.near(finger, 0));
		second.push_back(fingers.near(finger, 1));
		ASSERT_TRUE(first.back() && second.back()) << finger;
	}
	for (size_t i = 0; i < first.size(); ++i)
		for (size_t j = 0; j < second.size(); ++j) {
			const int score = matchScore(first[i].get(), second[j].get(), fingers.opt.get());
			if (i == j)
				EXPECT_GE(score, threshold) << i;
			else
				EXPECT_LT(score, threshold) << i << " " << j;
		}
}

// Each move changes only shiftX and rotationDeg of the seed-77 base: 3 pixels, then 3 degrees,
// then -2 of each.
TEST_P(MatchGenerated, SmallShiftAndTurnStillMatch)
{
	Fingers fingers(GetParam());
	kvfpgen::ImpressionParams base;
	base.seed = 77;
	for (uint32_t finger = 0; finger < 3; ++finger) {
		auto reference = g3test::extractImpression(fingers.gen.impression(finger, base), fingers.opt.get());
		ASSERT_TRUE(reference);
		for (const auto &move : { std::make_pair(3.0, 0.0), std::make_pair(0.0, 3.0), std::make_pair(-2.0, -2.0) }) {
			kvfpgen::ImpressionParams moved = base;
			moved.shiftX += move.first;
			moved.rotationDeg += move.second;
			auto probe = g3test::extractImpression(fingers.gen.impression(finger, moved), fingers.opt.get());
			ASSERT_TRUE(probe);
			EXPECT_GE(matchScore(reference.get(), probe.get(), fingers.opt.get()), fingers.opt->opt_match_threshold)
				<< finger << " " << move.first << " " << move.second;
		}
	}
}

// The match score must survive packing both the template and the probe.
TEST_P(MatchGenerated, PackedTemplateAndProbeScoreTheSame)
{
	Fingers fingers(GetParam());
	const g3_option *opt = fingers.opt.get();
	auto a = fingers.near(2, 0);
	auto b = fingers.near(2, 1);
	ASSERT_TRUE(a && b);
	auto templ = templateOf(a.get());
	int before = -1;
	ASSERT_EQ(g3_match_enroll(templ.get(), b.get(), nullptr, opt, &before), 0);

	uint8_t *packed = nullptr;
	int length = 0;
	ASSERT_EQ(g3_compress_enroll_feature(templ.get(), &packed, &length, opt), 0);
	g3test::Enroll unpacked(g3_alloc_enroll_feature(G3_MAX_SUB_FEATURES));
	ASSERT_EQ(g3_decompress_enroll_feature(unpacked.get(), packed, size_t(length), opt), 0);
	// The buffer is freed before `packed` is reused for the probe's bytes.
	KSFree(packed);
	ASSERT_EQ(g3_compress_feature(b.get(), &packed, &length, opt), 0);
	g3_feature *raw = nullptr;
	// This decompressor reports success with a positive value, unlike the others here, which
	// return 0.
	ASSERT_GT(g3_decompress_feature(&raw, packed, size_t(length), opt), 0);
	KSFree(packed);
	g3test::Feature probe(raw);

	int after = -1;
	ASSERT_EQ(g3_match_enroll(unpacked.get(), probe.get(), nullptr, opt, &after), 0);
	EXPECT_EQ(after, before);
	EXPECT_GE(before, opt->opt_match_threshold);
}

// Impressions 0 and 2 of each finger; the learning call may return 0 or -1003.
TEST_P(MatchGenerated, LearningNeverLowersTheLearnedProbesScore)
{
	Fingers fingers(GetParam());
	const g3_option *opt = fingers.opt.get();
	for (uint32_t finger = 0; finger < 3; ++finger) {
		auto a = fingers.near(finger, 0);
		auto b = fingers.near(finger, 2);
		ASSERT_TRUE(a && b);
		auto templ = templateOf(a.get());
		// One detail slot per sub-feature, filled by the match and then read by g3_learning.
		List list(g3_alloc_match_detail_list(templ->feature_count));
		int before = -1;
		ASSERT_EQ(g3_match_enroll(templ.get(), b.get(), list.get(), opt, &before), 0);
		const int learned = g3_learning(templ.get(), list.get(), opt);
		EXPECT_TRUE(learned == 0 || learned == -1003) << learned;
		int after = -1;
		ASSERT_EQ(g3_match_enroll(templ.get(), b.get(), nullptr, opt, &after), 0);
		EXPECT_GE(after, before) << finger;
	}
}

// A and other come from fingers 1 and 5 and take two entries. B, a second impression of finger 1,
// must not add a third.
TEST_P(MatchGenerated, CacheUnitesImpressionsOfOneFinger)
{
	Fingers fingers(GetParam());
	const g3_option *opt = fingers.opt.get();
	g3test::Enroll cache(g3_alloc_enroll_feature(4));
	auto a = fingers.near(1, 0);
	auto b = fingers.near(1, 1);
	auto other = fingers.near(5, 0);
	ASSERT_TRUE(a && b && other);
	ASSERT_EQ(g3_cache_add(cache.get(), 4, a.get(), opt), 0);
	ASSERT_EQ(g3_cache_add(cache.get(), 4, other.get(), opt), 0);
	ASSERT_EQ(cache->feature_count, 2);
	ASSERT_EQ(g3_cache_add(cache.get(), 4, b.get(), opt), 0);
	EXPECT_EQ(cache->feature_count, 2);
	// The finger's cached probe matched last and leads the cache.
	const int ownScore = matchScore(cache->features[0], a.get(), opt);
	EXPECT_GE(ownScore, opt->opt_match_threshold);
}

// Every test runs once for sensor type 19 and once for 29.
INSTANTIATE_TEST_SUITE_P(SensorTypes, MatchGenerated, ::testing::Values(19, 29));

} // namespace
