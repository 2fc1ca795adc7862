// The second half's lookups, the cell maps and the pair score.
#include <gtest/gtest.h>

#include "PairTestUtil.h"
#include "g3_base.h"
#include "g3_score.h"

using namespace pairtest;

namespace {

TEST(PairScore, ScorePerDistance)
{
	Option opt = optionFor(0);
	// The expected scores follow v = base - distance + 1, never below 1 (128 - 120 + 1 = 9); when
	// v is below twice a nonzero floor the score is v / 2 + floor (9 / 2 + 8 = 12), otherwise v
	// stands.
	const struct {
		int base, floor, distance, score;
	} cases[] = {
		{ 128, 0, 0, 129 },  { 128, 0, 127, 2 },  { 128, 0, 128, 1 }, { 128, 0, 400, 1 },
		{ 128, 8, 120, 12 }, // v = 9 < 16: 9 / 2 + 8
		{ 128, 8, 113, 16 }, // v = 16: kept
		{ 128, 8, 128, 8 },  { 128, 20, 0, 129 }, { 128, 20, 100, 34 }, // v = 29: 14 + 20
		{ 64, 0, 10, 55 },
	};
	for (const auto &c : cases) {
		// One option block serves every case, so both fields are set each time.
		opt->opt_score_base = c.base;
		opt->opt_pair_score_floor = c.floor;
		EXPECT_EQ(pair_score(c.distance, opt.get()), c.score) << c.base << " " << c.floor << " " << c.distance;
	}
}

// With no keypoints the call returns 0 and leaves the bounds at plus and minus 2^30; with
// keypoints it returns 1 and takes each axis's extremes, negative coordinates included.
TEST(PairLookups, BoundsOfAllKeypoints)
{
	Feature f = emptyFeature(3);
	int32_t x0, y0, x1, y1;
	EXPECT_EQ(find_feat_near_bound(f.get(), &x0, &y0, &x1, &y1), 0);
	EXPECT_EQ(x0, 1 << 30);
	EXPECT_EQ(x1, -(1 << 30));
	addKeypoint(f.get(), 10, 40, 0);
	addKeypoint(f.get(), 30, 5, -1); // revoked keypoints count too
	addKeypoint(f.get(), -4, 20, 0);
	EXPECT_EQ(find_feat_near_bound(f.get(), &x0, &y0, &x1, &y1), 1);
	EXPECT_EQ(x0, -4);
	EXPECT_EQ(y0, 5);
	EXPECT_EQ(x1, 30);
	EXPECT_EQ(y1, 40);
}

TEST(PairLookups, NearestKeypointTies)
{
	Feature f = emptyFeature(8);
	g3_keypoint probe{};
	probe.x = 50;
	probe.y = 50;
	probe.angle = 100;
	addKeypoint(f.get(), 53, 50, 100);	    // 9, same angle
	addKeypoint(f.get(), 50, 53, 110);	    // 9, turned 10
	addKeypoint(f.get(), 52, 50, 0, 1);	    // 4, other kind
	addKeypoint(f.get(), 51, 51, -1);	    // revoked
	addKeypoint(f.get(), 47, 50, 100);	    // 9, same angle, later
	int32_t d2 = -1;
	// Three keypoints tie at squared distance 9; the later one of the same angle (index 4) wins,
	// while the nearer index 2 is skipped for its kind and index 3 for being revoked.
	EXPECT_EQ(feat_is_near_new(f.get(), &probe, 36, &d2), &f->keypoints[4]);
	EXPECT_EQ(d2, 9);
	// At a limit of 8 nothing qualifies: the result is null and d2 reports the limit.
	EXPECT_EQ(feat_is_near_new(f.get(), &probe, 8, &d2), nullptr);
	EXPECT_EQ(d2, 8);
	probe.kind = 1;
	EXPECT_EQ(feat_is_near_new(f.get(), &probe, 36, &d2), &f->keypoints[2]);
	EXPECT_EQ(d2, 4);
}

// Partners are found from either side of the list, rejected pairs too, with the rejection flag
// masked out of the reported distance.
TEST(PairLookups, PartnersAndNearbyPairs)
{
	Feature ref = emptyFeature(3), probe = emptyFeature(3);
	g3_keypoint &r0 = addKeypoint(ref.get(), 10, 10, 0);
	g3_keypoint &r1 = addKeypoint(ref.get(), 40, 40, 0);
	g3_keypoint &r2 = addKeypoint(ref.get(), 49, 31, 0);
	g3_keypoint &p0 = addKeypoint(probe.get(), 11, 10, 0);
	g3_keypoint &p1 = addKeypoint(probe.get(), 40, 41, 0);
	Detail list;
	ASSERT_EQ(g3_alloc_match_detail(&list.d, 3), 0);
	list.d.count = 2;
	list.d.reference_points[0] = &r0;
	list.d.probe_points[0] = &p0;
	list.d.distances[0] = 12;
	list.d.reference_points[1] = &r1;
	list.d.probe_points[1] = &p1;
	list.d.distances[1] = 30 | G3_PAIR_REJECTED;
	int32_t d = 0;
	EXPECT_EQ(find_matched_feat(&r0, &list.d, &d), &p0);
	EXPECT_EQ(d, 12);
	EXPECT_EQ(find_matched_feat(&p1, &list.d, &d), &r1);
	EXPECT_EQ(d, 30);
	EXPECT_EQ(find_matched_feat(&r2, &list.d, &d), nullptr);
	// A gap of 9 on both axes to r1 is near at limit 10; widening x to 50 makes the gap equal to
	// the limit.
	EXPECT_EQ(find_near_matched_feat(&r2, &list.d, 10), 1); // 9 and 9 apart
	g3_keypoint far = r2;
	far.x = 50;
	EXPECT_EQ(find_near_matched_feat(&far, &list.d, 10), -1); // 10 apart is not near
}

// Revoked keypoints, those already in the list and those flagged in the used array are passed
// over; the lowest response wins and index 1 beats index 3 at 300.
TEST(PairLookups, WeakestFreeProbeKeypoint)
{
	Feature probe = emptyFeature(6);
	const int responses[] = { 500, 300, 9000, 300, 200, 100 };
	for (int r : responses)
		addKeypoint(probe.get(), 20, 20, 0).response = r;
	probe->keypoints[5].angle = -1; // revoked
	Detail list;
	ASSERT_EQ(g3_alloc_match_detail(&list.d, 2), 0);
	list.d.count = 1;
	list.d.probe_points[0] = &probe->keypoints[4];
	list.d.reference_points[0] = &probe->keypoints[4];
	EXPECT_EQ(select_low_qty(probe.get(), &list.d, nullptr), &probe->keypoints[1]);
	const uint8_t used[] = { 0, 1, 0, 0, 0, 0 };
	EXPECT_EQ(select_low_qty(probe.get(), &list.d, used), &probe->keypoints[3]);
	const uint8_t allUsed[] = { 1, 1, 0, 1, 0, 0 };
	// Only index 2 at 9000 is left, and null comes back.
	EXPECT_EQ(select_low_qty(probe.get(), &list.d, allUsed), nullptr); // 9000 is not weak
}

// Cells are chosen from the saved positions, matched to keypoints by index, not from keypoint
// coordinates; responses carry each keypoint's x to show which one wrote a cell.
TEST(PairMaps, CellOfTheSavedPositionTakesSmallerDistances)
{
	const int w = 5, h = 4; // a 36 x 32 probe
	uint16_t **dist = G3CAllocUShortImage(w, h);
	uint16_t **resp = G3CAllocUShortImage(w, h);
	// Starting at 0xFFFF lets the first write always count as smaller and lets unwritten cells be
	// counted.
	for (int i = 0; i < w * h; ++i)
		dist[0][i] = 0xFFFF;
	g3_match_maps maps{ dist, resp, nullptr, nullptr };
	Feature probe = emptyFeature(6, 36, 32);
	const int pos[][2] = { { 8, 8 }, { 5, 9 }, { 4, 9 }, { 27, 23 }, { 28, 8 }, { 9, 24 } };
	std::vector<g3_saved_position> saved;
	for (const auto &p : pos) {
		g3_keypoint &k = addKeypoint(probe.get(), 0, 0, 0);
		k.response = 0x12345 + p[0];
		saved.push_back({ p[0], p[1], 0 });
	}
	for (int i = 0; i < 6; ++i)
		output_p1_map(&maps, w, h, probe->keypoints, &probe->keypoints[i], saved.data(), 40 + i);
	EXPECT_EQ(dist[0][0], 40); // (8, 8), then (5, 9) at 41 is not smaller
	// Only the low 16 bits of the response fit in the map.
	EXPECT_EQ(resp[0][0], (0x12345 + 8) & 0xFFFF);
	EXPECT_EQ(dist[0][3 * w + 4], 43); // (27, 23)
	int filled = 0;
	for (int i = 0; i < w * h; ++i)
		filled += dist[0][i] != 0xFFFF;
	EXPECT_EQ(filled, 2); // x 4 is left of the map, x 28 and y 24 beyond it
	// Distance 7 is below 40, so both the distance and the response of keypoint 1 replace the
	// cell's.
	output_p1_map(&maps, w, h, probe->keypoints, &probe->keypoints[1], saved.data(), 7);
	EXPECT_EQ(dist[0][0], 7);
	EXPECT_EQ(resp[0][0], (0x12345 + 5) & 0xFFFF);
	// An equal distance is not smaller: the cell keeps its response.
	output_p1_map(&maps, w, h, probe->keypoints, &probe->keypoints[0], saved.data(), 7);
	EXPECT_EQ(resp[0][0], (0x12345 + 5) & 0xFFFF);
	G3FreeImage(reinterpret_cast<uint8_t **>(dist));
	G3FreeImage(reinterpret_cast<uint8_t **>(resp));
}

} // namespace
