// Probe caches: adding probes (front, drop of the oldest, union and bridge
// of overlapping probes) and learning a cached probe into the template.
#include <gtest/gtest.h>

#include <cstring>

#include "MatchFixture.h"
#include "base/KSAlloc.h"
#include "g3_probe_cache.h"

namespace {

using namespace g3match;

g3test::Enroll emptyCache()
{
	return g3test::Enroll(g3_alloc_enroll_feature(G3_MAX_SUB_FEATURES));
}

// True when the cached feature holds the keypoint (same position and
// descriptor).
bool holds(const g3_feature *f, const g3_keypoint &k)
{
	for (int i = 0; f && i < f->keypoint_count; ++i)
		if (f->keypoints[i].x == k.x && f->keypoints[i].y == k.y &&
		    std::memcmp(f->keypoints[i].descriptor, k.descriptor, sizeof k.descriptor) == 0)
			return true;
	return false;
}

TEST(ProbeCache, NewProbesGoFirstAndTheOldestIsDropped)
{
	auto opt = plainOptions();
	auto cache = emptyCache();
	const auto a = finger(12, 21), b = finger(12, 22), c = finger(12, 23), d = finger(12, 24);
	for (const auto *points : { &a, &b, &c }) {
		auto probe = featureOf(*points);
		ASSERT_EQ(g3_cache_add(cache.get(), 3, probe.get(), opt.get()), 0);
	}
	ASSERT_EQ(cache->feature_count, 3);
	EXPECT_TRUE(holds(cache->features[0], c[0]));
	EXPECT_TRUE(holds(cache->features[2], a[0]));

	auto probe = featureOf(d);
	std::vector<uint8_t> pixels(100 * 64, 9);
	probe->image = g3_clone_image(pixels.data(), 100, 64);
	ASSERT_EQ(g3_cache_add(cache.get(), 3, probe.get(), opt.get()), 0);
	ASSERT_EQ(cache->feature_count, 3);
	EXPECT_TRUE(holds(cache->features[0], d[0]));
	EXPECT_EQ(cache->features[0]->image, nullptr); // the cache keeps no pixels
	EXPECT_TRUE(holds(cache->features[1], c[0]));
	EXPECT_TRUE(holds(cache->features[2], b[0]));
}

TEST(ProbeCache, MatchingProbeIsUnitedAndMovesItsProbeToTheFront)
{
	auto opt = plainOptions();
	auto cache = emptyCache();
	const auto a = finger(12, 31), f = finger(20, 32);
	auto first = featureOf(pick(f, 0, 12));
	auto other = featureOf(a);
	ASSERT_EQ(g3_cache_add(cache.get(), 4, first.get(), opt.get()), 0);
	ASSERT_EQ(g3_cache_add(cache.get(), 4, other.get(), opt.get()), 0);
	ASSERT_TRUE(holds(cache->features[1], f[0]));

	auto probe = featureOf(pick(f, 4, 20));
	ASSERT_EQ(g3_cache_add(cache.get(), 4, probe.get(), opt.get()), 0);
	ASSERT_EQ(cache->feature_count, 2);
	// The probe's new keypoints joined the cached probe it matched.
	EXPECT_TRUE(holds(cache->features[0], f[0]));
	EXPECT_TRUE(holds(cache->features[0], f[19]));
	EXPECT_TRUE(holds(cache->features[1], a[0]));
}

TEST(ProbeCache, ProbeTyingTwoCachedProbesBridgesThem)
{
	auto opt = plainOptions();
	auto cache = emptyCache();
	const auto f = finger(24, 41), z = finger(12, 42);
	auto left = featureOf(pick(f, 0, 12));
	auto unrelated = featureOf(z);
	auto right = featureOf(pick(f, 10, 24));
	// Added in reverse: the cache reads [left, unrelated, right].
	for (auto *p : { right.get(), unrelated.get(), left.get() })
		ASSERT_EQ(g3_cache_add(cache.get(), 8, p, opt.get()), 0);
	ASSERT_EQ(cache->feature_count, 3);

	auto probe = featureOf(f);
	ASSERT_EQ(g3_cache_add(cache.get(), 8, probe.get(), opt.get()), 0);
	ASSERT_EQ(cache->feature_count, 2);
	for (const g3_keypoint &k : f)
		EXPECT_TRUE(holds(cache->features[0], k));
	EXPECT_EQ(cache->features[0]->keypoint_count, 24);
	EXPECT_TRUE(holds(cache->features[1], z[0]));
}

// A probe holding a cached probe of 12 keypoints and 4 more scores
// 12 x 129 = 1548 in the quick match (the cached probe is the reference): a
// threshold of exactly that unites it, so the cached probe gains the 4.
TEST(ProbeCache, AScoreAtTheThresholdUnites)
{
	const auto f = finger(16, 45);
	for (const int threshold : { 1548, 1549 }) {
		auto opt = plainOptions();
		opt->opt_match_threshold = threshold;
		auto cache = emptyCache();
		auto first = featureOf(pick(f, 0, 12));
		ASSERT_EQ(g3_cache_add(cache.get(), 4, first.get(), opt.get()), 0);
		auto more = featureOf(f);
		ASSERT_EQ(g3_cache_add(cache.get(), 4, more.get(), opt.get()), 0);
		ASSERT_EQ(cache->feature_count, threshold == 1548 ? 1 : 2) << threshold;
		EXPECT_EQ(holds(cache->features[threshold == 1548 ? 0 : 1], f[15]), threshold == 1548) << threshold;
	}
}

// A probe matching two cached probes equally well: the later of them is the
// base of the bridge, so the earlier one's records, which count 4 more,
// replace the base's. (The two cached probes describe their shared keypoints
// a little differently.)
TEST(ProbeCache, BridgeIntoTheLaterOfEqualScores)
{
	auto opt = plainOptions();
	const auto f = finger(20, 46);
	auto a = pick(f, 0, 16), b = pick(f, 4, 20);
	for (int i = 4; i < 16; ++i) {
		a[size_t(i)].descriptor[0] ^= 0x0F;
		b[size_t(i - 4)].descriptor[1] ^= 0x0F;
	}
	auto cache = emptyCache();
	cache->features[0] = featureOf(a).release();
	cache->features[1] = featureOf(b).release();
	cache->feature_count = 2;
	auto probe = featureOf(f);
	ASSERT_EQ(g3_cache_add(cache.get(), 4, probe.get(), opt.get()), 0);
	ASSERT_EQ(cache->feature_count, 1);
	EXPECT_TRUE(holds(cache->features[0], a[8]));
	EXPECT_FALSE(holds(cache->features[0], b[4]));
}

// Equal scores keep their order when the cache is reordered: cached probes
// A and B around an unrelated one come first, in their order. A and B are
// halves of one finger whose descriptors agree with the probe's only in the
// two words of the quick match, so the full match of the bridge pairs
// nothing and they stay apart.
TEST(ProbeCache, EqualScoresKeepTheirOrder)
{
	auto opt = plainOptions();
	const auto f = finger(20, 47), x = finger(12, 48);
	auto a = pick(f, 0, 10), b = pick(f, 10, 20);
	for (auto *half : { &a, &b })
		for (g3_keypoint &k : *half)
			for (int i = 16; i < G3_DESCRIPTOR_BYTES; ++i)
				k.descriptor[i] ^= uint8_t(half == &a ? 0x5A : 0xA5);
	auto cache = emptyCache();
	cache->features[0] = featureOf(a).release();
	cache->features[1] = featureOf(x).release();
	cache->features[2] = featureOf(b).release();
	cache->feature_count = 3;
	auto probe = featureOf(f);
	ASSERT_EQ(g3_cache_add(cache.get(), 4, probe.get(), opt.get()), 0);
	ASSERT_EQ(cache->feature_count, 3);
	EXPECT_TRUE(holds(cache->features[0], a[0]));
	EXPECT_TRUE(holds(cache->features[1], b[9]));
	EXPECT_TRUE(holds(cache->features[2], x[0]));
}

TEST(ProbeCache, AddRefusesMissingArguments)
{
	auto opt = plainOptions();
	auto cache = emptyCache();
	auto probe = featureOf(finger(8, 1));
	EXPECT_EQ(g3_cache_add(nullptr, 3, probe.get(), opt.get()), -1002);
	EXPECT_EQ(g3_cache_add(cache.get(), 3, nullptr, opt.get()), -1002);
	EXPECT_EQ(g3_cache_add(cache.get(), 3, probe.get(), nullptr), -1002);
	EXPECT_EQ(g3_cache_add(cache.get(), 0, probe.get(), opt.get()), -1002);
	EXPECT_EQ(cache->feature_count, 0);
}

TEST(ProbeCache, LearningTakesTheFirstMatchingProbeOnly)
{
	auto opt = plainOptions();
	const auto f = finger(24, 51), u = finger(12, 52);
	std::vector<g3test::Feature> subs;
	subs.push_back(featureOf(pick(f, 0, 12)));
	auto templ = templateOf(std::move(subs));
	auto cache = emptyCache();
	cache->features[0] = featureOf(u).release();
	cache->features[1] = featureOf(pick(f, 0, 16)).release();
	cache->features[2] = featureOf(pick(f, 4, 20)).release();
	cache->feature_count = 3;

	ASSERT_EQ(g3_cache_learning(templ.get(), cache.get(), opt.get()), 0);
	EXPECT_EQ(templ->attribute, 1);
	ASSERT_EQ(cache->feature_count, 2);
	EXPECT_TRUE(holds(cache->features[0], u[0]));
	EXPECT_TRUE(holds(cache->features[1], f[19]));
	EXPECT_TRUE(holds(templ->features[0], f[15])); // learned keypoints
	EXPECT_FALSE(holds(templ->features[0], f[19]));
}

// A cached probe exactly at the threshold in the quick match is learned.
TEST(ProbeCache, LearningFromTheThresholdUp)
{
	const auto f = finger(12, 62);
	for (const int threshold : { 1548, 1549 }) {
		auto opt = plainOptions();
		opt->opt_match_threshold = threshold;
		std::vector<g3test::Feature> subs;
		subs.push_back(featureOf(f));
		auto templ = templateOf(std::move(subs));
		auto cache = emptyCache();
		cache->features[0] = featureOf(f).release();
		cache->feature_count = 1;
		EXPECT_EQ(g3_cache_learning(templ.get(), cache.get(), opt.get()), threshold == 1548 ? 0 : -1003)
			<< threshold;
	}
}

TEST(ProbeCache, AttributeStopsAt255)
{
	auto opt = plainOptions();
	const auto f = finger(16, 61);
	std::vector<g3test::Feature> subs;
	subs.push_back(featureOf(pick(f, 0, 12)));
	auto templ = templateOf(std::move(subs));
	templ->attribute = 255;
	auto cache = emptyCache();
	cache->features[0] = featureOf(f).release();
	cache->feature_count = 1;
	ASSERT_EQ(g3_cache_learning(templ.get(), cache.get(), opt.get()), 0);
	EXPECT_EQ(templ->attribute, 255);
	EXPECT_EQ(cache->feature_count, 0);
}

TEST(ProbeCache, NothingToLearn)
{
	auto opt = plainOptions();
	std::vector<g3test::Feature> subs;
	subs.push_back(featureOf(finger(12, 71)));
	auto templ = templateOf(std::move(subs));
	auto cache = emptyCache();
	EXPECT_EQ(g3_cache_learning(templ.get(), cache.get(), opt.get()), -1003);
	EXPECT_EQ(cache->feature_count, 0);
	cache->features[0] = featureOf(finger(12, 72)).release();
	cache->feature_count = 1;
	EXPECT_EQ(g3_cache_learning(templ.get(), cache.get(), opt.get()), -1003);
	EXPECT_EQ(cache->feature_count, 1);
	EXPECT_EQ(templ->attribute, 0);
	EXPECT_EQ(g3_cache_learning(nullptr, cache.get(), opt.get()), -1002);
}

TEST(ProbeCache, LearningReportsAllocationFailures)
{
	const auto f = finger(16, 81);
	bool learned = false;
	for (long k = 0; k < 2000 && !learned; ++k) {
		auto opt = plainOptions();
		std::vector<g3test::Feature> subs;
		subs.push_back(featureOf(pick(f, 0, 12)));
		auto templ = templateOf(std::move(subs));
		auto cache = emptyCache();
		cache->features[0] = featureOf(f).release();
		cache->feature_count = 1;
		KSAllocFailAfter(k);
		const int rc = g3_cache_learning(templ.get(), cache.get(), opt.get());
		KSAllocFailAfter(-1);
		if (rc == 0) {
			learned = true;
			EXPECT_EQ(cache->feature_count, 0);
		} else {
			// Never "nothing learned" for want of memory in the match.
			EXPECT_EQ(rc, -1000) << "after " << k;
			EXPECT_EQ(cache->feature_count, 1);
		}
	}
	EXPECT_TRUE(learned);
}

} // namespace
