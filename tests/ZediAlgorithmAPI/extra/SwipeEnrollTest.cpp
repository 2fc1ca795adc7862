// Swipe enrolment (enrol mode 5) over generated impressions of a finger
// sliding over the type-29 window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "ExtraTestUtil.h"
#include "FingerprintGenerator.h"
#include "G3EnrollContext.h"
#include "G3ExtraEntryPoints.h"
#include "ZediG3AlgorithmAPI.h"
#include "G3PixelExtract.h"
#include "g3_enroll_env.h"
#include "g3_match.h"
#include "g3_img_normalize.h"
#include "g3_quick.h"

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

namespace {

enum { kDx = 0, kDy = 1, kLastScore = 4, kRedundancy = 9 };

// A mode-5 context of its own (the fixture's released first).
class SwipeContext {
public:
	SwipeContext()
		: c_(g3api_enroll_init())
	{
		EXPECT_NE(c_, nullptr);
		EXPECT_EQ(g3api_set_enroll_context(c_, 1200, 5), 0);
	}
	~SwipeContext() { g3api_enroll_uninit(c_); }
	SwipeContext(const SwipeContext &) = delete;
	SwipeContext &operator=(const SwipeContext &) = delete;
	g3_enroll_context *get() { return c_; }
	int32_t &status(int i) { return c_->map_status[i]; }
	int set(int key, int value) { return g3api_set_enroll_context(c_, key, value); }
	int touch(const kvfpgen::Impression &imp)
	{
		return g3api_swipe_touch_enroll(imp.pixels.data(), imp.width, imp.height, c_);
	}
	int lift() { return g3api_swipe_touch_enroll(nullptr, 0, 0, c_); }

private:
	g3_enroll_context *c_;
};

// The quick match of b against a kept a, with every score still and no
// offset too large: its score and the sizes of its offsets.
void measure(const kvfpgen::Impression &a, const kvfpgen::Impression &b, int &score, int &dx,
	     int &dy)
{
	SwipeContext m;
	ASSERT_EQ(m.set(1264, -1), 0);
	ASSERT_EQ(m.set(1265, 1000), 0);
	ASSERT_EQ(m.touch(a), G3_SWIPE_KEPT);
	ASSERT_EQ(m.touch(b), G3_SWIPE_NOT_KEPT);
	score = m.status(kLastScore);
	dx = std::abs(m.status(kDx));
	dy = std::abs(m.status(kDy));
}

} // namespace

// One image kept, then the phase's count and travel set before the finger
// lifts: the percentage of the first phase (merged, 3003) by the rules.
TEST_F(Swipe, PercentageOfAPhaseFromItsCountAndTravel)
{
	g3api_enroll_uninit(context); // one context at a time
	context = nullptr;
	const kvfpgen::Impression imp = at(0);
	const struct {
		int images, travelX, travelY, base;
		int result, percent;
	} cases[] = {
		{ 5, -30, 20, 0, G3_SWIPE_MERGED_SHORT, 10 }, // travel max(|-30|, 20): 30 x 34 / 100
		{ 2, 0, 50, 0, G3_SWIPE_MERGED_SHORT, 17 },   // 2 .. 10 images are short
		{ 10, 0, 50, 0, G3_SWIPE_MERGED_SHORT, 17 },
		{ 11, 0, 50, 0, G3_SWIPE_MERGED, 17 },
		{ 12, 0, 150, 0, G3_SWIPE_MERGED, 34 }, // travel capped at the span 100
		{ 1, 0, 50, 95, G3_SWIPE_MERGED, 99 },	// one image: + 4; 99 does not complete
	};
	for (const auto &c : cases) {
		SwipeContext s;
		s.status(kBasePercent) = c.base;
		ASSERT_EQ(s.touch(imp), G3_SWIPE_KEPT);
		s.status(kPhaseImages) = c.images;
		s.status(kTravelX) = c.travelX;
		s.status(kTravelY) = c.travelY;
		EXPECT_EQ(s.lift(), c.result) << c.images << " " << c.travelY;
		EXPECT_EQ(s.status(kPercent), c.percent) << c.images << " " << c.travelY;
		EXPECT_EQ(s.status(kTotalImages), c.images);
	}
}

// The still test and the travel of a kept image, on the quick match of two
// impressions measured first (score S, translation dx, dy).
TEST_F(Swipe, StillTestAndTravelAtTheirBoundaries)
{
	g3api_enroll_uninit(context); // one context at a time
	context = nullptr;
	kvfpgen::ImpressionParams p;
	p.distortion = 0.5;
	p.seed = 99;
	const kvfpgen::Impression first = gen.impression(8, p);
	p.shiftX = 6.0;
	const kvfpgen::Impression moved = gen.impression(8, p);

	// Measure: every score counts as still, no offset is too large.
	int score = 0, dx = 0, dy = 0;
	ASSERT_NO_FATAL_FAILURE(measure(first, moved, score, dx, dy));
	ASSERT_GT(score, 0);
	ASSERT_GT(dx, dy) << "a sideways move";

	const struct {
		const char *what;
		int stillScore, stillOffset, result;
	} cases[] = {
		{ "offset at the limit is still", -1, dx, G3_SWIPE_NOT_KEPT },
		{ "dx above the limit moved", -1, dx - 1, G3_SWIPE_KEPT },
		{ "score equal to the still score moved", score, 1000, G3_SWIPE_KEPT },
		{ "score above the still score still", score - 1, 1000, G3_SWIPE_NOT_KEPT },
	};
	for (const auto &c : cases) {
		SwipeContext s;
		ASSERT_EQ(s.set(1264, c.stillScore), 0);
		ASSERT_EQ(s.set(1265, c.stillOffset), 0);
		ASSERT_EQ(s.touch(first), G3_SWIPE_KEPT);
		EXPECT_EQ(s.touch(moved), c.result) << c.what;
	}

	// Kept after a strong match (score not below the still score): travel
	// y + |dy|, x + |dx| / 4, dy becomes |dx| / 2 when |dy| < |dx|.
	{
		SwipeContext s;
		ASSERT_EQ(s.set(1264, score), 0);
		ASSERT_EQ(s.set(1265, 0), 0);
		ASSERT_EQ(s.touch(first), G3_SWIPE_KEPT);
		ASSERT_EQ(s.touch(moved), G3_SWIPE_KEPT);
		EXPECT_EQ(s.status(kTravelX), dx / 4);
		EXPECT_EQ(s.status(kTravelY), dy);
		EXPECT_EQ(s.status(kDy), dx / 2);
	}
	// A move along the slide (|dy| >= |dx|): dy stays |dy|.
	{
		p.shiftX = 0.0;
		p.shiftY = 6.0;
		const kvfpgen::Impression down = gen.impression(8, p);
		int downScore = 0, ddx = 0, ddy = 0;
		ASSERT_NO_FATAL_FAILURE(measure(first, down, downScore, ddx, ddy));
		ASSERT_GT(ddy, ddx);
		{
			SwipeContext at;
			ASSERT_EQ(at.set(1264, -1), 0);
			ASSERT_EQ(at.set(1265, ddy), 0);
			ASSERT_EQ(at.touch(first), G3_SWIPE_KEPT);
			EXPECT_EQ(at.touch(down), G3_SWIPE_NOT_KEPT) << "dy at the limit is still";
		}
		SwipeContext s;
		ASSERT_EQ(s.set(1264, downScore), 0);
		ASSERT_EQ(s.set(1265, 0), 0);
		ASSERT_EQ(s.touch(first), G3_SWIPE_KEPT);
		ASSERT_EQ(s.touch(down), G3_SWIPE_KEPT);
		EXPECT_EQ(s.status(kTravelX), ddx / 4);
		EXPECT_EQ(s.status(kTravelY), ddy);
		EXPECT_EQ(s.status(kDy), ddy);
	}
	// After a weak match (score below the still score): 5 on each axis, dy 12.
	{
		SwipeContext s;
		ASSERT_EQ(s.set(1264, score + 1), 0);
		ASSERT_EQ(s.touch(first), G3_SWIPE_KEPT);
		ASSERT_EQ(s.touch(moved), G3_SWIPE_KEPT);
		EXPECT_EQ(s.status(kTravelX), 5);
		EXPECT_EQ(s.status(kTravelY), 5);
		EXPECT_EQ(s.status(kDy), 12);
	}
}

TEST_F(Swipe, ModeFiveParametersAndTheirKeys)
{
	EXPECT_EQ(std::vector<int32_t>(context->map_params, context->map_params + 5),
		  (std::vector<int32_t>{ 130, 2, 50, 100, 10 }));
	const struct {
		int key, index;
	} keys[] = { { 1264, 0 }, { 1265, 1 }, { 1262, 3 }, { 1263, 4 } };
	for (const auto &k : keys) {
		ASSERT_EQ(g3api_set_enroll_context(context, k.key, 700 + k.index), 0);
		EXPECT_EQ(context->map_params[k.index], 700 + k.index) << k.key;
	}
}

TEST_F(Swipe, PhaseCapacityAndTheQuickMatchOfTheEnlargedImage)
{
	const kvfpgen::Impression first = at(0), later = at(14);
	// 49 kept images leave room for one more; 50 fill the phase.
	ASSERT_EQ(touch(first), G3_SWIPE_KEPT);
	context->map_status[kPhaseImages] = 49;
	EXPECT_EQ(touch(later), G3_SWIPE_KEPT);
	EXPECT_EQ(status(kPhaseImages), 50);
	EXPECT_EQ(touch(first), G3_SWIPE_NOT_KEPT);
	ASSERT_EQ(lift(), G3_SWIPE_MERGED);

	// Score and translation are those of the quick matcher (Gaussian
	// smoothing, default matching values) on the images enlarged by
	// 1434 / 1024 and normalised: probe the new image, reference the last kept.
	auto quick = [](const kvfpgen::Impression &imp, qm_feature_set *set) {
		const int rw = (imp.width * 1434 + 512) >> 10, rh = (imp.height * 1434 + 512) >> 10;
		uint8_t **img = resample_image(imp.pixels.data(), imp.width, imp.height, rw, rh);
		ASSERT_NE(img, nullptr);
		ASSERT_EQ(moving_normalize(img, rw, rh, g_opt->opt_moving_norm_a, g_opt->opt_moving_norm_b,
					   g_opt->opt_moving_norm_c),
			  0);
		qm_option *o = qm_alloc_option();
		o->smoothing = 1;
		EXPECT_GE(qm_extract(img[0], rw, rh, set, o), 0);
		qm_free_option(o);
		G3FreeImage(img);
	};
	qm_feature_set a{}, b{};
	quick(first, &a);
	quick(later, &b);
	qm_match_detail d{};
	const int score = qm_match(&b, &a, &d, nullptr);
	ASSERT_EQ(g3api_set_enroll_context(context, 1264, -1), 0);
	ASSERT_EQ(g3api_set_enroll_context(context, 1265, 1000), 0);
	ASSERT_EQ(touch(first), G3_SWIPE_KEPT);
	ASSERT_EQ(touch(later), G3_SWIPE_NOT_KEPT);
	EXPECT_EQ(status(kLastScore), score);
	EXPECT_EQ(context->map_status[kDx], d.dx);
	EXPECT_EQ(context->map_status[kDy], d.dy);
}

TEST_F(Swipe, ARedundantPhaseGainsLessByItsRedundancy)
{
	g3api_enroll_uninit(context); // one context at a time
	context = nullptr;
	// A second phase of 12 images (not short) with a travel of 60 after a
	// first phase of the finger at offset 0: redundant above 19, the gain
	// 60 x 34 / 100 = 20 is then scaled by (100 - redundancy) / 100. The
	// offsets 15.3 and 15.5 give redundancies of exactly 20 and 19.
	const kvfpgen::Impression first = at(0);
	const struct {
		double offset;
		int redundancy;
	} cases[] = { { 0.0, 87 }, { 15.3, 20 }, { 15.5, 19 } };
	for (const auto &c : cases) {
		SwipeContext s;
		ASSERT_EQ(s.touch(first), G3_SWIPE_KEPT);
		ASSERT_EQ(s.lift(), G3_SWIPE_MERGED);
		const int base = s.status(kPercent);
		const kvfpgen::Impression second = at(c.offset);
		if (c.offset == 0.0) {
			// The same impression again: the phase's feature is the one
			// already enrolled; its score per keypoint.
			g3_feature *f = nullptr;
			ASSERT_EQ(g3_extract_pixels(second.pixels.data(), second.width, second.height, &f, g_opt), 0);
			Feature probe(f);
			Enroll templ(g3_clone_enroll_feature(s.get()->environment->result));
			ASSERT_TRUE(templ);
			g3_match_detail_list *list = g3_alloc_match_detail_list(templ->feature_count);
			int score = 0;
			const int saved = g_opt->opt_decision_mode;
			g_opt->opt_decision_mode = 0;
			ASSERT_EQ(g3_match_enroll(templ.get(), probe.get(), list, g_opt, &score), 0);
			g_opt->opt_decision_mode = saved;
			g3_free_match_detail_list(list);
			ASSERT_GE(score, g_opt->opt_match_threshold);
			EXPECT_EQ(score / f->keypoint_count, c.redundancy);
		}
		ASSERT_EQ(s.touch(second), G3_SWIPE_KEPT);
		s.status(kPhaseImages) = 12;
		s.status(kTravelY) = 60;
		const int rc = s.lift();
		ASSERT_EQ(s.status(kRedundancy), c.redundancy) << c.offset;
		const bool redundant = c.redundancy > 19;
		EXPECT_EQ(rc, redundant ? G3_SWIPE_MERGED_REDUNDANT : G3_SWIPE_MERGED) << c.offset;
		EXPECT_EQ(s.status(kPercent), base + (redundant ? 20 * (100 - c.redundancy) / 100 : 20)) << c.offset;
	}
}

TEST_F(Swipe, ImagesOfTenKeypointsOrFewerAreNotMerged)
{
	// The finger left only in the top-left corner: 14 x 20 pixels give 10
	// keypoints, 14 x 24 give 11.
	const kvfpgen::Impression imp = at(0);
	auto corner = [&](int columns, int rows) {
		kvfpgen::Impression out = imp;
		for (int y = 0; y < imp.height; ++y)
			for (int x = 0; x < imp.width; ++x)
				if (x >= columns || y >= rows)
					out.pixels[size_t(y) * imp.width + x] = 240;
		return out;
	};
	const kvfpgen::Impression ten = corner(14, 20), eleven = corner(14, 24);
	for (auto [img, n] : { std::pair{ &ten, 10 }, std::pair{ &eleven, 11 } }) {
		g3_feature *f = nullptr;
		ASSERT_EQ(g3_extract_pixels(img->pixels.data(), img->width, img->height, &f, g_opt), 0);
		Feature hold(f);
		ASSERT_EQ(f->keypoint_count, n);
	}
	ASSERT_EQ(touch(ten), G3_SWIPE_KEPT);
	EXPECT_EQ(lift(), G3_SWIPE_MERGED);
	EXPECT_EQ(context->environment->result, nullptr) << "10 keypoints: skipped";
	EXPECT_EQ(status(kPercent), 4);
	ASSERT_EQ(touch(eleven), G3_SWIPE_KEPT);
	EXPECT_EQ(lift(), G3_SWIPE_MERGED);
	EXPECT_NE(context->environment->result, nullptr);
}

// Enrolment learning on the template that a swipe phase made: an added
// probe is merged into it (its keypoint total grows).
TEST_F(Swipe, EnrolmentLearningAddsProbesOfASmallArea)
{
	ASSERT_EQ(touch(at(0)), G3_SWIPE_KEPT);
	ASSERT_EQ(lift(), G3_SWIPE_MERGED);
	ASSERT_NE(context->environment->result, nullptr);
	auto total = [this]() {
		const g3_enroll_feature *t = context->environment->result;
		int n = 0;
		for (int i = 0; i < t->feature_count; ++i)
			n += t->features[i]->keypoint_count;
		return n;
	};
	const kvfpgen::Impression near = at(3);
	// The area percentage of the probe against the template.
	int area = 0;
	{
		g3_feature *f = nullptr;
		ASSERT_EQ(g3_extract_pixels(near.pixels.data(), near.width, near.height, &f, g_opt), 0);
		Feature probe(f);
		Enroll templ(g3_clone_enroll_feature(context->environment->result));
		g3_match_detail_list *list = g3_alloc_match_detail_list(templ->feature_count);
		int score = 0;
		ASSERT_EQ(g3_match_enroll(templ.get(), probe.get(), list, g_opt, &score), 0);
		area = list->area_percent;
		g3_free_match_detail_list(list);
	}
	ASSERT_GT(area, 0);
	const int limit = g_opt->opt_enroll_key1232;
	int percentage = -1;

	// Another finger matches with area 0: never added.
	kvfpgen::ImpressionParams p;
	p.seed = 7;
	const kvfpgen::Impression other = gen.impression(3, p);
	int before = total();
	g_opt->opt_enroll_key1232 = 1000;
	EXPECT_EQ(g3api_enroll_learning(other.pixels.data(), other.width, other.height, context, &percentage, nullptr),
		  1);
	EXPECT_EQ(total(), before) << "area 0: not added";

	g_opt->opt_enroll_key1232 = area;
	EXPECT_EQ(g3api_enroll_learning(near.pixels.data(), near.width, near.height, context, &percentage, nullptr), 1);
	EXPECT_EQ(total(), before) << "area at the limit: not added";
	g_opt->opt_enroll_key1232 = area + 1;
	EXPECT_EQ(g3api_enroll_learning(near.pixels.data(), near.width, near.height, context, &percentage, nullptr), 1);
	EXPECT_GT(total(), before) << "area below the limit: added";
	g_opt->opt_enroll_key1232 = limit;

	// 10 keypoints are too few: -1 with the last reported percentage.
	kvfpgen::Impression ten = at(0);
	for (int y = 0; y < ten.height; ++y)
		for (int x = 0; x < ten.width; ++x)
			if (x >= 14 || y >= 20)
				ten.pixels[size_t(y) * ten.width + x] = 240;
	g_last_percentage = 37;
	percentage = -1;
	EXPECT_EQ(g3api_enroll_learning(ten.pixels.data(), ten.width, ten.height, context, &percentage, nullptr), -1);
	EXPECT_EQ(percentage, 37);
}
