/*
 * Contrast normalisation, resampling and geometric operations on byte images whose row tables
 * point at contiguous rows. stretch does a min-max stretch with a gain in 1/1024. G3NormalizeImage
 * maps each pixel's window of mean ± deviation onto 0..255. moving_normalize builds the mean with
 * G3SmoothImage, then the deviation with G3GetVarImage, and only then calls G3NormalizeImage.
 * background_subtraction and intensity_normalize also use the box filters. resample_image is
 * fixed-point bilinear. crop_image and clip_image take ownership of their input.
 */
#include "g3_img_normalize.h"

#include <string.h>

#include "g3_base.h"
#include "g3_img_filter.h"
#include "g3_img_internal.h"

namespace {

using g3img::kBadArgument;
using g3img::kOutOfMemory;

bool usable(const void *image, int width, int height)
{
	return image && width >= 1 && height >= 1;
}

size_t area(int width, int height)
{
	return size_t(width) * size_t(height);
}

// Both byte images of a step, freed together.
struct ImagePair {
	// second is allocated only when first succeeded, and the destructor passes both to
	// G3FreeImage.
	uint8_t **first = nullptr;
	uint8_t **second = nullptr;
	ImagePair(int width, int height)
	{
		first = G3AllocByteImage(width, height);
		second = first ? G3AllocByteImage(width, height) : nullptr;
	}
	~ImagePair()
	{
		G3FreeImage(first);
		G3FreeImage(second);
	}
	// Copying is deleted so that only one object ever frees the pair.
	ImagePair(const ImagePair &) = delete;
	ImagePair &operator=(const ImagePair &) = delete;
	bool ok() const { return first && second; }
};

// Each pixel is copied before any is rescaled, so out may be the same buffer as in. With lo 10 and
// hi 20, g is 26112: 15 maps to (5 * 26112 + 512) / 1024 = 128, and 20 maps to 255.
void stretch(uint8_t *out, const uint8_t *in, size_t n)
{
	int lo = 255, hi = 0;
	for (size_t i = 0; i < n; ++i) {
		const int p = in[i];
		out[i] = uint8_t(p);
		lo = p < lo ? p : lo;
		hi = p > hi ? p : hi;
	}
	if (hi <= lo)
		return;
	const int g = 261120 / (hi - lo); // 255 in 1/1024
	for (size_t i = 0; i < n; ++i)
		out[i] = uint8_t(((out[i] - lo) * g + 512) / 1024);
}

} // namespace

extern "C" {

void G3MaxMinNorImage(uint8_t **dst, uint8_t *const *src, int width, int height)
{
	if (usable(dst, width, height) && src)
		stretch(dst[0], src[0], area(width, height));
}

void max_min_normalize(uint8_t **image, int width, int height)
{
	if (usable(image, width, height))
		stretch(image[0], image[0], area(width, height));
}

// The window is clipped to 0..255. With mean 100 and deviation 20 it is 80..120, and a pixel of
// 100 maps to 20 * 255 / 40 = 127. A window of zero width leaves the pixel as it was.
void G3NormalizeImage(uint8_t **image, uint8_t *const *mean, uint8_t *const *deviation, int width, int height)
{
	if (!usable(image, width, height) || !mean || !deviation)
		return;
	uint8_t *p = image[0];
	const uint8_t *m = mean[0], *d = deviation[0];
	const size_t n = area(width, height);
	for (size_t i = 0; i < n; ++i) {
		const int lo = m[i] - d[i] > 0 ? m[i] - d[i] : 0;
		const int hi = m[i] + d[i] < 255 ? m[i] + d[i] : 255;
		if (hi == lo)
			continue;
		if (p[i] <= lo)
			p[i] = 0;
		else if (p[i] >= hi)
			p[i] = 255;
		else
			p[i] = uint8_t((p[i] - lo) * 255 / (hi - lo));
	}
}

// The image is written only after both filters succeed. Before that they write only into the
// scratch pair, so a failure leaves the input untouched.
int moving_normalize(uint8_t **image, int width, int height, int smooth_radius, int deviation_radius,
		     int deviation_floor)
{
	if (!usable(image, width, height))
		return kBadArgument;
	ImagePair scratch(width, height);
	if (!scratch.ok())
		return kOutOfMemory;
	uint8_t **mean = scratch.first, **deviation = scratch.second;
	int rc = G3SmoothImage(mean, image, width, height, smooth_radius);
	if (rc == 0)
		rc = G3GetVarImage(deviation, image, mean, width, height, deviation_radius, deviation_floor);
	if (rc == 0)
		G3NormalizeImage(image, mean, deviation, width, height);
	return rc;
}

// Shifts the pixels so that the local average lands on 128: a pixel of 90 with a local mean of 100
// becomes 118.
int background_subtraction(uint8_t **image, int width, int height, int window)
{
	if (!usable(image, width, height))
		return kBadArgument;
	uint8_t **mean = G3AllocByteImage(width, height);
	if (!mean)
		return kOutOfMemory;
	const int rc = G3SmoothImage(mean, image, width, height, window / 2);
	if (rc == 0) {
		uint8_t *p = image[0];
		const uint8_t *m = mean[0];
		const size_t n = area(width, height);
		for (size_t i = 0; i < n; ++i) {
			const int v = p[i] - m[i] + 128;
			p[i] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
		}
	}
	G3FreeImage(mean);
	return rc;
}

// Pixels darker than the bright level L are rescaled so that the local mean darkness, from
// block_avg, is stretched to the largest local darkness f. The result is v = L - (L - p) * f / t:
// with L 200, f 80, t 40 and p 180, v = 160.
int intensity_normalize(uint8_t **image, int width, int height, int window)
{
	if (!usable(image, width, height))
		return kBadArgument;
	const size_t n = area(width, height);
	const uint64_t limit = n / 8;
	uint8_t **dark = G3AllocByteImage(width, height);
	if (!dark)
		return kOutOfMemory;
	uint8_t *p = image[0];
	uint64_t histogram[256] = {};
	for (size_t i = 0; i < n; ++i)
		++histogram[p[i]];
	// Highest level L with more than an eighth of the pixels at or above it.
	int level = 255;
	uint64_t running = histogram[255];
	// With 800 pixels the limit is 100; bins of 0, 60 and 50 at 255, 254 and 253 stop the loop at
	// level 253. If the loop runs past level 0, level falls back to 255.
	while (limit >= running) {
		if (--level < 0) {
			level = 255;
			break;
		}
		running += histogram[level];
	}
	// block_avg works in place, so it gets a copy and p keeps the original pixels.
	memcpy(dark[0], p, n);
	const int rc = block_avg(width, height, dark, level, window / 2);
	if (rc != 0) {
		G3FreeImage(dark);
		return rc;
	}
	const uint8_t *t = dark[0];
	int f = 0;
	for (size_t i = 0; i < n; ++i)
		f = t[i] > f ? t[i] : f;
	for (size_t i = 0; i < n; ++i) {
		// Pixels at or above the level, and pixels with no local darkness, which would divide by
		// zero, are set to the level itself.
		if (t[i] == 0 || p[i] >= level) {
			p[i] = uint8_t(level);
			continue;
		}
		const int v = level - ((level - p[i]) * f) / t[i];
		p[i] = uint8_t(v <= 0 ? 0 : v);
	}
	G3FreeImage(dark);
	return 0;
}

uint8_t **resample_image(const uint8_t *src, int src_width, int src_height, int dst_width, int dst_height)
{
	if (!src || src_width < 1 || src_height < 1 || dst_width < 1 || dst_height < 1)
		return nullptr;
	uint8_t **dst = G3AllocByteImage(dst_width, dst_height);
	if (!dst)
		return nullptr;
	// The scale factors are in 1/1024, and the sample positions below are in 1/2^20: iy is the
	// whole row and fy the fraction in 1/1024. For 100 source rows and 50 output rows, sy = 2048,
	// and output row 1 samples source row 1 with fy 0.
	const int64_t sx = int64_t(src_width) * 1024 / dst_width;
	const int64_t sy = int64_t(src_height) * 1024 / dst_height;
	const int lastRow = src_height - 1, lastColumn = src_width - 1;
	for (int i = 0; i < dst_height; ++i) {
		// Positions in 1/2^20 pixel, sampled at i - 1/2; a strong reduction
		// would put the first sample above row 0, which is clamped to it.
		const int64_t Y = sy * (1024 * int64_t(i) - 512);
		int64_t iy = Y / (1 << 20);
		int fy = int((Y / 1024) % 1024);
		if (iy < 0) {
			iy = 0;
			fy = 0;
		}
		// The last row has no row below it, so its vertical fraction is dropped.
		if (iy >= lastRow) {
			iy = lastRow;
			fy = 0;
		}
		const uint8_t *row = src + size_t(iy) * src_width;
		// below falls back to row itself when there is no vertical fraction, so no read goes past
		// the last row.
		const uint8_t *below = fy > 0 ? row + src_width : row;
		for (int j = 0; j < dst_width; ++j) {
			const int64_t X = sx * (1024 * int64_t(j) - 512);
			int64_t ix = X / (1 << 20);
			int fx = int((X / 1024) % 1024);
			if (ix < 0) {
				ix = 0;
				fx = 0;
			}
			if (ix > lastColumn)
				ix = lastColumn;
			const int a = row[ix], c = below[ix];
			int v;
			// Only vertical interpolation is possible here. The weights sum to 2^20, and adding
			// 2^19 rounds the result.
			if (ix == lastColumn || fx <= 0) {
				v = fy > 0 ? (a * 1024 * (1024 - fy) + c * 1024 * fy + (1 << 19)) / (1 << 20) : a;
			} else {
				const int b = row[ix + 1], d = below[ix + 1];
				// Full bilinear interpolation in 1/2^20. The horizontal-only case works in 1/1024:
				// a = 0, b = 100 and fx = 512 give 50.
				if (fy > 0)
					v = ((a * (1024 - fx) + b * fx) * (1024 - fy) + (c * (1024 - fx) + d * fx) * fy +
					     (1 << 19)) >>
					    20;
				else
					v = ((1024 - fx) * a + fx * b + 512) >> 10;
			}
			dst[i][j] = uint8_t(v);
		}
	}
	return dst;
}

// A 100-row source cropped to 60 rows starts at row 20. The source is freed even when the crop is
// refused and null is returned.
uint8_t **crop_image(uint8_t **image, int src_width, int src_height, int dst_width, int dst_height)
{
	// A window larger than the source would read outside it: refused.
	uint8_t **out = nullptr;
	if (image && dst_width >= 1 && dst_height >= 1 && dst_width <= src_width && dst_height <= src_height)
		out = G3AllocByteImage(dst_width, dst_height);
	if (out) {
		const int top = (src_height - dst_height) / 2, left = (src_width - dst_width) / 2;
		for (int r = 0; r < dst_height; ++r)
			memcpy(out[r], image[top + r] + left, size_t(dst_width));
	}
	G3FreeImage(image);
	return out;
}

// The new width is width - left - right: 100 - 10 - 5 = 85. When the source itself is returned it
// is not freed. When a new image is returned, the source is freed and the caller must not use it
// again.
uint8_t **clip_image(uint8_t **image, int width, int height, int left, int top, int right, int bottom)
{
	if (!image || left < 0 || top < 0 || right < 0 || bottom < 0)
		return image;
	const int64_t w = int64_t(width) - left - right, h = int64_t(height) - top - bottom;
	if (w <= 0 || h <= 0)
		return image;
	uint8_t **out = G3AllocByteImage(int(w), int(h));
	if (!out)
		return image;
	for (int r = 0; r < h; ++r)
		memcpy(out[r], image[top + r] + left, size_t(w));
	G3FreeImage(image);
	return out;
}

void FlipImage(uint8_t **dst, uint8_t *const *src, int width, int height, int kind)
{
	if (!usable(dst, width, height) || !src)
		return;
	const size_t n = area(width, height);
	switch (kind) {
	case G3_FLIP_MIRROR:
		for (int r = 0; r < height; ++r)
			for (int c = 0; c < width; ++c)
				dst[r][c] = src[r][width - 1 - c];
		break;
	case G3_FLIP_UPSIDE_DOWN:
		for (int r = 0; r < height; ++r)
			memcpy(dst[r], src[height - 1 - r], size_t(width));
		break;
	case G3_FLIP_HALF_TURN:
		// Reversing the whole contiguous block mirrors the image and turns it upside down at once.
		// Any other kind value leaves dst untouched.
		for (size_t i = 0; i < n; ++i)
			dst[0][i] = src[0][n - 1 - i];
		break;
	default:
		break;
	}
}

} // extern "C"
