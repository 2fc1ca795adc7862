// Angles, descriptor distances, uniqueness and the probe transforms.
#include <gtest/gtest.h>

#include <cstdlib>

#include "PairTestUtil.h"
#include "g3_base.h"
#include "g3_score.h"

using namespace pairtest;

namespace {

// The table pins three behaviours. angle_abs_diff is (a − b) taken modulo 360 into 0..359, so 3,10
// gives 353. angle_diff is the shorter way round, in 0..180, so 350,20 gives 30. add_rotation
// wraps the sum into 0..359, so 5 + (−30) gives 335 and 200 + 160 gives 0.
TEST(PairAngles, DifferencesAndSums)
{
	const struct {
		int a, b, abs, diff, sum;
	} cases[] = {
		{ 10, 3, 7, 7, 13 },   { 3, 10, 353, 7, 13 },	{ 0, 359, 1, 1, 359 }, { 350, 20, 330, 30, 10 },
		{ 180, 0, 180, 180, 180 }, { 90, 270, 180, 180, 0 }, { 5, -30, 35, 35, 335 }, { 37, 37, 0, 0, 74 },
		{ 200, 160, 40, 40, 0 },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(testing::Message() << c.a << "," << c.b);
		EXPECT_EQ(angle_abs_diff(c.a, c.b), c.abs);
		EXPECT_EQ(angle_diff(c.a, c.b), c.diff);
		EXPECT_EQ(add_rotation(c.a, c.b), c.sum);
	}
}

TEST(PairDistance, CountsDifferingBitsOverTheComparedWords)
{
	// A fixed seed keeps both random descriptors, and so every expected count, the same on each
	// run.
	std::mt19937 rng(7);
	uint8_t a[G3_DESCRIPTOR_BYTES], b[G3_DESCRIPTOR_BYTES];
	randomDescriptor(a, rng);
	randomDescriptor(b, rng);
	// A word is 64 bits, which is 8 bytes, so the reference count covers 8 × words bytes. Mode 1
	// gives four times the plain count.
	for (int words = 1; words <= 8; ++words) {
		const int expected = popcountBetween(a, b, 8 * words);
		EXPECT_EQ(count_hamming_distance(a, b, words, 0), expected) << words;
		EXPECT_EQ(count_hamming_distance(a, b, words, 1), 4 * expected) << words;
	}
	// diff_feature counts the set bits of one 64-bit value: all ones gives 64, and only the top
	// and bottom bits give 2.
	EXPECT_EQ(diff_feature(~uint64_t(0)), 64);
	EXPECT_EQ(diff_feature(0x8000000000000001ull), 2);
}

TEST(PairDistance, WordsPerDescriptorTypeAndMode)
{
	// Quick mode compares 1 word for types 0 and 1 and 2 words for types 2 and 3. Full mode
	// compares 3, 3, 6 and 8 words. In both learned rows the count is 2, whatever the type or
	// mode.
	const struct {
		int type, quick, learned, words;
	} cases[] = {
		{ 0, 1, 0, 1 }, { 1, 1, 0, 1 }, { 2, 1, 0, 2 }, { 3, 1, 0, 2 }, { 0, 0, 0, 3 },
		{ 1, 0, 0, 3 }, { 2, 0, 0, 6 }, { 3, 0, 0, 8 }, { 3, 0, 1, 2 }, { 1, 1, 1, 2 },
	};
	for (const auto &c : cases)
		EXPECT_EQ(g3_descriptor_words(c.type, c.quick, c.learned), c.words)
			<< c.type << " " << c.quick << " " << c.learned;
	Option opt = optionFor(0);
	EXPECT_EQ(g3_distance_scale(opt.get()), 486);
	EXPECT_EQ(g3_strict_distance(opt.get()), 115);
	opt->opt_strict_scale = 900; // (115 * 900 + 512) / 1024
	EXPECT_EQ(g3_strict_distance(opt.get()), 101);
	opt->opt_ml_descriptor = 1;
	// Turning on the learned descriptor replaces the default scale of 486 with 128.
	EXPECT_EQ(g3_distance_scale(opt.get()), 128);
}

// Sets bits from through to − 1, bit b going to byte b / 8 at position b % 8. The OR keeps any
// bits already set.
void setBits(uint8_t *d, int from, int to)
{
	for (int b = from; b < to; ++b)
		d[b / 8] |= uint8_t(1u << (b % 8));
}

// k0 zero; k1 bits 0..9; k2 bits 0..29; k3 of the other kind; k4 on k0's
// position with bits 100..104.
Feature uniquenessFixture()
{
	Feature f = emptyFeature(5, 40, 40);
	addKeypoint(f.get(), 10, 10, 0);
	setBits(addKeypoint(f.get(), 20, 10, 0).descriptor, 0, 10);
	setBits(addKeypoint(f.get(), 10, 20, 0).descriptor, 0, 30);
	addKeypoint(f.get(), 30, 30, 0, 1);
	setBits(addKeypoint(f.get(), 10, 10, 0).descriptor, 100, 105);
	return f;
}

TEST(PairUniqueness, WeightsTheFourNearestDescriptors)
{
	Feature f = uniquenessFixture();
	// Keypoint 1 is 10 bits from k0, 20 from k2 and 15 from k4, and k3 counts 255. Sorted that is
	// 10, 15, 20, 255, giving (40 + 30 + 20 + 255 + 4) / 8 = 43.
	fill_uniqueness(f.get(), 0);
	// (4 d1 + 2 d2 + d3 + d4 + 4) / 8 over the four smallest, 255 for
	// another kind or the same position.
	const int expected[] = { (40 + 60 + 255 + 255 + 4) / 8, (40 + 30 + 20 + 255 + 4) / 8,
				 (80 + 60 + 35 + 255 + 4) / 8, 255, (60 + 70 + 255 + 255 + 4) / 8 };
	for (int i = 0; i < 5; ++i)
		EXPECT_EQ(f->keypoints[i].uniqueness, expected[i]) << i;
	// Quick mode compares two words and scales by 4.
	fill_uniqueness(f.get(), 1);
	// The bits of k1 (0..9) and of k2 (0..29) all lie in the first two words, so quick mode counts
	// them as 40 and 120. The other two neighbours still count 255 each.
	EXPECT_EQ(f->keypoints[0].uniqueness, (160 + 240 + 510 + 4) / 8);
	clear_uniqueness(f.get());
	for (int i = 0; i < 5; ++i)
		EXPECT_EQ(f->keypoints[i].uniqueness, 0);
}

// Every descriptor is zero, so all four nearest distances are 0 and the formula gives (0 + 4) / 8
// = 0. The expectation of 1 shows the result is kept at 1 or more.
TEST(PairUniqueness, IdenticalNeighboursGiveTheLeastUniqueness)
{
	Feature f = emptyFeature(5, 40, 40);
	for (int i = 0; i < 5; ++i)
		addKeypoint(f.get(), 10 + 3 * i, 10, 0);
	fill_uniqueness(f.get(), 0);
	for (int i = 0; i < 5; ++i)
		EXPECT_EQ(f->keypoints[i].uniqueness, 1);
}

TEST(PairUniqueness, MapHoldsTheLargestUniquenessPerCell)
{
	Feature f = emptyFeature(6, 40, 40);
	std::mt19937 rng(3);
	const int pos[][2] = { { 8, 8 }, { 11, 9 }, { 7, 9 }, { 31, 31 }, { 32, 8 }, { 20, 20 } };
	for (const auto &p : pos)
		randomDescriptor(addKeypoint(f.get(), p[0], p[1], 0).descriptor, rng);
	// A 40 × 40 feature gives a 6 × 6 map. Cell (0, 0) takes the larger uniqueness of the
	// keypoints at (8, 8) and (11, 9).
	ASSERT_EQ(create_uniqueness_map(f.get()), 0);
	ASSERT_NE(f->uniqueness_map, nullptr);
	ASSERT_EQ(f->mask_width, 6);
	ASSERT_EQ(f->mask_height, 6);
	const uint8_t *cells = f->uniqueness_map[0];
	const g3_keypoint *k = f->keypoints;
	EXPECT_EQ(cells[0], std::max(k[0].uniqueness, k[1].uniqueness));
	EXPECT_EQ(cells[5 * 6 + 5], k[3].uniqueness);
	EXPECT_EQ(cells[3 * 6 + 3], k[5].uniqueness);
	int nonZero = 0;
	for (int i = 0; i < 36; ++i)
		nonZero += cells[i] != 0;
	EXPECT_EQ(nonZero, 3); // (7, 9) is left of the margin, (32, 8) beyond the last column
	EXPECT_GT(k[0].uniqueness, 0);

	// With allocation failing from the first allocation, the call returns −1000 and leaves no map.
	// The argument −1 lets later allocations succeed again.
	KSAllocFailAfter(0);
	const int rc = create_uniqueness_map(f.get());
	KSAllocFailAfter(-1);
	EXPECT_EQ(rc, -1000);
	EXPECT_EQ(f->uniqueness_map, nullptr);
}

TEST(PairUniqueness, DistanceAdjustment)
{
	Option opt = optionFor(0); // margin 28, gain 16
	const struct {
		int distance, uniqueness, gain, learned, expected;
	} cases[] = {
		{ 50, 100, 16, 0, 50 },	 // enough uniqueness: unchanged
		{ 50, 78, 16, 0, 50 },	 // shortfall 0
		{ 50, 60, 16, 0, 68 },	 // shortfall 18 added whole
		{ 50, 61, 8, 0, 58 },	 // half of 17, truncated
		{ 480, 0, 16, 0, 486 },	 // capped at the scale
		{ 100, 0, 16, 1, 128 },	 // learned scale
		{ 0, 0, -64, 0, 1 },	 // never below 1
	};
	for (const auto &c : cases) {
		// Each case sets both the gain and the learned flag, so no setting carries over from the
		// case before.
		opt->opt_uniqueness_gain = c.gain;
		opt->opt_ml_descriptor = c.learned;
		EXPECT_EQ(adjust_dist_by_uniqueness(c.distance, c.uniqueness, opt.get()), c.expected)
			<< c.distance << " " << c.uniqueness;
	}
}

TEST(PairTransform, RotatesAboutTheImageCentre)
{
	int32_t c, s;
	g3_rotation_factors(90, &c, &s); // factors of -90 degrees
	EXPECT_EQ(c, 0);
	EXPECT_EQ(s, -1024);
	g3_rotation_factors(0, &c, &s);
	EXPECT_EQ(c, 1024);
	EXPECT_EQ(s, 0);

	Feature f = emptyFeature(3, 20, 20);
	addKeypoint(f.get(), 10, 5, 100);
	addKeypoint(f.get(), 14, 10, 0);
	addKeypoint(f.get(), 10, 15, -1);
	// On a 20 × 20 feature the turn is about (10, 10). (10, 5) goes to (5, 10) and (14, 10) goes
	// to (10, 6). Each angle drops by 90 with wrap, so 100 becomes 10 and 0 becomes 270.
	g3_rotate_feature_new10_2(f.get(), 90);
	const g3_keypoint *k = f->keypoints;
	EXPECT_EQ(k[0].x, 5);
	EXPECT_EQ(k[0].y, 10);
	EXPECT_EQ(k[0].angle, 10);
	EXPECT_EQ(k[1].x, 10);
	EXPECT_EQ(k[1].y, 6);
	EXPECT_EQ(k[1].angle, 270);
	EXPECT_EQ(k[2].angle, -1); // a revoked keypoint stays revoked

	g3_match_detail d{};
	d.rotation = 0;
	d.shift_x = 3;
	d.shift_y = -2;
	// With rotation 0 and the flag at 1, the shift is subtracted: (5, 10) minus (3, −2) gives (2,
	// 12).
	g3_rotate_and_shift_feature(f.get(), &d, 1);
	EXPECT_EQ(k[0].x, 2);
	EXPECT_EQ(k[0].y, 12);
	EXPECT_EQ(k[0].angle, 10);
	// With the last argument at 0, x stays at 2.
	g3_rotate_and_shift_feature(f.get(), &d, 0);
	EXPECT_EQ(k[0].x, 2);
}

// g3_round64 divides by 64 and g3_round1024 by 1024, rounding halves away from zero. So 32 gives 1
// and −32 gives −1, while 511 is 0 under 1024 but 8 under 64.
TEST(PairTransform, RoundingHalvesAwayFromZero)
{
	const struct {
		int64_t v, r64, r1024;
	} cases[] = { { 32, 1, 0 }, { -32, -1, 0 }, { 31, 0, 0 }, { -31, 0, 0 }, { 512, 8, 1 },
		      { -512, -8, -1 }, { 511, 8, 0 }, { -511, -8, 0 }, { 1536, 24, 2 }, { -1536, -24, -2 } };
	for (const auto &c : cases) {
		EXPECT_EQ(g3_round64(c.v), c.r64) << c.v;
		EXPECT_EQ(g3_round1024(c.v), c.r1024) << c.v;
	}
}

// Mapping an aligned position back undoes the alignment (within the
// rounding of two fixed-point rotations).
TEST(PairTransform, AlignedPositionsMapBackIntoTheProbe)
{
	std::mt19937 rng(11);
	// Widths run 60..219, heights 40..119, rotations 0..359 and shifts −10..10.
	for (int trial = 0; trial < 200; ++trial) {
		const int w = 60 + int(rng() % 160), h = 40 + int(rng() % 80);
		Feature f = emptyFeature(1, w, h);
		const int x = int(rng() % uint32_t(w)), y = int(rng() % uint32_t(h));
		addKeypoint(f.get(), x, y, 0);
		g3_match_detail d{};
		d.rotation = int(rng() % 360);
		d.shift_x = int(rng() % 21) - 10;
		d.shift_y = int(rng() % 21) - 10;
		g3_rotate_and_shift_feature(f.get(), &d, 1);
		int32_t vx = 0, vy = 0;
		// ep_to_vp gets the same shift, rotation and image size the alignment used, so it should
		// land within one pixel of the starting point.
		ep_to_vp(f->keypoints[0].x, f->keypoints[0].y, &vx, &vy, d.shift_x, d.shift_y, d.rotation, w, h);
		EXPECT_LE(std::abs(vx - x), 1) << "rotation " << d.rotation;
		EXPECT_LE(std::abs(vy - y), 1) << "rotation " << d.rotation;
	}
}

} // namespace
