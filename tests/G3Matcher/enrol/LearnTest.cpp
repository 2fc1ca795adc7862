// Template learning: reinforcement of matched keypoints, learning of good
// sub-matches, bridging of sub-features and the bridge threshold.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "EnrolTestUtil.h"
#include "g3_base.h"
#include "g3_learn.h"
#include "g3_match.h"

namespace {

using enroltest::Kp;
using enroltest::sref;

TEST(IncreaseMatchedRef, CountsBothSidesUpTo127)
{
	auto ref = enroltest::feature({ { 1, 1, 10, 0 }, { 2, 2, 10, 126 }, { 3, 3, 10, 127 } });
	auto probe = enroltest::feature({ { 1, 1, 10, -5 }, { 2, 2, 10, -1 }, { 3, 3, 10, 127 } });
	g3_match_detail d{};
	ASSERT_EQ(g3_alloc_match_detail(&d, 3), 0);
	for (int i = 0; i < 3; ++i) {
		d.reference_points[i] = &ref->keypoints[i];
		d.probe_points[i] = &probe->keypoints[i];
	}
	d.count = 3;
	increase_matched_ref(&d);
	g3_free_match_detail(&d);
	EXPECT_EQ(sref(ref->keypoints[0]), 1);
	EXPECT_EQ(sref(ref->keypoints[1]), 127);
	EXPECT_EQ(sref(ref->keypoints[2]), 127);
	EXPECT_EQ(probe->keypoints[0].ref_count, 252); // 251 counts up from -5
	EXPECT_EQ(sref(probe->keypoints[1]), 0);
	EXPECT_EQ(sref(probe->keypoints[2]), 127);
	increase_matched_ref(nullptr);
}

std::vector<Kp> at(const std::vector<std::pair<int, int>> &points)
{
	std::vector<Kp> out;
	for (const auto &p : points)
		out.push_back({ p.first, p.second });
	return out;
}

TEST(MergePercentage, ShareOfTheOtherFeaturesCellsThatTheBaseHolds)
{
	struct Case {
		std::vector<std::pair<int, int>> base, other;
		int expected;
	} cases[] = {
		// Cells of 8 x 8 from the joint top-left corner (0, 0).
		{ { { 0, 0 }, { 8, 0 }, { 16, 0 } }, { { 0, 0 }, { 8, 0 }, { 0, 8 }, { 9, 9 } }, 50 },
		{ { { 100, 100 }, { 107, 107 } }, { { 101, 101 }, { 106, 100 } }, 100 },
		{ { { 100, 100 }, { 108, 100 } }, { { 101, 101 }, { 109, 100 }, { 117, 100 } }, 67 }, // 100 - 100 / 3
		{ { { 100, 100 } }, { { 300, 300 } }, 0 },
		{ { { 100, 100 } }, {}, 0 },
	};
	g3test::Option opt(g3_alloc_option());
	for (const Case &c : cases) {
		auto base = enroltest::feature(at(c.base));
		auto other = enroltest::feature(at(c.other));
		EXPECT_EQ(counting_merge_percentage(base.get(), other.get(), opt.get()), c.expected) << c.other.size();
	}
}

TEST(BridgeThreshold, PicksTheFusionLimitOrTheUnionCap)
{
	std::vector<std::pair<int, int>> big;
	for (int i = 0; i < 551; ++i)
		big.push_back({ i % 40, i / 40 });
	auto large = enroltest::feature(at(big));
	auto small = enroltest::feature(at({ { 0, 0 }, { 40, 0 } }));
	auto apart = enroltest::feature(at({ { 200, 200 } }));
	auto inside = enroltest::feature(at({ { 1, 1 } }));
	std::vector<std::pair<int, int>> grid550(big.begin(), big.begin() + 550);
	auto exactly550 = enroltest::feature(at(grid550));
	// The other's cells: three shared with the base, one its own.
	auto three = enroltest::feature(at({ { 0, 0 }, { 8, 0 }, { 16, 0 } }));
	auto threeOfFour = enroltest::feature(at({ { 1, 1 }, { 9, 1 }, { 17, 1 }, { 100, 100 } }));
	struct Case {
		int limit, cap;
		const g3_feature *base, *other;
		int expected;
	} cases[] = {
		{ 240, 0, large.get(), inside.get(), 240 },
		{ 240, 0, small.get(), inside.get(), 240 },
		{ 240, 10000, large.get(), apart.get(), 10000 }, // more than 550 keypoints
		{ 240, 10000, small.get(), apart.get(), 240 },   // little overlap
		{ 240, 10000, small.get(), inside.get(), 10000 }, // overlap of 75 % or more
		{ 240, 10000, exactly550.get(), apart.get(), 240 }, // 550 keypoints are not more
		{ 240, 10000, three.get(), threeOfFour.get(), 10000 }, // exactly 75 %
	};
	for (const Case &c : cases) {
		g3test::Option opt(g3_alloc_option());
		opt->opt_fusion_limit = c.limit;
		opt->opt_union_cap = c.cap;
		EXPECT_EQ(get_group_bridge_threshold(c.base, c.other, 0, opt.get()), c.expected);
	}
}

// A template of the given sub-features and a detail list as the template
// match leaves it: sub-feature j paired with an aligned probe clone.
struct Learned {
	g3test::Option opt{ g3_alloc_option() };
	g3test::Enroll templ{ g3_alloc_enroll_feature(G3_MAX_SUB_FEATURES) };
	g3_match_detail_list *list = nullptr;

	explicit Learned(int subFeatures) { list = g3_alloc_match_detail_list(subFeatures); }
	~Learned() { g3_free_match_detail_list(list); }

	void sub(g3_feature *f) { templ->features[templ->feature_count++] = f; }
	void submatch(int j, g3_feature *aligned, const std::vector<std::pair<int, int>> &pairs, int adjusted)
	{
		auto *d = static_cast<g3_match_detail *>(KSAlloc(sizeof(g3_match_detail)));
		g3_alloc_match_detail(d, int(pairs.size()) + 1);
		for (const auto &p : pairs) {
			d->reference_points[d->count] = &templ->features[j]->keypoints[p.first];
			d->probe_points[d->count] = &aligned->keypoints[p.second];
			++d->count;
		}
		d->adjusted_score = adjusted;
		list->details[j] = d;
		list->aligned_probes[j] = aligned;
	}
};

TEST(Learning, RefusesAMissingListAndAnEmptyTemplate)
{
	Learned l(1);
	EXPECT_EQ(g3_learning(l.templ.get(), nullptr, l.opt.get()), -1002);
	EXPECT_EQ(g3_learning(l.templ.get(), l.list, l.opt.get()), -1003);
	EXPECT_EQ(g3_learning(nullptr, l.list, l.opt.get()), -1003);
}

TEST(Learning, LearnsASubMatchFromTheLimitUp)
{
	for (int below : { 0, 1 }) {
		Learned l(1);
		l.sub(enroltest::feature({ { 10, 10, 10, 3, 1000, 0, 1 }, { 30, 10, 10, 0, 1000, 0, 2 },
					   { 50, 10, 10, 0, 1000, 0, 3 }, { 70, 10, 10, 0, 1000, 0, 4 },
					   { 90, 10, 10, 0, 1000, 0, 5 } })
			      .release());
		auto aligned = enroltest::feature({ { 10, 11, 10, 0, 1000, 0, 11 }, { 31, 10, 10, 0, 1000, 0, 12 },
						    { 60, 60, 10, 0, 1000, 0, 13 } });
		l.submatch(0, aligned.release(), { { 0, 0 }, { 1, 1 } }, l.opt->opt_learning_limit - below);
		const int rc = g3_learning(l.templ.get(), l.list, l.opt.get());
		const g3_feature *s = l.templ->features[0];
		if (below) {
			EXPECT_EQ(rc, -1003);
			EXPECT_EQ(s->keypoint_count, 5);
			EXPECT_NE(l.list->aligned_probes[0], nullptr);
		} else {
			EXPECT_EQ(rc, 0);
			ASSERT_EQ(s->keypoint_count, 6); // the unmatched probe keypoint joins
			EXPECT_EQ(s->keypoints[5].descriptor[0], 13);
			EXPECT_EQ(l.list->aligned_probes[0], nullptr);
		}
		// Reinforcement happens either way; A (4) stays ahead of its partner (1).
		EXPECT_EQ(s->keypoints[0].descriptor[0], 1);
		EXPECT_EQ(sref(s->keypoints[0]), 4);
		EXPECT_EQ(s->keypoints[1].descriptor[0], 2); // equal counts, equal responses: B stays
		EXPECT_EQ(sref(s->keypoints[1]), 1);
		EXPECT_EQ(l.templ->feature_count, 1);
	}
}

// Sub-feature 1 is sub-feature 0 seen shifted: the matcher ties them.
struct Bridge : Learned {
	g3_feature *second = nullptr;
	Bridge(int pairsOfBase) : Learned(2)
	{
		auto first = enroltest::randomFeature(40, 5);
		auto aligned = g3_clone_features(first.get());
		sub(first.release());
		second = enroltest::shifted(templ->features[0], 4, 3).release();
		sub(second);
		std::vector<std::pair<int, int>> pairs;
		for (int i = 0; i < pairsOfBase; ++i)
			pairs.push_back({ i, i });
		submatch(0, aligned, pairs, opt->opt_learning_limit);
		submatch(1, g3_clone_features(second), { { 0, 0 } }, 0);
	}
};

TEST(Learning, BridgesSubFeaturesTheProbeTiedTogether)
{
	Bridge b(4);
	ASSERT_EQ(g3_learning(b.templ.get(), b.list, b.opt.get()), 0);
	ASSERT_EQ(b.templ->feature_count, 1);
	EXPECT_EQ(b.templ->features[1], nullptr);
	// Every keypoint of the base was matched by the bridged copy.
	for (int i = 4; i < b.templ->features[0]->keypoint_count; ++i)
		EXPECT_GE(sref(b.templ->features[0]->keypoints[i]), 1) << i;
	// The bridged copy's keypoints counted 4 more (its first one 1 before,
	// from its own sub-match) and replaced their partners.
	std::vector<int> counts;
	for (int i = 0; i < b.templ->features[0]->keypoint_count; ++i)
		counts.push_back(sref(b.templ->features[0]->keypoints[i]));
	EXPECT_EQ(std::count(counts.begin(), counts.end(), 4), 39);
	EXPECT_EQ(std::count(counts.begin(), counts.end(), 5), 1);
}

// The copies score 40 x 129 = 5160 against each other: a bridge threshold
// of exactly that bridges them.
TEST(Learning, BridgingAtTheThreshold)
{
	for (const int limit : { 5160, 5161 }) {
		Bridge b(4);
		b.opt->opt_fusion_limit = limit;
		ASSERT_EQ(g3_learning(b.templ.get(), b.list, b.opt.get()), 0);
		EXPECT_EQ(b.templ->feature_count, limit == 5160 ? 1 : 2) << limit;
	}
}

TEST(Learning, BridgingNeedsABaseOfFourPairsAndAHighEnoughScore)
{
	{
		Bridge b(3);
		ASSERT_EQ(g3_learning(b.templ.get(), b.list, b.opt.get()), 0);
		EXPECT_EQ(b.templ->feature_count, 2);
	}
	{
		Bridge b(4);
		b.opt->opt_fusion_limit = 1 << 30;
		g3test::Feature before(g3_clone_features(b.second));
		ASSERT_EQ(g3_learning(b.templ.get(), b.list, b.opt.get()), 0);
		ASSERT_EQ(b.templ->feature_count, 2);
		// The refused sub-feature gets its own positions back.
		const g3_feature *after = b.templ->features[1];
		ASSERT_EQ(after->keypoint_count, before->keypoint_count);
		for (int i = 0; i < after->keypoint_count; ++i) {
			EXPECT_EQ(after->keypoints[i].x, before->keypoints[i].x);
			EXPECT_EQ(after->keypoints[i].y, before->keypoints[i].y);
			EXPECT_EQ(after->keypoints[i].angle, before->keypoints[i].angle);
		}
	}
}

TEST(Learning, OneSubFeatureIsNeverBridged)
{
	Learned l(1);
	auto f = enroltest::randomFeature(30, 9);
	l.sub(g3_clone_features(f.get()));
	l.submatch(0, g3_clone_features(f.get()), { { 0, 0 }, { 1, 1 }, { 2, 2 }, { 3, 3 }, { 4, 4 } },
		   l.opt->opt_learning_limit + 100);
	EXPECT_EQ(g3_learning(l.templ.get(), l.list, l.opt.get()), 0);
	EXPECT_EQ(l.templ->feature_count, 1);
	EXPECT_EQ(l.templ->features[0]->keypoint_count, 30); // the copy adds nothing new
}

} // namespace

namespace {

// Learning folds the probe into the template: the same probe never scores
// lower afterwards, and what it added is kept.
TEST(Learning, NeverLowersTheLearnedProbesScore)
{
	g3test::Option opt(g3_alloc_option());
	for (uint32_t seed = 1; seed <= 4; ++seed) {
		auto finger = enroltest::randomFeature(48, seed);
		g3test::Enroll templ(g3_alloc_enroll_feature(G3_MAX_SUB_FEATURES));
		// The template saw the top two thirds, the probe the bottom two.
		g3_feature *top = g3_clone_features(finger.get());
		top->keypoint_count = 32;
		templ->features[templ->feature_count++] = top;
		g3test::Feature probe(g3_clone_features(finger.get()));
		std::memmove(probe->keypoints, probe->keypoints + 16, sizeof(g3_keypoint) * 32);
		probe->keypoint_count = 32;

		int before = 0, after = 0;
		g3_match_detail_list *list = g3_alloc_match_detail_list(templ->feature_count);
		ASSERT_EQ(g3_match_enroll(templ.get(), probe.get(), list, opt.get(), &before), 0);
		ASSERT_GE(before, opt->opt_learning_limit) << seed;
		EXPECT_EQ(g3_learning(templ.get(), list, opt.get()), 0);
		g3_free_match_detail_list(list);
		EXPECT_EQ(templ->features[0]->keypoint_count, 48) << seed;
		ASSERT_EQ(g3_match_enroll(templ.get(), probe.get(), nullptr, opt.get(), &after), 0);
		EXPECT_GE(after, before) << seed;
	}
}

} // namespace
