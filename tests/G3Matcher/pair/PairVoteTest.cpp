// Rotation and translation votes and the relational filter over hand-built
// pair lists.
#include <gtest/gtest.h>

#include "PairTestUtil.h"

using namespace pairtest;

namespace {

// Reference and probe keypoints of a pair list, kept alive with it.
struct Pairs {
	Feature ref = emptyFeature(64);
	Feature probe = emptyFeature(64);
	Detail list;

	Pairs() { g3_alloc_match_detail(&list.d, 64); }

	void add(int rx, int ry, int rangle, int px, int py, int pangle, int distance)
	{
		g3_keypoint &r = addKeypoint(ref.get(), rx, ry, rangle);
		g3_keypoint &p = addKeypoint(probe.get(), px, py, pangle);
		const int i = list.d.count++;
		list.d.reference_points[i] = &r;
		list.d.probe_points[i] = &p;
		list.d.distances[i] = distance;
	}
	// A pair whose angle difference (probe - reference) is diff.
	void addTurn(int diff, int distance) { add(50, 50, 100, 50, 50, (100 + diff) % 360, distance); }
	bool marked(int i) const { return (list.d.distances[i] & G3_PAIR_REJECTED) != 0; }
};

TEST(PairVotes, WeightFromDistance)
{
	Option opt = optionFor(0);
	EXPECT_EQ(g3_pair_vote_weight(0, opt.get()), 9);
	EXPECT_EQ(g3_pair_vote_weight(32, opt.get()), 7);
	EXPECT_EQ(g3_pair_vote_weight(100, opt.get()), 2);
	opt->opt_ml_descriptor = 1;
	EXPECT_EQ(g3_pair_vote_weight(100, opt.get()), 15);
}

TEST(PairVotes, RotationIsTheWeightedMeanOfTheBestWindow)
{
	Option opt = optionFor(0);
	const struct {
		std::vector<std::pair<int, int>> turns; // angle difference, distance
		int expected;
	} cases[] = {
		{ { { 10, 0 }, { 11, 0 }, { 12, 0 } }, 11 },
		{ { { 20, 0 }, { 24, 100 } }, 21 },			// (20*9 + 24*2) / 11 = 20.7
		{ { { 358, 0 }, { 358, 0 } }, 358 },			// window straddles 0
		{ { { 358, 0 }, { 358, 0 }, { 0, 0 } }, 359 },		// mean -1.33
		{ { { 1, 0 }, { 359, 0 } }, 0 },			// mean 0 across the wrap
		{ { { 40, 0 }, { 41, 0 }, { 200, 0 }, { 201, 0 }, { 202, 0 } }, 201 },
		{ { { 40, 0 }, { 41, 0 }, { 200, 100 }, { 202, 100 } }, 41 }, // 40.5 rounds up
		{ { { 30, 0 }, { 200, 0 } }, 30 },			       // equal windows: the first
	};
	for (const auto &c : cases) {
		Pairs p;
		for (const auto &t : c.turns)
			p.addTurn(t.first, t.second);
		int rotation = -1;
		ASSERT_EQ(choose_rotation(&p.list.d, 7, opt.get(), &rotation), 0);
		EXPECT_EQ(rotation, c.expected) << c.turns.size() << " pairs, first " << c.turns[0].first;
	}
	Pairs none;
	int rotation = -1;
	ASSERT_EQ(choose_rotation(&none.list.d, 7, opt.get(), &rotation), 0);
	EXPECT_EQ(rotation, 0);
}

TEST(PairVotes, MarkedPairsDoNotVote)
{
	Option opt = optionFor(0);
	Pairs p;
	p.addTurn(30, 0);
	p.addTurn(100, 0);
	p.addTurn(101, 0);
	p.list.d.distances[1] |= G3_PAIR_REJECTED;
	p.list.d.distances[2] |= G3_PAIR_REJECTED;
	int rotation = 0;
	ASSERT_EQ(choose_rotation(&p.list.d, 7, opt.get(), &rotation), 0);
	EXPECT_EQ(rotation, 30);
}

TEST(PairVotes, TranslationVoteSetsTheShiftAndRejectsFarPairs)
{
	Option opt = optionFor(0);
	Pairs p;
	// x offsets 5, 5, 6, 30; y offsets -1, 0, 0, 0
	p.add(10, 10, 0, 15, 9, 0, 0);
	p.add(20, 30, 0, 25, 30, 0, 0);
	p.add(40, 12, 0, 46, 12, 0, 0);
	p.add(60, 60, 0, 90, 60, 0, 0);
	ASSERT_EQ(filter_offset_fields(&p.list.d, 0, 8, opt.get()), 0);
	EXPECT_EQ(p.list.d.shift_x, 5); // 5 + (9 + 13) / 27
	EXPECT_FALSE(p.marked(0));
	EXPECT_FALSE(p.marked(2));
	EXPECT_TRUE(p.marked(3));
	ASSERT_EQ(filter_offset_fields(&p.list.d, 4, 8, opt.get()), 0);
	EXPECT_EQ(p.list.d.shift_y, 0); // -1 + (2 * 9 + 13) / 27
	EXPECT_EQ(field_diff(p.list.d.reference_points[0], p.list.d.probe_points[0], 0), 5);
	EXPECT_EQ(field_diff(p.list.d.reference_points[0], p.list.d.probe_points[0], 4), -1);
}

TEST(PairVotes, TranslationVoteWithoutPairsIsZero)
{
	Option opt = optionFor(0);
	Pairs p;
	p.add(10, 10, 0, 15, 9, 0, 0);
	p.list.d.distances[0] |= G3_PAIR_REJECTED;
	p.list.d.shift_x = 77;
	ASSERT_EQ(filter_offset_fields(&p.list.d, 0, 8, opt.get()), 0);
	EXPECT_EQ(p.list.d.shift_x, 0);
}

TEST(PairVotes, BestOffsetRoundsTheMeanAndCountsRejections)
{
	Option opt = optionFor(0);
	Pairs p;
	for (int i = 0; i < 4; ++i)
		p.add(10, 10, 0, 10, 10, 0, 0);
	const int32_t values[] = { -3, -2, -2, 20 };
	int32_t offset = 99, rejected = -1;
	ASSERT_EQ(choose_best_offset(&p.list.d, values, 8, 1, opt.get(), &offset, &rejected), 0);
	EXPECT_EQ(offset, -2); // -3 + 0.67 rounded
	EXPECT_EQ(rejected, 1);
	EXPECT_TRUE(p.marked(3));

	// Values exactly the tolerance away from the offset, on either side, stay.
	Pairs r;
	for (int i = 0; i < 6; ++i)
		r.add(10, 10, 0, 10, 10, 0, 0);
	const int32_t reach[] = { -3, -2, -2, 20, 6, -10 };
	ASSERT_EQ(choose_best_offset(&r.list.d, reach, 8, 1, opt.get(), &offset, &rejected), 0);
	EXPECT_EQ(offset, -2);
	EXPECT_EQ(rejected, 1);
	EXPECT_FALSE(r.marked(4));
	EXPECT_FALSE(r.marked(5));

	Pairs q;
	for (int i = 0; i < 4; ++i)
		q.add(10, 10, 0, 10, 10, 0, 0);
	ASSERT_EQ(choose_best_offset(&q.list.d, values, 8, 0, opt.get(), &offset, &rejected), 0);
	EXPECT_EQ(offset, 0); // no vote: offset 0, only 20 is too far
	EXPECT_EQ(rejected, 1);
}

TEST(PairRelationalFilter, DropsPairsWithoutGeometricSupport)
{
	// Six pairs of one rigid motion (turn 30 degrees, move by (7, -4)), one
	// pair whose probe keypoint sits elsewhere, one too close to the others.
	Pairs p;
	const int pts[][3] = { { 20, 20, 10 }, { 60, 25, 200 }, { 35, 70, 90 }, { 80, 60, 300 }, { 50, 45, 45 },
			       { 90, 20, 170 } };
	const double a = 30 * M_PI / 180;
	auto moved = [&](int x, int y, int *px, int *py) {
		*px = int(std::lround(x * std::cos(a) - y * std::sin(a) + 7));
		*py = int(std::lround(x * std::sin(a) + y * std::cos(a) - 4));
	};
	for (int i = 0; i < 4; ++i) {
		int px, py;
		moved(pts[i][0], pts[i][1], &px, &py);
		p.add(pts[i][0], pts[i][1], pts[i][2], px, py, (pts[i][2] + 30) % 360, 10 + i);
	}
	p.add(70, 80, 120, 5, 5, 150, 50); // misplaced
	for (int i = 4; i < 6; ++i) {
		int px, py;
		moved(pts[i][0], pts[i][1], &px, &py);
		p.add(pts[i][0], pts[i][1], pts[i][2], px, py, (pts[i][2] + 30) % 360, 10 + i);
	}
	g3_keypoint *kept[6];
	for (int i = 0, j = 0; i < 7; ++i)
		if (i != 4)
			kept[j++] = p.list.d.reference_points[i];
	ASSERT_EQ(keypoint_relational_filtering(&p.list.d), 0);
	ASSERT_EQ(p.list.d.count, 6);
	for (int i = 0; i < 6; ++i)
		EXPECT_EQ(p.list.d.reference_points[i], kept[i]) << i;
	EXPECT_EQ(p.list.d.distances[4], 14);
}

// Three pairs of one motion (no turn, no move) where the relations of pair j
// sit on a boundary; k always supports i. Kept is every pair with two
// supporters.
TEST(PairRelationalFilter, BoundariesOfTheSupportTests)
{
	const struct {
		const char *name;
		int jx, pjx, pjAngle;
		int kept;
	} cases[] = {
		// squared lengths 121 and 100: 100 x 1239 < 121 x 1024, too unequal;
		// i and j keep one supporter each, k two
		{ "segments 11 and 10 long", 31, 30, 40, 1 },
		// squared length 64 is above 63
		{ "segments 8 long", 28, 28, 40, 3 },
		// the rotations of the pairs differ by exactly 10 degrees
		{ "a pair turned by 10", 34, 34, 50, 3 },
		{ "a pair turned by 11", 34, 34, 51, 0 },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		Pairs p;
		p.add(20, 50, 40, 20, 50, 40, 1);	    // i
		p.add(c.jx, 50, 40, c.pjx, 50, c.pjAngle, 2); // j
		p.add(70, 90, 40, 70, 90, 40, 3);	    // k
		ASSERT_EQ(keypoint_relational_filtering(&p.list.d), 0);
		ASSERT_EQ(p.list.d.count, c.kept);
		if (c.kept == 1) {
			EXPECT_EQ(p.list.d.distances[0], 3);
		}
	}
}

TEST(PairRelationalFilter, PairsTooCloseTogetherSupportNothing)
{
	Pairs p;
	for (int i = 0; i < 4; ++i)
		p.add(50 + 2 * i, 50 + i, 40, 50 + 2 * i, 50 + i, 40, 0);
	ASSERT_EQ(keypoint_relational_filtering(&p.list.d), 0);
	EXPECT_EQ(p.list.d.count, 0);
}

} // namespace
