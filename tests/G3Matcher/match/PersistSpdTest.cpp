// Persistence state of sensor edges: sizes, the running average of prepared
// images, the counter map and the revocation of keypoints on persistent
// edges.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "MatchFixture.h"
#include "base/G3Image.h"
#include "g3_persist.h"

namespace {

using namespace g3match;

// Holds the persistence state and hands it to g3_spd_info_uninit when the test ends, including
// when an ASSERT leaves the test early.
struct State {
	g3_spd_info s{};
	~State() { g3_spd_info_uninit(&s); }
};

// Hands the state a raw image of the given pixels.
void feed(g3_spd_info &s, const std::vector<uint8_t> &pixels)
{
	// A fresh image is allocated on every call, and g3_spd_begin takes it over: afterwards
	// cur_image reads null. The copy writes every pixel starting at row 0, so the rows must lie
	// one after another.
	s.cur_image = G3AllocByteImage(s.width, s.height);
	std::memcpy(s.cur_image[0], pixels.data(), pixels.size());
}

TEST(PersistSpd, SizesFollowExtensionAndResampling)
{
	auto opt = g3test::optionFor(29); // boundary code 3, scale 1860
	int w = 0, h = 0;
	calc_extend_width_height(120, 25, &w, &h, opt.get());
	EXPECT_EQ(w, 120);
	EXPECT_EQ(h, 31);
	// 120 x 1860 / 1024 = 217.97, which rounds to 218, and 31 x 1860 / 1024 = 56.3, which rounds
	// to 56.
	calc_resample_width_height(120, 31, &w, &h, opt.get());
	EXPECT_EQ(w, 218);
	EXPECT_EQ(h, 56);
	State st;
	ASSERT_EQ(g3_spd_info_init(&st.s, 120, 25, opt.get()), 0);
	EXPECT_EQ(st.s.map_width, 218);
	EXPECT_EQ(st.s.map_height, 56);
	EXPECT_EQ(st.s.ready, 1);
	feed(st.s, std::vector<uint8_t>(120 * 25, 50));
	ASSERT_EQ(g3_spd_begin(&st.s, opt.get()), 0);
	EXPECT_EQ(st.s.image_width, 218);
	EXPECT_EQ(st.s.image_height, 45); // 25 x 1860 / 1024, rounded
	EXPECT_EQ(st.s.crop_x, 0);
	// crop_y is the row at which the 45-row image lands in the 56-row map; the counter test below
	// relies on this.
	EXPECT_EQ(st.s.crop_y, 5);
	EXPECT_EQ(st.s.cur_image, nullptr);
	ASSERT_NE(st.s.avg_image, nullptr);
	// A zero width is refused with -1002.
	EXPECT_EQ(g3_spd_info_init(&st.s, 0, 25, opt.get()), -1002);
}

TEST(PersistSpd, AverageWeighsUpToThreeFrames)
{
	auto opt = g3test::optionFor(19);
	State st;
	ASSERT_EQ(g3_spd_info_init(&st.s, 40, 30, opt.get()), 0);
	const int levels[] = { 30, 60, 90, 0 };
	// Frames 1 to 3 give 30, (30 + 60) / 2 = 45 and (2 x 45 + 90) / 3 = 60. From then on n stays
	// 3, so the fourth frame gives (2 x 60 + 0) / 3 = 40.
	const int expected[] = { 30, 45, 60, 40 }; // (n - 1) x avg + cur over n, n <= 3
	for (int i = 0; i < 4; ++i) {
		feed(st.s, std::vector<uint8_t>(40 * 30, uint8_t(levels[i])));
		ASSERT_EQ(g3_spd_begin(&st.s, opt.get()), 0);
		ASSERT_EQ(g3_spd_end(&st.s), 0);
		EXPECT_EQ(st.s.frame_count, i < 3 ? i + 1 : 3);
		const size_t n = size_t(st.s.image_width) * size_t(st.s.image_height);
		// Sampling every 97th pixel is enough, because each frame is uniform.
		for (size_t p = 0; p < n; p += 97)
			ASSERT_EQ(st.s.avg_image[0][p], expected[i]) << i << " " << p;
	}
}

TEST(PersistSpd, CountersSaturateAndRevokeKeypoints)
{
	auto opt = g3test::optionFor(29);
	ASSERT_EQ(opt->opt_fix_pattern_param, 2);
	State st;
	ASSERT_EQ(g3_spd_info_init(&st.s, 120, 25, opt.get()), 0);
	st.s.crop_x = 0;
	st.s.crop_y = 5;
	// A mask of 218 x 45 with column 100 set.
	std::vector<uint8_t> none(218 * 45, 0);
	std::vector<uint8_t> bar = none;
	for (int y = 0; y < 45; ++y)
		bar[size_t(y) * 218 + 100] = 255;
	uint8_t *barRows[] = { bar.data() };
	uint8_t *noneRows[] = { none.data() };
	// Six adds of the same column leave its counters at 4, so they stop rising before the sixth
	// add.
	for (int i = 0; i < 6; ++i)
		add_to_spd_map(&st.s, barRows, 218, 45);
	EXPECT_EQ(st.s.counter_map[5][100], 4);
	// Mask row 44 lands at map row 49 once it is shifted down by crop_y 5.
	EXPECT_EQ(st.s.counter_map[49][100], 4);
	EXPECT_EQ(st.s.counter_map[4][100], 0); // above the shifted mask
	EXPECT_EQ(st.s.counter_map[20][101], 0);
	add_to_spd_map(&st.s, noneRows, 218, 45);
	add_to_spd_map(&st.s, noneRows, 218, 45);
	// Each empty mask lowers a set counter by one, from 4 to 2.
	EXPECT_EQ(st.s.counter_map[20][100], 2);

	std::vector<g3_keypoint> points(4);
	points[0].x = 100, points[0].y = 20; // counter 2: revoked
	points[1].x = 101, points[1].y = 20;
	points[2].x = 100, points[2].y = 3;
	points[3].x = 900, points[3].y = -4; // off the map
	// The feature takes the map's size, 218 x 56, so the keypoint at 900, -4 lies outside it.
	auto g = featureOf(points, 218, 56);
	ASSERT_EQ(g3_spd_revoke(&st.s, g.get(), opt.get()), 0);
	EXPECT_LT(g->keypoints[0].angle, 0);
	EXPECT_GE(g->keypoints[1].angle, 0);
	EXPECT_GE(g->keypoints[2].angle, 0);
	EXPECT_GE(g->keypoints[3].angle, 0);
	// One of the four keypoints is revoked, which gives 25 percent.
	EXPECT_EQ(st.s.revoked_percent, 25);
}

TEST(PersistSpd, PersistentEdgeRaisesItsCounters)
{
	auto opt = g3test::optionFor(29);
	State st;
	ASSERT_EQ(g3_spd_info_init(&st.s, 120, 25, opt.get()), 0);
	EXPECT_EQ(g3_spd_finder(&st.s, opt.get()), 0); // no images yet
	for (int frame = 0; frame < 5; ++frame) {
		Lcg r(uint64_t(frame) + 100);
		std::vector<uint8_t> raw(120 * 25);
		for (int y = 0; y < 25; ++y)
			for (int x = 0; x < 120; ++x)
				raw[size_t(y) * 120 + x] = uint8_t(x >= 50 && x < 56 ? 240 : 60 + r.next() % 8);
		feed(st.s, raw);
		ASSERT_EQ(g3_spd_begin(&st.s, opt.get()), 0);
		// Frame 0 only primes the average; from frame 1 on, the finder reports 1.
		if (frame > 0) {
			ASSERT_EQ(g3_spd_finder(&st.s, opt.get()), 1);
			ASSERT_EQ(g3_spd_end(&st.s), 0);
		}
	}
	// The bar spans raw columns 50..55: about 91..101 after resampling.
	int onBar = 0, offBar = 0;
	for (int y = 10; y < 46; ++y) {
		// Columns 90 and 102 lie just outside the bar, on its two edges.
		onBar += st.s.counter_map[y][90] >= 2 || st.s.counter_map[y][102] >= 2;
		offBar += st.s.counter_map[y][30] >= 2 || st.s.counter_map[y][180] >= 2;
	}
	EXPECT_GT(onBar, 30);
	// The background noise spans only 8 levels and never lifts a counter to 2.
	EXPECT_EQ(offBar, 0);
}

} // namespace
