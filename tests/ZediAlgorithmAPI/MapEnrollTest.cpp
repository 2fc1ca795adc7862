/* Map enrolment through the per-image entry point on generated images. */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "AlgoTestKeys.h"
#include "FingerprintGenerator.h"
#include "G3AlgoState.h"
#include "G3EnrollContext.h"
#include "g3_enroll_env.h"
#include "g3_quick.h"
#include "ZediAlgorithmAPI.h"
#include "ZediG3AlgorithmAPI.h"

namespace {

constexpr int kMapWidth = 60;
constexpr int kMapHeight = 40;

class MapEnroll : public algotest::AlgoFixture
{
protected:
	MapEnroll() : gen(0x3a9, 29) {}
	void SetUp() override
	{
		algotest::AlgoFixture::SetUp();
		const uint8_t none[64] = {};
		ASSERT_EQ(algorithm_initialization_by_sensor(none, 64, 29, 0), 0);
		ctx = enroll_init();
		ASSERT_NE(ctx, nullptr);
	}
	void TearDown() override
	{
		if (ctx) {
			EXPECT_EQ(enroll_uninit(ctx), 0);
		}
		algotest::AlgoFixture::TearDown();
	}
	int add(const kvfpgen::Impression *im, int *percentage, int mapWidth = kMapWidth)
	{
		int result = 0;
		return enroll_ex(im ? im->pixels.data() : nullptr, 120, 25, ctx, percentage, mapWidth, kMapHeight, &ox,
				 &oy, &score, &direction, &result);
	}
	/* The first impression of finger 0, the start of every enrolment here. */
	int addFirst(int *percentage, int mapWidth = kMapWidth)
	{
		const kvfpgen::Impression first = gen.impression(0, 0);
		return add(&first, percentage, mapWidth);
	}
	/* A fresh context for the next case. */
	void restart()
	{
		EXPECT_EQ(enroll_uninit(ctx), 0);
		ctx = enroll_init();
		ASSERT_NE(ctx, nullptr);
	}
	/* Speed limit 5, the first image taken, then the skips and movements
	 * given: the counts an unrelated image is judged by. */
	void startWithMoves(int skips, int movements, int *percentage)
	{
		ASSERT_EQ(set_enroll_context(ctx, 1200, 1), 0);
		ASSERT_EQ(set_enroll_context(ctx, 1237, 5), 0);
		ASSERT_EQ(addFirst(percentage), 1);
		ctx->map_state->skips = skips;
		ctx->map_state->movements = movements;
	}
	kvfpgen::FingerprintGenerator gen;
	g3_enroll_context *ctx = nullptr;
	int score = 0;
	int ox = 0, oy = 0;
	int direction = 0; /* swipe direction, in and out */
};

TEST_F(MapEnroll, SwipeModeNeedsALaneCount)
{
	ASSERT_EQ(set_enroll_context(ctx, 1200, 3), 0);
	ASSERT_EQ(set_enroll_context(ctx, 1234, 2), 0);
	ASSERT_EQ(set_enroll_context(ctx, 1235, 2), 0);
	const kvfpgen::Impression im = gen.impression(0, 0);
	int percentage = -1;
	EXPECT_EQ(add(&im, &percentage), -3);
}

TEST_F(MapEnroll, SameImageTwiceIsNotNeeded)
{
	ASSERT_EQ(set_enroll_context(ctx, 1200, 1), 0);
	const kvfpgen::Impression im = gen.impression(0, 0);
	int percentage = -1;
	EXPECT_EQ(add(&im, &percentage), 1);
	const int first = percentage;
	EXPECT_GE(first, 0);
	percentage = -1;
	EXPECT_EQ(add(&im, &percentage), 6);
	EXPECT_EQ(percentage, first);
	EXPECT_GE(score, 25);
}

TEST_F(MapEnroll, NoWorkingAreaWithoutAMap)
{
	ASSERT_EQ(set_enroll_context(ctx, 1200, 1), 0);
	const kvfpgen::Impression im = gen.impression(0, 0);
	int percentage = -1;
	EXPECT_EQ(add(&im, &percentage, 0), -4);
}

/* Skips outnumbering movements beyond the speed limit: 3 x 10 / 4 = 7 > 5. */
TEST_F(MapEnroll, TooManySkipsIsTooFast)
{
	int percentage = -1;
	ASSERT_NO_FATAL_FAILURE(startWithMoves(2, 3, &percentage));
	const kvfpgen::Impression unrelated = gen.impression(5, 3);
	EXPECT_EQ(add(&unrelated, &percentage), -9);
	EXPECT_LT(score, 25);
	EXPECT_EQ(ctx->map_state->skips, 3);
	EXPECT_EQ(ctx->map_state->movements, 4);
}

/* Images buffered until no samples are left; the finishing call builds the
 * environment and completes, and the template can be taken. */
TEST_F(MapEnroll, FinishingCallBuildsTheTemplate)
{
	ASSERT_EQ(set_enroll_context(ctx, 1200, 1), 0);
	ASSERT_EQ(set_enroll_context(ctx, 1215, 3), 0);
	ASSERT_EQ(set_enroll_context(ctx, 1236, 0), 0); /* no movement window */
	int percentage = -1;
	for (uint32_t i = 0; i < 12 && ctx->remaining_samples > 0; ++i) {
		const kvfpgen::Impression im = gen.impression(1, i);
		const int rc = add(&im, &percentage);
		EXPECT_TRUE(rc == 1 || rc == 6 || rc == 7) << rc;
	}
	ASSERT_EQ(ctx->remaining_samples, 0);
	EXPECT_EQ(add(nullptr, &percentage), 2);
	EXPECT_EQ(percentage, 100);
	EXPECT_EQ(g_g3_algo_api_state, G3_STATE_ENROLL_COMPLETE);
	int length = 0;
	EXPECT_NE(get_enroll_template(ctx, &length), nullptr);
	EXPECT_GT(length, 0);
}

/* Against the first impression of finger 0, impression 1 of finger 1 scores
 * exactly 25 in the quick match (offsets -3, -1) and impression 1 of finger
 * 3 scores 24. With a movement window of 5 the located image is within it
 * (6: not needed); the other counts as a skip and is buffered. */
TEST_F(MapEnroll, QuickScoreFloorIs25)
{
	const struct {
		uint32_t finger;
		int score, result;
	} cases[] = { { 1, 25, 6 }, { 3, 24, 1 } };
	for (const auto &c : cases) {
		ASSERT_EQ(set_enroll_context(ctx, 1200, 1), 0);
		ASSERT_EQ(set_enroll_context(ctx, 1236, 5), 0);
		const kvfpgen::Impression next = gen.impression(c.finger, 1);
		int percentage = -1;
		ASSERT_EQ(addFirst(&percentage), 1);
		EXPECT_EQ(add(&next, &percentage), c.result) << c.finger;
		EXPECT_EQ(score, c.score) << c.finger;
		EXPECT_EQ(ctx->map_state->skips, c.score < 25 ? 1 : 0) << c.finger;
		ASSERT_NO_FATAL_FAILURE(restart());
	}
}

/* After buffered features (flag 3) an image that is not located takes the
 * shake offsets of its quick-feature count k: x 1, 0, -1, ... and y 1, 1,
 * 1, 0, 0, 0, -1, -1, -1 by k mod 9. */
TEST_F(MapEnroll, UnlocatedImageTakesTheShakeOffsets)
{
	ASSERT_EQ(set_enroll_context(ctx, 1200, 1), 0);
	ASSERT_EQ(set_enroll_context(ctx, 1238, 1), 0);
	int percentage = -1;
	ASSERT_EQ(addFirst(&percentage), 1);
	const int shakeX[9] = { 1, 0, -1, 1, 0, -1, 1, 0, -1 };
	const int shakeY[9] = { 1, 1, 1, 0, 0, 0, -1, -1, -1 };
	bool seen[9] = {};
	/* each buffered sample arms the shake again for the next image */
	for (uint32_t finger = 2; finger < 6; ++finger)
		for (uint32_t index = 0; index < 6; ++index) {
			const kvfpgen::Impression next = gen.impression(finger, index);
			add(&next, &percentage);
			if (score >= 25)
				continue;
			const int k = ctx->environment->quick_features->count % 9;
			seen[k] = true;
			EXPECT_EQ(ox, shakeX[k]) << k;
			EXPECT_EQ(oy, shakeY[k]) << k;
		}
	EXPECT_GE(std::count(seen, seen + 9, true), 5);
}

/* Skips at exactly the speed limit (3 x 10 / 6 = 5, limit 5) are not too
 * fast. */
TEST_F(MapEnroll, SkipsAtTheSpeedLimitAreAccepted)
{
	int percentage = -1;
	ASSERT_NO_FATAL_FAILURE(startWithMoves(2, 5, &percentage));
	const kvfpgen::Impression unrelated = gen.impression(5, 3);
	EXPECT_EQ(add(&unrelated, &percentage), 1);
	EXPECT_EQ(ctx->map_state->skips, 3);
	EXPECT_EQ(ctx->map_state->movements, 6);
}

/* Lane width d = ceil(map width / lanes); three lanes d, 0, 2d (middle
 * first), five lanes 2d, d, 0, 3d, 4d. */
TEST_F(MapEnroll, SwipeLanes)
{
	const struct {
		int lanes, mapWidth;
		std::vector<int32_t> offsets;
	} cases[] = { { 3, 61, { 21, 0, 42, 0, 0 } }, { 5, 60, { 24, 12, 0, 36, 48 } } };
	for (const auto &c : cases) {
		ASSERT_EQ(set_enroll_context(ctx, 1200, 3), 0);
		ASSERT_EQ(set_enroll_context(ctx, 1234, c.lanes), 0);
		direction = 1;
		const kvfpgen::Impression next = gen.impression(0, 1);
		int percentage = -1;
		ASSERT_EQ(addFirst(&percentage, c.mapWidth), 1);
		add(&next, &percentage, c.mapWidth);
		EXPECT_EQ(ctx->mode_flags[4], c.lanes);
		EXPECT_EQ(ctx->map_state->draw_size, c.offsets[1] ? c.offsets[1] : c.offsets[0]);
		EXPECT_EQ(std::vector<int32_t>(ctx->map_state->lane_offsets, ctx->map_state->lane_offsets + 5),
			  c.offsets)
			<< c.lanes;
		ASSERT_NO_FATAL_FAILURE(restart());
	}
}

/* With flag 14 only the sample share counts (1 of 10 taken: 10); the boost
 * makes it 1.5 times that. */
TEST_F(MapEnroll, SampleSharePercentageAndBoost)
{
	ASSERT_EQ(set_enroll_context(ctx, 1200, 4), 0);
	ASSERT_EQ(set_enroll_context(ctx, 1215, 10), 0);
	ASSERT_EQ(set_enroll_context(ctx, 1247, 1), 0);
	ctx->map_state->boost = 1;
	int percentage = -1;
	ASSERT_EQ(addFirst(&percentage), 1);
	EXPECT_EQ(percentage, 15);
	EXPECT_EQ(g_last_percentage, 15);
}

/* The finishing call: flag 13 sets the boost below 25 movements; with a
 * speed limit fewer than 5 movements are too fast (-9), and flag 9 rolls
 * such an enrolment back (-8). */
TEST_F(MapEnroll, FinishingSpeedBoostAndRollback)
{
	ASSERT_EQ(set_enroll_context(ctx, 1200, 1), 0);
	ASSERT_EQ(set_enroll_context(ctx, 1246, 1), 0);
	ASSERT_EQ(set_enroll_context(ctx, 1237, 5), 0);
	const struct {
		int movements, flag9, result, boost;
	} cases[] = { { 25, 0, 5, 0 }, { 5, 0, 5, 1 }, { 4, 0, -9, 1 }, { 4, 1, -8, 1 } };
	for (const auto &c : cases) {
		ASSERT_EQ(set_enroll_context(ctx, 1242, c.flag9), 0);
		ctx->map_state->movements = c.movements;
		int percentage = -1;
		EXPECT_EQ(add(nullptr, &percentage), c.result) << c.movements << " " << c.flag9;
		EXPECT_EQ(ctx->map_state->boost, c.boost) << c.movements;
	}
}

} // namespace
