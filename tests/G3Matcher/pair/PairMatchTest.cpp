// Whole comparisons of hand-built features: pairing, alignment, second pass,
// maps, de-duplication, the score and allocation failures.
#include <gtest/gtest.h>

#include <cstdlib>

#include "PairTestUtil.h"
#include "g3_base.h"
#include "g3_score.h"

using namespace pairtest;

namespace {

int indexIn(const g3_feature *f, const g3_keypoint *k)
{
	return int(k - f->keypoints);
}

struct Result {
	int rc = -1;
	int32_t score = -1;
	Detail detail;
};

void match(g3_feature *ref, g3_feature *probe, const g3_option *opt, Result &r, int quick = 0,
	   uint8_t *used = nullptr, g3_match_input *maps = nullptr)
{
	r.rc = _g3_match(ref, probe, opt, &r.detail.d, quick, used, nullptr, maps, &r.score);
}

TEST(PairMatch, FeatureWithoutKeypointsOnlyClearsTheCount)
{
	Option opt = optionFor(0);
	Feature ref = randomFeature(10, 1);
	Feature none = emptyFeature(4);
	Result r;
	r.detail.d.count = 7;
	r.score = 1234;
	match(ref.get(), none.get(), opt.get(), r);
	EXPECT_EQ(r.rc, 0);
	EXPECT_EQ(r.detail.d.count, 0);
	EXPECT_EQ(r.score, 1234);
	match(none.get(), ref.get(), opt.get(), r);
	EXPECT_EQ(r.rc, 0);
	EXPECT_EQ(r.score, 1234);
}

// A probe that is the reference turned and moved pairs every keypoint with
// its own origin and is brought back onto the reference.
TEST(PairMatch, RigidMotionIsRecovered)
{
	const struct {
		int type, degrees;
		double tx, ty;
	} cases[] = {
		{ 0, 0, 0, 0 },	  { 0, 15, 4, -6 },  { 0, 340, -9, 3 }, { 0, 90, 2, 2 },
		{ 29, 0, 0, 0 },  { 29, 25, -5, 7 }, { 29, 352, 8, -8 }, { 19, 200, 1, -3 },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(testing::Message() << "type " << c.type << " turn " << c.degrees);
		Option opt = optionFor(c.type);
		Feature ref = randomFeature(40, 100 + c.degrees);
		Feature probe = movedCopy(ref.get(), c.degrees, c.tx, c.ty);
		Result r;
		match(ref.get(), probe.get(), opt.get(), r);
		ASSERT_EQ(r.rc, 0);
		const g3_match_detail &d = r.detail.d;
		ASSERT_EQ(d.count, 40);
		EXPECT_EQ(d.rotation, c.degrees % 360);
		EXPECT_EQ(r.score, 40 * 129); // every pair at distance 0
		for (int i = 0; i < d.count; ++i) {
			EXPECT_EQ(indexIn(ref.get(), d.reference_points[i]), indexIn(probe.get(), d.probe_points[i]));
			EXPECT_EQ(d.distances[i], 0);
			EXPECT_LE(std::abs(d.probe_points[i]->x - d.reference_points[i]->x), 1);
			EXPECT_LE(std::abs(d.probe_points[i]->y - d.reference_points[i]->y), 1);
			EXPECT_EQ(d.probe_points[i]->angle, d.reference_points[i]->angle);
		}
	}
}

TEST(PairMatch, UnrelatedFeaturesDoNotPair)
{
	for (int type : { 0, 19, 29 }) {
		Option opt = optionFor(type);
		Feature ref = randomFeature(40, 5);
		Feature probe = randomFeature(40, 6);
		Result r;
		match(ref.get(), probe.get(), opt.get(), r);
		ASSERT_EQ(r.rc, 0);
		EXPECT_EQ(r.detail.d.count, 0) << type;
		EXPECT_EQ(r.score, 0) << type;
	}
}

// Partial overlap with noisy descriptors: true pairs still dominate and the
// ones the alignment rejects leave the list.
TEST(PairMatch, NoisyDescriptorsAndDecoysStillAlign)
{
	for (int type : { 0, 29 }) {
		SCOPED_TRACE(type);
		Option opt = optionFor(type);
		Feature ref = randomFeature(50, 42);
		Feature probe = movedCopy(ref.get(), 12, 6, -4);
		std::mt19937 rng(9);
		for (int i = 0; i < probe->keypoint_count; ++i)
			flipBits(probe->keypoints[i].descriptor, int(rng() % 40), rng);
		// Five probe keypoints moved elsewhere: their descriptors still match.
		for (int i = 0; i < 5; ++i) {
			probe->keypoints[i].x = 25 + 15 * i;
			probe->keypoints[i].y = 30 + (i % 2) * 40;
		}
		Result r;
		match(ref.get(), probe.get(), opt.get(), r);
		ASSERT_EQ(r.rc, 0);
		EXPECT_EQ(r.detail.d.rotation, 12);
		EXPECT_GE(r.detail.d.count, 40);
		for (int i = 0; i < r.detail.d.count; ++i) {
			const int k = indexIn(probe.get(), r.detail.d.probe_points[i]);
			EXPECT_GE(k, 5) << "a decoy survived the alignment";
			EXPECT_EQ(indexIn(ref.get(), r.detail.d.reference_points[i]), k);
		}
		EXPECT_GT(r.score, 40 * 80);
	}
}

// (The second pass, which would pair them by position, is kept out.)
TEST(PairMatch, QuickModeSkipsEveryFourthReferenceKeypoint)
{
	Option opt = optionFor(0);
	opt->opt_min_keypoints = 100;
	for (int quick : { 1, 0 }) {
		Feature ref = randomFeature(24, 77);
		Feature probe = movedCopy(ref.get(), 0, 0, 0);
		Result r;
		match(ref.get(), probe.get(), opt.get(), r, quick);
		ASSERT_EQ(r.rc, 0);
		EXPECT_EQ(r.detail.d.count, quick ? 18 : 24);
		for (int i = 0; i < r.detail.d.count && quick; ++i)
			EXPECT_NE(indexIn(ref.get(), r.detail.d.reference_points[i]) % 4, 0);
	}
}

// Two reference keypoints want the one probe keypoint: the closer
// descriptor keeps it, the earlier one on a tie. One pair alone is scored
// without moving the probe.
TEST(PairMatch, CompetingReferencesAndASinglePair)
{
	const struct {
		int flips0, flips1, winner;
	} cases[] = { { 10, 5, 1 }, { 5, 10, 0 }, { 7, 7, 0 } };
	for (const auto &c : cases) {
		Option opt = optionFor(0);
		std::mt19937 rng(21);
		Feature probe = emptyFeature(1);
		g3_keypoint &p = addKeypoint(probe.get(), 40, 40, 70);
		randomDescriptor(p.descriptor, rng);
		Feature ref = emptyFeature(2);
		const int flips[] = { c.flips0, c.flips1 };
		for (int i = 0; i < 2; ++i) {
			g3_keypoint &k = addKeypoint(ref.get(), 20 + 40 * i, 60, 40);
			std::memcpy(k.descriptor, p.descriptor, sizeof k.descriptor);
			flipBits(k.descriptor, flips[i], rng);
		}
		Result r;
		match(ref.get(), probe.get(), opt.get(), r);
		ASSERT_EQ(r.rc, 0);
		ASSERT_EQ(r.detail.d.count, 1);
		EXPECT_EQ(r.detail.d.reference_points[0], &ref->keypoints[c.winner]);
		EXPECT_EQ(r.detail.d.distances[0], flips[c.winner]);
		EXPECT_EQ(r.score, 129 - flips[c.winner]);
		EXPECT_EQ(r.detail.d.rotation, 30);
		EXPECT_EQ(probe->keypoints[0].x, 40); // not transformed
		EXPECT_EQ(probe->keypoints[0].angle, 70);
	}
}

// One reference keypoint and its candidates: the largest distance itself
// still pairs, a distance exactly at the ratio (45 x 1024 = 720 x 64) is
// ambiguous, and of two candidates at the same distance the first stays
// (without a ratio test).
TEST(PairMatch, CandidateBoundaries)
{
	const struct {
		const char *name;
		int type, ratio;
		std::vector<int> flips; // of each probe keypoint from the reference keypoint
		int count, partner;
	} cases[] = {
		{ "at the largest distance", 0, -1, { 115 }, 1, 0 },
		{ "beyond it", 0, -1, { 116 }, 0, -1 },
		{ "exactly at the ratio", 19, -1, { 45, 64 }, 0, -1 },
		{ "just below the ratio", 19, -1, { 45, 65 }, 1, 0 },
		{ "equal distances", 0, 0, { 30, 30 }, 1, 0 },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		Option opt = optionFor(c.type);
		if (c.ratio >= 0)
			opt->opt_ratio_test = c.ratio;
		std::mt19937 rng(31);
		Feature ref = emptyFeature(1);
		g3_keypoint &R = addKeypoint(ref.get(), 50, 50, 40);
		randomDescriptor(R.descriptor, rng);
		Feature probe = emptyFeature(int(c.flips.size()));
		for (size_t i = 0; i < c.flips.size(); ++i) {
			g3_keypoint &k = addKeypoint(probe.get(), 30 + 40 * int(i), 50, 40);
			std::memcpy(k.descriptor, R.descriptor, sizeof k.descriptor);
			if (i == 1 && c.flips[1] == c.flips[0]) {
				std::memcpy(k.descriptor, probe->keypoints[0].descriptor, sizeof k.descriptor);
				continue;
			}
			flipBits(k.descriptor, c.flips[i], rng);
		}
		Result r;
		match(ref.get(), probe.get(), opt.get(), r);
		ASSERT_EQ(r.rc, 0);
		ASSERT_EQ(r.detail.d.count, c.count);
		if (c.count) {
			EXPECT_EQ(r.detail.d.probe_points[0], &probe->keypoints[c.partner]);
		}
	}
}

// Two pairs are enough for the single vote to turn the probe back.
TEST(PairMatch, TwoPairsAreAligned)
{
	Option opt = optionFor(0);
	Feature ref = randomFeature(2, 17);
	Feature probe = movedCopy(ref.get(), 30, 0, 0);
	Result r;
	match(ref.get(), probe.get(), opt.get(), r);
	ASSERT_EQ(r.rc, 0);
	ASSERT_EQ(r.detail.d.count, 2);
	EXPECT_EQ(r.detail.d.rotation, 30);
	for (int i = 0; i < 2; ++i)
		EXPECT_EQ(probe->keypoints[i].angle, ref->keypoints[i].angle) << i;
}

// A pair exactly the angle tolerance (7) away from the voted rotation stays.
TEST(PairMatch, PairAtTheAngleToleranceStays)
{
	Option opt = optionFor(0);
	opt->opt_min_keypoints = 100; // (the second pass would pair it again)
	Feature ref = randomFeature(11, 23);
	Feature probe(g3_clone_features(ref.get()));
	probe->keypoints[10].angle = int16_t((ref->keypoints[10].angle + 7) % 360);
	Result r;
	match(ref.get(), probe.get(), opt.get(), r);
	ASSERT_EQ(r.rc, 0);
	EXPECT_EQ(r.detail.d.rotation, 0);
	EXPECT_EQ(r.detail.d.count, 11);
}

// Reference keypoint 0 has two probe candidates at distances 40 and 42; the
// right one sits where the alignment puts it. (The second pass, which would
// pair it by position, is kept out.)
struct AmbiguousFixture {
	Feature ref = randomFeature(20, 300);
	Feature probe;

	explicit AmbiguousFixture(int flips = 40, int decoyFlips = 42, int extraX = 0)
	{
		Feature moved = movedCopy(ref.get(), 0, 3, 2);
		probe = Feature(g3_alloc_features(21));
		g3_copy_features(probe.get(), moved.get());
		std::mt19937 rng(5);
		flipBits(probe->keypoints[0].descriptor, flips, rng);
		probe->keypoints[0].x += extraX;
		g3_keypoint &decoy = addKeypoint(probe.get(), 100, 85, ref->keypoints[0].angle);
		std::memcpy(decoy.descriptor, ref->keypoints[0].descriptor, sizeof decoy.descriptor);
		flipBits(decoy.descriptor, decoyFlips, rng);
	}
	bool refZeroPaired(const g3_match_detail &d) const
	{
		for (int i = 0; i < d.count; ++i)
			if (d.reference_points[i] == &ref->keypoints[0])
				return d.probe_points[i] == &probe->keypoints[0];
		return false;
	}
};

TEST(PairMatch, AmbiguousPairReturnsAfterAlignment)
{
	for (int keep : { 1, 0 }) {
		Option opt = optionFor(29); // ratio 900, ambiguous pairs kept
		opt->opt_ambiguous_pairs = keep;
		opt->opt_min_keypoints = 100;
		AmbiguousFixture f;
		Result r;
		match(f.ref.get(), f.probe.get(), opt.get(), r);
		ASSERT_EQ(r.rc, 0);
		EXPECT_EQ(f.refZeroPaired(r.detail.d), keep == 1) << keep;
	}
}

// An ambiguous pair is kept only below the strict distance, (112 x scale +
// 512) / 1024 for type 29; after the alignment it returns when it lies
// within the offset tolerance (9) of its reference keypoint.
TEST(PairMatch, AmbiguousPairBoundaries)
{
	const struct {
		const char *name;
		int strictScale, flips, decoyFlips, extraX;
		bool paired;
	} cases[] = {
		{ "below the strict distance", 1024, 111, 113, 0, true },
		{ "at the strict distance", 1024, 112, 113, 0, false },
		{ "strict distance 115248 / 1024 rounded to 113", 1029, 112, 113, 0, true },
		{ "9 pixels off after the alignment", 1024, 40, 42, 9, true },
		{ "10 pixels off", 1024, 40, 42, 10, false },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		Option opt = optionFor(29);
		opt->opt_min_keypoints = 100;
		opt->opt_strict_scale = c.strictScale;
		AmbiguousFixture f(c.flips, c.decoyFlips, c.extraX);
		Result r;
		match(f.ref.get(), f.probe.get(), opt.get(), r);
		ASSERT_EQ(r.rc, 0);
		EXPECT_EQ(f.refZeroPaired(r.detail.d), c.paired);
	}
}

// A later reference keypoint that pairs with probe keypoint 0 without
// ambiguity voids the ambiguous entry of reference keypoint 0, even though
// its own pair falls to the alignment.
TEST(PairMatch, UnambiguousPairVoidsTheAmbiguousEntry)
{
	Option opt = optionFor(29);
	opt->opt_min_keypoints = 100;
	AmbiguousFixture f;
	Feature ref(g3_alloc_features(21));
	g3_copy_features(ref.get(), f.ref.get());
	g3_keypoint &late = addKeypoint(ref.get(), 100, 20, f.probe->keypoints[0].angle);
	std::memcpy(late.descriptor, f.probe->keypoints[0].descriptor, sizeof late.descriptor);
	Result r;
	match(ref.get(), f.probe.get(), opt.get(), r);
	ASSERT_EQ(r.rc, 0);
	for (int i = 0; i < r.detail.d.count; ++i) {
		EXPECT_NE(r.detail.d.probe_points[i], &f.probe->keypoints[0]) << i;
		EXPECT_NE(r.detail.d.reference_points[i], &late) << i;
	}
	EXPECT_EQ(r.detail.d.count, 19);
}

// Several rotation hypotheses (type 29 without the relational filter, a
// second hypothesis unless the best keeps 2 x 3 pairs): group A, four exact
// pairs unturned, outvotes group B, turned by 90 degrees at distance 100.
struct HypothesisFixture {
	Feature ref, probe;
	HypothesisFixture(int groupB, const std::vector<int> &turnsA)
	{
		const int a = int(turnsA.size());
		ref = randomFeature(a + groupB, 4000 + groupB, 200, 200, 12);
		probe = Feature(g3_clone_features(ref.get()));
		for (int i = 0; i < a; ++i) {
			Feature one = emptyFeature(1, 200, 200);
			one->keypoints[0] = ref->keypoints[i];
			one->keypoint_count = 1;
			Feature turned = movedCopy(one.get(), turnsA[size_t(i)], 0, 0);
			probe->keypoints[i] = turned->keypoints[0];
		}
		Feature turned = movedCopy(ref.get(), 90, 0, 0);
		std::mt19937 rng(12);
		for (int i = a; i < a + groupB; ++i) {
			probe->keypoints[i] = turned->keypoints[i];
			flipBits(probe->keypoints[i].descriptor, 100, rng);
		}
	}
};

TEST(PairMatch, RotationHypotheses)
{
	const struct {
		const char *name;
		int groupB;
		std::vector<int> turnsA;
		int rotation, count;
	} cases[] = {
		// 4 pairs are fewer than 2 x 3: B is tried and keeps 5
		{ "a later hypothesis keeping more wins", 5, { 0, 0, 0, 0 }, 90, 5 },
		// (turned by 40, so that the hypotheses after B keep nothing)
		{ "the earlier wins a tie", 4, { 40, 40, 40, 40 }, 40, 4 },
		// equal votes at 10 and 11: the mean 10.5 rounds up
		{ "the weighted mean rounds halves up", 0, { 10, 10, 11, 11 }, 11, 4 },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		Option opt = optionFor(29);
		opt->opt_relational_filter = 0;
		opt->opt_hypothesis_stop_pairs = 3;
		HypothesisFixture f(c.groupB, c.turnsA);
		Result r;
		match(f.ref.get(), f.probe.get(), opt.get(), r);
		ASSERT_EQ(r.rc, 0);
		EXPECT_EQ(r.detail.d.rotation, c.rotation);
		EXPECT_EQ(r.detail.d.count, c.count);
	}
}

// With the uniqueness adjustment asked for, a probe without an image keeps
// its distances: the adjustment needs the probe's image.
// A tried hypothesis clears its rotation +-4 in the histogram. Group A,
// near the centre of a 400 x 400 feature, votes 3 x 9 at 36 and 4 x 9 at 43
// (rotation 40); group C, far out and turned by 44, votes 3 x 2 at 44,
// outside the first window [36, 43], and is too far out to survive a
// rotation of 40. Its votes are cleared with A's, so no later hypothesis
// turns to 44 (where A and C would all survive).
TEST(PairMatch, TriedHypothesisClearsBothHalfWindows)
{
	Option opt = optionFor(29);
	opt->opt_relational_filter = 0;
	opt->opt_min_keypoints = 100;
	const struct {
		int x, y, turn, flips;
	} pts[] = {
		{ 180, 185, 36, 0 }, { 225, 190, 36, 0 }, { 200, 230, 36, 0 }, { 170, 215, 43, 0 },
		{ 215, 172, 43, 0 }, { 232, 212, 43, 0 }, { 190, 200, 43, 0 }, { 370, 200, 44, 100 },
		{ 200, 370, 44, 100 }, { 40, 190, 44, 100 },
	};
	const int n = int(sizeof pts / sizeof pts[0]);
	Feature ref = emptyFeature(n, 400, 400);
	Feature probe = emptyFeature(n, 400, 400);
	std::mt19937 rng(14);
	for (const auto &p : pts) {
		g3_keypoint &r = addKeypoint(ref.get(), p.x, p.y, 20);
		randomDescriptor(r.descriptor, rng);
		Feature one = emptyFeature(1, 400, 400);
		one->keypoints[0] = r;
		one->keypoint_count = 1;
		Feature turned = movedCopy(one.get(), p.turn, 0, 0);
		g3_keypoint &q = addKeypoint(probe.get(), 0, 0, 0);
		q = turned->keypoints[0];
		flipBits(q.descriptor, p.flips, rng);
	}
	Result r;
	match(ref.get(), probe.get(), opt.get(), r);
	ASSERT_EQ(r.rc, 0);
	EXPECT_EQ(r.detail.d.rotation, 40);
	EXPECT_EQ(r.detail.d.count, 7);
}

TEST(PairMatch, UniquenessAdjustmentNeedsTheProbeImage)
{
	Option opt = optionFor(0);
	opt->opt_uniqueness = 1;
	Feature ref = randomFeature(8, 71);
	Feature probe(g3_clone_features(ref.get()));
	for (int i = 0; i < 8; ++i)
		probe->keypoints[i].uniqueness = 1;
	Result r;
	match(ref.get(), probe.get(), opt.get(), r);
	ASSERT_EQ(r.rc, 0);
	ASSERT_EQ(r.detail.d.count, 8);
	for (int i = 0; i < 8; ++i)
		EXPECT_EQ(r.detail.d.distances[i], 0) << i;
	EXPECT_EQ(r.score, 8 * 129);
}

TEST(PairMatch, RatioTestRefusesAnAmbiguousCandidate)
{
	Option opt = optionFor(0); // ratio 700, no ambiguous list
	opt->opt_min_keypoints = 100;
	AmbiguousFixture f;
	Result r;
	match(f.ref.get(), f.probe.get(), opt.get(), r);
	ASSERT_EQ(r.rc, 0);
	EXPECT_FALSE(f.refZeroPaired(r.detail.d));
	EXPECT_EQ(r.detail.d.count, 19);
}

// `good` exact pairs at the same place, plus reference keypoint R whose
// probe neighbour N (within 3 pixels) has a descriptor `far` bits away.
struct PenaltyFixture {
	Feature ref;
	Feature probe;

	PenaltyFixture(int good, int far, int refCount = 0, int dx = 2, int dy = 1)
	{
		ref = randomFeature(good + 1, 800);
		probe = Feature(g3_clone_features(ref.get()));
		g3_keypoint &R = ref->keypoints[good];
		R.ref_count = uint8_t(refCount);
		g3_keypoint &N = probe->keypoints[good];
		N.x = R.x + dx;
		N.y = R.y + dy;
		std::memcpy(N.descriptor, R.descriptor, sizeof N.descriptor);
		std::mt19937 rng(1);
		flipBits(N.descriptor, far, rng);
	}
};

TEST(PairMatch, SecondPassPenalisesDisagreeingNeighbours)
{
	const struct {
		int far, refCount, penalty, dx;
	} cases[] = { { 300, 0, 150, 2 }, { 300, 251, 75, 2 }, { 250, 0, 0, 2 }, { 301, 0, 150, 2 },
		      { 256, 0, 0, 2 }, { 300, 0, 150, 3 } }; // 3 pixels away is still close
	for (const auto &c : cases) {
		Option opt = optionFor(0); // decision mode 1
		PenaltyFixture f(8, c.far, c.refCount, c.dx, c.dx == 3 ? 0 : 1);
		Result r;
		match(f.ref.get(), f.probe.get(), opt.get(), r);
		ASSERT_EQ(r.rc, 0);
		EXPECT_EQ(r.detail.d.count, 8);
		EXPECT_EQ(r.score, 8 * 129 - c.penalty) << c.far << " " << c.refCount;
	}
}

// Learned 128-bit descriptors: a neighbour 70 bits away (more than 64)
// costs 70 / 8.
TEST(PairMatch, LearnedNeighboursCostAnEighth)
{
	Option opt = optionFor(0);
	opt->opt_ml_descriptor = 1;
	opt->opt_max_distance = 20; // random 128-bit descriptors stay apart
	PenaltyFixture f(8, 0);
	g3_keypoint &N = f.probe->keypoints[8];
	for (int b = 0; b < 70; ++b)
		N.descriptor[b / 8] ^= uint8_t(1u << (b % 8));
	Result r;
	match(f.ref.get(), f.probe.get(), opt.get(), r);
	ASSERT_EQ(r.rc, 0);
	EXPECT_EQ(r.detail.d.count, 8);
	EXPECT_EQ(r.score, 8 * 129 - 8);
}

// A second-pass pair needs a distance below the strict one: with strict
// scale 2048 the strict distance is 230, and a neighbour 230 bits away is
// not paired (nor penalised, being below 257).
TEST(PairMatch, SecondPassPairsBelowTheStrictDistanceOnly)
{
	for (const int far : { 229, 230 }) {
		Option opt = optionFor(0);
		opt->opt_strict_scale = 2048;
		PenaltyFixture f(8, far);
		Result r;
		match(f.ref.get(), f.probe.get(), opt.get(), r);
		ASSERT_EQ(r.rc, 0);
		EXPECT_EQ(r.detail.d.count, far < 230 ? 9 : 8) << far;
		EXPECT_EQ(r.score, 8 * 129 + (far < 230 ? 1 : 0)) << far;
	}
}

TEST(PairMatch, PenaltyOnlyInDecisionModeOne)
{
	Option opt = optionFor(0);
	opt->opt_decision_mode = 3;
	PenaltyFixture f(8, 300);
	Result r;
	match(f.ref.get(), f.probe.get(), opt.get(), r);
	EXPECT_EQ(r.score, 8 * 129);
}

// Five exact pairs against the neighbours from keypoint 5 on (moved a pixel,
// flipped bits away), the first two keypoints used: no total, no overlap.
void expectFivePairsOutweighed(int keypoints, int flipped)
{
	Option opt = optionFor(0);
	Feature ref = randomFeature(keypoints, 900, 120, 100, 9);
	Feature probe(g3_clone_features(ref.get()));
	std::mt19937 rng(2);
	for (int i = 5; i < keypoints; ++i) {
		probe->keypoints[i].x += 1;
		flipBits(probe->keypoints[i].descriptor, flipped, rng);
	}
	std::vector<uint8_t> used(size_t(keypoints), 0);
	used[0] = used[1] = 1;
	Result r;
	match(ref.get(), probe.get(), opt.get(), r, 0, used.data());
	ASSERT_EQ(r.rc, 0);
	EXPECT_EQ(r.detail.d.count, 5);
	EXPECT_EQ(r.score, 0);
	EXPECT_EQ(r.detail.d.overlap_score, 0);
	EXPECT_EQ(r.detail.d.overlap_pairs, 0);
}

TEST(PairMatch, PenaltiesAboveThePairScoresGiveZeroAndNoOverlap)
{
	// Five exact pairs (645) against five neighbours 300 bits away (750).
	expectFivePairsOutweighed(10, 300);
}

// Penalties exactly as large as the pair scores: a total of 0 also clears
// the overlap fields.
TEST(PairMatch, ZeroTotalClearsTheOverlap)
{
	// Five exact pairs (645) against three neighbours 430 bits away (3 x 215).
	expectFivePairsOutweighed(8, 430);
}

TEST(PairMatch, UsedMapCountsOverlapWithEarlierSubMatches)
{
	Option opt = optionFor(0); // at least 5 pairs
	for (int n : { 6, 5, 4 }) {
		Feature ref = randomFeature(n, 60);
		Feature probe(g3_clone_features(ref.get()));
		std::vector<uint8_t> used(size_t(n), 0);
		used[0] = used[1] = 1;
		Result r;
		match(ref.get(), probe.get(), opt.get(), r, 0, used.data());
		ASSERT_EQ(r.rc, 0);
		ASSERT_EQ(r.detail.d.count, n);
		EXPECT_EQ(r.score, n * 129);
		if (n >= 5) {
			EXPECT_EQ(r.detail.d.overlap_pairs, 2);
			EXPECT_EQ(r.detail.d.overlap_score, 2 * 129);
			EXPECT_EQ(used, std::vector<uint8_t>(size_t(n), 1));
		} else {
			EXPECT_EQ(r.detail.d.overlap_pairs, 0);
			EXPECT_EQ(used[2], 0) << "too few pairs touch no used map";
		}
	}
}

TEST(PairMatch, DuplicateReferencePositionsKeepTheFirstPair)
{
	for (int dedup : { 900, 0 }) {
		Option opt = optionFor(0);
		opt->opt_dedup_pairs = dedup;
		Feature ref = randomFeature(8, 61);
		ref->keypoints[7].x = ref->keypoints[6].x;
		ref->keypoints[7].y = ref->keypoints[6].y;
		Feature probe(g3_clone_features(ref.get()));
		probe->keypoints[7].x += 1;
		Result r;
		match(ref.get(), probe.get(), opt.get(), r);
		ASSERT_EQ(r.rc, 0);
		const int expected = dedup ? 7 : 8;
		ASSERT_EQ(r.detail.d.count, expected) << dedup;
		EXPECT_EQ(r.score, expected * 129);
		for (int i = 0; i < r.detail.d.count && dedup; ++i)
			EXPECT_NE(r.detail.d.reference_points[i], &ref->keypoints[7]);
	}
}

struct Maps {
	int w, h;
	uint16_t **distance;
	uint16_t **response;
	g3_match_maps maps{};

	Maps(const g3_feature *probe) : w((probe->width - 16) / 4), h((probe->height - 16) / 4)
	{
		distance = G3CAllocUShortImage(w, h);
		response = G3CAllocUShortImage(w, h);
		for (int i = 0; i < w * h; ++i)
			distance[0][i] = 0xFFFF;
		maps.distance = distance;
		maps.response = response;
	}
	~Maps()
	{
		G3FreeImage(distance);
		G3FreeImage(response);
	}
	int cell(int x, int y) const { return ((y - 8) / 4) * w + (x - 8) / 4; }
};

// The maps are filled at the probe keypoints' positions before the probe
// was moved; with maps requested nothing is penalised.
TEST(PairMatch, MapsTakeDistancesAtTheUnmovedProbePositions)
{
	Option opt = optionFor(0);
	PenaltyFixture f(8, 300);
	Feature probe = movedCopy(f.probe.get(), 20, 5, -3);
	std::vector<g3_keypoint> before(probe->keypoints, probe->keypoints + probe->keypoint_count);
	Maps m(probe.get());
	Result r;
	match(f.ref.get(), probe.get(), opt.get(), r, 0, nullptr, &m.maps);
	ASSERT_EQ(r.rc, 0);
	ASSERT_EQ(r.detail.d.count, 8);
	EXPECT_EQ(r.score, 8 * 129);
	int filled = 0;
	for (int i = 0; i < m.w * m.h; ++i)
		filled += m.distance[0][i] != 0xFFFF;
	for (int i = 0; i < 8; ++i) {
		EXPECT_EQ(m.distance[0][m.cell(before[i].x, before[i].y)], 0) << i;
		EXPECT_EQ(m.response[0][m.cell(before[i].x, before[i].y)], before[i].response) << i;
	}
	EXPECT_EQ(m.distance[0][m.cell(before[8].x, before[8].y)], 300);
	EXPECT_LE(filled, 9);
	EXPECT_GE(filled, 8); // two keypoints may share a cell
}

// The second pass looks at reference keypoints up to 6 pixels beyond the
// probe's keypoints and at probe keypoints up to squared distance 36: a
// neighbour exactly that far gets the distance in its maps cell.
TEST(PairMatch, SecondPassReachesSixPixels)
{
	Option opt = optionFor(0);
	{
		PenaltyFixture f(8, 300, 0, 6, 0);
		Maps m(f.probe.get());
		const g3_keypoint N = f.probe->keypoints[8];
		Result r;
		match(f.ref.get(), f.probe.get(), opt.get(), r, 0, nullptr, &m.maps);
		ASSERT_EQ(r.rc, 0);
		EXPECT_EQ(m.distance[0][m.cell(N.x, N.y)], 300);
	}
	// R exactly 6 pixels right of the rightmost probe keypoint E.
	Feature ref = emptyFeature(9);
	Feature base = randomFeature(8, 44);
	g3_copy_features(ref.get(), base.get());
	Feature probe = emptyFeature(9);
	g3_copy_features(probe.get(), base.get());
	int maxX = 0;
	for (int i = 0; i < 8; ++i)
		maxX = std::max(maxX, base->keypoints[i].x);
	std::mt19937 rng(6);
	g3_keypoint &E = addKeypoint(probe.get(), maxX + 10, 50, 0);
	randomDescriptor(E.descriptor, rng);
	g3_keypoint &R = addKeypoint(ref.get(), E.x + 6, 50, 0);
	std::memcpy(R.descriptor, E.descriptor, sizeof R.descriptor);
	flipBits(R.descriptor, 200, rng);
	Maps m(probe.get());
	const int cell = m.cell(E.x, E.y);
	Result r;
	match(ref.get(), probe.get(), opt.get(), r, 0, nullptr, &m.maps);
	ASSERT_EQ(r.rc, 0);
	EXPECT_EQ(r.detail.d.count, 8);
	EXPECT_EQ(m.distance[0][cell], 200);
}

// R's nearest probe keypoint is of the other kind: the maps take the full
// scale there, and R pairs with the keypoint of its own kind within 3
// pixels.
TEST(PairMatch, OtherKindNeighbourGetsTheScaleInTheMaps)
{
	Option opt = optionFor(0);
	Feature ref = randomFeature(7, 33, 120, 100, 12);
	Feature probe = emptyFeature(10);
	g3_copy_features(probe.get(), ref.get());
	g3_keypoint &R = ref->keypoints[6];
	R.x = 60;
	R.y = 60;
	probe->keypoint_count = 6;
	std::mt19937 rng(4);
	g3_keypoint &other = addKeypoint(probe.get(), 61, 60, R.angle, 1);
	randomDescriptor(other.descriptor, rng);
	g3_keypoint &own = addKeypoint(probe.get(), 60, 58, R.angle, 0);
	std::memcpy(own.descriptor, R.descriptor, sizeof own.descriptor);
	flipBits(own.descriptor, 50, rng);
	g3_keypoint &rival = addKeypoint(probe.get(), 100, 25, R.angle, 0); // makes `own` ambiguous
	std::memcpy(rival.descriptor, R.descriptor, sizeof rival.descriptor);
	flipBits(rival.descriptor, 52, rng);
	for (int i = 0; i < 6; ++i) // the others stay clear of R
		ASSERT_FALSE(std::abs(ref->keypoints[i].x - 60) < 10 && std::abs(ref->keypoints[i].y - 60) < 10) << i;
	Maps m(probe.get());
	Result r;
	match(ref.get(), probe.get(), opt.get(), r, 0, nullptr, &m.maps);
	ASSERT_EQ(r.rc, 0);
	ASSERT_EQ(r.detail.d.count, 7);
	EXPECT_EQ(r.detail.d.reference_points[6], &R);
	EXPECT_EQ(r.detail.d.probe_points[6], &probe->keypoints[7]);
	EXPECT_EQ(r.detail.d.distances[6], 50);
	EXPECT_EQ(m.distance[0][m.cell(61, 60)], 486);
	EXPECT_EQ(m.distance[0][m.cell(60, 58)], 50);
}

TEST(PairMatch, AllocationFailuresAreReportedNotCrashed)
{
	for (int type : { 0, 29 }) {
		Option opt = optionFor(type);
		Feature ref = randomFeature(30, 500);
		int failures = 0;
		bool succeeded = false;
		for (long k = 0; k < 200 && !succeeded; ++k) {
			Feature probe = movedCopy(ref.get(), 10, 3, 3);
			Maps m(probe.get());
			std::vector<uint8_t> used(30, 0);
			Result r;
			KSAllocFailAfter(k);
			r.rc = _g3_match(ref.get(), probe.get(), opt.get(), &r.detail.d, 0, used.data(), nullptr, &m.maps,
					 &r.score);
			KSAllocFailAfter(-1);
			if (r.rc == 0) {
				succeeded = true;
				EXPECT_EQ(r.detail.d.count, 30);
			} else {
				ASSERT_EQ(r.rc, -1000) << k;
				EXPECT_EQ(r.detail.d.distances, nullptr);
				++failures;
			}
		}
		EXPECT_TRUE(succeeded) << type;
		EXPECT_GT(failures, 2) << type;
	}
}

TEST(PairMatch, MissingArgumentsAreRefused)
{
	Option opt = optionFor(0);
	Feature ref = randomFeature(5, 1);
	int32_t score = 0;
	EXPECT_EQ(_g3_match(nullptr, ref.get(), opt.get(), nullptr, 0, nullptr, nullptr, nullptr, &score), -1002);
	EXPECT_EQ(_g3_match(ref.get(), ref.get(), nullptr, nullptr, 0, nullptr, nullptr, nullptr, &score), -1002);
	// Without a detail the list is released; the score still comes back.
	Feature probe(g3_clone_features(ref.get()));
	EXPECT_EQ(_g3_match(ref.get(), probe.get(), opt.get(), nullptr, 0, nullptr, nullptr, nullptr, &score), 0);
	EXPECT_EQ(score, 5 * 129);
}

} // namespace
