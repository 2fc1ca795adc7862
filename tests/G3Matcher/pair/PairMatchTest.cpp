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

// Reference keypoint 0 has two probe candidates at distances 40 and 42; the
// right one sits where the alignment puts it. (The second pass, which would
// pair it by position, is kept out.)
struct AmbiguousFixture {
	Feature ref = randomFeature(20, 300);
	Feature probe;

	AmbiguousFixture()
	{
		Feature moved = movedCopy(ref.get(), 0, 3, 2);
		probe = Feature(g3_alloc_features(21));
		g3_copy_features(probe.get(), moved.get());
		std::mt19937 rng(5);
		flipBits(probe->keypoints[0].descriptor, 40, rng);
		g3_keypoint &decoy = addKeypoint(probe.get(), 100, 85, ref->keypoints[0].angle);
		std::memcpy(decoy.descriptor, ref->keypoints[0].descriptor, sizeof decoy.descriptor);
		flipBits(decoy.descriptor, 42, rng);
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

	PenaltyFixture(int good, int far, int refCount = 0)
	{
		ref = randomFeature(good + 1, 800);
		probe = Feature(g3_clone_features(ref.get()));
		g3_keypoint &R = ref->keypoints[good];
		R.ref_count = uint8_t(refCount);
		g3_keypoint &N = probe->keypoints[good];
		N.x = R.x + 2;
		N.y = R.y + 1;
		std::memcpy(N.descriptor, R.descriptor, sizeof N.descriptor);
		std::mt19937 rng(1);
		flipBits(N.descriptor, far, rng);
	}
};

TEST(PairMatch, SecondPassPenalisesDisagreeingNeighbours)
{
	const struct {
		int far, refCount, penalty;
	} cases[] = { { 300, 0, 150 }, { 300, 251, 75 }, { 250, 0, 0 }, { 301, 0, 150 } };
	for (const auto &c : cases) {
		Option opt = optionFor(0); // decision mode 1
		PenaltyFixture f(8, c.far, c.refCount);
		Result r;
		match(f.ref.get(), f.probe.get(), opt.get(), r);
		ASSERT_EQ(r.rc, 0);
		EXPECT_EQ(r.detail.d.count, 8);
		EXPECT_EQ(r.score, 8 * 129 - c.penalty) << c.far << " " << c.refCount;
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

TEST(PairMatch, PenaltiesAboveThePairScoresGiveZeroAndNoOverlap)
{
	Option opt = optionFor(0);
	// Five exact pairs (645) against five neighbours 300 bits away (750).
	Feature ref = randomFeature(10, 900, 120, 100, 9);
	Feature probe(g3_clone_features(ref.get()));
	std::mt19937 rng(2);
	for (int i = 5; i < 10; ++i) {
		probe->keypoints[i].x += 1;
		flipBits(probe->keypoints[i].descriptor, 300, rng);
	}
	std::vector<uint8_t> used(10, 0);
	used[0] = used[1] = 1;
	Result r;
	match(ref.get(), probe.get(), opt.get(), r, 0, used.data());
	ASSERT_EQ(r.rc, 0);
	EXPECT_EQ(r.detail.d.count, 5);
	EXPECT_EQ(r.score, 0);
	EXPECT_EQ(r.detail.d.overlap_score, 0);
	EXPECT_EQ(r.detail.d.overlap_pairs, 0);
}

TEST(PairMatch, UsedMapCountsOverlapWithEarlierSubMatches)
{
	Option opt = optionFor(0); // at least 5 pairs
	for (int n : { 6, 4 }) {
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
