/* The extraction pipeline: working sizes, boundary extension, block maps,
 * the keypoint filters and whole extractions of generated and flat images. */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "FingerprintGenerator.h"
#include "g3_base.h"
#include "g3_extract.h"
#include "g3_img_wet.h"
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
		Image src = imageOf(im.pixels, im.width, im.height);
		int w = im.width, h = im.height;
		Image wide(dl_predict_boundary_extend(src.get(), &w, &h, c.code));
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
	KSFree(list.blocks);

	opt->opt_block_map_mode = 1;
	uint8_t **map = nullptr;
	ASSERT_EQ(count_bad_block(record.data(), 120, 25, &map, nullptr, opt.get()), 0);
	ASSERT_NE(map, nullptr);
	G3FreeImage(map);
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
	for (int i = 0; i < f->keypoint_count; ++i) {
		ASSERT_GE(f->keypoints[i].angle, 0);
		ASSERT_LT(f->keypoints[i].x, 218);
		ASSERT_LT(f->keypoints[i].y, 56);
	}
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
