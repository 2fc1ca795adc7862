// Image selection and image-quality entry points over small synthetic
// images: spot fields that the quick matcher follows, bursts and sequences.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "ExtraTestUtil.h"
#include "G3ExtraEntryPoints.h"
#include "g3_img_normalize.h"
#include "g3_img_wet.h"
#include "g3_quick.h"
#include "models/BlockQualityModels.h"
#include "models/EdgeModels.h"
#include "nets/ImageUtil.h"
#include "weights/WeightTables.h"

using namespace extratest;

namespace {

using Selection = Initialised;

// A field of soft dark spots on a jittered grid (distinct corners).
std::vector<uint8_t> spotField(int w, int h, uint32_t seed)
{
	std::vector<double> v(size_t(w) * size_t(h), 200.0);
	std::mt19937 rng(seed);
	for (int cy = 4; cy < h; cy += 11)
		for (int cx = 4; cx < w; cx += 11) {
			const double px = cx + int(rng() % 5), py = cy + int(rng() % 5);
			const double radius = 1.6 + (rng() % 100) / 100.0, depth = 90.0 + rng() % 80;
			for (int y = std::max(0, int(py) - 8); y < std::min(h, int(py) + 9); ++y)
				for (int x = std::max(0, int(px) - 8); x < std::min(w, int(px) + 9); ++x) {
					const double d2 = (x - px) * (x - px) + (y - py) * (y - py);
					v[size_t(y) * w + x] -= depth * std::exp(-d2 / (2 * radius * radius));
				}
		}
	std::vector<uint8_t> out(v.size());
	for (size_t i = 0; i < v.size(); ++i)
		out[i] = uint8_t(std::clamp(v[i], 0.0, 255.0));
	return out;
}

constexpr int kW = 80;
constexpr int kH = 60;

// Appends the kW x kH window at (x0, y0) of a 140 x 120 field.
void appendWindow(std::vector<uint8_t> &seq, const std::vector<uint8_t> &field, int x0, int y0)
{
	for (int y = 0; y < kH; ++y)
		seq.insert(seq.end(), field.begin() + (y0 + y) * 140 + x0, field.begin() + (y0 + y) * 140 + x0 + kW);
}

std::vector<uint8_t> ridges(int w, int h, double period)
{
	std::vector<uint8_t> img(size_t(w) * h);
	for (int y = 0; y < h; ++y)
		for (int x = 0; x < w; ++x)
			img[size_t(y) * w + x] = uint8_t(128 + 100 * std::sin((x + 0.4 * y) * 2 * M_PI / period));
	return img;
}

} // namespace

TEST_F(Selection, BurstPicksTheBestAndTheLastOfEquals)
{
	const std::vector<uint8_t> good = ridges(kW, kH, 7.0);
	const std::vector<uint8_t> blank(size_t(kW) * kH, 200);
	std::vector<uint8_t> strip;
	for (const auto *img : { &blank, &good, &blank })
		strip.insert(strip.end(), img->begin(), img->end());
	int index = -5;
	ASSERT_EQ(g3api_algo_get_good_img(strip.data(), kW, 3 * kH, kW, kH, 0, 0, &index), 0);
	EXPECT_EQ(index, 1);
	strip.clear();
	for (int i = 0; i < 3; ++i)
		strip.insert(strip.end(), good.begin(), good.end());
	ASSERT_EQ(g3api_algo_get_good_img(strip.data(), kW, 3 * kH, kW, kH, 0, 0, &index), 0);
	EXPECT_EQ(index, 2) << "ties go to the later image";
	EXPECT_EQ(g3api_algo_get_good_img(strip.data(), kW, kH - 1, kW, kH, 0, 0, &index), G3_ERR_BUFFER_OR_TABLE);
	EXPECT_EQ(g3api_algo_get_good_img(nullptr, kW, kH, kW, kH, 0, 0, &index), G3_ERR_BUFFER_OR_TABLE);
	KSAllocFailAfter(0);
	EXPECT_EQ(g3api_algo_get_good_img(strip.data(), kW, 3 * kH, kW, kH, 0, 0, &index), G3_ERR_MEMORY);
	KSAllocFailAfter(-1);
}

TEST_F(Selection, TryIndexLimitsAndSingleImage)
{
	std::vector<uint8_t> images(size_t(kW) * kH * 36, 100);
	std::vector<uint8_t> flags(36, 7);
	EXPECT_EQ(g3api_find_try_index(images.data(), kW, kH, 36, flags.data()), G3_NO_MATCH);
	EXPECT_EQ(flags[0], 7) << "flags untouched";
	EXPECT_EQ(g3api_find_try_index(images.data(), kW, kH, 1, flags.data()), G3_SAME_FINGER);
	EXPECT_EQ(flags[0], 1);
	EXPECT_EQ(g3api_find_try_index(nullptr, kW, kH, 2, flags.data()), G3_ERR_NULL_ARGUMENT);
	EXPECT_EQ(g3api_find_try_index(images.data(), kW, kH, 2, nullptr), G3_ERR_NULL_ARGUMENT);
}

TEST_F(Selection, TryIndexFlagsOneImagePerSteadyRun)
{
	const std::vector<uint8_t> field = spotField(140, 120, 5), other = spotField(140, 120, 6);
	struct Case {
		const char *name;
		std::vector<std::pair<int, int>> offsets; // windows of field; (-1, -1): of the other field
		std::vector<int> flagged;		  // -1: either of the first two
	};
	const Case cases[] = {
		// Two still images: the walk reaches the last pair at once.
		{ "still pair", { { 20, 20 }, { 20, 20 } }, { 1, 0 } },
		// A step of (6, 6) ends the run although neither exceeds 9.
		{ "diagonal step", { { 20, 20 }, { 26, 26 }, { 26, 26 } }, { 1, 1, 0 } },
		// A step of (3, 0) keeps the run going to the last pair.
		{ "small step", { { 20, 20 }, { 23, 20 }, { 23, 20 } }, { -1, -1, 0 } },
		// A different finger breaks the run; the next run ends at the last pair.
		{ "break", { { 20, 20 }, { 21, 20 }, { -1, -1 }, { -1, -1 } }, { -1, -1, 1, 0 } },
	};
	for (const Case &c : cases) {
		std::vector<uint8_t> seq;
		for (auto [x, y] : c.offsets)
			appendWindow(seq, x < 0 ? other : field, x < 0 ? 30 : x, y < 0 ? 30 : y);
		std::vector<uint8_t> flags(c.offsets.size(), 9);
		ASSERT_EQ(g3api_find_try_index(seq.data(), kW, kH, int(c.offsets.size()), flags.data()), G3_SAME_FINGER)
			<< c.name;
		int either = 0;
		for (size_t i = 0; i < flags.size(); ++i) {
			if (c.flagged[i] < 0)
				either += flags[i];
			else
				EXPECT_EQ(flags[i], c.flagged[i]) << c.name << " image " << i;
		}
		if (std::count(c.flagged.begin(), c.flagged.end(), -1)) {
			EXPECT_EQ(either, 1) << c.name;
		}
	}
}

TEST_F(Selection, BlockQualityOnTheCentralWindow)
{
	const std::vector<uint8_t> img = ridges(120, 25, 7.0);
	int percentage = -1, quality = -1;
	ASSERT_EQ(g3api_get_img_qty(img.data(), 120, 25, &percentage, &quality), 0);
	EXPECT_GE(percentage, 0);
	EXPECT_LE(percentage, 100);
	EXPECT_GE(quality, 0);
	const std::vector<uint8_t> small(100 * 20, 128);
	EXPECT_EQ(g3api_get_img_qty(small.data(), 100, 20, &percentage, &quality), G3_ERR_LENGTH);
	EXPECT_EQ(g3api_get_img_qty(nullptr, 120, 25, &percentage, &quality), G3_ERR_NULL_ARGUMENT);
	EXPECT_EQ(g3api_get_img_qty(img.data(), 120, 25, nullptr, &quality), G3_ERR_NULL_ARGUMENT);
}

TEST_F(Selection, BlockQualityAfterBoundaryExtension)
{
	const std::vector<uint8_t> img = ridges(120, 25, 7.0);
	int percentage = -1, quality = -1;
	ASSERT_EQ(g3api_get_img_percentage_qty(img.data(), 120, 25, &percentage, &quality), 0);
	EXPECT_GE(percentage, 0);
	EXPECT_LE(percentage, 100);
	EXPECT_GE(quality, 0);
	EXPECT_EQ(g3api_get_img_percentage_qty(nullptr, 120, 25, &percentage, &quality), G3_ERR_NULL_ARGUMENT);
	KSAllocFailAfter(0);
	EXPECT_EQ(g3api_get_img_percentage_qty(img.data(), 120, 25, &percentage, &quality), G3_ERR_MEMORY);
	KSAllocFailAfter(-1);
}

TEST_F(Selection, WetFingerPercentage)
{
	const std::vector<uint8_t> img = ridges(120, 25, 7.0);
	int percentage = -1;
	ASSERT_EQ(g3api_wet_finger_detect(img.data(), 120, 25, 3, 40, 10, &percentage), 0);
	EXPECT_GE(percentage, 0);
	EXPECT_LE(percentage, 100);
	EXPECT_EQ(g3api_wet_finger_detect(nullptr, 120, 25, 3, 40, 10, &percentage), G3_ERR_BUFFER_OR_TABLE);
	EXPECT_EQ(g3api_wet_finger_detect(img.data(), 120, 25, 3, 40, 10, nullptr), G3_ERR_BUFFER_OR_TABLE);
}

namespace {

// Block-quality result of the network over w x h pixels: quality and the
// finger percentage (byte 0 of the 780-byte block record).
std::pair<int, int> blockQuality(const uint8_t *pixels, int w, int h, int across, int down, bool variant)
{
	uint8_t record[780] = {};
	auto *res = reinterpret_cast<ml_blocks_result *>(record);
	const int q = variant ? MLfinger_detect_three_type_616_16(pixels, w, h, across, down,
								   &VGG_WEIGHT_BLOCK_QTY_RE528_RO616, res)
			      : MLfinger_detect_three_type_16(pixels, w, h, across, down, &VGG_WEIGHT_BLOCK_QTY_RE528, res);
	return { q, record[0] };
}

struct ImageFree {
	void operator()(uint8_t **p) const { G3FreeImage(p); }
};
using OwnedImage = std::unique_ptr<uint8_t *, ImageFree>;

// Ridges over the left part, flat grey over the rest: a partial finger.
std::vector<uint8_t> partial(int w, int h, int ridgeColumns)
{
	std::vector<uint8_t> img = ridges(w, h, 7.0);
	for (int y = 0; y < h; ++y)
		for (int x = ridgeColumns; x < w; ++x)
			img[size_t(y) * w + x] = 210;
	return img;
}

} // namespace

// The central 108 x 21 window graded over 7 x 2 blocks by the variant network.
TEST_F(Selection, BlockQualityOfTheCentralWindowIsItsNetwork)
{
	const std::vector<uint8_t> img = partial(120, 25, 70);
	std::vector<uint8_t> window = img;
	crop_central_image8_g3(window.data(), 120, 25, 108, 21);
	const auto [q, p] = blockQuality(window.data(), 108, 21, 7, 2, true);
	int percentage = -1, quality = -1;
	ASSERT_EQ(g3api_get_img_qty(img.data(), 120, 25, &percentage, &quality), 0);
	EXPECT_EQ(quality, q);
	EXPECT_EQ(percentage, p);
	EXPECT_GT(p, 0);
	EXPECT_LT(p, 100);
}

// Sensor type 35: the image resampled by 5120 / 7 / 1024 and graded over
// (w / 16 + 1) x (h / 16 + 1) blocks by the variant network.
TEST_F(Selection, BlockQualityOfSensorType35IsItsNetworkOnTheResampledImage)
{
	algorithm_uninitialization(nullptr, 0);
	init(35);
	const std::vector<uint8_t> img = partial(100, 80, 60);
	const int cw = (100 * 5120 / 7 + 512) >> 10, ch = (80 * 5120 / 7 + 512) >> 10; // 71, 57
	OwnedImage resampled(resample_image(img.data(), 100, 80, cw, ch));
	ASSERT_TRUE(resampled);
	const auto [q, p] = blockQuality(resampled.get()[0], cw, ch, cw / 16 + 1, ch / 16 + 1, true);
	int percentage = -1, quality = -1;
	ASSERT_EQ(g3api_get_img_qty(img.data(), 100, 80, &percentage, &quality), 0);
	EXPECT_EQ(quality, q);
	EXPECT_EQ(percentage, p);
}

// With a boundary code (tens: columns, units: rows per side) the margins
// come from the boundary network, the 7-to-3 form when columns or rows are
// 3 (it extends rows only: with 3 columns it refuses and the image is graded
// as it is), then the image is resampled by 1860 / 1024 and graded by the
// plain network.
TEST_F(Selection, BlockQualityAfterBoundaryExtensionIsItsNetworks)
{
	const std::vector<uint8_t> img = partial(120, 25, 70);
	for (int code : { 2, 3, 21, 30 }) {
		int w = 120, h = 25;
		const int cols = code / 10, rows = code % 10;
		std::vector<uint8_t> widened(size_t(w + 2 * cols) * size_t(h + 2 * rows), 0);
		std::vector<int32_t> work(ML_EDGE_WORK_BYTES / sizeof(int32_t));
		const int rc = cols == 3 || rows == 3
				       ? MLgenerate_edge_7to3(img.data(), widened.data(), &w, &h, rows, cols,
							      &VGG_WEIGHT_RE528_PREDICT_BOUNDARY_7to3, work.data())
				       : MLgenerate_edge(img.data(), widened.data(), &w, &h, rows, cols,
							 &VGG_WEIGHT_RE528_PREDICT_BOUNDARY, work.data());
		EXPECT_EQ(rc == 0, code != 30) << code;
		const uint8_t *source = rc == 0 ? widened.data() : img.data();
		const int rw = (w * 1860 + 512) >> 10, rh = (h * 1860 + 512) >> 10;
		OwnedImage resampled(resample_image(source, w, h, rw, rh));
		ASSERT_TRUE(resampled);
		const auto [q, p] = blockQuality(resampled.get()[0], rw, rh, rw / 16 + 1, rh / 16 + 1, false);
		g_opt->opt_boundary_code = code;
		int percentage = -1, quality = -1;
		ASSERT_EQ(g3api_get_img_percentage_qty(img.data(), 120, 25, &percentage, &quality), 0) << code;
		EXPECT_EQ(quality, q) << code;
		EXPECT_EQ(percentage, p) << code;
	}
}

// Sensor type 23 takes the entropy measure, the others the dark share with
// bias 2.
TEST_F(Selection, WetFingerPercentageIsItsSensorsMeasure)
{
	std::vector<uint8_t> img = partial(120, 25, 60);
	for (size_t i = 0; i < img.size(); i += 7)
		img[i] = 20;
	auto copy = [&]() {
		OwnedImage c(G3AllocByteImage(120, 25));
		std::copy(img.begin(), img.end(), c.get()[0]);
		return c;
	};
	for (int type : { 29, 23 }) {
		algorithm_uninitialization(nullptr, 0);
		init(type);
		int32_t want = -1;
		OwnedImage c = copy();
		if (type == 23)
			ASSERT_EQ(get_wet_percentage(c.get(), 120, 25, &want), 0);
		else
			ASSERT_EQ(count_dark_percentage_bias(nullptr, c.get(), 120, 25, 3, 128, 10, 2, &want), 0);
		int percentage = -1;
		ASSERT_EQ(g3api_wet_finger_detect(img.data(), 120, 25, 3, 128, 10, &percentage), 0) << type;
		EXPECT_EQ(percentage, want) << type;
	}
	// With a bias of 2 the dark share of this image is 2 more than without.
	algorithm_uninitialization(nullptr, 0);
	init(29);
	int32_t plain = -1;
	OwnedImage c = copy();
	ASSERT_EQ(count_dark_percentage_bias(nullptr, c.get(), 120, 25, 3, 128, 10, 0, &plain), 0);
	int percentage = -1;
	ASSERT_EQ(g3api_wet_finger_detect(img.data(), 120, 25, 3, 128, 10, &percentage), 0);
	EXPECT_EQ(percentage, plain + 2);
}

namespace {

qm_feature_set quickSet(const std::vector<uint8_t> &img, int smoothing)
{
	qm_option *o = qm_alloc_option();
	o->with_coverage = 1;
	o->with_hog = 1;
	o->smoothing = smoothing;
	std::vector<uint8_t> copy = img;
	qm_feature_set set{};
	qm_extract(copy.data(), kW, kH, &set, o);
	qm_free_option(o);
	return set;
}

} // namespace

// The later image must be at least as good in coverage and in HOG quality
// (both from the quick blur) to be chosen.
TEST_F(Selection, BurstNeedsCoverageAndHogQuality)
{
	std::vector<uint8_t> noise(size_t(kW) * kH);
	std::mt19937 rng(3);
	for (auto &v : noise)
		v = uint8_t(rng() % 256);
	const std::vector<uint8_t> half = partial(kW, kH, 60), fine = ridges(kW, kH, 10.0);
	std::vector<uint8_t> spots;
	appendWindow(spots, spotField(140, 120, 5), 20, 20);
	const struct {
		const char *what;
		std::vector<uint8_t> first, second;
	} cases[] = {
		// Noise: more coverage, far less HOG quality.
		{ "coverage up, HOG down", half, noise },
		// Spots then fine ridges: with the quick blur the ridges cover less
		// (with Gaussian smoothing they would cover more).
		{ "coverage down, HOG up", spots, fine },
	};
	for (const auto &c : cases) {
		const qm_feature_set a = quickSet(c.first, 0), b = quickSet(c.second, 0);
		ASSERT_FALSE(b.coverage >= a.coverage && b.hog_quality >= a.hog_quality) << c.what;
		std::vector<uint8_t> strip = c.first;
		strip.insert(strip.end(), c.second.begin(), c.second.end());
		int index = -1;
		ASSERT_EQ(g3api_algo_get_good_img(strip.data(), kW, 2 * kH, kW, kH, 0, 0, &index), 0);
		EXPECT_EQ(index, 0) << c.what;
	}
}

TEST_F(Selection, TryIndexRunLimits)
{
	const std::vector<uint8_t> field = spotField(140, 120, 5);
	auto sequence = [&](std::initializer_list<std::pair<int, int>> offsets) {
		std::vector<uint8_t> seq;
		for (auto [x, y] : offsets)
			appendWindow(seq, field, x, y);
		return seq;
	};
	struct Case {
		const char *name;
		std::vector<uint8_t> images;
		std::vector<int> flagged; // -1: exactly one of these
	};
	// Three cones on a ramp (the ramp gives the grey-level spread and no
	// corner): with Gaussian smoothing a quick self-match of exactly 80, two
	// pairs beside the anchor. The bright ones give the quick blur no pair.
	auto cones = [](int r2, int depth) {
		std::vector<uint8_t> img(size_t(kW) * kH);
		for (int y = 0; y < kH; ++y)
			for (int x = 0; x < kW; ++x) {
				int v = 60 + 2 * x;
				for (auto [cx, cy] : { std::pair{ 20, 18 }, std::pair{ 52, 24 }, std::pair{ 34, 42 } }) {
					const int d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
					if (d2 < r2)
						v += depth * (r2 - d2) / r2;
				}
				img[size_t(y) * kW + x] = uint8_t(std::clamp(v, 0, 255));
			}
		return img;
	};
	const std::vector<uint8_t> three = cones(9, -150), bright = cones(36, 100);
	for (const auto *img : { &three, &bright }) {
		qm_option *o = qm_alloc_option();
		o->smoothing = 1;
		o->with_coverage = 1;
		std::vector<uint8_t> c = *img;
		qm_feature_set s{};
		ASSERT_EQ(qm_extract(c.data(), kW, kH, &s, o), 3);
		ASSERT_EQ(qm_match(&s, &s, nullptr, o), 80);
		qm_free_option(o);
	}
	std::vector<uint8_t> threeTimes, brightTimes;
	for (int i = 0; i < 3; ++i) {
		threeTimes.insert(threeTimes.end(), three.begin(), three.end());
		brightTimes.insert(brightTimes.end(), bright.begin(), bright.end());
	}
	// The same window with its right half blanked covers less.
	std::vector<uint8_t> full, blanked;
	appendWindow(full, field, 20, 20);
	blanked = full;
	for (int y = 0; y < kH; ++y)
		for (int x = kW / 2; x < kW; ++x)
			blanked[size_t(y) * kW + x] = 200;
	ASSERT_LT(quickSet(blanked, 1).coverage, quickSet(full, 1).coverage);
	std::vector<uint8_t> dip = full;
	dip.insert(dip.end(), blanked.begin(), blanked.end());
	dip.insert(dip.end(), full.begin(), full.end());

	const Case cases[] = {
		// A score of exactly 80 keeps the run: one flag.
		{ "score 80", threeTimes, { 1, 0, 0 } },
		{ "score 80 after Gaussian smoothing", brightTimes, { 1, 0, 0 } },
		// Steps of 5 back then 10 forward: the sum stays within 9, the step
		// of 10 alone ends the run.
		{ "step of 10", sequence({ { 20, 20 }, { 25, 20 }, { 15, 20 }, { 15, 20 } }), { -1, -1, 1, 0 } },
		// Steps of 4: the sum reaches 12 with the third step, which ends the run.
		{ "sum of 12", sequence({ { 20, 20 }, { 16, 20 }, { 12, 20 }, { 8, 20 }, { 8, 20 } }), { -1, -1, -1, 1, 0 } },
		// The best coverage of the run stays the candidate.
		{ "lower coverage later", dip, { 1, 0, 0 } },
	};
	for (const Case &c : cases) {
		const int n = int(c.flagged.size());
		std::vector<uint8_t> flags(size_t(n), 9);
		ASSERT_EQ(g3api_find_try_index(c.images.data(), kW, kH, n, flags.data()), G3_SAME_FINGER) << c.name;
		int either = 0;
		for (int i = 0; i < n; ++i) {
			if (c.flagged[size_t(i)] < 0)
				either += flags[size_t(i)];
			else
				EXPECT_EQ(flags[size_t(i)], c.flagged[size_t(i)]) << c.name << " image " << i;
		}
		if (std::count(c.flagged.begin(), c.flagged.end(), -1)) {
			EXPECT_EQ(either, 1) << c.name;
		}
	}
}
