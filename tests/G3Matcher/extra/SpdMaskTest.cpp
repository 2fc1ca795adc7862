// The spd mask store: geometry, preparation, persistent-edge counters,
// packing, revocation and the entry points over the process-wide store.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "G3AlgoState.h"
#include "G3ExtraEntryPoints.h"
#include "G3ExtraState.h"
#include "g3_base.h"
#include "g3_spd.h"

namespace {

constexpr int kW = 60;
constexpr int kH = 48;

// The process-wide option record set up for the store, released after.
class SpdStore : public ::testing::Test {
protected:
	void SetUp() override
	{
		saved_ = g_opt;
		g_opt = g3_alloc_option();
		g_opt->opt_resample_scale = 1024;
		g_opt->opt_boundary_code = 0;
		g_opt->opt_tuning_a = 82;
	}
	void TearDown() override
	{
		g3api_uninit_spd();
		g3_free_option(g_opt);
		g_opt = saved_;
	}
	g3_option *saved_ = nullptr;
};

// Finger-like texture that changes from image to image, with a fixed dark
// mark on the sensor (a 14 x 10 rectangle at (20, 16)) when mark is set.
std::vector<uint8_t> sensorImage(uint32_t seed, bool mark)
{
	std::mt19937 rng(seed);
	std::vector<uint8_t> img(size_t(kW) * kH);
	const double phase = double(rng() % 628) / 100.0, period = 5.0 + double(rng() % 30) / 10.0;
	for (int y = 0; y < kH; ++y)
		for (int x = 0; x < kW; ++x) {
			const double v = 140 + 50 * std::sin((x * 0.8 + y * 0.6) * 2 * M_PI / period + phase);
			img[size_t(y) * kW + x] = uint8_t(v + int(rng() % 9) - 4);
		}
	if (mark)
		for (int y = 16; y < 26; ++y)
			for (int x = 20; x < 34; ++x)
				img[size_t(y) * kW + x] = 10;
	return img;
}

int maskPixels(const uint8_t *mask, int n)
{
	int c = 0;
	for (int i = 0; i < n; ++i)
		c += mask[i] != 0;
	return c;
}

} // namespace

TEST(SpdGeometry, MapIsTheResampledExtendedImage)
{
	g3_option *opt = g3_alloc_option();
	struct Case {
		int scale, code, w, h;
		int mw, mh, cols, rows;
	};
	// round(s * v / 1024): (v + 512) >> 10.
	const Case cases[] = {
		{ 1860, 3, 120, 25, 218, 56, 0, 5 },
		{ 1024, 21, 30, 20, 34, 22, 2, 1 },
		{ 1792, 0, 57, 46, 100, 81, 0, 0 },
	};
	for (const Case &c : cases) {
		opt->opt_resample_scale = c.scale;
		opt->opt_boundary_code = c.code;
		spd_mask_info info{};
		ASSERT_EQ(spd_mask_info_init(&info, c.w, c.h, opt), 0);
		EXPECT_EQ(info.map_width, c.mw) << c.code;
		EXPECT_EQ(info.map_height, c.mh) << c.code;
		EXPECT_EQ(info.border_cols, c.cols) << c.code;
		EXPECT_EQ(info.border_rows, c.rows) << c.code;
		EXPECT_EQ(info.ready, 1);
		spd_mask_info_uninit(&info);
		EXPECT_EQ(info.ready, 0);
	}
	g3_free_option(opt);
}

TEST(SpdPrepare, BoundaryRowsRepeatTheirNeighbours)
{
	g3_option *opt = g3_alloc_option();
	opt->opt_resample_scale = 1024;
	opt->opt_boundary_code = 3; // three rows per side, no columns
	std::vector<uint8_t> raw(size_t(20) * 16);
	for (int y = 0; y < 16; ++y)
		for (int x = 0; x < 20; ++x)
			raw[size_t(y) * 20 + x] = uint8_t(10 * y + x);
	spd_mask_info info{};
	ASSERT_EQ(spd_mask_info_init(&info, 20, 16, opt), 0);
	info.cur_image = raw.data();
	ASSERT_EQ(spd_mask_begin(&info, opt), 0);
	ASSERT_EQ(info.width, 20);
	ASSERT_EQ(info.height, 16);
	ASSERT_NE(info.avg_image, nullptr);
	EXPECT_EQ(info.cur_image, nullptr) << "the first image becomes the average";
	EXPECT_EQ(info.image_count, 1);
	EXPECT_EQ(std::memcmp(info.avg_image, info.avg_image + 20, 20), 0);
	EXPECT_EQ(std::memcmp(info.avg_image + 15 * 20, info.avg_image + 14 * 20, 20), 0);
	EXPECT_EQ(spd_mask_finder(&info, opt), 0) << "first image: nothing to compare";
	// A raw image of another size does not fit the map.
	std::vector<uint8_t> other(size_t(30) * 16, 0);
	info.cur_image = other.data();
	info.width = 30;
	EXPECT_EQ(spd_mask_begin(&info, opt), 1);
	info.cur_image = nullptr;
	spd_mask_info_uninit(&info);
	g3_free_option(opt);
}

TEST_F(SpdStore, FirstImageGivesAnEmptyMaskThenAPersistentMarkShowsUp)
{
	ASSERT_EQ(g3api_init_spd(kW, kH), 0);
	ASSERT_NE(g_spd_info, nullptr);
	int mw = 0, mh = 0;
	std::vector<uint8_t> img = sensorImage(1, true);
	const uint8_t *mask = g3api_get_spd_mask(img.data(), kW, kH, &mw, &mh);
	ASSERT_NE(mask, nullptr);
	EXPECT_EQ(mw, kW);
	EXPECT_EQ(mh, kH);
	EXPECT_EQ(maskPixels(mask, mw * mh), 0);
	for (uint32_t s = 2; s < 6; ++s) {
		img = sensorImage(s, true);
		mask = g3api_get_spd_mask(img.data(), kW, kH, &mw, &mh);
		ASSERT_NE(mask, nullptr);
	}
	// The mark's outline is masked; the middle of the finger area far from
	// it is not.
	EXPECT_NE(mask[size_t(16) * kW + 20], 0);
	EXPECT_NE(mask[size_t(25) * kW + 33], 0);
	EXPECT_EQ(mask[size_t(40) * kW + 50], 0);
	EXPECT_LT(maskPixels(mask, mw * mh), mw * mh / 2);
	EXPECT_LE(g_spd_info->image_count, SPD_MAX_IMAGES);
	for (int i = 0; i < mw * mh; ++i)
		ASSERT_LE(g_spd_info->counter_map[i], SPD_MAX_COUNTER);
}

TEST_F(SpdStore, EmptySensorImagesOnlyDecayTheCounters)
{
	ASSERT_EQ(g3api_init_spd(kW, kH), 0);
	std::vector<uint8_t> img = sensorImage(1, false);
	ASSERT_NE(g3api_get_spd_mask(img.data(), kW, kH, nullptr, nullptr), nullptr);
	const size_t cells = size_t(kW) * kH;
	std::memset(g_spd_info->counter_map, 0, cells);
	g_spd_info->counter_map[7] = 5;
	g_spd_info->counter_map[8] = 1;
	std::memset(g_spd_info->mask_image[0], 0, cells);
	g_spd_info->mask_image[0][7] = 255;
	std::vector<uint8_t> blank(cells, 250);
	for (int round = 1; round <= 5; ++round) {
		const uint8_t *mask = g3api_get_spd_mask(blank.data(), kW, kH, nullptr, nullptr);
		ASSERT_NE(mask, nullptr);
		EXPECT_EQ(g_spd_info->counter_map[7], 5 - round);
		EXPECT_EQ(g_spd_info->counter_map[8], 0);
		EXPECT_EQ(mask[7], 255) << "the mask itself is left as it was";
	}
}

TEST_F(SpdStore, PackThenUnpackRestoresAverageAndCounters)
{
	ASSERT_EQ(g3api_init_spd(kW, kH), 0);
	for (uint32_t s = 1; s < 5; ++s) {
		std::vector<uint8_t> img = sensorImage(s, true);
		ASSERT_NE(g3api_get_spd_mask(img.data(), kW, kH, nullptr, nullptr), nullptr);
	}
	uint8_t *packed = nullptr;
	int length = 0;
	ASSERT_EQ(pack_spd_mask_info(g_spd_info, nullptr, &length), 0);
	const int expectedLength = kW * kH + 6 + (kW * kH + 1) / 2;
	EXPECT_EQ(length, expectedLength);
	ASSERT_EQ(pack_spd_mask_info(g_spd_info, &packed, &length), 0);
	ASSERT_EQ(length, expectedLength);
	EXPECT_EQ(packed[0], 1);
	EXPECT_EQ(packed[1], g_spd_info->image_count);
	EXPECT_EQ(packed[2] | packed[3] << 8 | packed[4] << 16 | packed[5] << 24, kW * kH);
	// Two counters per byte, the even cell in the high nibble.
	EXPECT_EQ(packed[6 + kW * kH] >> 4, g_spd_info->counter_map[0]);
	EXPECT_EQ(packed[6 + kW * kH] & 0x0F, g_spd_info->counter_map[1]);
	const std::vector<uint8_t> avg(g_spd_info->avg_image, g_spd_info->avg_image + kW * kH);
	const std::vector<uint8_t> counters(g_spd_info->counter_map, g_spd_info->counter_map + kW * kH);

	g3api_uninit_spd();
	ASSERT_EQ(g3api_init_spd(kW, kH), 0);
	EXPECT_EQ(unpack_spd_mask_info(packed, length - 1, g_spd_info), 3) << "truncated";
	EXPECT_EQ(g_spd_info->avg_image, nullptr);
	ASSERT_EQ(unpack_spd_mask_info(packed, length, g_spd_info), 0);
	ASSERT_NE(g_spd_info->avg_image, nullptr);
	EXPECT_EQ(std::vector<uint8_t>(g_spd_info->avg_image, g_spd_info->avg_image + kW * kH), avg);
	EXPECT_EQ(std::vector<uint8_t>(g_spd_info->counter_map, g_spd_info->counter_map + kW * kH), counters);
	uint8_t *again = nullptr;
	int againLength = 0;
	ASSERT_EQ(pack_spd_mask_info(g_spd_info, &again, &againLength), 0);
	ASSERT_EQ(againLength, length);
	EXPECT_EQ(std::memcmp(again, packed, size_t(length)), 0);
	KSFree(again);

	// A first byte 0 stores nothing and changes nothing.
	packed[0] = 0;
	g_spd_info->counter_map[0] = 3;
	EXPECT_EQ(unpack_spd_mask_info(packed, length, g_spd_info), 0);
	EXPECT_EQ(g_spd_info->counter_map[0], 3);
	EXPECT_EQ(unpack_spd_mask_info(nullptr, length, g_spd_info), 3);
	EXPECT_EQ(unpack_spd_mask_info(packed, length, nullptr), 3);
	KSFree(packed);
}

TEST_F(SpdStore, EntryPointsRefuseWhatTheyCannotHold)
{
	std::vector<uint8_t> img = sensorImage(1, false);
	EXPECT_EQ(g3api_get_spd_mask(img.data(), kW, kH, nullptr, nullptr), nullptr) << "no store yet";
	EXPECT_EQ(g3api_set_spd_mask(nullptr, kW, kH), G3_ERR_NULL_ARGUMENT);
	EXPECT_EQ(g3api_set_spd_mask(img.data(), kW, kH), 0) << "no store: nothing done";
	ASSERT_EQ(g3api_init_spd(kW, kH), 0);
	spd_mask_info *first = g_spd_info;
	EXPECT_EQ(g3api_init_spd(10, 10), 0);
	EXPECT_EQ(g_spd_info, first) << "an existing store is kept";
	// A mask larger than the store's is cut to it.
	std::vector<uint8_t> big(size_t(kW) * (kH + 20), 255);
	EXPECT_EQ(g3api_set_spd_mask(big.data(), kW, kH + 20), 0);
	EXPECT_EQ(maskPixels(g_spd_info->mask_image[0], kW * kH), kW * kH);
	EXPECT_EQ(g3api_get_spd_mask(nullptr, kW, kH, nullptr, nullptr), nullptr);
	// An image of another size leaves the store as it was.
	ASSERT_NE(g3api_get_spd_mask(img.data(), kW, kH, nullptr, nullptr), nullptr);
	std::vector<uint8_t> wide(size_t(kW + 4) * kH, 100);
	EXPECT_EQ(g3api_get_spd_mask(wide.data(), kW + 4, kH, nullptr, nullptr), nullptr);
	EXPECT_EQ(g_spd_info->width, kW);
	EXPECT_EQ(g_spd_info->cur_image, nullptr);
	// Allocation failures: the store record, then its map.
	g3api_uninit_spd();
	KSAllocFailAfter(0);
	EXPECT_EQ(g3api_init_spd(kW, kH), G3_ERR_MEMORY);
	KSAllocFailAfter(1);
	EXPECT_EQ(g3api_init_spd(kW, kH), 2);
	KSAllocFailAfter(-1);
	EXPECT_EQ(g_spd_info, nullptr);
}

TEST(SpdRevoke, KeypointsOnTheMaskAreRevokedOthersLeftAlone)
{
	uint8_t **mask = G3CAllocByteImage(10, 8);
	mask[2][3] = 255;
	mask[7][9] = 1;
	g3_feature *f = g3_alloc_features(5);
	const int pos[5][2] = { { 3, 2 }, { 9, 7 }, { 4, 2 }, { 10, 7 }, { -1, 0 } };
	for (int i = 0; i < 5; ++i) {
		f->keypoints[i].x = pos[i][0];
		f->keypoints[i].y = pos[i][1];
		f->keypoints[i].angle = int16_t(10 * i);
	}
	f->keypoint_count = 5;
	f->keypoints[1].angle = -1; // already revoked: still counted
	EXPECT_EQ(g3_revoke_features_by_spd_mask(mask, 10, 8, f), 40);
	EXPECT_EQ(f->keypoints[0].angle, -1);
	EXPECT_EQ(f->keypoints[2].angle, 20);
	EXPECT_EQ(f->keypoints[3].angle, 30) << "outside the map";
	f->keypoint_count = 0;
	EXPECT_EQ(g3_revoke_features_by_spd_mask(mask, 10, 8, f), 0);
	g3_free_features(f);
	G3FreeImage(mask);
}

namespace {

// A store of w x h images (no resampling, no boundary) whose average and
// current image the test sets directly.
struct DirectStore {
	g3_option *opt;
	spd_mask_info info{};
	DirectStore(int w, int h, int code = 0)
		: opt(g3_alloc_option())
	{
		opt->opt_resample_scale = 1024;
		opt->opt_boundary_code = code;
		opt->opt_tuning_a = 82;
		EXPECT_EQ(spd_mask_info_init(&info, w, h, opt), 0);
	}
	~DirectStore()
	{
		spd_mask_info_uninit(&info);
		g3_free_option(opt);
	}
	void set(const std::vector<uint8_t> &avg, const std::vector<uint8_t> &cur, int count, int w, int h)
	{
		KSFree(info.avg_image);
		info.avg_image = static_cast<uint8_t *>(KSAlloc(avg.size()));
		std::memcpy(info.avg_image, avg.data(), avg.size());
		if (info.cur_owned)
			KSFree(info.cur_image);
		info.cur_image = static_cast<uint8_t *>(KSAlloc(cur.size()));
		std::memcpy(info.cur_image, cur.data(), cur.size());
		info.cur_owned = 1;
		info.image_count = count;
		info.width = w;
		info.height = h;
	}
	std::vector<int> counterTally() const
	{
		std::vector<int> tally(7, 0);
		for (int i = 0; i < info.map_width * info.map_height; ++i)
			++tally[std::min<int>(info.counter_map[i], 6)];
		return tally;
	}
};

// Seeded noise lo .. lo + 40 from a linear congruential sequence.
std::vector<uint8_t> noise(int w, int h, uint32_t seed)
{
	std::vector<uint8_t> out(size_t(w) * size_t(h));
	for (auto &p : out) {
		seed = seed * 1664525u + 1013904223u;
		p = uint8_t(60 + (seed >> 24) % 41);
	}
	return out;
}

void paint(std::vector<uint8_t> &img, int w, int x0, int x1, int y0, int y1, uint8_t v)
{
	for (int y = y0; y <= y1; ++y)
		for (int x = x0; x <= x1; ++x)
			img[size_t(y) * w + x] = v;
}

} // namespace

TEST(SpdFinder, PersistentEdgesRaiseCountersOthersDecay)
{
	// Average and image share a long line at column 20 and a short one at
	// column 8 (8 rows; 120 in the image); the image alone has a line at
	// column 32. Counters start at x mod 6.
	constexpr int w = 40, h = 30;
	std::vector<uint8_t> avg = noise(w, h, 1), cur = noise(w, h, 2);
	paint(avg, w, 20, 20, 3, 26, 250);
	paint(avg, w, 8, 8, 5, 12, 250);
	paint(cur, w, 20, 20, 3, 26, 250);
	paint(cur, w, 32, 32, 5, 20, 250);
	paint(cur, w, 8, 8, 5, 12, 120);
	const struct {
		int count;
		std::vector<int> tally; // counters 0 .. 6
		int masked;
	} cases[] = {
		// One image: the blend is the average itself.
		{ 1, { 319, 207, 209, 183, 170, 112, 0 }, 881 },
		// Three images: the blend weighs the image 2 / 3.
		{ 3, { 420, 210, 210, 180, 180, 0, 0 }, 780 },
	};
	for (const auto &c : cases) {
		DirectStore s(w, h);
		s.set(avg, cur, c.count, w, h);
		for (int y = 0; y < h; ++y)
			for (int x = 0; x < w; ++x)
				s.info.counter_map[y * w + x] = uint8_t(x % 6);
		ASSERT_EQ(spd_mask_finder(&s.info, s.opt), 0);
		EXPECT_EQ(s.counterTally(), c.tally) << c.count;
		EXPECT_EQ(maskPixels(s.info.mask_image[0], w * h), c.masked) << c.count;
	}

	// With two rows of boundary on each side, image row y is map row y + 2:
	// the map's first and last two rows keep their counters.
	DirectStore bordered(w, h - 4, 2);
	ASSERT_EQ(bordered.info.map_height, h);
	ASSERT_EQ(bordered.info.border_rows, 2);
	std::vector<uint8_t> a(avg.begin(), avg.begin() + w * (h - 4)), b(cur.begin(), cur.begin() + w * (h - 4));
	bordered.set(a, b, 1, w, h - 4);
	std::memset(bordered.info.counter_map, 3, size_t(w) * h);
	ASSERT_EQ(spd_mask_finder(&bordered.info, bordered.opt), 0);
	for (int y : { 0, 1, h - 2, h - 1 })
		for (int x = 0; x < w; ++x)
			ASSERT_EQ(bordered.info.counter_map[y * w + x], 3) << x << "," << y;
}

TEST(SpdFinder, EmptyTestBlocksAndLimits)
{
	// 66 x 60: 5 x 5 blocks of 11 at (5, 2) + 11 (bx, by). Bright flat 250
	// with dark columns 0 .. 4 outside the grid. Counters start at 3: an
	// empty image only lowers them (2); otherwise every pixel of these flat
	// images is an edge (4).
	constexpr int w = 66, h = 60;
	auto image = [](std::initializer_list<std::pair<int, int>> blocks, int kind) {
		std::vector<uint8_t> img(size_t(w) * h, 250);
		paint(img, w, 0, 4, 0, h - 1, 0);
		for (auto [bx, by] : blocks)
			for (int y = 0; y < 11; ++y)
				for (int x = 0; x < 11; ++x) {
					// kind 0: grey 100; 1: flat 238; 2: 250 / 240 alternating,
					// 61 of 250: mean 245, absolute deviation exactly 605.
					const uint8_t v = kind == 0 ? 100 : kind == 1 ? 238 : ((x + y) % 2 ? 240 : 250);
					img[size_t(2 + 11 * by + y) * w + size_t(5 + 11 * bx + x)] = v;
				}
		return img;
	};
	const struct {
		const char *what;
		std::vector<uint8_t> img;
		int counter;
	} cases[] = {
		{ "dark columns outside the centred grid", image({}, 0), 2 },
		{ "24 of 25 blocks empty: 96 %", image({ { 2, 2 } }, 0), 2 },
		{ "block means of exactly 238", image({ { 1, 1 }, { 3, 3 } }, 1), 4 },
		{ "block deviations of exactly 605", image({ { 1, 1 }, { 3, 3 } }, 2), 4 },
	};
	for (const auto &c : cases) {
		DirectStore s(w, h);
		s.set(std::vector<uint8_t>(size_t(w) * h, 250), c.img, 2, w, h);
		std::memset(s.info.counter_map, 3, size_t(w) * h);
		ASSERT_EQ(spd_mask_finder(&s.info, s.opt), 0) << c.what;
		std::vector<int> want(7, 0);
		want[size_t(c.counter)] = w * h;
		EXPECT_EQ(s.counterTally(), want) << c.what;
	}
}

TEST(SpdEnd, AverageBlendsOrRestarts)
{
	constexpr int w = 20, h = 10;
	const std::vector<uint8_t> avg(size_t(w) * h, 30), cur(size_t(w) * h, 90);
	const struct {
		int persistent, count;
		int avgAfter, countAfter;
	} cases[] = {
		{ 65, 3, 70, 3 }, // k = 3 / 2 + 1 = 2: (30 + 2 x 90) / 3
		{ 65, 2, 60, 2 }, // (90 + 30) / 2
		{ 64, 3, 90, 1 }, // 64 or fewer: the image becomes the average
	};
	for (const auto &c : cases) {
		DirectStore s(w, h);
		s.set(avg, cur, c.count, w, h);
		std::memset(s.info.counter_map, 0, size_t(w) * h);
		std::memset(s.info.counter_map, 1, size_t(c.persistent));
		spd_mask_end(&s.info);
		EXPECT_EQ(s.info.cur_image, nullptr) << c.persistent;
		ASSERT_NE(s.info.avg_image, nullptr);
		EXPECT_EQ(std::vector<uint8_t>(s.info.avg_image, s.info.avg_image + w * h),
			  std::vector<uint8_t>(size_t(w) * h, uint8_t(c.avgAfter)))
			<< c.persistent << " " << c.count;
		EXPECT_EQ(s.info.image_count, c.countAfter) << c.persistent << " " << c.count;
	}
}

TEST(SpdPrepare, CountStopsAtFiveAndColumnsRepeat)
{
	// Boundary code 10: one column per side, no rows.
	DirectStore s(20, 16, 10);
	std::vector<uint8_t> raw(size_t(20) * 16);
	for (size_t i = 0; i < raw.size(); ++i)
		raw[i] = uint8_t(i * 7);
	s.info.avg_image = static_cast<uint8_t *>(KSAlloc(raw.size()));
	s.info.image_count = 5;
	s.info.cur_image = raw.data();
	s.info.cur_owned = 0;
	ASSERT_EQ(spd_mask_begin(&s.info, s.opt), 0);
	EXPECT_EQ(s.info.image_count, 5);
	ASSERT_EQ(s.info.width, 20);
	ASSERT_EQ(s.info.border_cols, 1);
	for (int y = 0; y < 16; ++y) {
		const uint8_t *row = s.info.cur_image + y * 20;
		EXPECT_EQ(row[0], row[1]) << y;
		EXPECT_EQ(row[19], row[18]) << y;
	}
}

TEST_F(SpdStore, MapSizeReportedAndCountCappedOnUnpack)
{
	g_opt->opt_resample_scale = 1536;
	ASSERT_EQ(g3api_init_spd(kW, kH), 0);
	std::vector<uint8_t> img = sensorImage(1, false);
	int mw = 0, mh = 0;
	ASSERT_NE(g3api_get_spd_mask(img.data(), kW, kH, &mw, &mh), nullptr);
	EXPECT_EQ(mw, 90); // (60 x 1536 + 512) >> 10
	EXPECT_EQ(mh, 72);

	// A packed count above 5 is read as 5.
	const size_t cells = size_t(mw) * mh;
	std::vector<uint8_t> packed(6 + (cells + 1) / 2, 0);
	packed[0] = 1;
	packed[1] = 9;
	ASSERT_EQ(unpack_spd_mask_info(packed.data(), int(packed.size()), g_spd_info), 0);
	EXPECT_EQ(g_spd_info->image_count, SPD_MAX_IMAGES);
}
