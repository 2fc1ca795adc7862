// Union of an aligned probe into a feature, the merge of cross-matched
// samples, rotation, ordering helpers, the size trimming and the final
// reference counts of a template.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

#include "EnrolTestUtil.h"
#include "g3_base.h"
#include "g3_feature_codec.h"
#include "g3_merge.h"

namespace {

using enroltest::Kp;
using enroltest::sref;

// Pairs a keypoint's first descriptor byte, which the tests use as its identity tag, with its
// signed reference count; operator== lets EXPECT_EQ compare whole vectors, and operator<< lets
// gtest print them when they differ.
struct Tag {
	int tag;
	int ref;
	bool operator==(const Tag &o) const { return tag == o.tag && ref == o.ref; }
};

std::ostream &operator<<(std::ostream &os, const Tag &t)
{
	return os << "{tag " << t.tag << ", ref " << t.ref << "}";
}

// Lists every stored keypoint in storage order. An expectation built from it therefore checks
// which keypoints survive, where they sit and what count each holds, all at once.
std::vector<Tag> tags(const g3_feature *f)
{
	std::vector<Tag> out;
	for (int i = 0; i < f->keypoint_count; ++i)
		out.push_back({ f->keypoints[i].descriptor[0], sref(f->keypoints[i]) });
	return out;
}

// A detail pairing probe keypoint p with target keypoint t for each entry.
struct Pairs {
	// Zero-initialised, so count starts at 0 before the constructor fills the arrays; the
	// destructor hands them back through g3_free_match_detail.
	g3_match_detail d{};
	explicit Pairs(const std::vector<std::pair<int, int>> &pairs, g3_feature *target, g3_feature *probe)
	{
		// Asks for one slot more than the pairs, so an empty list still requests a capacity of
		// one.
		g3_alloc_match_detail(&d, int(pairs.size()) + 1);
		for (const auto &p : pairs) {
			// The detail points straight into both features' keypoint arrays, so it has to be
			// built after the features exist and used while they are still alive.
			d.probe_points[d.count] = &probe->keypoints[p.first];
			d.reference_points[d.count] = &target->keypoints[p.second];
			++d.count;
		}
	}
	~Pairs() { g3_free_match_detail(&d); }
};

// One union_feature scenario: nearReplace is passed as the call's fourth argument, tune adjusts a
// fresh option, expected lists the target's tags and counts afterwards, and probeLeft is the
// probe's keypoint count afterwards.
struct UnionCase {
	const char *name;
	std::vector<Kp> target;
	std::vector<Kp> probe;
	std::vector<std::pair<int, int>> pairs; // probe index, target index
	int nearReplace;
	std::function<void(g3_option &)> tune;
	std::vector<Tag> expected;
	int probeLeft;
};

TEST(UnionFeature, KeepsReplacesDropsOrAppendsEachProbeKeypoint)
{
	// Leaves every option at its allocated default.
	auto none = [](g3_option &) {};
	// Worked cases: a paired probe keypoint of count 3 replaces a target of count 1 but is dropped
	// against count 5. At equal counts 2, response 1001 beats 1000. Unpaired keypoints at squared
	// distance 8 from (10,10) count as near, while (13,11) at 10 is appended. Counts compare
	// signed, so 3 beats -5. A near, weaker probe with higher response costs the target one count:
	// 5 becomes 4, and -2 becomes -3 and stays, but -3 falling lower is replaced. An angle of -1
	// marks a revoked probe keypoint, which is never appended.
	const UnionCase cases[] = {
		{ "partner with the higher count replaces", { { 10, 10, 10, 1, 1000, 0, 1 } }, { { 11, 10, 20, 3, 900, 0, 2 } },
		  { { 0, 0 } }, 0, none, { { 2, 3 } }, 0 },
		{ "partner with the lower count is dropped", { { 10, 10, 10, 5, 1000, 0, 1 } }, { { 11, 10, 20, 3, 2000, 0, 2 } },
		  { { 0, 0 } }, 1, none, { { 1, 5 } }, 0 },
		{ "equal counts: the higher response wins", { { 10, 10, 10, 2, 1000, 0, 1 } }, { { 11, 10, 20, 2, 1001, 0, 2 } },
		  { { 0, 0 } }, 0, none, { { 2, 2 } }, 0 },
		{ "a full-response partner stays when responses are revised", { { 10, 10, 10, 1, 8191, 0, 1 } },
		  { { 11, 10, 20, 3, 900, 0, 2 } }, { { 0, 0 } }, 0, [](g3_option &o) { o.opt_response_revise = 1; },
		  { { 1, 1 } }, 0 },
		{ "a boundary partner without response gives way", { { 10, 10, 10, 5, 0, 0, 1 } }, { { 11, 10, 20, 3, 7, 0, 2 } },
		  { { 0, 0 } }, 0, [](g3_option &o) { o.opt_boundary_code = 3; }, { { 2, 3 } }, 0 },
		{ "weak neighbours of a partner are revoked",
		  { { 10, 10, 10, 30, 1000, 0, 1 }, { 14, 13, 10, 5, 1000, 0, 3 }, { 14, 13, 10, 6, 1000, 1, 4 },
		    { 17, 10, 10, 0, 1000, 0, 5 } },
		  { { 10, 10, 20, 1, 1000, 0, 2 } }, { { 0, 0 } }, 0,
		  [](g3_option &o) {
			  // With distance 7, the partner of count 30 removes tag 3 at squared distance 25. Tag
			  // 4 at the same place but of the other kind survives, and so does tag 5 at squared
			  // distance 49.
			  o.opt_union_distance = 7;
			  o.opt_union_count_margin = 24;
		  },
		  { { 1, 30 }, { 4, 6 }, { 5, 0 } }, 0 },
		{ "a neighbour the match paired is spared",
		  { { 10, 10, 10, 30, 1000, 0, 1 }, { 13, 12, 10, 0, 1000, 0, 3 } },
		  { { 10, 10, 20, 1, 1000, 0, 2 }, { 13, 12, 20, 0, 1000, 0, 4 } }, { { 0, 0 }, { 1, 1 } }, 0,
		  [](g3_option &o) { o.opt_union_distance = 7; }, { { 1, 30 }, { 3, 0 } }, 0 },
		{ "a full-response neighbour is spared when responses are revised",
		  { { 10, 10, 10, 30, 1000, 0, 1 }, { 12, 12, 10, 0, 8191, 0, 3 } }, { { 10, 10, 20, 1, 1000, 0, 2 } },
		  { { 0, 0 } }, 0,
		  [](g3_option &o) {
			  // The neighbour tag 3 sits at squared distance 8 with response 8191; with revising
			  // on it keeps its place and its count 0.
			  o.opt_union_distance = 7;
			  o.opt_response_revise = 1;
		  },
		  { { 1, 30 }, { 3, 0 } }, 0 },
		{ "unpaired and alone: appended", { { 10, 10, 10, 0, 1000, 0, 1 } }, { { 30, 30, 10, 0, 1000, 0, 2 } }, {}, 0, none,
		  { { 1, 0 }, { 2, 0 } }, 1 },
		{ "unpaired next to a keypoint of the other kind: appended", { { 10, 10, 10, 0, 1000, 1, 1 } },
		  { { 11, 11, 10, 0, 1000, 0, 2 } }, {}, 0, none, { { 1, 0 }, { 2, 0 } }, 1 },
		{ "unpaired and near, no replacing: dropped", { { 10, 10, 10, 0, 1000, 0, 1 } }, { { 12, 12, 10, 9, 1000, 0, 2 } },
		  {}, 0, none, { { 1, 0 } }, 0 },
		{ "unpaired just beyond squared distance 9: appended", { { 10, 10, 10, 0, 1000, 0, 1 } },
		  { { 13, 11, 10, 0, 1000, 0, 2 } }, {}, 0, none, { { 1, 0 }, { 2, 0 } }, 1 },
		{ "near and stronger: replaces", { { 10, 10, 10, 2, 1000, 0, 1 } }, { { 12, 12, 10, 5, 1000, 0, 2 } }, {}, 1, none,
		  { { 2, 5 } }, 0 },
		{ "near, weaker count, higher response: the keypoint loses a count", { { 10, 10, 10, 5, 100, 0, 1 } },
		  { { 12, 12, 10, 2, 200, 0, 2 } }, {}, 1, none, { { 1, 4 } }, 0 },
		{ "near, and the keypoint falls below -3: replaced", { { 10, 10, 10, -3, 100, 0, 1 } },
		  { { 12, 12, 10, -5, 200, 0, 2 } }, {}, 1, none, { { 2, -5 } }, 0 },
		{ "near, and the keypoint falls to -3: kept", { { 10, 10, 10, -2, 100, 0, 1 } },
		  { { 12, 12, 10, -5, 200, 0, 2 } }, {}, 1, none, { { 1, -3 } }, 0 },
		{ "near a keypoint of count 0 with a higher count: replaces", { { 10, 10, 10, 0, 1000, 0, 1 } },
		  { { 12, 12, 10, 2, 1000, 0, 2 } }, {}, 1, none, { { 2, 2 } }, 0 },
		{ "counts are signed: a partner of 3 beats -5 (byte 251)", { { 10, 10, 10, 3, 1000, 0, 1 } },
		  { { 11, 10, 20, -5, 2000, 0, 2 } }, { { 0, 0 } }, 0, none, { { 1, 3 } }, 0 },
		{ "near with a capped union and no response: untouched", { { 10, 10, 10, 2, 0, 0, 1 } },
		  { { 12, 12, 10, 5, 1000, 0, 2 } }, {}, 1, [](g3_option &o) { o.opt_union_cap = 1; }, { { 1, 2 } }, 0 },
		{ "a full-response probe keypoint is kept when revising", { { 10, 10, 10, 0, 1000, 0, 1 } },
		  { { 12, 12, 10, 0, 8191, 0, 2 } }, { { 0, 0 } }, 1, [](g3_option &o) { o.opt_response_revise = 1; },
		  { { 1, 0 }, { 2, 0 } }, 1 },
		{ "a revoked probe keypoint is never carried over", { { 10, 10, 10, 0, 1000, 0, 1 } },
		  { { 50, 50, -1, 0, 1000, 0, 2 } }, {}, 0, none, { { 1, 0 } }, 0 },
	};
	// Each case gets a fresh option, target, probe and detail. SCOPED_TRACE names the case in any
	// failure.
	for (const UnionCase &c : cases) {
		SCOPED_TRACE(c.name);
		g3test::Option opt(g3_alloc_option());
		c.tune(*opt);
		auto target = enroltest::feature(c.target);
		auto probe = enroltest::feature(c.probe);
		Pairs pairs(c.pairs, target.get(), probe.get());
		// union_feature takes the target by address and can hand back a different, grown record.
		// Ownership therefore leaves the unique_ptr for the call and is taken back from t
		// afterwards.
		g3_feature *t = target.release();
		// 0 is success; a failed allocation returns -1000, as the growth-failure test shows.
		ASSERT_EQ(union_feature(&t, probe.get(), &pairs.d, c.nearReplace, opt.get()), 0);
		target.reset(t);
		EXPECT_EQ(tags(target.get()), c.expected);
		// A probe keypoint that is appended is still counted here (1), while one that replaced or
		// was dropped leaves 0.
		EXPECT_EQ(probe->keypoint_count, c.probeLeft);
	}
}

// With no detail and nearReplace 1, five probe keypoints far from the one target keypoint are all
// appended: 1 + 5 = 6 keypoints. The last is i = 4, so x = 30 + 40 = 70 and its tag is 20 + 4 =
// 24.
TEST(UnionFeature, ReleasesTheTargetPicturesAndGrowsIt)
{
	g3test::Option opt(g3_alloc_option());
	auto target = enroltest::feature({ { 10, 10, 10, 0, 1000, 0, 1 } });
	// A 107 x 86 picture of value 7 is attached, so the test can see that union_feature releases
	// it.
	target->image = g3_clone_image(std::vector<uint8_t>(size_t(107) * 86, 7).data(), 107, 86);
	std::vector<Kp> far;
	for (int i = 0; i < 5; ++i)
		far.push_back({ 30 + 10 * i, 60, 10, 0, 1000, 0, 20 + i });
	auto probe = enroltest::feature(far);
	g3_feature *t = target.release();
	ASSERT_EQ(union_feature(&t, probe.get(), nullptr, 1, opt.get()), 0);
	target.reset(t);
	// The grown target carries no picture.
	EXPECT_EQ(target->image, nullptr);
	ASSERT_EQ(target->keypoint_count, 6);
	EXPECT_EQ(target->keypoints[5].x, 70);
	EXPECT_EQ(target->keypoints[5].descriptor[0], 24);
}

// Starts 4 below G3_MAX_KEYPOINTS, so only 4 of the 10 far probe keypoints fit. They are taken in
// probe order: the last stored is i = 3, at x = 2000 + 30 = 2030, and the other 6 are not added.
TEST(UnionFeature, NeverGrowsAFeatureBeyond4096Keypoints)
{
	g3test::Option opt(g3_alloc_option());
	std::vector<Kp> many;
	for (int i = 0; i < G3_MAX_KEYPOINTS - 4; ++i)
		many.push_back({ (i % 64) * 5, (i / 64) * 5, 10, 0, 1000, 0, 1 });
	auto target = enroltest::feature(many);
	std::vector<Kp> far;
	for (int i = 0; i < 10; ++i)
		far.push_back({ 2000 + 10 * i, 2000, 10, 0, 1000, 0, 2 });
	auto probe = enroltest::feature(far);
	g3_feature *t = target.release();
	ASSERT_EQ(union_feature(&t, probe.get(), nullptr, 0, opt.get()), 0);
	target.reset(t);
	EXPECT_EQ(target->keypoint_count, G3_MAX_KEYPOINTS);
	EXPECT_EQ(target->keypoints[G3_MAX_KEYPOINTS - 1].x, 2030);
}

// The probe keypoint at (40,40) is far from (10,10) and would be appended. When the allocation of
// the grown record fails, the call returns -1000 and t still holds the original single keypoint
// with tag 1 and count 0.
TEST(UnionFeature, AFailedGrowthLeavesTheTargetUsable)
{
	g3test::Option opt(g3_alloc_option());
	auto target = enroltest::feature({ { 10, 10, 10, 0, 1000, 0, 1 } });
	auto probe = enroltest::feature({ { 40, 40, 10, 0, 1000, 0, 2 } });
	g3_feature *t = target.release();
	KSAllocFailAfter(2); // the two work arrays, then not the new record
	const int rc = union_feature(&t, probe.get(), nullptr, 0, opt.get());
	// Turns failure injection off again before the checks and destructors allocate or free
	// anything.
	KSAllocFailAfter(-1);
	target.reset(t);
	EXPECT_EQ(rc, -1000);
	EXPECT_EQ(tags(target.get()), (std::vector<Tag>{ { 1, 0 } }));
}

TEST(RotateFeature, TurnsAboutTheWholePixelCentre)
{
	// Centre (53, 43) of a 107 x 86 feature.
	auto f = enroltest::feature({ { 63, 43, 100 }, { 53, 33, 5 }, { 70, 50, -1 } });
	// Worked: (63,43) is offset (10,0) from the centre and turns to (0,-10), giving (53,33).
	// Angles drop by the turn: 100 becomes 10, and 5 becomes (5 - 90 + 360) % 360 = 275.
	g3_rotate_feature(f.get(), 90);
	EXPECT_EQ(f->keypoints[0].x, 53);
	EXPECT_EQ(f->keypoints[0].y, 33);
	EXPECT_EQ(f->keypoints[0].angle, 10);
	EXPECT_EQ(f->keypoints[1].x, 43);
	EXPECT_EQ(f->keypoints[1].y, 43);
	EXPECT_EQ(f->keypoints[1].angle, 275);
	EXPECT_EQ(f->keypoints[2].angle, -1); // revoked stays revoked

	// 60 degrees: cos = 32768 / 65536 exactly, so one pixel right turns to
	// a half, rounded away from zero; sin(-60) x 1 rounds to -1.
	auto g = enroltest::feature({ { 54, 43, 100 } });
	g3_rotate_feature(g.get(), 60);
	EXPECT_EQ(g->keypoints[0].x, 54);
	EXPECT_EQ(g->keypoints[0].y, 42);
}

// For each angle the integer rotation is compared with floating point about (53,43). The tolerance
// is half a pixel plus a little, and each angle of 10 becomes (10 - angle + 360) % 360, for
// example 353 at 17.
TEST(RotateFeature, AgreesWithFloatingPointAtOtherAngles)
{
	const double pi = std::acos(-1.0);
	for (int angle : { 0, 17, 30, 145, 359 }) {
		// A second, untouched copy keeps the original coordinates, because g3_rotate_feature
		// changes f in place.
		auto f = enroltest::feature({ { 3, 5 }, { 90, 70 }, { 60, 21 }, { 11, 80 } });
		auto before = enroltest::feature({ { 3, 5 }, { 90, 70 }, { 60, 21 }, { 11, 80 } });
		g3_rotate_feature(f.get(), angle);
		// The expected coordinates use minus the angle. At 90, the offset (10,0) gives x = 53 and
		// y = 43 - 10 = 33, matching the exact test above.
		const double a = -angle * pi / 180;
		for (int i = 0; i < f->keypoint_count; ++i) {
			const double u = before->keypoints[i].x - 53, v = before->keypoints[i].y - 43;
			EXPECT_NEAR(f->keypoints[i].x, 53 + u * std::cos(a) - v * std::sin(a), 0.5 + 1e-3) << angle;
			EXPECT_NEAR(f->keypoints[i].y, 43 + v * std::cos(a) + u * std::sin(a), 0.5 + 1e-3) << angle;
			EXPECT_EQ(f->keypoints[i].angle, (10 - angle + 360) % 360);
		}
	}
}

TEST(OrderingHelpers, QsortOrdersBySignedCountDescending)
{
	std::vector<Kp> points;
	uint32_t s = 7;
	for (int i = 0; i < 300; ++i) {
		// A linear congruential sequence. Its top byte, read as int8_t, gives counts spread over
		// -128..127, so both signs and many ties are sorted.
		s = s * 1664525u + 1013904223u;
		points.push_back({ i, 0, 10, int(int8_t(s >> 24)) });
	}
	auto f = enroltest::feature(points);
	std::vector<g3_keypoint *> list;
	for (int i = 0; i < f->keypoint_count; ++i)
		list.push_back(&f->keypoints[i]);
	// Sorts the pointer list in place. The counts read back must equal all counts in descending
	// order.
	qsort_g3f(list.data(), int(list.size()));
	std::vector<int> got, want;
	for (auto *k : list)
		got.push_back(sref(*k));
	for (const Kp &k : points)
		want.push_back(k.ref);
	std::sort(want.rbegin(), want.rend());
	EXPECT_EQ(got, want);
	// Sorting by address and checking that std::unique removes nothing proves each pointer is
	// still present exactly once.
	std::sort(list.begin(), list.end());
	EXPECT_EQ(std::unique(list.begin(), list.end()), list.end());
}

// Live keypoints are those whose angle is not -1. Feature tag 2 stores 4 keypoints but only 2 are
// live, so it sorts below tag 3 with 3 live, giving the order 3, 2, 1.
TEST(OrderingHelpers, SortEnrollFeaturesByLiveKeypoints)
{
	g3test::Enroll t(g3_alloc_enroll_feature(G3_MAX_SUB_FEATURES));
	t->features[0] = enroltest::feature({ { 1, 1, 1, 0, 0, 0, 1 } }).release();
	t->features[1] = enroltest::feature({ { 1, 1, 1, 0, 0, 0, 2 }, { 2, 2, 1 }, { 3, 3, -1 }, { 4, 4, -1 } }).release();
	t->features[2] = enroltest::feature({ { 1, 1, 1, 0, 0, 0, 3 }, { 2, 2, 1 }, { 3, 3, 1 } }).release();
	t->feature_count = 3;
	sort_enroll_features(t.get());
	EXPECT_EQ(t->features[0]->keypoints[0].descriptor[0], 3);
	EXPECT_EQ(t->features[1]->keypoints[0].descriptor[0], 2);
	EXPECT_EQ(t->features[2]->keypoints[0].descriptor[0], 1);
}

// A null buffer makes g3_compress_enroll_feature report only the packed size in n; it must still
// return 0.
int packedSize(const g3_enroll_feature *t, const g3_option *opt)
{
	int n = 0;
	EXPECT_EQ(g3_compress_enroll_feature(t, nullptr, &n, opt), 0);
	return n;
}

TEST(KeepFeatureSize, LeavesATemplateThatFitsAlone)
{
	g3test::Option opt(g3_alloc_option());
	g3test::Enroll t(g3_alloc_enroll_feature(G3_MAX_SUB_FEATURES));
	t->features[0] = enroltest::randomFeature(40, 1).release();
	t->feature_count = 1;
	// A limit exactly equal to the packed size leaves all 40 keypoints untouched.
	opt->opt_max_template_size = packedSize(t.get(), opt.get());
	EXPECT_EQ(g3_keep_feature_size(t.get(), opt.get()), 0);
	EXPECT_EQ(t->features[0]->keypoint_count, 40);
}

// Sub-feature 0 has 3 keypoints, below the minimum of 5, and disappears. The neighbours at squared
// distances 1, 4, 10 and 13 (tags 2 to 5) are revoked, while tag 6 at 25 stays, with the strong
// keypoint and the ten far ones: 12 in all.
TEST(KeepFeatureSize, RevokesCrowdingKeypointsWithAGrowingRadius)
{
	g3test::Option opt(g3_alloc_option());
	opt->opt_min_keypoints = 5;
	// A strong keypoint with weak neighbours at squared distances 1, 4, 10,
	// 13 and 25, and ten keypoints far from everything.
	std::vector<Kp> points = { { 50, 50, 10, 20, 1000, 0, 1 }, { 51, 50, 10, -3, 1000, 0, 2 },
				   { 50, 48, 10, -3, 1000, 0, 3 }, { 47, 49, 10, -3, 1000, 0, 4 },
				   { 52, 53, 10, -3, 1000, 0, 5 }, { 55, 50, 10, -3, 1000, 0, 6 } };
	for (int i = 0; i < 10; ++i)
		points.push_back({ 5 + 20 * (i % 5), i < 5 ? 5 : 80, 10, 0, 1000, 0, 10 + i });
	g3test::Enroll t(g3_alloc_enroll_feature(G3_MAX_SUB_FEATURES));
	t->features[0] = enroltest::feature({ { 5, 30 }, { 25, 30 }, { 45, 30 } }).release(); // below the minimum
	t->features[1] = enroltest::feature(points).release();
	t->feature_count = 2;
	// The test's estimate of what one keypoint adds to the packed size with descriptor type 3.
	const int perKeypoint = g3_descriptor_length(opt.get(), 3) + 8;
	opt->opt_max_template_size = packedSize(t.get(), opt.get()) - 4 * perKeypoint;

	ASSERT_EQ(g3_keep_feature_size(t.get(), opt.get()), 0);
	// The surviving sub-feature, once features[1], has moved to index 0.
	ASSERT_EQ(t->feature_count, 1);
	std::vector<int> left;
	for (const Tag &k : tags(t->features[0]))
		left.push_back(k.tag);
	EXPECT_EQ(left, (std::vector<int>{ 1, 6, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19 }));
	EXPECT_LE(packedSize(t.get(), opt.get()), opt->opt_max_template_size);
}

// Every pass with a larger radius costs a crowding neighbour one more count:
// with one keypoint to lose, the neighbour at squared distance 1 (count 0)
// goes at the fourth pass (radius 15, count -4); the one at 13 lost a count
// at radius 13 and 15.
TEST(KeepFeatureSize, EachPassWidensTheRadiusByTwo)
{
	g3test::Option opt(g3_alloc_option());
	opt->opt_min_keypoints = 5;
	std::vector<Kp> points = { { 50, 50, 10, 20, 1000, 0, 1 },
				   { 51, 50, 10, 0, 1000, 0, 2 },
				   { 52, 53, 10, 0, 1000, 0, 3 } };
	for (int i = 0; i < 10; ++i)
		points.push_back({ 5 + 20 * (i % 5), i < 5 ? 5 : 80, 10, 0, 1000, 0, 10 + i });
	g3test::Enroll t(g3_alloc_enroll_feature(G3_MAX_SUB_FEATURES));
	t->features[0] = enroltest::feature(points).release();
	t->feature_count = 1;
	const int perKeypoint = g3_descriptor_length(opt.get(), 3) + 8;
	opt->opt_max_template_size = packedSize(t.get(), opt.get()) - perKeypoint;
	ASSERT_EQ(g3_keep_feature_size(t.get(), opt.get()), 0);
	const g3_feature *f = t->features[0];
	ASSERT_EQ(f->keypoint_count, 12);
	// Tag 2 is gone, so tag 3 moves up to index 1 with its count lowered from 0 to -2.
	EXPECT_EQ(f->keypoints[1].descriptor[0], 3);
	EXPECT_EQ(sref(f->keypoints[1]), -2);
	EXPECT_EQ(sref(f->keypoints[0]), 20);
}

// With limit 0 no size can fit. The loop still returns 0, stopping with a single keypoint rather
// than removing all 30.
TEST(KeepFeatureSize, AnUnreachableLimitStillEnds)
{
	g3test::Option opt(g3_alloc_option());
	opt->opt_min_keypoints = 0;
	opt->opt_max_template_size = 0;
	g3test::Enroll t(g3_alloc_enroll_feature(G3_MAX_SUB_FEATURES));
	t->features[0] = enroltest::randomFeature(30, 2).release();
	t->feature_count = 1;
	EXPECT_EQ(g3_keep_feature_size(t.get(), opt.get()), 0);
	EXPECT_EQ(t->features[0]->keypoint_count, 1);
}

// An environment holding a finished template and nothing else.
enroltest::Env envWith(std::vector<std::vector<Kp>> subFeatures)
{
	// Only result is filled in; no samples or cross details are set.
	enroltest::Env env(g3_enroll_init2());
	env->result = g3_alloc_enroll_feature(G3_MAX_SUB_FEATURES);
	for (auto &s : subFeatures)
		env->result->features[env->result->feature_count++] = enroltest::feature(s).release();
	return env;
}

// Worked for method 0: each count is multiplied by 4 and capped at 127, so 40 gives 127, 7 gives
// 28, 31 gives 124, 32 gives 128 capped to 127, and -2 gives -8. Methods 1 and 2 set every count
// to -5. Responses become 8191 only when revising, and the attribute of 9 comes back as 0.
TEST(EnrollFinal, SetsTheReferenceCountsOfATemplate)
{
	const std::vector<Kp> points = { { 10, 10, 10, 40 }, { 20, 10, 10, 7 }, { 30, 10, 10, 31 },
					 { 40, 10, 10, 32 }, { 50, 10, 10, -2 } };
	struct Case {
		int method;
		int revise;
		std::vector<int> refs;
	} cases[] = {
		{ 0, 0, { 127, 28, 124, 127, -8 } },
		{ 1, 0, { -5, -5, -5, -5, -5 } }, // byte 251
		{ 2, 1, { -5, -5, -5, -5, -5 } },
		{ 4, 1, { 127, 28, 124, 127, -8 } },
	};
	for (const Case &c : cases) {
		g3test::Option opt(g3_alloc_option());
		opt->opt_enroll_method = c.method;
		opt->opt_response_revise = c.revise;
		auto env = envWith({ points });
		env->result->attribute = 9;
		// The environment is handed over with release, and the template comes back owned by t.
		g3test::Enroll t(g3_enroll_final(env.release(), opt.get()));
		ASSERT_TRUE(t) << c.method;
		ASSERT_EQ(t->feature_count, 1);
		std::vector<int> refs;
		for (int i = 0; i < t->features[0]->keypoint_count; ++i) {
			refs.push_back(sref(t->features[0]->keypoints[i]));
			EXPECT_EQ(t->features[0]->keypoints[i].response, c.revise ? 8191 : 1000);
		}
		EXPECT_EQ(refs, c.refs) << c.method;
		EXPECT_EQ(t->attribute, 0);
	}
}

TEST(EnrollFinal, AnEmptyTemplateIsNull)
{
	g3test::Option opt(g3_alloc_option());
	// A template with no sub-features, and a null environment, both give null.
	EXPECT_EQ(g3_enroll_final(envWith({}).release(), opt.get()), nullptr);
	EXPECT_EQ(g3_enroll_final(nullptr, opt.get()), nullptr);
}

// The extra sample equal to the kept sub-feature is treated as a repeat and not appended; the
// other one, tag 2, becomes the second sub-feature.
TEST(EnrollFinal, AppendsExtraSamplesThatAreNotRepeats)
{
	g3test::Option opt(g3_alloc_option());
	const std::vector<Kp> kept = { { 10, 10, 10, 0, 1000, 0, 1 }, { 20, 10 }, { 30, 10 }, { 40, 10 }, { 50, 10 } };
	const std::vector<Kp> other = { { 10, 40, 10, 0, 1000, 0, 2 }, { 20, 40 }, { 30, 40 }, { 40, 40 }, { 50, 40 } };
	auto env = envWith({ kept });
	env->capacity = 2;
	// The array and both samples are stored in the environment and are not freed by the test.
	env->extra_samples = static_cast<g3_feature **>(KSCAlloc(2, sizeof(g3_feature *)));
	env->extra_samples[0] = enroltest::feature(kept).release();
	env->extra_samples[1] = enroltest::feature(other).release();
	env->extra_sample_count = 2;
	g3test::Enroll t(g3_enroll_final(env.release(), opt.get()));
	ASSERT_TRUE(t);
	ASSERT_EQ(t->feature_count, 2);
	EXPECT_EQ(t->features[1]->keypoints[0].descriptor[0], 2);
}

// Samples and cross details written by hand, as the cross tests leave them.
struct HandEnv {
	g3test::Option opt{ g3_alloc_option() };
	enroltest::Env env;

	explicit HandEnv(int samples)
	{
		// sample_count is set directly, so only the samples and cross entries written by hand
		// exist.
		env.reset(g3_enroll_init(opt.get()));
		env->sample_count = samples;
	}
	void sample(int i, const std::vector<Kp> &points)
	{
		env->samples[i] = enroltest::feature(points).release();
	}
	// row's keypoints paired with col's, col seen shifted by (dx, dy).
	void cross(int row, int col, int dx, int dy, const std::vector<std::pair<int, int>> &pairs,
		   const std::vector<int> &colRefs)
	{
		auto *d = static_cast<g3_match_detail *>(KSAlloc(sizeof(g3_match_detail)));
		g3_alloc_match_detail(d, int(pairs.size()));
		for (const auto &p : pairs) {
			d->reference_points[d->count] = &env->samples[row]->keypoints[p.first];
			d->probe_points[d->count] = &env->samples[col]->keypoints[p.second];
			++d->count;
		}
		d->shift_x = dx;
		d->shift_y = dy;
		env->cross_details[row][col] = d;
		// Both allocations are placed in the environment's tables and are not freed here.
		auto *refs = static_cast<uint8_t *>(KSAlloc(colRefs.size()));
		for (size_t k = 0; k < colRefs.size(); ++k)
			refs[k] = uint8_t(int8_t(colRefs[k]));
		env->cross_ref_counts[row][col] = refs;
		env->cross_pairs[row][col] = uint8_t(pairs.size());
	}
};

// Only cross_pairs is read, set to 9 for each link. Worked: when every sample links to both
// others, the first, 0, wins. Sample 2, linked to 0 and 1, is chosen over 0 with one link. With
// six samples, two links are too few and three suffice.
TEST(EnrollMerge, ChoosesTheFirstSampleWithTheMostPartners)
{
	struct Case {
		int samples;
		std::vector<std::pair<int, int>> links;
		int base;
	} cases[] = {
		{ 3, { { 0, 1 }, { 0, 2 }, { 1, 0 }, { 1, 2 }, { 2, 0 }, { 2, 1 } }, 0 },
		{ 3, { { 2, 0 }, { 2, 1 }, { 0, 2 } }, 2 },
		{ 3, { { 0, 1 }, { 1, 2 } }, -1 }, // one partner is not enough
		{ 6, { { 4, 0 }, { 4, 1 } }, -1 }, // six samples need three
		{ 6, { { 4, 0 }, { 4, 1 }, { 4, 5 } }, 4 },
	};
	for (const Case &c : cases) {
		HandEnv h(c.samples);
		for (int i = 0; i < c.samples; ++i)
			h.sample(i, { { 10 * i, 10 } });
		for (const auto &l : c.links)
			h.env->cross_pairs[l.first][l.second] = 9;
		// The last argument is passed as 0 in every case.
		EXPECT_EQ(choose_base(h.env->cross_pairs, h.env.get(), 0), c.base) << c.samples << " " << c.links.size();
	}
}

// Worked: A' at (25,23), less the shift (5,3), lands on (20,20) and takes count 10 from colRefs. D
// at (65,63) lands at x = 60, and E at (76,12) less (-4,2) at x = 80. Sample 3 has no cross entry
// and stays its own sub-feature.
TEST(EnrollMerge, UnitesPartnersIntoTheBaseAndKeepsLoners)
{
	HandEnv h(4);
	h.opt->opt_union_distance = 7;
	h.opt->opt_union_count_margin = 0;
	// Base: A, a weak Z next to A, B, C.
	h.sample(0, { { 20, 20, 10, 1, 1000, 0, 1 },
		      { 22, 22, 10, 0, 1000, 0, 9 },
		      { 40, 20, 10, 0, 1000, 0, 2 },
		      { 30, 40, 10, 0, 1000, 0, 3 } });
	// Sample 1 sees A and B shifted by (5, 3) and adds D; sample 2 sees C
	// shifted by (-4, 2) and adds E; sample 3 matched nothing.
	h.sample(1, { { 25, 23, 10, 0, 1000, 0, 11 }, { 45, 23, 10, 0, 1000, 0, 12 }, { 65, 63, 10, 0, 1000, 0, 14 } });
	h.sample(2, { { 26, 42, 10, 0, 1000, 0, 23 }, { 76, 12, 10, 0, 1000, 0, 24 } });
	h.sample(3, { { 5, 5, 10, 0, 1000, 0, 31 } });
	h.cross(0, 1, 5, 3, { { 0, 0 }, { 2, 1 } }, { 10, 0, 0 });
	h.cross(0, 2, -4, 2, { { 3, 0 } }, { 9, 0 });

	g3_enroll_feature *t = g3_enroll_result(h.env.get(), h.opt.get());
	ASSERT_NE(t, nullptr);
	ASSERT_EQ(t->feature_count, 2);
	// A gives way to the stronger A' (which revokes Z); C to C''; D and E
	// are new.
	EXPECT_EQ(tags(t->features[0]), (std::vector<Tag>{ { 11, 10 }, { 2, 0 }, { 23, 9 }, { 14, 0 }, { 24, 0 } }));
	EXPECT_EQ(t->features[0]->keypoints[0].x, 20);
	EXPECT_EQ(t->features[0]->keypoints[0].y, 20);
	EXPECT_EQ(t->features[0]->keypoints[3].x, 60);
	EXPECT_EQ(t->features[0]->keypoints[4].x, 80);
	EXPECT_EQ(tags(t->features[1]), (std::vector<Tag>{ { 31, 0 } }));
	// The base has level 1 and the samples merged into it have level 2.
	EXPECT_EQ(h.env->merge_level[0], 1);
	EXPECT_EQ(h.env->merge_level[1], 2);
	EXPECT_EQ(h.env->merge_level[2], 2);
	EXPECT_EQ(h.env->samples[1], nullptr);
	EXPECT_EQ(h.env->samples[3], nullptr);
	EXPECT_NE(h.env->samples[0], nullptr); // the base stays with the environment
	// A second call returns the same template rather than building another.
	EXPECT_EQ(g3_enroll_result(h.env.get(), h.opt.get()), t);
}

TEST(EnrollMerge, WithoutAnyBaseEverySampleIsItsOwnSubFeature)
{
	// With no cross pairs no base is chosen, so each sample becomes a sub-feature in its own
	// order.
	HandEnv h(3);
	for (int i = 0; i < 3; ++i)
		h.sample(i, { { 10, 10 + i, 10, 0, 1000, 0, i + 1 } });
	g3_enroll_feature *t = g3_enroll_result(h.env.get(), h.opt.get());
	ASSERT_NE(t, nullptr);
	ASSERT_EQ(t->feature_count, 3);
	for (int i = 0; i < 3; ++i)
		EXPECT_EQ(t->features[i]->keypoints[0].descriptor[0], i + 1);
}

// Only keypoints with response 8191 are counted, and only when revising: 2 per sub-feature times 2
// = 4. Revising lowers 8191 to 8190, after which none count.
TEST(ResponseHelpers, ReviseAndCountFullResponses)
{
	g3test::Option opt(g3_alloc_option());
	auto f = enroltest::feature({ { 1, 1, 10, 0, 8191 }, { 2, 2, 10, 0, 8190 }, { 3, 3, 10, 0, 8191 } });
	g3test::Enroll t(g3_alloc_enroll_feature(G3_MAX_SUB_FEATURES));
	t->features[0] = g3_clone_features(f.get());
	t->features[1] = g3_clone_features(f.get());
	t->feature_count = 2;
	EXPECT_EQ(g3_count_enroll_feat(t.get(), opt.get()), 0);
	opt->opt_response_revise = 1;
	EXPECT_EQ(g3_count_enroll_feat(t.get(), opt.get()), 4);
	g3_revise_response(f.get(), opt.get());
	EXPECT_EQ(g3_count_enroll_feat_by_features(f.get(), opt.get()), 0);
	EXPECT_EQ(f->keypoints[0].response, 8190);
}

} // namespace

namespace {

// Sub-features of a template given as (finger seed, shift); the same seed is
// the same finger seen shifted.
g3test::Enroll templateOf(const std::vector<std::pair<int, int>> &subs)
{
	// Each pair builds 36 random keypoints from its seed and moves them by the same amount in x
	// and y.
	g3test::Enroll t(g3_alloc_enroll_feature(G3_MAX_SUB_FEATURES));
	for (const auto &s : subs) {
		auto f = enroltest::randomFeature(36, uint32_t(s.first));
		t->features[t->feature_count++] = enroltest::shifted(f.get(), s.second, s.second).release();
	}
	return t;
}

TEST(EnrollFusion, UnitesOverlappingSubFeaturesFromTheLast)
{
	g3test::Option opt(g3_alloc_option());
	auto t = templateOf({ { 1, 0 }, { 2, 0 }, { 1, 3 }, { 3, 0 } });
	// Seeds 1, 2, 1 shifted by 3, and 3: the shifted copy of finger 1 is united into the first
	// sub-feature, leaving three.
	ASSERT_EQ(g3_enroll_fusion(t.get(), opt.get()), 0);
	ASSERT_EQ(t->feature_count, 3);
	// The copy of finger 1 went into the first sub-feature; order is kept.
	auto two = enroltest::randomFeature(36, 2);
	auto three = enroltest::randomFeature(36, 3);
	EXPECT_EQ(t->features[1]->keypoints[0].x, two->keypoints[0].x);
	EXPECT_EQ(t->features[2]->keypoints[0].x, three->keypoints[0].x);
	EXPECT_EQ(t->features[0]->keypoint_count, 36); // nothing new: every keypoint was matched
}

// A shifted copy of 36 keypoints scores 36 x 129 = 4644: a fusion limit of
// exactly that unites it.
TEST(EnrollFusion, AScoreAtTheFusionLimitUnites)
{
	for (const int limit : { 4644, 4645 }) {
		g3test::Option opt(g3_alloc_option());
		opt->opt_fusion_limit = limit;
		auto t = templateOf({ { 1, 0 }, { 1, 3 } });
		ASSERT_EQ(g3_enroll_fusion(t.get(), opt.get()), 0);
		// 4644 reaches the limit and unites the copy into one sub-feature; 4645 leaves two.
		EXPECT_EQ(t->feature_count, limit == 4644 ? 1 : 2) << limit;
	}
}

TEST(EnrollFusion, SwipeFusionUnitesTheNewestAndBridgesWhatItTied)
{
	g3test::Option opt(g3_alloc_option());
	struct Case {
		std::vector<std::pair<int, int>> subs;
		int left;
	} cases[] = {
		{ { { 1, 0 } }, 1 },
		{ { { 1, 0 }, { 2, 0 } }, 2 },
		{ { { 1, 0 }, { 2, 0 }, { 1, 2 } }, 2 },
		// The newest ties two copies of finger 1: they become one as well.
		{ { { 1, 0 }, { 2, 0 }, { 1, 4 }, { 1, 2 } }, 2 },
	};
	for (const Case &c : cases) {
		auto t = templateOf(c.subs);
		// Worked: in the last case the newest copy, shifted by 2, matches both the copy at 0 and
		// the copy at 4, so all three become one and the finger of seed 2 remains separate.
		EXPECT_EQ(g3_enroll_fusion_v2(t.get(), opt.get()), 0);
		EXPECT_EQ(t->feature_count, c.left) << c.subs.size();
	}
}

} // namespace
