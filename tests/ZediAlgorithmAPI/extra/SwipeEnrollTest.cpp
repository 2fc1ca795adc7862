// Swipe enrolment (enrol mode 5) over generated impressions of a finger
// sliding over the type-29 window.
#include <gtest/gtest.h>

#include "ExtraTestUtil.h"
#include "FingerprintGenerator.h"
#include "G3EnrollContext.h"
#include "G3ExtraEntryPoints.h"
#include "ZediG3AlgorithmAPI.h"
#include "g3_enroll_env.h"

using namespace extratest;

namespace {

enum { kTravelX = 2, kTravelY = 3, kBasePercent = 5, kPercent = 6, kPhaseImages = 7, kTotalImages = 8 };

class Swipe : public Initialised {
protected:
	void SetUp() override
	{
		Initialised::SetUp();
		context = g3api_enroll_init();
		ASSERT_NE(context, nullptr);
		ASSERT_EQ(g3api_set_enroll_context(context, 1200, 5), 0);
	}
	void TearDown() override
	{
		if (context)
			g3api_enroll_uninit(context);
		Initialised::TearDown();
	}
	// The finger at a vertical offset (canvas pixels) along its slide.
	kvfpgen::Impression at(double offset)
	{
		kvfpgen::ImpressionParams p;
		p.shiftY = offset;
		p.distortion = 0.5;
		p.seed = 99;
		return gen.impression(8, p);
	}
	int touch(const kvfpgen::Impression &imp)
	{
		return g3api_swipe_touch_enroll(imp.pixels.data(), imp.width, imp.height, context);
	}
	int lift() { return g3api_swipe_touch_enroll(nullptr, 0, 0, context); }
	int32_t status(int i) const { return context->map_status[i]; }

	kvfpgen::FingerprintGenerator gen{ 5150, 29 };
	g3_enroll_context *context = nullptr;
};

} // namespace

TEST_F(Swipe, RefusesWithoutAnEnrollingContext)
{
	const kvfpgen::Impression imp = at(0);
	EXPECT_EQ(g3api_swipe_touch_enroll(imp.pixels.data(), imp.width, imp.height, nullptr), G3_ERR_NULL_ARGUMENT);
	g3_enroll_context fake{};
	EXPECT_EQ(g3api_swipe_touch_enroll(imp.pixels.data(), imp.width, imp.height, &fake), G3_ERR_FORMAT);
	g3api_enroll_uninit(context);
	context = nullptr;
	g3_enroll_context other{};
	other.magic = G3_ENROLL_MAGIC;
	EXPECT_EQ(g3api_swipe_touch_enroll(imp.pixels.data(), imp.width, imp.height, &other), G3_ERR_STATE);
}

TEST_F(Swipe, FirstImageIsKeptAStillFingerIsNot)
{
	const kvfpgen::Impression first = at(0);
	EXPECT_EQ(touch(first), G3_SWIPE_KEPT);
	EXPECT_EQ(status(kPhaseImages), 1);
	EXPECT_EQ(touch(first), G3_SWIPE_NOT_KEPT) << "same place, strong quick match";
	EXPECT_EQ(status(kPhaseImages), 1);
	EXPECT_EQ(context->environment->image_count, 1);
	EXPECT_EQ(touch(at(14)), G3_SWIPE_KEPT) << "the finger moved";
	EXPECT_EQ(status(kPhaseImages), 2);
	EXPECT_GT(status(kTravelY) + status(kTravelX), 0);
}

TEST_F(Swipe, APhaseOfOneImageAddsFour)
{
	ASSERT_EQ(touch(at(0)), G3_SWIPE_KEPT);
	EXPECT_EQ(lift(), G3_SWIPE_MERGED);
	EXPECT_EQ(status(kPercent), 4);
	EXPECT_EQ(status(kBasePercent), 4);
	EXPECT_EQ(status(kTotalImages), 1);
	EXPECT_EQ(status(kPhaseImages), 0);
	EXPECT_EQ(context->environment->image_count, 0) << "phase images released";
	EXPECT_EQ(context->environment->quick_features, nullptr);
	ASSERT_NE(context->environment->result, nullptr);
	EXPECT_GE(context->environment->result->feature_count, 1);
}

TEST_F(Swipe, AShortPhaseReportsItAndGainsByTravel)
{
	int kept = 0;
	for (int i = 0; i < 8 && kept < 5; ++i)
		kept += touch(at(8.0 * i)) == G3_SWIPE_KEPT;
	ASSERT_EQ(kept, 5);
	const int travel = std::max(std::abs(status(kTravelX)), std::abs(status(kTravelY)));
	const int m = std::min(100, travel);
	EXPECT_EQ(lift(), G3_SWIPE_MERGED_SHORT);
	EXPECT_EQ(status(kPercent), m * 34 / 100);
	EXPECT_EQ(status(kTotalImages), 5);
	// A second touch merges into the existing template.
	ASSERT_EQ(touch(at(3)), G3_SWIPE_KEPT);
	const int rc = lift();
	EXPECT_TRUE(rc == G3_SWIPE_MERGED || rc == G3_SWIPE_MERGED_REDUNDANT) << rc;
	EXPECT_EQ(status(kPercent), m * 34 / 100 + 4);
}

TEST_F(Swipe, ReachingOneHundredCompletesTheEnrolment)
{
	context->map_status[kBasePercent] = 98;
	ASSERT_EQ(touch(at(0)), G3_SWIPE_KEPT);
	EXPECT_EQ(lift(), G3_ENROLL_COMPLETE);
	EXPECT_EQ(status(kPercent), 100);
	EXPECT_EQ(g_g3_algo_api_state, G3_STATE_ENROLL_COMPLETE);
	EXPECT_EQ(touch(at(0)), G3_ERR_STATE);
}

TEST_F(Swipe, ZeroTravelSpanEarnsNothingForTravel)
{
	ASSERT_EQ(g3api_set_enroll_context(context, 1262, 0), 0);
	int kept = 0;
	for (int i = 0; i < 8 && kept < 3; ++i)
		kept += touch(at(8.0 * i)) == G3_SWIPE_KEPT;
	ASSERT_EQ(kept, 3);
	EXPECT_EQ(lift(), G3_SWIPE_MERGED_SHORT);
	EXPECT_EQ(status(kPercent), 0);
}
