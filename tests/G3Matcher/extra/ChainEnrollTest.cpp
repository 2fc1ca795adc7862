// Chain enrolment: composition of chain transforms, the coverage maps, and
// the chain over hand-built overlapping and unrelated pieces.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "g3_base.h"
#include "g3_chain.h"
#include "g3_enroll_env.h"
#include "g3_feature.h"
#include "g3_option.h"

namespace {

struct FeatureDeleter {
	void operator()(g3_feature *f) const { g3_free_features(f); }
};
using Feature = std::unique_ptr<g3_feature, FeatureDeleter>;

// n keypoints at least 8 pixels apart inside a 120 x 100 image, seeded
// random angles and 486-bit descriptors.
Feature randomPiece(int n, uint32_t seed)
{
	std::mt19937 rng(seed);
	Feature f(g3_alloc_features(n));
	f->width = 120;
	f->height = 100;
	f->descriptor_type = 3;
	f->percentage = 128;
	while (f->keypoint_count < n) {
		const int x = 20 + int(rng() % 80), y = 20 + int(rng() % 60);
		bool clash = false;
		for (int i = 0; i < f->keypoint_count && !clash; ++i) {
			const int dx = f->keypoints[i].x - x, dy = f->keypoints[i].y - y;
			clash = dx * dx + dy * dy < 64;
		}
		if (clash)
			continue;
		g3_keypoint &k = f->keypoints[f->keypoint_count++];
		k = g3_keypoint{};
		k.x = x;
		k.y = y;
		k.angle = int16_t(rng() % 360);
		k.response = 2000 + int(rng() % 4000);
		for (int b = 0; b < 486; ++b)
			if (rng() & 1)
				k.descriptor[b / 8] |= uint8_t(1u << (b % 8));
	}
	return f;
}

Feature shifted(const g3_feature *f, int dx, int dy)
{
	Feature p(g3_clone_features(f));
	for (int i = 0; i < p->keypoint_count; ++i) {
		p->keypoints[i].x += dx;
		p->keypoints[i].y += dy;
	}
	return p;
}

struct Env {
	g3_enroll_environment *env = g3_enroll_init2();
	~Env()
	{
		if (env)
			g3_free_enroll_feature(env->result);
		g3_free_enroll_environment(env);
	}
};

struct Option {
	g3_option *opt = g3_alloc_option();
	~Option() { g3_free_option(opt); }
};

} // namespace

TEST(MergeMatchDetail, ComposesRotationAndTurnsTheNewShift)
{
	struct Case {
		int chainRotation, chainX, chainY;
		int stepRotation, stepX, stepY;
		int rotation, x, y;
	};
	// cos/sin of minus the chain rotation turn the step's shift; rounding
	// is to nearest with halves toward +infinity for negative values.
	const Case cases[] = {
		{ 0, 0, 0, 5, 3, -4, 5, 3, -4 },
		{ 350, 1, 2, 20, 0, 0, 10, 1, 2 },
		{ 90, 0, 0, 5, 10, 0, 95, 0, -10 },
		{ 180, 7, 7, 180, 2, 3, 0, 5, 4 },
		// cos 60 = 32768 / 65536: a shift of 1 turns to a half, rounded up
		{ 300, 0, 0, 0, 1, 0, 300, 1, 1 },
	};
	for (const Case &c : cases) {
		g3_match_detail chain{};
		chain.rotation = c.chainRotation;
		chain.shift_x = c.chainX;
		chain.shift_y = c.chainY;
		g3_match_detail step{};
		step.rotation = c.stepRotation;
		step.shift_x = c.stepX;
		step.shift_y = c.stepY;
		merge_match_detail(&chain, &step);
		EXPECT_EQ(chain.rotation, c.rotation) << c.chainRotation;
		EXPECT_EQ(chain.shift_x, c.x) << c.chainRotation;
		EXPECT_EQ(chain.shift_y, c.y) << c.chainRotation;
		EXPECT_EQ(chain.count, 0);
	}
	// A 90-degree turn of (10, 0) rounds exactly; 45 degrees of (1, 0) gives
	// 0.7071 -> 1 and -0.7071 -> -1.
	g3_match_detail chain{};
	chain.rotation = 45;
	g3_match_detail step{};
	step.shift_x = 1;
	merge_match_detail(&chain, &step);
	EXPECT_EQ(chain.shift_x, 1);
	EXPECT_EQ(std::abs(chain.shift_y), 1);
	merge_match_detail(nullptr, &step);
	merge_match_detail(&chain, nullptr);
}

TEST(MapArea, MarksTheClippedRectangleAndCountsTheWholeMap)
{
	std::vector<uint8_t> map(10 * 6, 0);
	map[0] = 7; // already covered by some other value
	EXPECT_EQ(map_area(map.data(), 10, 6, 2, 1, 5, 3), 1 + 3 * 2);
	EXPECT_EQ(map[size_t(1) * 10 + 2], 255);
	EXPECT_EQ(map[size_t(3) * 10 + 2], 0) << "row y1 is not marked";
	// x0 >= x1 marks nothing but still counts.
	EXPECT_EQ(map_area(map.data(), 10, 6, 5, 0, 5, 6), 7);
	// Outside parts are clipped, not written.
	EXPECT_EQ(map_area(map.data(), 10, 6, 8, 4, 14, 9), 7 + 2 * 2);
	EXPECT_EQ(map_area(nullptr, 10, 6, 0, 0, 1, 1), 0);
}

TEST(SwipeArea, V1ClampsOnlyY)
{
	std::vector<uint8_t> map(20 * 10, 0);
	int x = 3, y = 8;
	EXPECT_EQ(g3_swipe_enroll_area_v1(map.data(), 20, 10, 4, 4, &x, &y), 16);
	EXPECT_EQ(x, 3);
	EXPECT_EQ(y, 6);
	EXPECT_EQ(map[size_t(6) * 20 + 3], 255);
	y = -3;
	g3_swipe_enroll_area_v1(map.data(), 20, 10, 4, 4, &x, &y);
	EXPECT_EQ(y, 0);
	x = -2; // left of the map: kept, only the part inside is marked
	g3_swipe_enroll_area_v1(map.data(), 20, 10, 4, 4, &x, &y);
	EXPECT_EQ(x, -2);
}

TEST(SwipeArea, V2OffsetsFromTheCentreAndClamps)
{
	std::vector<uint8_t> map(20 * 10, 0);
	int x = 100, y = -100;
	// ex = (20 - 6) / 2 = 7, ey = (10 - 4) / 2 = 3.
	EXPECT_EQ(g3_swipe_enroll_area_v2(map.data(), 20, 10, 6, 4, &x, &y), 24);
	EXPECT_EQ(x, 7);
	EXPECT_EQ(y, -3);
	EXPECT_EQ(map[size_t(0) * 20 + 14], 255);
	EXPECT_EQ(map[size_t(0) * 20 + 13], 0);
	// A piece as wide as the map clamps x to 0.
	std::vector<uint8_t> narrow(20 * 10, 0);
	x = 5;
	y = 0;
	EXPECT_EQ(g3_swipe_enroll_area_v2(narrow.data(), 20, 10, 20, 4, &x, &y), 80);
	EXPECT_EQ(x, 0);
}

TEST(SwipeArea, FillCoversWholeColumns)
{
	std::vector<uint8_t> map(20 * 10, 0);
	int x = 4, y = 0;
	EXPECT_EQ(g3_swipe_enroll_area_fill(map.data(), 20, 10, 3, 4, &x, &y), 30);
	EXPECT_EQ(y, 6);
	EXPECT_EQ(map[size_t(9) * 20 + 6], 255);
	EXPECT_EQ(map[size_t(9) * 20 + 7], 0);
}

TEST(EnrollChain, FirstPieceWaitsSecondStartsTheChainUnrelatedEndsIt)
{
	Option o;
	Env e;
	ASSERT_NE(e.env, nullptr);
	Feature first = randomPiece(40, 1);
	Feature second = shifted(first.get(), 6, 0);
	Feature third = randomPiece(40, 2);
	Feature fourth = randomPiece(40, 3);

	EXPECT_EQ(g3_enroll_chain(first.get(), e.env, o.opt), 0);
	ASSERT_NE(e.env->result, nullptr);
	EXPECT_EQ(e.env->result->feature_count, 0);
	ASSERT_NE(e.env->last_sample, nullptr);
	EXPECT_EQ(e.env->chain_detail, nullptr);

	EXPECT_EQ(g3_enroll_chain(second.get(), e.env, o.opt), 0);
	ASSERT_EQ(e.env->result->feature_count, 1);
	ASSERT_NE(e.env->chain_detail, nullptr);
	EXPECT_EQ(e.env->chain_detail->count, 0);
	EXPECT_EQ(e.env->sample_count, 1);
	EXPECT_EQ(std::abs(e.env->chain_detail->shift_x), 6);
	EXPECT_EQ(e.env->chain_detail->shift_y, 0);
	// The second piece lands on the first: nothing new is appended.
	EXPECT_LE(e.env->result->features[0]->keypoint_count, 44);
	// The last sample is the second piece as it came, not as it was moved.
	EXPECT_EQ(e.env->last_sample->keypoints[0].x, first->keypoints[0].x + 6);

	EXPECT_EQ(g3_enroll_chain(third.get(), e.env, o.opt), 0) << "a running chain breaks without error";
	EXPECT_EQ(e.env->chain_detail, nullptr);
	EXPECT_EQ(g3_enroll_chain(fourth.get(), e.env, o.opt), 5) << "no overlap and no chain";
	EXPECT_EQ(e.env->result->feature_count, 1);
}

// A shifted copy of 20 keypoints scores 20 x 129 = 2580: with a fusion
// limit of exactly that the pieces overlap and a chain starts; one point
// more and they do not (5).
TEST(EnrollChain, PiecesAtTheFusionLimitOverlap)
{
	for (const int limit : { 2580, 2581 }) {
		Option o;
		o.opt->opt_fusion_limit = limit;
		Env e;
		Feature first = randomPiece(20, 7);
		Feature second = shifted(first.get(), 3, 2);
		EXPECT_EQ(g3_enroll_chain(first.get(), e.env, o.opt), 0);
		EXPECT_EQ(g3_enroll_chain(second.get(), e.env, o.opt), limit == 2580 ? 0 : 5) << limit;
		EXPECT_EQ(e.env->chain_detail != nullptr, limit == 2580) << limit;
	}
}

TEST(EnrollChain, ExplicitStateChainMatchesThroughAClone)
{
	Option o;
	Feature first = randomPiece(40, 4);
	Feature second = shifted(first.get(), 0, -5);
	g3_feature *previous = nullptr;
	g3_enroll_feature *templ = nullptr;
	g3_match_detail *chain = nullptr;
	EXPECT_EQ(g3_enroll_chain2(first.get(), &previous, &templ, &chain, o.opt), 0) << "no previous piece";
	previous = g3_clone_features(first.get());
	EXPECT_EQ(g3_enroll_chain2(second.get(), &previous, &templ, &chain, o.opt), 0);
	ASSERT_NE(templ, nullptr);
	EXPECT_EQ(templ->feature_count, 1);
	ASSERT_NE(chain, nullptr);
	EXPECT_EQ(std::abs(chain->shift_y), 5);
	g3_free_features(previous);
	g3_free_enroll_feature(templ);
	g3_free_match_detail(chain);
	KSFree(chain);
	EXPECT_EQ(g3_enroll_chain2(nullptr, &previous, &templ, &chain, o.opt), -1002);
}

TEST(EnrollChain, AllocationFailureIsReported)
{
	Option o;
	Feature first = randomPiece(30, 5);
	Feature second = shifted(first.get(), 4, 4);
	// The template, then the first sample's clone.
	for (long n = 0; n < 2; ++n) {
		Env e;
		KSAllocFailAfter(n);
		const int rc = g3_enroll_chain(first.get(), e.env, o.opt);
		KSAllocFailAfter(-1);
		EXPECT_EQ(rc, -1000) << n;
	}
	// The detail of the second step: the chain does not start.
	Env e;
	ASSERT_EQ(g3_enroll_chain(first.get(), e.env, o.opt), 0);
	KSAllocFailAfter(0);
	const int rc = g3_enroll_chain(second.get(), e.env, o.opt);
	KSAllocFailAfter(-1);
	EXPECT_EQ(rc, -1000);
	EXPECT_EQ(e.env->chain_detail, nullptr);
	EXPECT_EQ(e.env->result->feature_count, 0);
	EXPECT_EQ(e.env->last_sample->keypoints[0].x, first->keypoints[0].x);
}
