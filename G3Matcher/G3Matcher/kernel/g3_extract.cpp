#include "g3_extract.h"

#include <climits>
#include <cstring>

#include "g3_base.h"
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

int blockCount(const uint8_t *record)
{
	const int n = record[kRecordCount];
	return n < kRecordMaxBlocks ? n : kRecordMaxBlocks;
}

int blockOffset(const uint8_t *record, int i)
{
	const uint8_t *p = record + kRecordOffsets + 2 * size_t(i);
	return p[0] | (p[1] << 8);
}

} // namespace

extern "C" {

int g3_scaled_length(int length, int scale)
{
	const int64_t s = int64_t(scale) * length;
	const int64_t v = ((s > 0) + s + 511) >> 10;
	return v > INT_MAX ? INT_MAX : int(v);
}

uint8_t **dl_predict_boundary_extend(uint8_t *const *image, int *width, int *height, int code)
{
	if (!image || !width || !height || code < 0 || *width <= 0 || *height <= 0)
		return nullptr;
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
	(void)resampled, (void)width, (void)height, (void)map_width, (void)map_height;
	return nullptr;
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

int g3_extract(uint8_t **image, int width, int height, g3_feature **out, const g3_option *opt)
{
	if (!out || !opt)
		return -1002;
	if (!image || width <= 0 || height <= 0)
		return -1008;
	return -1030;
}

} // extern "C"
