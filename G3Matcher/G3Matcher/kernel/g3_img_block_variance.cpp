/*
 * Measures texture dispersion: check_vdm_sbsd copies and smooths the pixels, multiplies them by 4
 * in eight bits, lets count_stddev_map take the variance of each 6 x 6 block, and returns the
 * variance of those block values. When a mask is given, draw_map_mask paints each block's value
 * into its square through mark_square.
 */
#include "g3_img_block_variance.h"

#include <string.h>

#include "g3_base.h"
#include "g3_img_filter.h"
#include "g3_img_internal.h"

namespace {

using g3img::kBadArgument;
using g3img::kOutOfMemory;

constexpr int kB = G3_VARIANCE_BLOCK;

} // namespace

extern "C" {

int check_vdm_sbsd(const uint8_t *pixels, int width, int height, uint8_t *mask, int32_t *dispersion)
{
	if (!pixels || !dispersion || width < 1 || height < 1)
		return kBadArgument;
	uint8_t **smoothed = G3AllocByteImage(width, height);
	// Only tried when smoothed exists, so one null test covers both allocations.
	uint8_t **copy = smoothed ? G3AllocByteImage(width, height) : nullptr;
	if (!copy) {
		G3FreeImage(smoothed);
		return kOutOfMemory;
	}
	const size_t n = size_t(width) * size_t(height);
	memcpy(copy[0], pixels, n);
	int rc = G3SmoothImage(smoothed, copy, width, height, 1);
	uint8_t *map = nullptr;
	int32_t mapWidth = 0, mapHeight = 0;
	if (rc == 0) {
		// Amplified by 4 in eight bits: values of 64 and more wrap around.
		for (size_t i = 0; i < n; ++i)
			smoothed[0][i] = uint8_t(smoothed[0][i] * 4);
		// No whole-image variance is asked for here.
		map = count_stddev_map(smoothed[0], width, height, nullptr, &mapWidth, &mapHeight);
		if (!map)
			rc = kOutOfMemory;
	}
	if (rc == 0) {
		// An image under 6 x 6 has no blocks: nothing is uneven.
		const int64_t entries = int64_t(mapWidth) * mapHeight;
		int64_t value = 0;
		if (entries > 0) {
			int64_t sum = 0;
			for (int64_t i = 0; i < entries; ++i)
				sum += map[i];
			// Means are truncated: a map of 10 and 20 has mean 15, squares 25 + 25 and a
			// dispersion of 25.
			const int64_t mean = sum / entries;
			int64_t squares = 0;
			for (int64_t i = 0; i < entries; ++i)
				squares += (map[i] - mean) * (map[i] - mean);
			value = squares / entries;
		}
		if (mask)
			draw_map_mask(mask, width, height, map, mapWidth, mapHeight);
		*dispersion = int32_t(value);
	}
	KSFree(map);
	G3FreeImage(smoothed);
	G3FreeImage(copy);
	return rc;
}

uint8_t *count_stddev_map(const uint8_t *pixels, int width, int height, int32_t *image_variance,
			  int32_t *map_width, int32_t *map_height)
{
	if (!pixels || !map_width || !map_height || width < 1 || height < 1)
		return nullptr;
	// Leftover columns and rows are never read: a width of 20 gives 3 blocks over 18 columns.
	const int across = width / kB, down = height / kB;
	// At least one byte, so an empty map is not taken for a failure.
	const size_t entries = size_t(across) * size_t(down);
	uint8_t *map = static_cast<uint8_t *>(KSAlloc(entries ? entries : 1));
	if (!map)
		return nullptr;
	for (int by = 0; by < down; ++by)
		for (int bx = 0; bx < across; ++bx) {
			int32_t sum = 0;
			for (int r = 0; r < kB; ++r)
				for (int c = 0; c < kB; ++c)
					sum += pixels[size_t(by * kB + r) * width + bx * kB + c];
			// A block sum is at most 36 x 255 = 9180, so 32 bits hold it and its squares.
			const int32_t mean = sum / (kB * kB);
			int32_t squares = 0;
			for (int r = 0; r < kB; ++r)
				for (int c = 0; c < kB; ++c) {
					const int32_t d = pixels[size_t(by * kB + r) * width + bx * kB + c] - mean;
					squares += d * d;
				}
			const int32_t v = squares / (kB * kB);
			// Capped at 255 so it fits one map byte.
			map[size_t(by) * across + bx] = uint8_t(v < 255 ? v : 255);
		}
	*map_width = across;
	*map_height = down;
	if (image_variance) {
		const size_t n = size_t(width) * size_t(height);
		int64_t sum = 0;
		for (size_t i = 0; i < n; ++i)
			sum += pixels[i];
		// n is at least 1 here, so the division is defined.
		const int64_t mean = sum / int64_t(n);
		int64_t squares = 0;
		for (size_t i = 0; i < n; ++i)
			squares += (pixels[i] - mean) * (pixels[i] - mean);
		*image_variance = int32_t(squares / int64_t(n));
	}
	return map;
}

void draw_map_mask(uint8_t *mask, int width, int height, const uint8_t *map, int map_width, int map_height)
{
	// A map of other dimensions is ignored rather than scaled.
	if (!mask || !map || width < 1 || height < 1 || map_width != width / kB || map_height != height / kB)
		return;
	for (int r = 0; r < map_height; ++r)
		for (int c = 0; c < map_width; ++c)
			mark_square(mask, width, height, kB * c, kB * r, kB, map[size_t(r) * map_width + c]);
}

void mark_square(uint8_t *pixels, int width, int height, int x, int y, int size, uint8_t fill)
{
	// A square reaching the last column or row is left out.
	if (!pixels || x < 0 || y < 0 || size < 0 || int64_t(x) + size >= width || int64_t(y) + size >= height)
		return;
	for (int r = y; r < y + size; ++r)
		memset(pixels + size_t(r) * width + x, fill, size_t(size));
}

} // extern "C"
