/*
 * Estimates finger coverage from 6 x 6 windows. A pass over non-overlapping blocks finds the
 * largest variance, which sets the texture threshold, and the mean sum of the blocks above it,
 * which sets an intensity threshold. A second pass tests a clamped window around every pixel,
 * counts the hits and clears them to 0 in the mask.
 */
#include "IDBlockVariance.h"

#include <string.h>

#include "IDMeasures.h"
#include "core/KsBuffer.h"

namespace {

constexpr int kSide = 6;

struct Window {
	int sum;
	int variance;
};

// The caller keeps x + 6 <= width and y + 6 <= height. The variance is the mean squared deviation
// from the truncated mean, with no square root taken.
Window window6(const uint8_t *const *image, int x, int y)
{
	uint8_t w[kSide * kSide];
	for (int r = 0; r < kSide; ++r)
		memcpy(w + r * kSide, image[y + r] + x, kSide);
	return { IDcont_block_intensity(w, kSide * kSide), IDcount_stddev(w, kSide * kSide) };
}

} // namespace

extern "C" {

void IDput_data_into_array(const uint8_t *source, int stride, int x, int y, uint8_t *destination, int n)
{
	if (!source || !destination)
		return;
	for (int r = 0; r < n; ++r)
		memcpy(destination + size_t(r) * size_t(n), source + ptrdiff_t(y + r) * stride + x, size_t(n));
}

int IDcont_block_intensity(const uint8_t *bytes, int n)
{
	int sum = 0;
	for (int i = 0; bytes && i < n; ++i)
		sum += bytes[i];
	return sum;
}

int IDcount_stddev(const uint8_t *bytes, int n)
{
	if (n == 0)
		return -1;
	if (n < 0 || !bytes)
		return 0;
	// The mean is truncated: for bytes {1, 2}, m is 1, s is 1 and the result is 0.
	const int m = IDcont_block_intensity(bytes, n) / n;
	int64_t s = 0;
	for (int i = 0; i < n; ++i)
		s += int64_t(bytes[i] - m) * (bytes[i] - m);
	return int(s / n);
}

int IDcount_percentage_bsd_opt2(const uint8_t *const *image, int width, int height, IDByteImage mask, int mode,
				int factor, int darkness)
{
	// The mask starts all 255, so only hit pixels end as 0. It is filled through mask[0], so its
	// rows must be contiguous.
	if (mask && width > 0 && height > 0)
		memset(mask[0], 255, size_t(width) * size_t(height));
	if (!image || width < kSide || height < kSide)
		return 0;
	const size_t blocks = size_t(width / kSide) * size_t(height / kSide);
	imagedetect::KsBuffer<int32_t> variances{ blocks }, sums{ blocks };
	if (!variances || !sums)
		return 0;
	size_t stored = 0;
	int vmax = 0;
	for (int y0 = 0; y0 < height - kSide; y0 += kSide)
		for (int x0 = 0; x0 < width - kSide; x0 += kSide) {
			const Window w = window6(image, x0, y0);
			variances[stored] = w.variance;
			sums[stored] = w.sum;
			++stored;
			vmax = w.variance > vmax ? w.variance : vmax;
		}
	// The first branch needs vmax >= 180 and gives c = 15 * vmax / 128, so 180 gives 21 and 256
	// gives 30. Lower maxima fall back to 20.
	const int c = 15 * int64_t(vmax) > 2687 ? int((15 * int64_t(vmax)) >> 7) : 20;
	const int64_t n = int64_t(width) * height;
	int64_t total = 0;
	for (int64_t i = 0; i < n; ++i)
		total += image[0][i];
	const int64_t mean = total / n;
	int64_t textured = 0, texturedSum = 0;
	for (size_t i = 0; i < stored; ++i)
		if (variances[i] > c) {
			texturedSum += sums[i];
			++textured;
		}
	// Example: three textured blocks summing to 9000 give f = 3000 * 9 / 8 = 3375, and a factor of
	// 128 leaves h equal to f.
	const int64_t f = textured ? (texturedSum / textured) * 9 / 8 : 0;
	const int64_t h = f * factor / 128;
	int64_t count = 0;
	for (int y = 0; y < height; ++y) {
		int top = y - 2;
		top = top < 0 ? 0 : top > height - kSide ? height - kSide : top;
		for (int x = 0; x < width; ++x) {
			int left = x - 2;
			left = left < 0 ? 0 : left > width - kSide ? width - kSide : left;
			const Window w = window6(image, left, top);
			// Mode 0 hits dark windows and mode 1 bright ones. Any other mode leaves only the
			// variance test.
			const bool intensity = mode == 0 ? w.sum < h : mode == 1 ? w.sum > h : false;
			// A window holds 36 pixels, so sum <= 27 * mean means its average is at most three
			// quarters of the image mean.
			const bool texture = w.variance > 14 || (darkness && w.sum <= 27 * mean);
			if (texture && (w.variance > c || intensity)) {
				++count;
				if (mask)
					mask[y][x] = 0;
			}
		}
	}
	return int(count * 128 / n);
}

int IDcount_percentage_bsd_opt(const uint8_t *const *image, int width, int height, IDByteImage mask, int mode,
			       int factor)
{
	return IDcount_percentage_bsd_opt2(image, width, height, mask, mode, factor, 0);
}

int _IPcount_percentage_bsd2(const uint8_t *image, int width, int height, uint8_t *maskOut)
{
	if (!image || width < 1 || height < 1)
		return -1002;
	imagedetect::ByteImageHolder copy(width, height), mask(width, height);
	if (!copy || !mask)
		return -1002;
	const size_t n = size_t(width) * size_t(height);
	memcpy(copy.flat(), image, n);
	const int p = IDcount_percentage_bsd_opt(copy.get(), width, height, mask.get(), 2, 128);
	if (maskOut)
		memcpy(maskOut, mask.flat(), n);
	// Mode 2 turns the intensity test off. Example: an edge length of 50 and p = 64 give 5000 / 64
	// = 78. When p is 0 the result is the length times 100. -1002 marks bad input or a failed
	// allocation.
	int e = IDcheck_edge_length(mask.flat(), width, height) * 100;
	if (p > 0)
		e /= p;
	return e;
}

int IPcount_percentageBSD2(const uint8_t *image, int width, int height)
{
	return _IPcount_percentage_bsd2(image, width, height, nullptr);
}

} // extern "C"
