/* Map enrolment through the per-image entry point on generated images. */
#include <gtest/gtest.h>

#include <vector>

#include "AlgoTestKeys.h"
#include "FingerprintGenerator.h"
#include "G3AlgoState.h"
#include "G3EnrollContext.h"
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
		int ox = 0, oy = 0, dir = 0, result = 0;
		return enroll_ex(im ? im->pixels.data() : nullptr, 120, 25, ctx, percentage, mapWidth, kMapHeight, &ox,
				 &oy, &score, &dir, &result);
	}
	kvfpgen::FingerprintGenerator gen;
	g3_enroll_context *ctx = nullptr;
	int score = 0;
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
	ASSERT_EQ(set_enroll_context(ctx, 1200, 1), 0);
	ASSERT_EQ(set_enroll_context(ctx, 1237, 5), 0);
	const kvfpgen::Impression first = gen.impression(0, 0);
	int percentage = -1;
	ASSERT_EQ(add(&first, &percentage), 1);
	ctx->map_state->skips = 2;
	ctx->map_state->movements = 3;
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

} // namespace
