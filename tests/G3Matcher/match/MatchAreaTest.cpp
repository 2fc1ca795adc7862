// Keypoint area in 4 x 4 cells and the marking of probe keypoints that lie
// next to reference keypoints.
#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "../kernel/FeatureTestUtil.h"
#include "g3_match.h"

namespace {

g3test::Feature featureAt(const std::vector<std::pair<int, int>> &points, int width = 40, int height = 32)
{
	g3test::Feature f(g3_alloc_features(int(points.size())));
	f->keypoint_count = int(points.size());
	f->width = uint16_t(width);
	f->height = uint16_t(height);
	for (size_t i = 0; i < points.size(); ++i) {
		f->keypoints[i].x = points[i].first;
		f->keypoints[i].y = points[i].second;
		f->keypoints[i].angle = 10;
	}
	return f;
}

struct AreaCase {
	std::vector<std::pair<int, int>> points;
	int expected; // on a 10 x 8 cell grid
};

TEST(MatchArea, CountsCellsAroundKeypointsClippedToTheGrid)
{
	const AreaCase cases[] = {
		{ {}, 0 },
		{ { { 0, 0 } }, 4 },                  // corner: 2 x 2
		{ { { 20, 16 } }, 9 },                // inside
		{ { { 20, 16 }, { 24, 16 } }, 12 },   // overlapping blocks
		{ { { 20, 16 }, { 21, 17 } }, 9 },    // same cell
		{ { { 40, 16 } }, 3 },                // one column past the last
		{ { { 44, 16 } }, 0 },                // two columns past
		{ { { -5, 16 } }, 3 },                // column -1 sets column 0
		{ { { 39, 31 } }, 4 },                // last cell
	};
	for (const AreaCase &c : cases) {
		auto f = featureAt(c.points);
		EXPECT_EQ(g3_feature_area(f.get(), nullptr), c.expected) << c.points.size();
	}
}

TEST(MatchArea, AgreesWithASetOfCellsOnScatteredKeypoints)
{
	std::vector<std::pair<int, int>> points;
	unsigned s = 12345;
	for (int i = 0; i < 60; ++i) {
		s = s * 1103515245u + 12345u;
		points.emplace_back(int(s >> 8) % 70 - 6, int(s >> 20) % 50 - 6);
	}
	auto f = featureAt(points, 57, 41); // 14 x 10 cells
	f->keypoints[3].angle = -1;         // revoked keypoints count too
	std::set<std::pair<int, int>> cells;
	for (const auto &p : points)
		for (int dy = -1; dy <= 1; ++dy)
			for (int dx = -1; dx <= 1; ++dx) {
				const int cx = p.first / 4 + dx, cy = p.second / 4 + dy;
				if (cx >= 0 && cx < 14 && cy >= 0 && cy < 10)
					cells.insert({ cx, cy });
			}
	EXPECT_EQ(g3_feature_area(f.get(), nullptr), int(cells.size()));
}

TEST(MatchArea, RecordSizeDoesNotSetTheWork)
{
	// A record may claim a 65535 x 65535 canvas; the count still follows
	// the keypoints.
	auto f = featureAt({ { 20, 16 }, { 65000, 65000 } }, 65535, 65535);
	EXPECT_EQ(g3_feature_area(f.get(), nullptr), 18);
}

TEST(MatchArea, MarksSelectTheKeypointsThatCount)
{
	auto f = featureAt({ { 20, 16 }, { 0, 0 }, { 39, 31 } });
	const uint8_t marks[] = { 0, 1, 1 };
	EXPECT_EQ(g3_feature_area(f.get(), marks), 8);
	const uint8_t none[] = { 0, 0, 0 };
	EXPECT_EQ(g3_feature_area(f.get(), none), 0);
}

TEST(MatchArea, TemplateAreaAddsItsSubFeatures)
{
	g3test::Enroll e(g3_alloc_enroll_feature(2));
	e->features[0] = featureAt({ { 20, 16 } }).release();
	e->features[1] = featureAt({ { 0, 0 }, { 20, 16 } }).release();
	e->feature_count = 2;
	EXPECT_EQ(g3_enroll_area(e.get()), 9 + 13);
}

TEST(MatchArea, NearbyMarksNeedBothDistanceTests)
{
	auto reference = featureAt({ { 20, 20 } });
	// dx 3: 9; dx 2, dy 2: 8; dx 3, dy 1: 10; dy 3: 9; far
	auto aligned = featureAt({ { 23, 20 }, { 22, 22 }, { 23, 21 }, { 20, 17 }, { 5, 5 } });
	std::vector<uint8_t> marks(5, 0);
	mark_nearby_feature(reference.get(), aligned.get(), marks.data());
	EXPECT_EQ(marks, (std::vector<uint8_t>{ 1, 1, 0, 1, 0 }));

	// A reference keypoint exactly 3 pixels beyond the aligned keypoints'
	// box still marks.
	auto lone = featureAt({ { 23, 20 } });
	auto one = featureAt({ { 20, 20 } });
	std::vector<uint8_t> edge(1, 0);
	mark_nearby_feature(lone.get(), one.get(), edge.data());
	EXPECT_EQ(edge[0], 1);

	reference->keypoints[0].angle = -1; // revoked reference keypoints mark nothing
	std::vector<uint8_t> none(5, 0);
	mark_nearby_feature(reference.get(), aligned.get(), none.data());
	EXPECT_EQ(none, std::vector<uint8_t>(5, 0));
}

} // namespace
