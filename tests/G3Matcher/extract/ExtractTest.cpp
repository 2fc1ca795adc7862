/* The extraction pipeline: working sizes, boundary extension, block maps,
 * the keypoint filters and whole extractions of generated and flat images. */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "FingerprintGenerator.h"
#include "g3_base.h"
#include "g3_conv.h"
#include "g3_extract.h"
#include "g3_fixed.h"
#include "g3_img_coverage.h"
#include "g3_img_normalize.h"
#include "g3_img_wet.h"
#include "g3_keypoint.h"
#include "models/EdgeModels.h"
#include "models/BlockQualityModels.h"
#include "weights/WeightTables.h"

namespace {

struct ImageDeleter {
	void operator()(uint8_t **image) const { G3FreeImage(image); }
};
using Image = std::unique_ptr<uint8_t *, ImageDeleter>;

struct FeatureDeleter {
	void operator()(g3_feature *f) const { g3_free_features(f); }
};
using Feature = std::unique_ptr<g3_feature, FeatureDeleter>;

struct OptionDeleter {
	void operator()(g3_option *o) const { g3_free_option(o); }
};
using Option = std::unique_ptr<g3_option, OptionDeleter>;

Option optionFor(int type)
{
	Option o(g3_alloc_option());
	g3api_set_opt(type, o.get());
	return o;
}

Image imageOf(const std::vector<uint8_t> &pixels, int width, int height)
{
	Image image(G3AllocByteImage(width, height));
	std::memcpy(image.get()[0], pixels.data(), pixels.size());
	return image;
}

// The impression widened by the boundary extension of code; w and h come
// back as the widened size.
Image extended(const kvfpgen::Impression &im, int code, int &w, int &h)
{
	Image src = imageOf(im.pixels, im.width, im.height);
	w = im.width;
	h = im.height;
	return Image(dl_predict_boundary_extend(src.get(), &w, &h, code));
}

kvfpgen::Impression impressionFor(int type, uint32_t finger = 3, uint32_t index = 1)
{
	kvfpgen::FingerprintGenerator gen(0xe7, type);
	return gen.impression(finger, index);
}

TEST(ExtractSizes, ScaledLengthRoundsHalvesUp)
{
	struct Case {
		int length, scale, expected;
	};
	/* s x w / 1024 by hand: 217.97, 56.31, 106.88, 86.25, 0.5, 4.5, 4.49 */
	const Case cases[] = { { 120, 1860, 218 }, { 31, 1860, 56 }, { 57, 1920, 107 }, { 46, 1920, 86 },
			       { 1, 512, 1 },	   { 3, 1536, 5 },   { 0, 1860, 0 },   { 23, 200, 4 } };
	for (const Case &c : cases)
		EXPECT_EQ(g3_scaled_length(c.length, c.scale), c.expected) << c.length << " x " << c.scale;
}

TEST(BoundaryExtension, WidensAroundAnUnchangedMiddle)
{
	struct Case {
		int code, cols, rows;
	};
	const Case cases[] = { { 3, 0, 3 }, { 33, 3, 3 }, { 55, 5, 5 } };
	const kvfpgen::Impression im = impressionFor(29);
	for (const Case &c : cases) {
		int w = 0, h = 0;
		Image wide = extended(im, c.code, w, h);
		ASSERT_NE(wide, nullptr) << c.code;
		ASSERT_EQ(w, im.width + 2 * c.cols);
		ASSERT_EQ(h, im.height + 2 * c.rows);
		for (int y = 0; y < im.height; ++y)
			ASSERT_EQ(std::memcmp(wide.get()[y + c.rows] + c.cols, &im.pixels[size_t(y) * im.width],
					      size_t(im.width)),
				  0)
				<< "code " << c.code << " row " << y;
	}
	int w = 10, h = 10;
	EXPECT_EQ(dl_predict_boundary_extend(nullptr, &w, &h, 3), nullptr);
}

/* Which network predicts the added lines: a 5 on either side takes the
 * 11-to-5 network, a 3 the 7-to-3 one, anything else the plain one; each
 * with its own weights and work area. */
TEST(BoundaryExtension, CodeChoosesTheNetwork)
{
	using Net = int (*)(const uint8_t *, uint8_t *, int *, int *, int, int, const ml_weight_table *, int32_t *);
	struct Case {
		int code;
		Net net;
		const ml_weight_table *weights;
		size_t work;
	};
	const Case cases[] = {
		{ 3, MLgenerate_edge_7to3, &VGG_WEIGHT_RE528_PREDICT_BOUNDARY_7to3, ML_EDGE_WORK_BYTES },
		{ 5, MLgenerate_edge_11to5, &VGG_WEIGHT_ZE617_PREDICT_BOUNDARY_11to5, ML_EDGE_11TO5_WORK_BYTES },
		{ 22, MLgenerate_edge, &VGG_WEIGHT_RE528_PREDICT_BOUNDARY, ML_EDGE_WORK_BYTES },
	};
	const kvfpgen::Impression im = impressionFor(29);
	for (const Case &c : cases) {
		int w = 0, h = 0;
		Image wide = extended(im, c.code, w, h);
		ASSERT_NE(wide, nullptr) << c.code;
		const int cols = c.code / 10, rows = c.code % 10;
		std::vector<uint8_t> want(size_t(im.width + 2 * cols) * size_t(im.height + 2 * rows));
		std::vector<int32_t> work(c.work / sizeof(int32_t));
		int ww = im.width, wh = im.height;
		ASSERT_EQ(c.net(im.pixels.data(), want.data(), &ww, &wh, rows, cols, c.weights, work.data()), 0);
		ASSERT_EQ(w, ww);
		ASSERT_EQ(h, wh);
		EXPECT_EQ(std::vector<uint8_t>(wide.get()[0], wide.get()[0] + want.size()), want) << "code " << c.code;
	}
}

TEST(BoundaryExtension, RefusesMissingOrNegativeArguments)
{
	int w = 10, h = 10;
	Image small(G3CAllocByteImage(10, 10));
	EXPECT_EQ(dl_predict_boundary_extend(small.get(), &w, &h, -1), nullptr);
	EXPECT_EQ(w, 10);
	EXPECT_EQ(h, 10);
}

/* A record with three blocks of a 40 x 20 image, one overlapping another and
 * one running past the right and bottom edges. */
std::vector<uint8_t> blockRecord()
{
	std::vector<uint8_t> record(G3_BLOCK_RECORD_BYTES);
	const struct {
		uint8_t cls;
		uint16_t offset;
	} blocks[] = { { 2, 0 }, { 1, 10 * 40 + 30 }, { 1, 8 } };
	record[1] = 3;
	for (int i = 0; i < 3; ++i) {
		record[2 + i] = blocks[i].cls;
		record[258 + 2 * i] = uint8_t(blocks[i].offset & 0xff);
		record[259 + 2 * i] = uint8_t(blocks[i].offset >> 8);
	}
	return record;
}

TEST(BlockMaps, ClassesAddUpOverEachBlockAndStopAtTheEdges)
{
	const std::vector<uint8_t> record = blockRecord();
	Image map(set_mlqty_map(record.data(), 40, 20));
	ASSERT_NE(map, nullptr);
	uint8_t *const *m = map.get();
	EXPECT_EQ(m[0][0], 2);
	EXPECT_EQ(m[15][7], 2);
	EXPECT_EQ(m[15][8], 3); /* both blocks */
	EXPECT_EQ(m[0][15], 3);
	EXPECT_EQ(m[0][16], 1);
	EXPECT_EQ(m[0][23], 1);
	EXPECT_EQ(m[0][24], 0);
	EXPECT_EQ(m[16][0], 0);
	EXPECT_EQ(m[10][30], 1);
	EXPECT_EQ(m[19][39], 1);
	EXPECT_EQ(m[9][30], 0);
	EXPECT_EQ(set_mlqty_map(nullptr, 40, 20), nullptr);
}

TEST(BlockMaps, RectanglesInWorkingCoordinates)
{
	Option opt = optionFor(29);
	opt->opt_block_map_mode = 2;
	opt->opt_resample_scale = 1860;
	opt->opt_boundary_code = 3;
	opt->opt_patch_radius = 9;
	std::vector<uint8_t> record(G3_BLOCK_RECORD_BYTES);
	record[1] = 1;
	record[2] = 0;
	const uint16_t offset = 16 * 120 + 32;
	record[258] = uint8_t(offset & 0xff);
	record[259] = uint8_t(offset >> 8);
	g3_bad_block_list list{};
	ASSERT_EQ(count_bad_block(record.data(), 120, 25, nullptr, &list, opt.get()), 0);
	ASSERT_EQ(list.count, 1);
	/* Y = 1860 x 19 = 35340, X = 1860 x 32 = 59520, 15 s = 27900 */
	EXPECT_EQ(list.blocks[0].block_class, 0);
	EXPECT_EQ(list.blocks[0].y0, 25);
	EXPECT_EQ(list.blocks[0].y1, 70);
	EXPECT_EQ(list.blocks[0].x0, 49);
	EXPECT_EQ(list.blocks[0].x1, 94);

	/* inclusive bounds: the corners go, one step outside stays */
	Feature f(g3_alloc_features(4));
	f->keypoint_count = 4;
	const int xy[4][2] = { { 49, 25 }, { 94, 70 }, { 48, 25 }, { 95, 70 } };
	for (int i = 0; i < 4; ++i) {
		f->keypoints[i].x = xy[i][0];
		f->keypoints[i].y = xy[i][1];
		f->keypoints[i].angle = 10;
	}
	g3_remove_bad_area_keypoints(f.get(), nullptr, 0, 0, &list, opt.get());
	ASSERT_EQ(f->keypoint_count, 2);
	EXPECT_EQ(f->keypoints[0].x, 48);
	EXPECT_EQ(f->keypoints[1].x, 95);
	/* the same block of class 1 removes nothing */
	list.blocks[0].block_class = 1;
	for (int i = 0; i < 2; ++i) {
		f->keypoints[i].x = xy[i][0];
		f->keypoints[i].y = xy[i][1];
	}
	g3_remove_bad_area_keypoints(f.get(), nullptr, 0, 0, &list, opt.get());
	EXPECT_EQ(f->keypoint_count, 2);
	EXPECT_EQ(f->keypoints[0].x, 49);
	KSFree(list.blocks);

	opt->opt_block_map_mode = 1;
	uint8_t **map = nullptr;
	ASSERT_EQ(count_bad_block(record.data(), 120, 25, &map, nullptr, opt.get()), 0);
	ASSERT_NE(map, nullptr);
	G3FreeImage(map);
}

/* Cell (i, k) of the partial map is 1 where the flat, bright mask (radius 4,
 * mean 128, deviation 14) marks pixel (8 + 4i, 8 + 4k). */
TEST(PartialMap, SamplesTheMaskEveryFourPixelsFromPixelEight)
{
	const kvfpgen::Impression im = impressionFor(29);
	const int W = 218, H = 56, mw = 50, mh = 10;
	Image resampled(resample_image(im.pixels.data(), im.width, im.height, W, H));
	ASSERT_NE(resampled, nullptr);
	/* a bright flat patch so that the mask has both values */
	for (int y = 20; y < 44; ++y)
		std::memset(resampled.get()[y] + 100, 200, 60);
	Image mask(G3CAllocByteImage(W, H));
	ASSERT_EQ(get_partial_mask(mask.get(), resampled.get(), W, H, 4, 128, 14), 0);
	Image map(GetPartialMap(resampled.get(), W, H, mw, mh));
	ASSERT_NE(map, nullptr);
	int ones = 0;
	for (int i = 0; i < mh; ++i)
		for (int k = 0; k < mw; ++k) {
			ASSERT_EQ(map.get()[i][k], mask.get()[8 + 4 * i][8 + 4 * k] ? 1 : 0) << i << "," << k;
			ones += map.get()[i][k];
		}
	EXPECT_GT(ones, 0);
	EXPECT_LT(ones, mw * mh);
}

TEST(BlockMaps, ModeOneRemovesKeypointsOnCellsOfClassZero)
{
	Option opt = optionFor(29);
	opt->opt_block_map_mode = 1;
	opt->opt_resample_scale = 2048; /* working = 2 x source */
	opt->opt_boundary_code = 12;	/* 1 column, 2 rows */
	Image map(G3CAllocByteImage(10, 8));
	for (int y = 0; y < 8; ++y)
		std::memset(map.get()[y], 1, 10);
	map.get()[3][4] = 0;
	Feature f(g3_alloc_features(3));
	f->keypoint_count = 3;
	/* (10, 10) -> column 5 - 1 = 4, row 5 - 2 = 3: bad. (12, 10) -> column 5:
	 * good. (1, 1) -> outside the map: kept. */
	const int xy[3][2] = { { 10, 10 }, { 12, 10 }, { 1, 1 } };
	for (int i = 0; i < 3; ++i) {
		f->keypoints[i].x = xy[i][0];
		f->keypoints[i].y = xy[i][1];
	}
	g3_remove_bad_area_keypoints(f.get(), map.get(), 10, 8, nullptr, opt.get());
	ASSERT_EQ(f->keypoint_count, 2);
	EXPECT_EQ(f->keypoints[0].x, 12);
	EXPECT_EQ(f->keypoints[1].x, 1);
}

TEST(BoundaryFilter, KeypointsInThePredictedMarginLoseTheirResponse)
{
	Option opt = optionFor(23);
	opt->opt_boundary_code = 3;
	opt->opt_resample_scale = 1860;
	opt->opt_patch_radius = 9;
	/* row margin 9 + 3 x 1860 / 1024 = 14, column margin 9 */
	Feature f(g3_alloc_features(5));
	f->keypoint_count = 5;
	const int xy[5][2] = { { 50, 12 }, { 50, 14 }, { 50, 42 }, { 50, 43 }, { 8, 20 } };
	for (int i = 0; i < 5; ++i) {
		f->keypoints[i].x = xy[i][0];
		f->keypoints[i].y = xy[i][1];
		f->keypoints[i].response = 500;
	}
	g3_filter_boundary_keypoints(f.get(), opt.get(), 218, 56);
	EXPECT_EQ(f->keypoint_count, 5);
	EXPECT_EQ(f->keypoints[0].response, 0);
	EXPECT_EQ(f->keypoints[1].response, 500);
	EXPECT_EQ(f->keypoints[2].response, 500); /* 56 - 14 = 42 is inside */
	EXPECT_EQ(f->keypoints[3].response, 0);
	EXPECT_EQ(f->keypoints[4].response, 0);

	/* scale 1920: 3 x 1920 / 1024 = 5.6 truncates to 5, a margin of 14 */
	opt->opt_resample_scale = 1920;
	for (int i = 0; i < 5; ++i)
		f->keypoints[i].response = 500;
	g3_filter_boundary_keypoints(f.get(), opt.get(), 218, 56);
	EXPECT_EQ(f->keypoints[0].response, 0);
	EXPECT_EQ(f->keypoints[1].response, 500);
	EXPECT_EQ(f->keypoints[2].response, 500);
}

TEST(Extract, RefusesMissingOutputOrOptionBeforeTouchingAnything)
{
	Option opt = optionFor(29);
	g3_feature *out = nullptr;
	EXPECT_EQ(g3_extract(nullptr, 120, 25, nullptr, opt.get()), -1002);
	EXPECT_EQ(g3_extract(nullptr, 120, 25, &out, nullptr), -1002);
	EXPECT_EQ(g3_extract(nullptr, 120, 25, &out, opt.get()), -1008);
	Image image(G3CAllocByteImage(120, 25));
	EXPECT_EQ(g3_extract(image.get(), 0, 25, &out, opt.get()), -1008);
	EXPECT_EQ(g3_extract(image.get(), 120, 5000, &out, opt.get()), -1008);
	EXPECT_EQ(out, nullptr);
}

TEST(Extract, FlatImagesHaveNoKeypoint)
{
	for (int type : { 29, 19 }) {
		for (uint8_t grey : { uint8_t(0), uint8_t(128), uint8_t(255) }) {
			Option opt = optionFor(type);
			const int w = type == 29 ? 120 : 57, h = type == 29 ? 25 : 46;
			Image image(G3AllocByteImage(w, h));
			std::memset(image.get()[0], grey, size_t(w) * h);
			g3_feature *out = nullptr;
			EXPECT_EQ(g3_extract(image.get(), w, h, &out, opt.get()), -1001) << type << " " << int(grey);
			EXPECT_EQ(out, nullptr);
		}
	}
}

TEST(Extract, Type29CarriesItsPicturesAndDarkShareQuality)
{
	Option opt = optionFor(29);
	const kvfpgen::Impression im = impressionFor(29);
	ASSERT_EQ(im.width, 120);
	ASSERT_EQ(im.height, 25);
	Image reference = imageOf(im.pixels, im.width, im.height);
	int32_t dark = -1;
	ASSERT_EQ(count_dark_percentage_bias(nullptr, reference.get(), 120, 25, 3, 128, 10, 2, &dark), 0);

	Image image = imageOf(im.pixels, im.width, im.height);
	g3_feature *raw = nullptr;
	ASSERT_EQ(g3_extract(image.get(), 120, 25, &raw, opt.get()), 0);
	Feature f(raw);
	EXPECT_GE(f->keypoint_count, 11);
	EXPECT_EQ(f->width, 218);
	EXPECT_EQ(f->height, 56);
	EXPECT_NE(f->image, nullptr);
	EXPECT_NE(f->mask_map, nullptr);
	EXPECT_NE(f->uniqueness_map, nullptr);
	EXPECT_EQ(f->mask_width, 50);
	EXPECT_EQ(f->mask_height, 10);
	EXPECT_EQ(f->quality, 100 - dark);
	EXPECT_EQ(f->descriptor_type, opt->opt_descriptor_type);
	int nearEdge = 0;
	for (int i = 0; i < f->keypoint_count; ++i) {
		ASSERT_GE(f->keypoints[i].angle, 0);
		ASSERT_LT(f->keypoints[i].x, 218);
		ASSERT_LT(f->keypoints[i].y, 56);
		/* no boundary filter for this type: even keypoints within the
		 * predicted rows keep their response */
		EXPECT_GT(f->keypoints[i].response, 0) << i;
		nearEdge += f->keypoints[i].y < 14 || f->keypoints[i].y > 56 - 14;
	}
	EXPECT_GT(nearEdge, 0);
	for (int i = 0; i < 10; ++i)
		for (int k = 0; k < 50; ++k)
			ASSERT_LE(f->mask_map[i][k], 1);
}

TEST(Extract, Type19GradesBlocksAndKeepsNoPictures)
{
	Option opt = optionFor(19);
	const kvfpgen::Impression im = impressionFor(19);
	ASSERT_EQ(im.width, 57);
	ASSERT_EQ(im.height, 46);
	const int grade = MLfinger_detect_three_type_16(im.pixels.data(), 57, 46, 57 >> 4, 46 >> 4,
							&VGG_WEIGHT_BLOCK_QTY_RE528, nullptr);
	Image image = imageOf(im.pixels, im.width, im.height);
	g3_feature *raw = nullptr;
	ASSERT_EQ(g3_extract(image.get(), 57, 46, &raw, opt.get()), 0);
	Feature f(raw);
	EXPECT_EQ(f->width, 107);
	EXPECT_EQ(f->height, 86);
	EXPECT_EQ(f->image, nullptr);
	EXPECT_EQ(f->mask_map, nullptr);
	EXPECT_EQ(f->uniqueness_map, nullptr);
	EXPECT_EQ(f->quality, grade);
	EXPECT_LE(f->percentage, 128);
}

TEST(Extract, CoverageStaysAtItsStartWithoutACoverageMeasure)
{
	Option opt = optionFor(19);
	opt->opt_percentage_method = 0;
	const kvfpgen::Impression im = impressionFor(19);
	Image image = imageOf(im.pixels, im.width, im.height);
	g3_feature *raw = nullptr;
	ASSERT_EQ(g3_extract(image.get(), 57, 46, &raw, opt.get()), 0);
	Feature f(raw);
	EXPECT_EQ(f->percentage, 128);
}

/* The pipeline of a type-19 image step by step, with the arguments each
 * step takes: the intensity step, the block-quality score, resampling to
 * 107 x 86, the coverage measure on the resampled image, the contrast step,
 * the 0..8192 conversion, the 1-D Gaussian and the detector. */
struct Stages {
	int p = 128, q = 0;
	Feature f;
};

Stages byStages(const kvfpgen::Impression &im, const g3_option *opt)
{
	Stages out;
	Image img = imageOf(im.pixels, im.width, im.height);
	const int w = im.width, h = im.height, W = 107, H = 86;
	if (opt->opt_intensity_method == 1) {
		EXPECT_EQ(intensity_normalize(img.get(), w, h, 5), 0);
	} else if (opt->opt_intensity_method == 2) {
		EXPECT_EQ(background_subtraction(img.get(), w, h, 7), 0);
	}
	out.q = MLfinger_detect_three_type_16(img.get()[0], w, h, w >> 4, h >> 4, &VGG_WEIGHT_BLOCK_QTY_RE528, nullptr);
	Image resampled(resample_image(img.get()[0], w, h, W, H));
	uint8_t **kind = G3CAllocByteImage(W, H);
	int32_t p = 128;
	if (opt->opt_percentage_method == 1) {
		EXPECT_EQ(count_percentage(resampled.get(), W, H, kind, &p), 0);
	} else if (opt->opt_percentage_method == 2) {
		EXPECT_EQ(count_percentage_bsd(resampled.get(), W, H, kind, &p), 0);
	}
	out.p = p;
	if (opt->opt_contrast_method == 1) {
		max_min_normalize(resampled.get(), W, H);
	} else {
		EXPECT_EQ(moving_normalize(resampled.get(), W, H, opt->opt_moving_norm_a, opt->opt_moving_norm_b,
					   opt->opt_moving_norm_c),
			  0);
	}
	g3_extract_context *ctx = alloc_extract(opt);
	ctx->width = W;
	ctx->height = H;
	ctx->kind_map = kind;
	ctx->smoothed = convert_to(resampled.get(), W, H);
	EXPECT_EQ(opt->opt_smooth_method, 2);
	EXPECT_EQ(gaussian_1D_convolution(ctx->smoothed, nullptr, opt->opt_smooth_strength), 0);
	out.f.reset(feature_detection(ctx, opt));
	free_extract(ctx);
	return out;
}

TEST(Extract, RunsItsStepsWithTheirArguments)
{
	const struct {
		const char *what;
		std::function<void(g3_option *)> set;
	} cases[] = {
		{ "defaults", [](g3_option *) {} },
		{ "intensity normalisation", [](g3_option *o) { o->opt_intensity_method = 1; } },
		{ "background subtraction", [](g3_option *o) { o->opt_intensity_method = 2; } },
		{ "min-max contrast", [](g3_option *o) { o->opt_contrast_method = 1; } },
		{ "background-cell coverage", [](g3_option *o) { o->opt_percentage_method = 2; } },
		{ "strength 18", [](g3_option *o) { o->opt_smooth_strength = 18; } },
	};
	/* the finger leaves the right third of the sensor */
	kvfpgen::Impression im = impressionFor(19);
	for (int y = 0; y < im.height; ++y)
		for (int x = 38; x < im.width; ++x)
			im.pixels[size_t(y) * im.width + x] = 255;
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		Option opt = optionFor(19);
		c.set(opt.get());
		const Stages want = byStages(im, opt.get());
		ASSERT_NE(want.f, nullptr);
		Image image = imageOf(im.pixels, im.width, im.height);
		g3_feature *raw = nullptr;
		ASSERT_EQ(g3_extract(image.get(), im.width, im.height, &raw, opt.get()), 0);
		Feature f(raw);
		EXPECT_EQ(f->percentage, want.p);
		EXPECT_EQ(f->quality, want.q);
		ASSERT_EQ(f->keypoint_count, want.f->keypoint_count);
		for (int i = 0; i < f->keypoint_count; ++i) {
			const g3_keypoint &a = f->keypoints[i], &b = want.f->keypoints[i];
			ASSERT_EQ(a.x, b.x) << i;
			ASSERT_EQ(a.y, b.y) << i;
			ASSERT_EQ(a.angle, b.angle) << i;
			ASSERT_EQ(a.kind, b.kind) << i;
			ASSERT_EQ(a.response, b.response) << i;
			ASSERT_EQ(std::memcmp(a.descriptor, b.descriptor, sizeof a.descriptor), 0) << i;
		}
	}
}

/* Uniqueness 1 asks for no map (only 2 builds one); a widened type-19 image
 * is graded after the widening, a widened type-35 one not at all. */
TEST(Extract, UniquenessMapAndGradeFollowTheirSettings)
{
	const kvfpgen::Impression im = impressionFor(19);
	{
		Option opt = optionFor(19);
		opt->opt_uniqueness = 1;
		Image image = imageOf(im.pixels, im.width, im.height);
		g3_feature *raw = nullptr;
		ASSERT_EQ(g3_extract(image.get(), im.width, im.height, &raw, opt.get()), 0);
		Feature f(raw);
		EXPECT_EQ(f->uniqueness_map, nullptr);
		EXPECT_EQ(f->keypoints[0].uniqueness, 0);
	}
	int w = 0, h = 0;
	Image wide = extended(im, 3, w, h);
	ASSERT_NE(wide, nullptr);
	const int grade =
		MLfinger_detect_three_type_16(wide.get()[0], w, h, w >> 4, h >> 4, &VGG_WEIGHT_BLOCK_QTY_RE528, nullptr);
	for (const int type : { 19, 35 }) {
		Option opt = optionFor(19);
		opt->opt_sensor_type = type;
		opt->opt_boundary_code = 3;
		Image image = imageOf(im.pixels, im.width, im.height);
		g3_feature *raw = nullptr;
		ASSERT_EQ(g3_extract(image.get(), im.width, im.height, &raw, opt.get()), 0) << type;
		Feature f(raw);
		EXPECT_EQ(f->quality, type == 19 ? grade : 0) << type;
	}
}

/* A print beside a flat grey patch of exactly 127 (the image holding 0 and
 * 255, so the stretch keeps it): the patch is dark below level 128, and
 * most of the image is bright, so Otsu does not lower the level. The wet
 * method grades the same image by its wet share instead. */
TEST(Extract, Type29GradesByTheDarkOrWetShare)
{
	const kvfpgen::Impression im = impressionFor(29);
	std::vector<uint8_t> pixels(im.pixels.size());
	for (int y = 0; y < 25; ++y)
		for (int x = 0; x < 120; ++x)
			pixels[size_t(y) * 120 + x] =
				x >= 80 ? 127 : uint8_t(128 + im.pixels[size_t(y) * 120 + x] / 2);
	pixels[0] = 0;
	pixels[1] = 255;
	Image reference = imageOf(pixels, 120, 25);
	int32_t dark = -1, wet = -1;
	ASSERT_EQ(count_dark_percentage_bias(nullptr, reference.get(), 120, 25, 3, 128, 10, 2, &dark), 0);
	ASSERT_EQ(get_wet_percentage(reference.get(), 120, 25, &wet), 0);
	ASSERT_GT(dark, 20);
	ASSERT_NE(dark, wet);
	for (const int method : { 0, 1 }) {
		Option opt = optionFor(29);
		opt->opt_wet_dark_method = method;
		Image image = imageOf(pixels, 120, 25);
		g3_feature *raw = nullptr;
		ASSERT_EQ(g3_extract(image.get(), 120, 25, &raw, opt.get()), 0) << method;
		Feature f(raw);
		EXPECT_EQ(f->quality, 100 - (method == 0 ? dark : wet)) << method;
	}
}

/* Type 23 with block rectangles: the blocks are graded on the raw image
 * over a grid of width / 16 + 1 by height / 16 + 1 blocks (the last ones
 * running past the edges), and the keypoints inside a bad block's
 * rectangle are dropped from what the same extraction keeps without. */
TEST(Extract, Type23DropsKeypointsInBadBlocks)
{
	kvfpgen::Impression im = impressionFor(29);
	/* the finger leaves the lowest rows black */
	for (size_t i = size_t(14) * 120; i < im.pixels.size(); ++i)
		im.pixels[i] = 0;
	Option opt = optionFor(23);
	g3_feature *raw = nullptr;
	Image plain = imageOf(im.pixels, im.width, im.height);
	ASSERT_EQ(g3_extract(plain.get(), im.width, im.height, &raw, opt.get()), 0);
	Feature all(raw);

	std::vector<uint8_t> record(G3_BLOCK_RECORD_BYTES);
	MLfinger_detect_three_type_616_16(im.pixels.data(), 120, 25, 8, 2, &VGG_WEIGHT_BLOCK_QTY_RO616,
					  reinterpret_cast<ml_blocks_result *>(record.data()));
	ASSERT_EQ(record[1], 16);
	opt->opt_block_map_mode = 2;
	g3_bad_block_list list{};
	ASSERT_EQ(count_bad_block(record.data(), 120, 25, nullptr, &list, opt.get()), 0);
	std::vector<std::pair<int, int>> want;
	for (int i = 0; i < all->keypoint_count; ++i) {
		const g3_keypoint &k = all->keypoints[i];
		bool bad = false;
		for (int b = 0; b < list.count; ++b) {
			const g3_bad_block &r = list.blocks[b];
			bad = bad || (r.block_class == 0 && k.x >= r.x0 && k.x <= r.x1 && k.y >= r.y0 && k.y <= r.y1);
		}
		if (!bad)
			want.emplace_back(k.x, k.y);
	}
	KSFree(list.blocks);
	ASSERT_LT(want.size(), size_t(all->keypoint_count));

	Image image = imageOf(im.pixels, im.width, im.height);
	ASSERT_EQ(g3_extract(image.get(), im.width, im.height, &raw, opt.get()), 0);
	Feature f(raw);
	std::vector<std::pair<int, int>> got;
	for (int i = 0; i < f->keypoint_count; ++i)
		got.emplace_back(f->keypoints[i].x, f->keypoints[i].y);
	EXPECT_EQ(got, want);
}

/* With the option set the pipeline owns the caller's image: released on
 * success and on failure alike (the leak checker sees any left over). */
TEST(Extract, ReleasesTheSourceImageWhenAsked)
{
	Option opt = optionFor(19);
	opt->opt_free_source_image = 1;
	const kvfpgen::Impression im = impressionFor(19);
	uint8_t **image = G3AllocByteImage(57, 46);
	std::memcpy(image[0], im.pixels.data(), im.pixels.size());
	g3_feature *raw = nullptr;
	ASSERT_EQ(g3_extract(image, 57, 46, &raw, opt.get()), 0);
	g3_free_features(raw);
	uint8_t **flat = G3CAllocByteImage(57, 46);
	EXPECT_EQ(g3_extract(flat, 57, 46, &raw, opt.get()), -1001);
}

/* Every allocation the pipeline makes may fail: each failure ends the call
 * with an error and no feature, and nothing leaks. */
TEST(Extract, EveryAllocationFailureIsAnError)
{
	for (int type : { 29, 19 }) {
		Option opt = optionFor(type);
		const kvfpgen::Impression im = impressionFor(type);
		int failures = 0;
		for (long n = 0; n < 100000; ++n) {
			Image image = imageOf(im.pixels, im.width, im.height);
			g3_feature *raw = nullptr;
			KSAllocFailAfter(n);
			const int rc = g3_extract(image.get(), im.width, im.height, &raw, opt.get());
			KSAllocFailAfter(-1);
			if (rc == 0) {
				g3_free_features(raw);
				break;
			}
			++failures;
			EXPECT_LT(rc, 0);
			EXPECT_EQ(raw, nullptr);
		}
		EXPECT_GT(failures, 0);
	}
}

} // namespace
