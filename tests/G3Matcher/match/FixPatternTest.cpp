// Fixed-pattern finder, keypoint extent and the small sorting helpers.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "../kernel/FeatureTestUtil.h"
#include "g3_persist.h"

namespace {

// Each Point becomes one keypoint. Its fill byte goes into every descriptor byte, so two points
// with the same fill have equal descriptors, and 0x00 against 0xFF differ in all 512 bits.
struct Point {
	int x, y, kind;
	uint8_t fill; // descriptor byte value
};

// Builds an owned feature on a 60 x 40 canvas with one keypoint per Point, in order. Every
// keypoint gets angle 30, which revoked() does not count, so nothing starts revoked.
g3test::Feature featureOf(const std::vector<Point> &points, int descriptor_type = 3)
{
	g3test::Feature f(g3_alloc_features(int(points.size())));
	f->keypoint_count = int(points.size());
	f->width = 60;
	f->height = 40;
	f->descriptor_type = uint8_t(descriptor_type);
	for (size_t i = 0; i < points.size(); ++i) {
		g3_keypoint &k = f->keypoints[i];
		k.x = points[i].x;
		k.y = points[i].y;
		k.kind = uint8_t(points[i].kind);
		k.angle = 30;
		std::memset(k.descriptor, points[i].fill, sizeof k.descriptor);
	}
	return f;
}

// A negative angle is how these tests tell a revoked keypoint; this returns the indices of such
// keypoints in ascending order.
std::vector<int> revoked(const g3_feature *f)
{
	std::vector<int> out;
	for (int i = 0; i < f->keypoint_count; ++i)
		if (f->keypoints[i].angle < 0)
			out.push_back(i);
	return out;
}

// (12,8) is two pixels from (10,10) on each axis, and (29,22) is within two of (30,20). Each
// keypoint has the same kind and descriptor as its partner, so both current keypoints repeat. Two
// revoked out of two gives the full share of 128. The previous feature is only read.
TEST(FixPattern, RepeatedKeypointsAreAllRevoked)
{
	auto opt = g3test::optionFor(19);
	auto previous = featureOf({ { 10, 10, 0, 0x5A }, { 30, 20, 1, 0x33 } });
	auto current = featureOf({ { 12, 8, 0, 0x5A }, { 29, 22, 1, 0x33 } });
	int share = -1;
	g3_fix_pattern_finder(previous.get(), current.get(), opt.get(), &share);
	EXPECT_EQ(share, 128);
	EXPECT_EQ(revoked(current.get()), (std::vector<int>{ 0, 1 }));
	EXPECT_EQ(revoked(previous.get()), std::vector<int>{});
}

TEST(FixPattern, OnlyCloseSameKindLookAlikesAreRevoked)
{
	auto opt = g3test::optionFor(19); // tolerance 2, distance 115
	auto previous = featureOf({ { 10, 10, 0, 0x00 }, { 10, 10, 0, 0x00 }, { 40, 30, 0, 0x00 } });
	previous->keypoints[2].angle = -1; // a revoked reference revokes nothing
	auto current = featureOf({
		{ 11, 11, 0, 0x00 }, // repeats two previous keypoints: counted once
		{ 13, 10, 0, 0x00 }, // three pixels away
		{ 10, 10, 1, 0x00 }, // other kind
		{ 10, 12, 0, 0xFF }, // 512 bits apart
		{ 40, 30, 0, 0x00 }, // only near the revoked one
	});
	int share = -1;
	g3_fix_pattern_finder(previous.get(), current.get(), opt.get(), &share);
	// Only the first keypoint is revoked, so one of five keypoints gives 1 * 128 / 5 = 25 in
	// integer division.
	EXPECT_EQ(revoked(current.get()), std::vector<int>{ 0 });
	EXPECT_EQ(share, 128 / 5);
}

// A descriptor exactly opt_max_distance (115) bits away still repeats.
TEST(FixPattern, DistanceAtTheLimitRepeats)
{
	auto opt = g3test::optionFor(19);
	ASSERT_EQ(opt->opt_max_distance, 115);
	// Runs one case just inside the distance limit and one just past it, on otherwise identical
	// keypoints.
	for (const int bits : { 115, 116 }) {
		auto previous = featureOf({ { 10, 10, 0, 0x00 } });
		auto current = featureOf({ { 10, 10, 0, 0x00 } });
		// Bit b sits in byte b / 8, so this flips exactly the first `bits` bits and makes the
		// Hamming distance equal to bits.
		for (int b = 0; b < bits; ++b)
			current->keypoints[0].descriptor[b / 8] ^= uint8_t(1u << (b % 8));
		int share = -1;
		g3_fix_pattern_finder(previous.get(), current.get(), opt.get(), &share);
		EXPECT_EQ(share, bits == 115 ? 128 : 0) << bits;
	}
}

// Bytes 40 to 54 differ in 120 bits, which is more than the 115 limit. With type 0 they are
// outside the compared part and the keypoint still repeats (share 128). With type 3 they are
// compared and nothing repeats (share 0).
TEST(FixPattern, DescriptorTypeSetsTheComparedWords)
{
	auto opt = g3test::optionFor(19);
	for (int type : { 0, 3 }) {
		auto previous = featureOf({ { 10, 10, 0, 0x00 } }, type);
		auto current = featureOf({ { 10, 10, 0, 0x00 } }, type);
		// 120 bits differ beyond the first three words
		std::memset(current->keypoints[0].descriptor + 40, 0xFF, 15);
		int share = -1;
		g3_fix_pattern_finder(previous.get(), current.get(), opt.get(), &share);
		EXPECT_EQ(share, type == 0 ? 128 : 0) << type;
	}
}

// A null previous feature, null options or null share pointer leaves share at 77 and revokes
// nothing. An empty current feature still writes a share of 0.
TEST(FixPattern, MissingArgumentsOrEmptyProbeChangeNothing)
{
	auto opt = g3test::optionFor(19);
	auto previous = featureOf({ { 10, 10, 0, 0 } });
	auto current = featureOf({ { 10, 10, 0, 0 } });
	int share = 77;
	g3_fix_pattern_finder(nullptr, current.get(), opt.get(), &share);
	g3_fix_pattern_finder(previous.get(), current.get(), nullptr, &share);
	g3_fix_pattern_finder(previous.get(), current.get(), opt.get(), nullptr);
	EXPECT_EQ(share, 77);
	EXPECT_EQ(revoked(current.get()), std::vector<int>{});
	auto empty = featureOf({});
	g3_fix_pattern_finder(previous.get(), empty.get(), opt.get(), &share);
	EXPECT_EQ(share, 0);
}

// The extent is max minus min on each axis, so one keypoint gives 0 x 0. For three keypoints, x
// spans -4..20 = 24 and y spans 9..30 = 21, including the revoked one. An empty feature yields
// -2048 for both.
TEST(FeatureExtent, SpansAllKeypoints)
{
	int w = 0, h = 0;
	auto one = featureOf({ { 1500, -700, 0, 0 } });
	g3_feature_area_length(one.get(), &w, &h);
	EXPECT_EQ(w, 0);
	EXPECT_EQ(h, 0);
	auto three = featureOf({ { 5, 9, 0, 0 }, { -4, 30, 1, 0 }, { 20, 12, 0, 0 } });
	three->keypoints[1].angle = -1; // revoked keypoints count
	g3_feature_area_length(three.get(), &w, &h);
	EXPECT_EQ(w, 24);
	EXPECT_EQ(h, 21);
	auto empty = featureOf({});
	g3_feature_area_length(empty.get(), &w, &h);
	EXPECT_EQ(w, -2048);
	EXPECT_EQ(h, -2048);
}

// The result matches the average of the first longest run, truncated toward zero. With tolerance
// 2, {1,2,3} averages to 2. With tolerance 1, {5,6} comes before {9,10} and gives 5. {-3,-2} gives
// -2. A count of 0 gives 0. A negative tolerance leaves single-value runs, so the first value, 1,
// wins.
TEST(SortedFields, ChooseAverageTakesTheFirstLongestRun)
{
	const std::vector<int16_t> a{ 1, 2, 3, 10, 11 };
	EXPECT_EQ(choose_average(a.data(), 5, 2), 2);
	const std::vector<int16_t> b{ 1, 5, 6, 9, 10 };
	EXPECT_EQ(choose_average(b.data(), 5, 1), 5);
	const std::vector<int16_t> c{ -3, -2 };
	EXPECT_EQ(choose_average(c.data(), 2, 1), -2);
	EXPECT_EQ(choose_average(c.data(), 0, 1), 0);
	EXPECT_EQ(choose_average(b.data(), 5, -4), 1);
}

// Each value is probe minus reference. For x: 3, -2, 0. For y: -1, 0, 5. For angle: 10 - 350 =
// -340, then 0, 0. The angle is not wrapped to the short way round, and each result is sorted
// ascending.
TEST(SortedFields, PairDifferencesComeOutAscending)
{
	auto reference = featureOf({ { 10, 10, 0, 0 }, { 20, 5, 0, 0 }, { 30, 7, 0, 0 } });
	auto probe = featureOf({ { 13, 9, 0, 0 }, { 18, 5, 0, 0 }, { 30, 12, 0, 0 } });
	reference->keypoints[0].angle = 350;
	probe->keypoints[0].angle = 10;
	g3_match_detail d{};
	ASSERT_EQ(g3_alloc_match_detail(&d, 3), 0);
	for (int i = 0; i < 3; ++i) {
		d.reference_points[i] = &reference->keypoints[i];
		d.probe_points[i] = &probe->keypoints[i];
	}
	d.count = 3;
	int16_t values[3];
	ASSERT_EQ(move_field_to_sorted_array(&d, values, G3_FIELD_X), 3);
	EXPECT_EQ(std::vector<int16_t>(values, values + 3), (std::vector<int16_t>{ -2, 0, 3 }));
	ASSERT_EQ(move_field_to_sorted_array(&d, values, G3_FIELD_Y), 3);
	EXPECT_EQ(std::vector<int16_t>(values, values + 3), (std::vector<int16_t>{ -1, 0, 5 }));
	ASSERT_EQ(move_field_to_sorted_array(&d, values, G3_FIELD_ANGLE), 3);
	EXPECT_EQ(std::vector<int16_t>(values, values + 3), (std::vector<int16_t>{ -340, 0, 0 }));
	g3_free_match_detail(&d);
}

// A 90 degree turn swaps the 60 x 40 canvas to 40 x 60 and moves the centre (30,20) to (20,30). It
// takes 90 off angle 100 to give 10, and leaves the revoked angle -1 as it is.
TEST(RotateCanvas, QuarterTurnSwapsTheCanvasAndTurnsAngles)
{
	auto f = featureOf({ { 30, 20, 0, 0 }, { 0, 0, 0, 0 }, { 60, 40, 0, 0 } });
	f->keypoints[0].angle = 100;
	f->keypoints[2].angle = -1;
	g3_rotate_feature_new10(f.get(), 90);
	EXPECT_EQ(f->width, 40);
	EXPECT_EQ(f->height, 60);
	// the centre stays the centre; corners land on corners
	EXPECT_EQ(f->keypoints[0].x, 20);
	EXPECT_EQ(f->keypoints[0].y, 30);
	EXPECT_EQ(f->keypoints[0].angle, 10);
	EXPECT_EQ(f->keypoints[2].angle, -1);
	for (int i = 1; i < 3; ++i) {
		EXPECT_TRUE(f->keypoints[i].x == 0 || f->keypoints[i].x == 40) << f->keypoints[i].x;
		EXPECT_TRUE(f->keypoints[i].y == 0 || f->keypoints[i].y == 60) << f->keypoints[i].y;
	}
}

// At 45 degrees the bounding canvas grows past 60 x 40 and the stored image is released to null.
// Later turns of 0 and 360 degrees do not shrink the canvas back.
TEST(RotateCanvas, GrowingCanvasDropsTheOldPixels)
{
	auto f = featureOf({ { 30, 20, 0, 0 } });
	f->image = g3_clone_image(std::vector<uint8_t>(60 * 40, 7).data(), 60, 40);
	g3_rotate_feature_new10(f.get(), 45);
	EXPECT_GT(int(f->width) * f->height, 60 * 40);
	EXPECT_EQ(f->image, nullptr);
	g3_rotate_feature_new10(f.get(), 0);
	g3_rotate_feature_new10(f.get(), 360);
	EXPECT_GT(f->width, 60);
}

} // namespace
