// Matching a probe against a template of hand-built sub-features: which
// sub-matches count, how shared pairs are counted once, the learned
// correction, the area share and what an allocation failure gives.
#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "MatchFixture.h"
#include "base/KSAlloc.h"
#include "g3_match.h"
#include "models/MatchModels.h"

namespace {

using namespace g3match;

constexpr int kPair = 129; // score of a pair at distance 0

// Wraps a detail list with n slots; n = 0 is used below to get the -1002 argument error.
List newList(int n = G3_MAX_SUB_FEATURES)
{
	return List(g3_alloc_match_detail_list(n));
}

// Both sub-features pair all 20 keypoints. The second sub-match's overlap_score holds the 20 pairs
// already counted by the first, so the total is 20 * 129 = 2580 rather than twice that. Matching
// works on an aligned copy, so the caller's probe keeps its ref_count values.
TEST(MatchEnroll, SharedPairsCountOnce)
{
	auto opt = plainOptions();
	const auto all = finger(20, 1);
	auto probe = featureOf(all);
	std::vector<g3test::Feature> subs;
	subs.push_back(featureOf(all));
	subs.push_back(featureOf(all));
	auto templ = templateOf(std::move(subs));
	auto list = newList();
	int score = -1;
	ASSERT_EQ(g3_match_enroll(templ.get(), probe.get(), list.get(), opt.get(), &score), 0);
	EXPECT_EQ(score, 20 * kPair);
	ASSERT_NE(list->details[0], nullptr);
	ASSERT_NE(list->details[1], nullptr);
	EXPECT_EQ(list->details[0]->overlap_score, 0);
	EXPECT_EQ(list->details[1]->overlap_score, 20 * kPair);
	EXPECT_EQ(list->details[1]->overlap_pairs, 20);
	EXPECT_EQ(list->pair_total, 20);
	EXPECT_EQ(list->area_percent, 100);
	EXPECT_NE(list->aligned_probes[0], nullptr);
	EXPECT_NE(list->aligned_probes[0], probe.get());
	// The probe itself is not touched.
	for (int i = 0; i < probe->keypoint_count; ++i)
		EXPECT_EQ(probe->keypoints[i].ref_count, all[size_t(i)].ref_count);
}

TEST(MatchEnroll, QuickAndFullModesAgreeOnCopies)
{
	auto opt = plainOptions();
	const auto all = finger(16, 2);
	auto probe = featureOf(all);
	std::vector<g3test::Feature> subs;
	subs.push_back(featureOf(pick(all, 0, 10)));
	auto templ = templateOf(std::move(subs));
	int full = 0, quick = 0;
	ASSERT_EQ(g3_match_enroll(templ.get(), probe.get(), nullptr, opt.get(), &full), 0);
	ASSERT_EQ(g3_match_enroll_quick(templ.get(), probe.get(), nullptr, opt.get(), &quick), 0);
	EXPECT_EQ(full, 10 * kPair);
	EXPECT_EQ(quick, full);
}

// Four pairs fall below opt_min_keypoints (5). The score is 0, slot 0 stays empty, and
// area_percent keeps the caller's 77.
TEST(MatchEnroll, TooFewPairsScoreZeroAndLeaveTheAreaAlone)
{
	auto opt = plainOptions();
	ASSERT_EQ(opt->opt_min_keypoints, 5);
	const auto all = finger(16, 3);
	auto probe = featureOf(all);
	std::vector<g3test::Feature> subs;
	subs.push_back(featureOf(pick(all, 0, 4)));
	auto templ = templateOf(std::move(subs));
	auto list = newList();
	list->area_percent = 77;
	int score = -1;
	ASSERT_EQ(g3_match_enroll(templ.get(), probe.get(), list.get(), opt.get(), &score), 0);
	EXPECT_EQ(score, 0);
	EXPECT_EQ(list->details[0], nullptr);
	EXPECT_EQ(list->aligned_probes[0], nullptr);
	EXPECT_EQ(list->area_percent, 77);

	// Exactly opt_min_keypoints pairs are enough.
	std::vector<g3test::Feature> five;
	five.push_back(featureOf(pick(all, 0, 5)));
	auto templ5 = templateOf(std::move(five));
	ASSERT_EQ(g3_match_enroll(templ5.get(), probe.get(), nullptr, opt.get(), &score), 0);
	EXPECT_EQ(score, 5 * kPair);
}

// Sub 0 pairs six keypoints (774) and sub 1 pairs eight (1032), which include those six. At floor
// 775, sub 0 is dropped, so sub 1 overlaps nothing and scores 1032 alone. At floor 774, sub 0 is
// kept, sub 1's overlap is 774, and 774 + 1032 - 774 is again 1032.
TEST(MatchEnroll, SubMatchBelowTheFloorLeavesItsPairsUnused)
{
	const auto all = finger(16, 4);
	auto probe = featureOf(all);
	auto run = [&](int floor, int &overlap) {
		auto opt = plainOptions();
		opt->opt_submatch_floor = floor;
		std::vector<g3test::Feature> subs;
		subs.push_back(featureOf(pick(all, 0, 6))); // 774
		subs.push_back(featureOf(pick(all, 0, 8))); // 1032
		auto templ = templateOf(std::move(subs));
		auto list = newList();
		int score = -1;
		EXPECT_EQ(g3_match_enroll(templ.get(), probe.get(), list.get(), opt.get(), &score), 0);
		overlap = list->details[1] ? list->details[1]->overlap_score : -1;
		return score;
	};
	int overlap = 0;
	EXPECT_EQ(run(775, overlap), 8 * kPair);
	EXPECT_EQ(overlap, 0);
	// At the floor the first sub-match is kept and shares six pairs.
	EXPECT_EQ(run(774, overlap), 8 * kPair);
	EXPECT_EQ(overlap, 6 * kPair);
}

// A stand-in network: answers a set value and records its arguments.
struct PredictProbe {
	int answer = 0;
	int calls = 0;
	int width = 0, height = 0;
	bool distanceGiven = false, responseGiven = false;
	bool somePairCell = false;
};
// fakePredict is passed as a plain function pointer with no user data, so it reports through this
// global. Each test resets it with PredictProbe{} before use.
PredictProbe g_predict;

// Counts the call and records the grid size, whether the distance and response maps were passed,
// and whether any distance cell holds a pair. It then returns the preset answer.
int fakePredict(const g3_match_maps *maps, int width, int height, const ml_weight_table *)
{
	++g_predict.calls;
	g_predict.width = width;
	g_predict.height = height;
	g_predict.distanceGiven = maps->distance != nullptr;
	g_predict.responseGiven = maps->response != nullptr;
	if (maps->distance)
		for (int i = 0; i < width * height; ++i)
			g_predict.somePairCell |= maps->distance[0][i] != ML_MATCH_NO_PAIR;
	return g_predict.answer;
}

struct PredictCase {
	int mode;
	int answer;
	int expected;
};

// The range of 680 comes from ceiling 1300 minus floor 620. Mode 3 applies corrections in both
// directions, mode 4 only raises the score and mode 5 only lowers it. -679 comes from (-680000 +
// 500) / 1000 truncating toward zero.
TEST(MatchEnroll, LearnedCorrectionFollowsTheDecisionMode)
{
	const auto all = finger(16, 5);
	const PredictCase cases[] = {
		// (sign x E x 680 + 500) / 1000 truncated: +680 up, -679 down
		{ 3, 0, 6 * kPair },       { 3, 2000, 6 * kPair + 680 }, { 3, -2000, 6 * kPair - 679 },
		{ 4, -2000, 6 * kPair },   { 4, 2000, 6 * kPair + 680 }, { 5, 2000, 6 * kPair },
		{ 5, -2000, 6 * kPair - 679 }, { 3, 216, 6 * kPair + 272 }, { 3, -216, 6 * kPair - 271 },
	};
	for (const PredictCase &c : cases) {
		auto opt = plainOptions();
		opt->opt_decision_mode = c.mode;
		opt->opt_predict_ceiling = 1300;
		opt->opt_submatch_floor = 620;
		opt->opt_match_predict = fakePredict;
		uint8_t status = 0;
		opt->opt_predict_status = &status;
		g_predict = PredictProbe{};
		g_predict.answer = c.answer;
		auto probe = featureOf(all);
		std::vector<g3test::Feature> subs;
		subs.push_back(featureOf(pick(all, 0, 6)));
		auto templ = templateOf(std::move(subs));
		auto list = newList();
		int score = -1;
		ASSERT_EQ(g3_match_enroll(templ.get(), probe.get(), list.get(), opt.get(), &score), 0);
		EXPECT_EQ(score, c.expected) << c.mode << " " << c.answer;
		EXPECT_EQ(list->details[0]->score, 6 * kPair);
		EXPECT_EQ(list->details[0]->adjusted_score, c.expected);
		EXPECT_EQ(g_predict.calls, 1);
		// The status byte handed in through the options reads 1 after a corrected sub-match, and
		// the predictor sees a 21 x 12 cell grid.
		EXPECT_EQ(status, 1);
		EXPECT_EQ(g_predict.width, (100 - 16) / 4);
		EXPECT_EQ(g_predict.height, (64 - 16) / 4);
		EXPECT_TRUE(g_predict.distanceGiven);
		EXPECT_TRUE(g_predict.responseGiven);
		EXPECT_TRUE(g_predict.somePairCell);
	}
}

// With the ceiling at 1290, the ten-pair sub-match (1290) gets no correction and only the six-pair
// one calls the predictor. The expected score is 774 + 1290 + (-670000 + 500) / 1000 = 774 + 1290
// - 669 = 1395. The perfect entry point makes no predictor call and scores 16 * 129 = 2064.
TEST(MatchEnroll, NoCorrectionAtTheCeilingOrWhenSwitchedOff)
{
	const auto all = finger(16, 6);
	auto opt = plainOptions();
	opt->opt_decision_mode = 3;
	opt->opt_predict_ceiling = 1300;
	opt->opt_submatch_floor = 620;
	opt->opt_match_predict = fakePredict;
	g_predict = PredictProbe{};
	g_predict.answer = -2000;
	auto probe = featureOf(all);
	std::vector<g3test::Feature> subs;
	subs.push_back(featureOf(pick(all, 0, 6)));
	subs.push_back(featureOf(pick(all, 6, 16))); // ten pairs: 1290
	auto templ = templateOf(std::move(subs));
	int score = -1;
	// A sub-match at the ceiling is not corrected.
	opt->opt_predict_ceiling = 1290;
	ASSERT_EQ(g3_match_enroll(templ.get(), probe.get(), nullptr, opt.get(), &score), 0);
	EXPECT_EQ(g_predict.calls, 1); // only the six-pair sub-match
	EXPECT_EQ(score, 6 * kPair + 10 * kPair + (-1000 * (1290 - 620) + 500) / 1000);

	g_predict.calls = 0;
	ASSERT_EQ(g3_match_enroll_perfect(templ.get(), probe.get(), nullptr, opt.get(), 0, &score), 0);
	EXPECT_EQ(g_predict.calls, 0);
	EXPECT_EQ(score, 16 * kPair);
}

// The share is the probe cells, in a 3 x 3 block around each keypoint's 4 x 4 cell on a 25 x 16
// grid, near the nine kept keypoints. It is multiplied by 100 and divided by the cells of all 24
// keypoints, in integer division.
TEST(MatchEnroll, AreaShareCountsProbeCellsNearKeptSubMatches)
{
	auto opt = plainOptions();
	const auto all = finger(24, 7);
	auto probe = featureOf(all);
	std::vector<g3test::Feature> subs;
	subs.push_back(featureOf(pick(all, 0, 9)));
	auto templ = templateOf(std::move(subs));
	auto list = newList();
	int score = 0;
	ASSERT_EQ(g3_match_enroll(templ.get(), probe.get(), list.get(), opt.get(), &score), 0);
	ASSERT_GT(score, 0);
	auto cellsOf = [](const std::vector<g3_keypoint> &points) {
		std::set<std::pair<int, int>> cells;
		for (const g3_keypoint &k : points)
			for (int dy = -1; dy <= 1; ++dy)
				for (int dx = -1; dx <= 1; ++dx) {
					const int cx = k.x / 4 + dx, cy = k.y / 4 + dy;
					if (cx >= 0 && cx < 25 && cy >= 0 && cy < 16)
						cells.insert({ cx, cy });
				}
		return int(cells.size());
	};
	EXPECT_EQ(list->area_percent, cellsOf(pick(all, 0, 9)) * 100 / cellsOf(all));
}

// An empty probe is not an error: it returns 0 with score 0. Any null required argument, or a list
// with no slots, returns -1002.
TEST(MatchEnroll, EmptyProbeAndMissingArguments)
{
	auto opt = plainOptions();
	const auto all = finger(10, 8);
	std::vector<g3test::Feature> subs;
	subs.push_back(featureOf(all));
	auto templ = templateOf(std::move(subs));
	auto empty = featureOf({});
	int score = -1;
	EXPECT_EQ(g3_match_enroll(templ.get(), empty.get(), nullptr, opt.get(), &score), 0);
	EXPECT_EQ(score, 0);
	auto probe = featureOf(all);
	EXPECT_EQ(g3_match_enroll(nullptr, probe.get(), nullptr, opt.get(), &score), -1002);
	EXPECT_EQ(g3_match_enroll(templ.get(), nullptr, nullptr, opt.get(), &score), -1002);
	EXPECT_EQ(g3_match_enroll(templ.get(), probe.get(), nullptr, nullptr, &score), -1002);
	EXPECT_EQ(g3_match_enroll(templ.get(), probe.get(), nullptr, opt.get(), nullptr), -1002);
	auto shortList = newList(0);
	EXPECT_EQ(g3_match_enroll(templ.get(), probe.get(), shortList.get(), opt.get(), &score), -1002);
}

// Scoring the same list a second time gives the same result and overlap 0, so the earlier contents
// of the list are not counted as shared pairs.
TEST(MatchEnroll, ReusedListDropsEarlierResults)
{
	auto opt = plainOptions();
	const auto all = finger(12, 9);
	auto probe = featureOf(all);
	std::vector<g3test::Feature> subs;
	subs.push_back(featureOf(all));
	auto templ = templateOf(std::move(subs));
	auto list = newList();
	int first = 0, second = 0;
	ASSERT_EQ(g3_match_enroll(templ.get(), probe.get(), list.get(), opt.get(), &first), 0);
	ASSERT_EQ(g3_match_enroll(templ.get(), probe.get(), list.get(), opt.get(), &second), 0);
	EXPECT_EQ(first, second);
	EXPECT_EQ(list->details[0]->overlap_score, 0);
}

// Whatever allocation fails, the call reports it; it never answers 0 with a
// lower score.
TEST(MatchEnroll, AllocationFailureIsAnErrorNotAMiss)
{
	const auto all = finger(16, 10);
	for (int mode : { 1, 3 }) {
		auto opt = plainOptions();
		opt->opt_decision_mode = mode;
		opt->opt_match_predict = fakePredict;
		g_predict = PredictProbe{};
		auto probe = featureOf(all);
		std::vector<g3test::Feature> subs;
		subs.push_back(featureOf(pick(all, 0, 8)));
		subs.push_back(featureOf(pick(all, 8, 16)));
		auto templ = templateOf(std::move(subs));
		bool succeeded = false;
		// Fails the k-th allocation for k = 0, 1, 2 and so on, until a run allocates nothing that
		// is refused. The seam is reset right after each call, so the list's release and the next
		// loop allocate normally. Every refused run must return -1000 with score 0, and the first
		// clean run must reach the full 16 * 129.
		for (long k = 0; k < 1000 && !succeeded; ++k) {
			auto list = newList();
			int score = -1;
			KSAllocFailAfter(k);
			const int rc = g3_match_enroll(templ.get(), probe.get(), list.get(), opt.get(), &score);
			KSAllocFailAfter(-1);
			if (rc == 0) {
				EXPECT_EQ(score, 16 * kPair) << "after " << k << " allocations";
				succeeded = true;
			} else {
				EXPECT_EQ(rc, -1000) << "after " << k << " allocations";
				EXPECT_EQ(score, 0);
			}
		}
		EXPECT_TRUE(succeeded);
	}
}

// The threshold is 620 and every sub-match's score is added to the incoming score. Flag 1 matches
// only the largest sub-feature of b (12 pairs, 1548) and leaves it first in b. With flag 0 both
// count: 1032 + 1548. At threshold 1100 only 1548 is added to 5. A threshold of exactly 1032 still
// admits the eight-pair sub-match.
TEST(CompareEnroll, FlagMatchesTheLargestSubFeatureOnly)
{
	auto opt = plainOptions();
	ASSERT_EQ(opt->opt_match_threshold, 620);
	const auto all = finger(16, 11);
	std::vector<g3test::Feature> a;
	a.push_back(featureOf(all));
	auto templA = templateOf(std::move(a));
	auto makeB = [&] {
		std::vector<g3test::Feature> b;
		// Quick mode leaves every fourth reference keypoint out of the
		// first pairing: eight keypoints still give the five pairs needed.
		b.push_back(featureOf(pick(all, 0, 8)));
		b.push_back(featureOf(pick(all, 0, 12)));
		return templateOf(std::move(b));
	};
	auto b = makeB();
	int score = 0;
	ASSERT_EQ(g3_compare_enroll(templA.get(), b.get(), nullptr, opt.get(), &score, 1), 0);
	EXPECT_EQ(score, 12 * kPair);
	EXPECT_EQ(b->features[0]->keypoint_count, 12);

	auto b2 = makeB();
	score = 0;
	ASSERT_EQ(g3_compare_enroll(templA.get(), b2.get(), nullptr, opt.get(), &score, 0), 0);
	EXPECT_EQ(score, 8 * kPair + 12 * kPair);
	opt->opt_match_threshold = 1100;
	score = 5;
	ASSERT_EQ(g3_compare_enroll(templA.get(), b2.get(), nullptr, opt.get(), &score, 0), 0);
	EXPECT_EQ(score, 5 + 12 * kPair);
	// A score exactly at the threshold counts.
	opt->opt_match_threshold = 8 * kPair;
	score = 5;
	ASSERT_EQ(g3_compare_enroll(templA.get(), b2.get(), nullptr, opt.get(), &score, 0), 0);
	EXPECT_EQ(score, 5 + 8 * kPair + 12 * kPair);
}

} // namespace
