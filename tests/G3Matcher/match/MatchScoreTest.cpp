// Score normalisation, prediction probability and the learned correction of
// a sub-match score, against values worked out by hand.
#include <gtest/gtest.h>

#include "../kernel/FeatureTestUtil.h"
#include "g3_match.h"

namespace {

struct NormalizeCase {
	int score, policy, base, expected;
};

TEST(MatchScore, NormalizeMapsTheBandNextToTheBaseThreshold)
{
	const NormalizeCase cases[] = {
		{ 640, 660, 620, 570 }, // policy above base: band lands below base
		{ 650, 600, 700, 750 }, // policy below base: band lands above base
		{ 700, 660, 620, 700 }, // outside both bands
		{ 620, 660, 620, 520 }, // lower band end
		{ 660, 660, 620, 620 }, // upper band end
		{ 555, 620, 620, 555 }, // equal thresholds
		{ -5, 660, 620, -5 },
	};
	for (const NormalizeCase &c : cases)
		EXPECT_EQ(g3_normalize_score(c.score, c.policy, c.base), c.expected)
			<< c.score << " " << c.policy << " " << c.base;
}

TEST(MatchScore, PredictProbabilityInterpolatesAndSaturates)
{
	const int cases[][2] = {
		{ 0, -34 },        { 20922, 1024 }, { -30000, -1024 }, { 20921, 1022 },
		{ 104, 48 },       // (34 x 104 + 63 x 104) / 208
		{ 1000, 176 },     // (161 x 125 + 183 x 290) / 415
		{ -1000, -176 },   { 1, 34 },       { 208, 63 },
		{ INT32_MIN, -1024 },
	};
	for (const auto &c : cases)
		EXPECT_EQ(get_predict_probability(c[0]), c[1]) << c[0];
}

TEST(MatchScore, ConfidenceFollowsItsPieces)
{
	const int cases[][2] = {
		{ 0, 0 },      { 102, 198 },   { 103, 200 },   { 215, 398 },  { 216, 400 }, { 561, 799 },
		{ 562, 800 },  { 753, 900 },   { 1175, 979 },  { 1767, 997 }, { 1768, 1000 },
		{ 99999, 1000 }, { -103, 200 }, { INT32_MIN, 1000 },
	};
	for (const auto &c : cases)
		EXPECT_EQ(g3_predict_confidence(c[0]), c[1]) << c[0];
}

TEST(MatchScore, CorrectionMovesTheScoreByTheConfidenceShareOfTheBand)
{
	auto opt = g3test::optionFor(29); // ceiling 1300, floor 620: a band of 680
	ASSERT_EQ(opt->opt_predict_ceiling, 1300);
	ASSERT_EQ(opt->opt_submatch_floor, 620);
	EXPECT_EQ(g3_adjust_submatch_score(700, 0, opt.get()), 700);
	// (sign x E x 680 + 500) / 1000, truncated toward zero
	EXPECT_EQ(g3_adjust_submatch_score(700, 2000, opt.get()), 1380); // 680500 / 1000
	EXPECT_EQ(g3_adjust_submatch_score(700, -2000, opt.get()), 21); // -679500 / 1000
	EXPECT_EQ(g3_adjust_submatch_score(700, 216, opt.get()), 972);	 // 272500 / 1000
	EXPECT_EQ(g3_adjust_submatch_score(700, -216, opt.get()), 429); // -271500 / 1000
	// E(102) = 198: 198 x 680 = 134640
	EXPECT_EQ(g3_adjust_submatch_score(0, 102, opt.get()), 135);
	EXPECT_EQ(g3_adjust_submatch_score(0, -102, opt.get()), -134);
}

TEST(MatchScore, PredictScoreNormalisationUsesThresholdAndCeiling)
{
	auto opt = g3test::optionFor(29); // threshold 1000, ceiling 1300
	// below the threshold: 1000 + round(-34 x 1000 / 1024) = 1000 - 33
	EXPECT_EQ(normalize_predict_score(900, 0, opt.get()), 967);
	// at the threshold the probability scales the ceiling distance:
	// 1000 + round(-34 x 300 / 1024) = 1000 - 10
	EXPECT_EQ(normalize_predict_score(1000, 0, opt.get()), 990);
	// above: 1000 + 1024 x 300 / 1024
	EXPECT_EQ(normalize_predict_score(1100, 30000, opt.get()), 1300);
	EXPECT_EQ(normalize_predict_score(1100, -30000, opt.get()), 700);
}

} // namespace
