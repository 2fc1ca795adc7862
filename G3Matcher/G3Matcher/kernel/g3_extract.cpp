/*
 * Turns one raw byte image into a feature of keypoints. g3_extract runs its steps in a fixed
 * order: an optional block-quality record for sensor type 23, a wet or dark measure, intensity
 * normalisation, widening by a boundary network, resampling by opt_resample_scale/1024, a partial
 * mask map, a coverage percentage, contrast normalisation, conversion to a smoothed matrix and
 * keypoint detection. It then clears keypoints near the widened border and in bad blocks.
 * ExtractWork owns each intermediate buffer so an early return frees it; a buffer handed to the
 * context or the feature is nulled in it first.
 */
#include "g3_extract.h"

#include <climits>
#include <initializer_list>
#include <cstring>

#include "g3_base.h"
#include "g3_conv.h"
#include "g3_fixed.h"
#include "g3_img_coverage.h"
#include "g3_img_normalize.h"
#include "g3_img_wet.h"
#include "g3_keypoint.h"
#include "g3_pair.h"
#include "models/BlockQualityModels.h"
#include "models/EdgeModels.h"
#include "weights/WeightTables.h"

namespace {

// Byte offsets inside the block-quality record.
constexpr size_t kRecordCount = 1;
constexpr size_t kRecordClasses = 2;
constexpr size_t kRecordOffsets = 258;
constexpr int kRecordMaxBlocks = 256;
constexpr int kBlockSide = 16;

// Block count from byte 1, capped at 256 to stay inside the class and offset arrays.
int blockCount(const uint8_t *record)
{
	const int n = record[kRecordCount];
	return n < kRecordMaxBlocks ? n : kRecordMaxBlocks;
}

int blockOffset(const uint8_t *record, int i)
{
	// Offset i is a little-endian 16-bit value at 258 + 2i, just past the 256 class bytes that
	// start at byte 2.
	const uint8_t *p = record + kRecordOffsets + 2 * size_t(i);
	return p[0] | (p[1] << 8);
}

// Largest image side the pipeline takes.
constexpr int kMaxSide = 1024;
constexpr int kMapMargin = 16;
constexpr int kMapStep = 4;

// What one extraction owns until it hands the feature out.
struct ExtractWork {
	uint8_t **source = nullptr; // the caller's image, when it is to be released
	uint8_t **widened = nullptr;
	uint8_t **resampled = nullptr;
	uint8_t **partial = nullptr;
	uint8_t **kind = nullptr;
	uint8_t *record = nullptr;
	uint8_t **blockMap = nullptr;
	g3_bad_block_list blocks = {};
	g3_extract_context *context = nullptr;
	g3_feature *feature = nullptr;

	// Fields are nulled when ownership moves on, so only what is still held here reaches these
	// calls.
	~ExtractWork()
	{
		G3FreeImage(source);
		G3FreeImage(widened);
		G3FreeImage(resampled);
		G3FreeImage(partial);
		G3FreeImage(kind);
		KSFree(record);
		G3FreeImage(blockMap);
		KSFree(blocks.blocks);
		free_extract(context);
		g3_free_features(feature);
	}
};

bool typeIn(int type, std::initializer_list<int> types)
{
	for (int t : types)
		if (t == type)
			return true;
	return false;
}

int measureWetOrDark(uint8_t *const *image, int width, int height, const g3_option *opt, int *p, int *q)
{
	int32_t pct = 0;
	int rc;
	// Methods other than 0 and 1 leave p and q at the caller's values; otherwise q is the
	// complement 100 - pct.
	if (opt->opt_wet_dark_method == 0)
		rc = count_dark_percentage_bias(nullptr, image, width, height, 3, 128, 10, 2, &pct);
	else if (opt->opt_wet_dark_method == 1)
		rc = get_wet_percentage(image, width, height, &pct);
	else
		return 0;
	if (rc != 0)
		return rc;
	*q = 100 - pct;
	*p = pct;
	return 0;
}

int smooth(g3_matrix *m, const g3_option *opt)
{
	// Any other method leaves the matrix unsmoothed.
	switch (opt->opt_smooth_method) {
	case 1:
		return gaussian_2D_convolution(m, m, opt->opt_smooth_strength);
	case 2:
		return gaussian_1D_convolution(m, nullptr, opt->opt_smooth_strength);
	case 3:
		matrix_quick_blur(m, m);
		return 0;
	default:
		return 0;
	}
}

uint8_t clampByte(int v)
{
	return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

} // namespace

extern "C" {

int g3_scaled_length(int length, int scale)
{
	// length·scale/1024 rounded to nearest, positive halves up: 100 at scale 1536 gives (1 +
	// 153600 + 511) >> 10 = 150; results above INT_MAX are capped.
	const int64_t s = int64_t(scale) * length;
	const int64_t v = ((s > 0) + s + 511) >> 10;
	return v > INT_MAX ? INT_MAX : int(v);
}

uint8_t **dl_predict_boundary_extend(uint8_t *const *image, int *width, int *height, int code)
{
	if (!image || !width || !height || code < 0 || *width <= 0 || *height <= 0)
		return nullptr;
	// Columns are packed in tens and rows in units: code 53 widens by 5 columns and 3 rows on each
	// side, giving w + 10 by h + 6.
	const int cols = code / 10;
	const int rows = code % 10;
	int w = *width;
	int h = *height;
	uint8_t **wide = G3CAllocByteImage(w + 2 * cols, h + 2 * rows);
	if (!wide)
		return nullptr;
	size_t workBytes = ML_EDGE_WORK_BYTES;
	const ml_weight_table *weights = &VGG_WEIGHT_RE528_PREDICT_BOUNDARY;
	int (*net)(const uint8_t *, uint8_t *, int *, int *, int, int, const ml_weight_table *, int32_t *) =
		MLgenerate_edge;
	// A 5 on either side picks the 11to5 network and its larger work buffer before the 3 check, so
	// code 53 uses 11to5.
	if (cols == 5 || rows == 5) {
		workBytes = ML_EDGE_11TO5_WORK_BYTES;
		weights = &VGG_WEIGHT_ZE617_PREDICT_BOUNDARY_11to5;
		net = MLgenerate_edge_11to5;
	} else if (cols == 3 || rows == 3) {
		weights = &VGG_WEIGHT_RE528_PREDICT_BOUNDARY_7to3;
		net = MLgenerate_edge_7to3;
	}
	auto *work = static_cast<int32_t *>(KSAlloc(workBytes));
	if (!work) {
		G3FreeImage(wide);
		return nullptr;
	}
	// The network reports the size it wrote through w and h, which is checked against the expected
	// widened size.
	const int rc = net(image[0], wide[0], &w, &h, rows, cols, weights, work);
	KSFree(work);
	// A refused network leaves no widened image; the caller treats it like
	// a shortage of memory.
	if (rc != 0 || w != *width + 2 * cols || h != *height + 2 * rows) {
		G3FreeImage(wide);
		return nullptr;
	}
	*width = w;
	*height = h;
	return wide;
}

uint8_t **GetPartialMap(uint8_t *const *resampled, int width, int height, int map_width, int map_height)
{
	if (!resampled || width <= 0 || height <= 0 || map_width < 0 || map_height < 0)
		return nullptr;
	uint8_t **mask = G3CAllocByteImage(width, height);
	if (!mask)
		return nullptr;
	uint8_t **map = nullptr;
	// When masking fails the map stays null, and null is returned after the mask is freed.
	if (get_partial_mask(mask, resampled, width, height, 4, 128, 14) == 0)
		map = G3CAllocByteImage(map_width, map_height);
	if (map)
		for (int i = 0; i < map_height; ++i)
			for (int k = 0; k < map_width; ++k) {
				// Map cell (i, k) reads the mask at (8 + 4k, 8 + 4i); with the caller's size (W -
				// 16) / 4 each point lies inside, and any point past the mask gives 0.
				const int y = 8 + kMapStep * i;
				const int x = 8 + kMapStep * k;
				map[i][k] = (y < height && x < width && mask[y][x]) ? 1 : 0;
			}
	G3FreeImage(mask);
	return map;
}

uint8_t **set_mlqty_map(const uint8_t *record, int width, int height)
{
	if (!record || width <= 0 || height <= 0)
		return nullptr;
	uint8_t **map = G3CAllocByteImage(width, height);
	if (!map)
		return nullptr;
	const int n = blockCount(record);
	for (int b = 0; b < n; ++b) {
		const int off = blockOffset(record, b);
		// Offsets are row-major in width; each block adds its class to a 16 x 16 square clipped at
		// the edges, so overlapping blocks sum and the byte may wrap.
		const int x0 = off % width;
		const int y0 = off / width;
		const uint8_t cls = record[kRecordClasses + size_t(b)];
		for (int y = y0; y < y0 + kBlockSide && y < height; ++y)
			for (int x = x0; x < x0 + kBlockSide && x < width; ++x)
				map[y][x] = uint8_t(map[y][x] + cls);
	}
	return map;
}

int count_bad_block(const uint8_t *record, int width, int height, uint8_t ***map, g3_bad_block_list *list,
		    const g3_option *opt)
{
	if (!record || !opt || width <= 0 || height <= 0)
		return -1002;
	// Mode 1 builds a per-pixel class map, mode 2 a list of rectangles; any other mode does
	// nothing and returns 0.
	if (opt->opt_block_map_mode == 1) {
		if (!map)
			return -1002;
		*map = set_mlqty_map(record, width, height);
		return *map ? 0 : -1000;
	}
	if (opt->opt_block_map_mode != 2)
		return 0;
	if (!list)
		return -1002;
	const int n = blockCount(record);
	list->count = 0;
	list->blocks = nullptr;
	if (n == 0)
		return 0;
	auto *blocks = static_cast<g3_bad_block *>(KSCAlloc(size_t(n), sizeof(g3_bad_block)));
	if (!blocks)
		return -1000;
	const int64_t s = opt->opt_resample_scale;
	const int64_t rows = opt->opt_boundary_code % 10;
	const int64_t cols = opt->opt_boundary_code / 10;
	const int64_t k = opt->opt_patch_radius;
	for (int b = 0; b < n; ++b) {
		const int64_t off = blockOffset(record, b);
		// Corners move into resampled coordinates: shift by the widening, scale by s/1024, grow by
		// the patch radius, with 15 added for the far edge. Example: s = 1024, code 0, radius 8,
		// offset 5·width + 32 gives rows -3 to 28 and columns 24 to 55.
		const int64_t Y = s * (rows + off / width);
		const int64_t X = s * (cols + off % width);
		g3_bad_block &r = blocks[b];
		r.block_class = record[kRecordClasses + size_t(b)];
		r.y0 = int32_t(Y / 1024 - k);
		r.y1 = int32_t(k + (15 * s + Y) / 1024);
		r.x0 = int32_t(X / 1024 - k);
		r.x1 = int32_t(k + (15 * s + X) / 1024);
	}
	list->count = n;
	list->blocks = blocks;
	return 0;
}

void g3_filter_boundary_keypoints(g3_feature *f, const g3_option *opt, int width, int height)
{
	if (!f || !opt)
		return;
	const int code = opt->opt_boundary_code;
	const int64_t s = opt->opt_resample_scale;
	// Margin is the patch radius plus the scaled widening: radius 8, code 53, s = 1024 gives 11
	// rows and 13 columns.
	const int64_t mr = opt->opt_patch_radius + (code % 10) * s / 1024;
	const int64_t mc = opt->opt_patch_radius + (code / 10) * s / 1024;
	for (int i = 0; i < f->keypoint_count; ++i) {
		g3_keypoint &k = f->keypoints[i];
		// Margin keypoints keep their place but get response 0.
		if (k.y < mr || k.y > height - mr || k.x < mc || k.x > width - mc)
			k.response = 0;
	}
}

void g3_remove_bad_area_keypoints(g3_feature *f, uint8_t *const *block_map, int map_width, int map_height,
				  const g3_bad_block_list *list, const g3_option *opt)
{
	if (!f || !opt)
		return;
	const int64_t s = opt->opt_resample_scale;
	const int rows = opt->opt_boundary_code % 10;
	const int cols = opt->opt_boundary_code / 10;
	for (int i = 0; i < f->keypoint_count; ++i) {
		g3_keypoint &k = f->keypoints[i];
		if (opt->opt_block_map_mode == 1 && block_map && s > 0) {
			// The keypoint is mapped back through scale and widening; only a 0 inside the map
			// revokes it, and points outside the map are kept.
			const int64_t column = int64_t(k.x) * 1024 / s - cols;
			const int64_t row = int64_t(k.y) * 1024 / s - rows;
			if (column >= 0 && column < map_width && row >= 0 && row < map_height &&
			    block_map[row][column] == 0)
				k.angle = -1;
		} else if (opt->opt_block_map_mode == 2 && list && list->blocks) {
			for (int b = 0; b < list->count; ++b) {
				const g3_bad_block &r = list->blocks[b];
				// Only class-0 rectangles revoke; one hit is enough.
				if (r.block_class == 0 && k.x >= r.x0 && k.x <= r.x1 && k.y >= r.y0 && k.y <= r.y1) {
					k.angle = -1;
					break;
				}
			}
		}
	}
	g3_remove_revoked_feature(f);
}

int g3_extract(uint8_t **image, int width, int height, g3_feature **out, const g3_option *opt)
{
	if (!out || !opt)
		return -1002;
	ExtractWork work;
	// With opt_free_source_image the image is owned from here, so every return, the size check
	// below included, releases it.
	if (opt->opt_free_source_image)
		work.source = image;
	if (!image || width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide)
		return -1008;
	const int type = opt->opt_sensor_type;
	// p carries the coverage and q the quality written to the feature; p keeps its earlier value
	// when no percentage method runs.
	int p = 128;
	int q = 0;
	int rc = 0;

	if (opt->opt_block_map_mode != 0 && type == 23) {
		work.record = static_cast<uint8_t *>(KSAlloc(G3_BLOCK_RECORD_BYTES));
		if (!work.record)
			return -1000;
		MLfinger_detect_three_type_616_16(image[0], width, height, width / 16 + 1, height / 16 + 1,
						  &VGG_WEIGHT_BLOCK_QTY_RO616,
						  reinterpret_cast<ml_blocks_result *>(work.record));
		rc = count_bad_block(work.record, width, height, &work.blockMap, &work.blocks, opt);
		if (rc != 0)
			return rc;
	}
	if (type == 23 || type == 29) {
		rc = measureWetOrDark(image, width, height, opt, &p, &q);
		if (rc != 0)
			return rc;
	}
	if (opt->opt_intensity_method == 1)
		rc = intensity_normalize(image, width, height, 5);
	else if (opt->opt_intensity_method == 2)
		rc = background_subtraction(image, width, height, 7);
	if (rc != 0)
		return rc;

	uint8_t **source = image;
	int w = width;
	int h = height;
	if (opt->opt_boundary_code > 0) {
		work.widened = dl_predict_boundary_extend(image, &w, &h, opt->opt_boundary_code);
		if (!work.widened)
			return -1000;
		source = work.widened;
		// q comes from the block-quality network unless the type was measured above; with
		// widening, type 35 is skipped too.
		if (!typeIn(type, { 23, 29, 35 }))
			q = MLfinger_detect_three_type_16(source[0], w, h, w >> 4, h >> 4, &VGG_WEIGHT_BLOCK_QTY_RE528,
							  nullptr);
	} else if (type != 23 && type != 29) {
		q = MLfinger_detect_three_type_16(source[0], w, h, w >> 4, h >> 4, &VGG_WEIGHT_BLOCK_QTY_RE528, nullptr);
	}

	const int W = g3_scaled_length(w, opt->opt_resample_scale);
	const int H = g3_scaled_length(h, opt->opt_resample_scale);
	// The resampled size must be positive and at most four times the largest input side.
	if (W < 1 || H < 1 || W > 4 * kMaxSide || H > 4 * kMaxSide)
		return -1008;
	work.resampled = resample_image(source[0], w, h, W, H);
	// Widened and source images are freed once resampling has run, before its result is checked.
	G3FreeImage(work.widened);
	work.widened = nullptr;
	G3FreeImage(work.source);
	work.source = nullptr;
	if (!work.resampled)
		return -1000;

	const int mw = W > kMapMargin ? (W - kMapMargin) / kMapStep : 0;
	const int mh = H > kMapMargin ? (H - kMapMargin) / kMapStep : 0;
	// Only types 23, 29 and 35 get a partial map; for others mask_map stays null while the mask
	// size is still set.
	if (typeIn(type, { 23, 29, 35 })) {
		work.partial = GetPartialMap(work.resampled, W, H, mw, mh);
		if (!work.partial)
			return -1000;
	}

	work.kind = G3CAllocByteImage(W, H);
	if (!work.kind)
		return -1000;
	int32_t coverage = p;
	if (opt->opt_percentage_method == 1)
		rc = count_percentage(work.resampled, W, H, work.kind, &coverage);
	else if (opt->opt_percentage_method == 2)
		rc = count_percentage_bsd(work.resampled, W, H, work.kind, &coverage);
	if (rc != 0)
		return rc;
	p = coverage;

	if (opt->opt_contrast_method == 1) {
		max_min_normalize(work.resampled, W, H);
	} else if (opt->opt_contrast_method == 2) {
		rc = moving_normalize(work.resampled, W, H, opt->opt_moving_norm_a, opt->opt_moving_norm_b,
				      opt->opt_moving_norm_c);
		if (rc != 0)
			return rc;
	}

	work.context = alloc_extract(opt);
	if (!work.context)
		return -1000;
	g3_extract_context *ctx = work.context;
	ctx->width = W;
	ctx->height = H;
	ctx->kind_map = work.kind;
	// The kind map now belongs to the context and is no longer freed here.
	work.kind = nullptr;
	ctx->smoothed = convert_to(work.resampled, W, H);
	if (!ctx->smoothed)
		return -1000;
	// The resampled bytes are lent to the context only for the learned descriptor and taken back
	// after detection, so they are freed once, here.
	if (opt->opt_ml_descriptor == 1)
		ctx->resampled = work.resampled;
	rc = smooth(ctx->smoothed, opt);
	if (rc != 0)
		return rc;

	work.feature = feature_detection(ctx, opt);
	ctx->resampled = nullptr;
	G3FreeImage(work.resampled);
	work.resampled = nullptr;
	if (!work.feature)
		return -1000;
	g3_feature *f = work.feature;
	// A feature without keypoints fails with -1001 and is freed with the work.
	if (f->keypoint_count <= 0)
		return -1001;

	f->width = uint16_t(W);
	f->height = uint16_t(H);
	f->descriptor_type = uint8_t(opt->opt_descriptor_type);
	f->percentage = clampByte(p);
	f->quality = clampByte(q);
	if (opt->opt_match_redescribe != 0) {
		f->image = static_cast<uint8_t *>(KSAlloc(size_t(W) * size_t(H)));
		if (!f->image)
			return -1000;
		reverse_to(ctx->smoothed, f->image);
	}
	f->mask_map = work.partial;
	work.partial = nullptr;
	f->mask_width = mw;
	f->mask_height = mh;
	if (opt->opt_uniqueness == 2 && create_uniqueness_map(f) != 0)
		return -1000;

	if (opt->opt_boundary_code != 0 && typeIn(type, { 23, 35, 36 }))
		g3_filter_boundary_keypoints(f, opt, W, H);
	if (opt->opt_block_map_mode != 0)
		g3_remove_bad_area_keypoints(f, work.blockMap, width, height, &work.blocks, opt);

	*out = f;
	// Ownership passes to *out; nulling keeps the destructor from freeing it.
	work.feature = nullptr;
	return 0;
}

} // extern "C"
