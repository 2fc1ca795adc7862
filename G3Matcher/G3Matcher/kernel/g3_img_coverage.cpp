/*
 * Estimates finger coverage, filling a background mask and a finger share in 1/128.
 * count_percentage_bsd_opt2, which the two shorter entry points call with defaults, sets a texture
 * threshold from the largest 6 x 6 block variance and a sum limit from the textured blocks, then
 * judges each pixel by the 6 x 6 window around it. count_percentage sorts 12 x 12 blocks by
 * gradient coherence, takes a grey level from the best class present and marks smoothed pixels at
 * or above it. get_partial_mask only adds background marks where local mean and deviation allow.
 */
#include "g3_img_coverage.h"

#include <stdlib.h>
#include <string.h>

#include "g3_base.h"
#include "g3_img_filter.h"
#include "g3_img_internal.h"

namespace {

using g3img::kBadArgument;
using g3img::kOutOfMemory;

constexpr int kBlock = 6;

struct BlockStats {
	int32_t sum;
	int32_t variance;
};

// Sum and variance (about the truncated mean) of the 6 x 6 block at x0, y0.
BlockStats block6(uint8_t *const *image, int x0, int y0)
{
	int32_t sum = 0;
	for (int r = 0; r < kBlock; ++r)
		for (int c = 0; c < kBlock; ++c)
			sum += image[y0 + r][x0 + c];
	const int32_t mean = sum / (kBlock * kBlock);
	int32_t squares = 0;
	for (int r = 0; r < kBlock; ++r)
		for (int c = 0; c < kBlock; ++c) {
			const int32_t d = image[y0 + r][x0 + c] - mean;
			squares += d * d;
		}
	return { sum, squares / (kBlock * kBlock) };
}

int clampInt(int v, int lo, int hi)
{
	return v < lo ? lo : v > hi ? hi : v;
}

} // namespace

extern "C" {

int count_percentage_bsd_opt2(uint8_t *const *image, int width, int height, uint8_t **mask, int mode, int scale,
			      int bright_test, int32_t *coverage)
{
	if (coverage)
		*coverage = 0;
	// Done before the argument check, so even a rejected call zeroes the coverage and clears a
	// usable mask.
	if (mask && width >= 1 && height >= 1)
		memset(mask[0], 0, size_t(width) * size_t(height));
	// The 6 x 6 windows need an image at least that large.
	if (!image || !coverage || width < kBlock || height < kBlock)
		return kBadArgument;
	const size_t nb = size_t(width / kBlock) * size_t(height / kBlock);
	int32_t *variances = static_cast<int32_t *>(KSCAlloc(nb, sizeof(int32_t)));
	int32_t *sums = variances ? static_cast<int32_t *>(KSCAlloc(nb, sizeof(int32_t))) : nullptr;
	if (!sums) {
		KSFree(variances);
		return kOutOfMemory;
	}
	// A side that is a multiple of 6 leaves its last whole block out.
	size_t visited = 0;
	int32_t vmax = 0;
	// Only visited entries are written; visited never exceeds nb.
	for (int y0 = 0; y0 < height - kBlock; y0 += kBlock)
		for (int x0 = 0; x0 < width - kBlock; x0 += kBlock) {
			const BlockStats s = block6(image, x0, y0);
			variances[visited] = s.variance;
			sums[visited] = s.sum;
			++visited;
			vmax = s.variance > vmax ? s.variance : vmax;
		}
	// The threshold is 15/128 of the largest block variance, at least 20: vmax 400 gives 6000 >> 7
	// = 46.
	const int32_t m = (15 * vmax) >> 7 > 20 ? (15 * vmax) >> 7 : 20;

	int64_t total = 0;
	const size_t n = size_t(width) * size_t(height);
	for (size_t i = 0; i < n; ++i)
		total += image[0][i];
	// A window sum above 27 times the image mean is a window mean above three quarters of it.
	const int64_t bright = (total / int64_t(n)) * 27;

	int64_t ridgeSum = 0, ridgeCount = 0;
	for (size_t i = 0; i < nb; ++i)
		if (variances[i] > m) {
			ridgeSum += sums[i];
			++ridgeCount;
		}
	// With no textured block g stays 0: the dark mode then keeps no window and the bright mode
	// keeps every window with a positive sum.
	int64_t g = 0;
	if (ridgeCount > 0) {
		const int64_t a = ridgeSum / ridgeCount;
		// With scale 128 and a mean textured sum a of 3600, g is 9 * 3600 / 8 = 4050.
		g = (int64_t(scale) * ((9 * a) / 8) + 64) / 128;
	}

	int64_t finger = int64_t(n);
	for (int y = 0; y < height; ++y) {
		// Windows start 2 before the pixel and are clamped inside the image, so pixels near an
		// edge share the border window.
		const int y0 = clampInt(y - 2, 0, height - kBlock);
		for (int x = 0; x < width; ++x) {
			const BlockStats w = block6(image, clampInt(x - 2, 0, width - kBlock), y0);
			bool keep = false;
			if (mode == G3_COVERAGE_DARK_IS_FINGER)
				keep = w.sum < g;
			else if (mode == G3_COVERAGE_BRIGHT_IS_FINGER)
				keep = w.sum > g;
			const bool flat = (bright_test == 0 || w.sum > bright) && w.variance <= 14;
			// Background when flat, or when not textured beyond m and not on the finger side of g.
			if (flat || (w.variance <= m && !keep)) {
				--finger;
				if (mask)
					mask[y][x] = 255;
			}
		}
	}
	*coverage = int32_t(finger * 128 / int64_t(n));
	KSFree(variances);
	KSFree(sums);
	return 0;
}

int count_percentage_bsd_opt(uint8_t *const *image, int width, int height, uint8_t **mask, int mode, int scale,
			     int32_t *coverage)
{
	return count_percentage_bsd_opt2(image, width, height, mask, mode, scale, 0, coverage);
}

int count_percentage_bsd(uint8_t *const *image, int width, int height, uint8_t **mask, int32_t *coverage)
{
	// Dark ridges count as finger, scale 128 puts g at 9/8 of the textured mean, and the
	// brightness test is off.
	return count_percentage_bsd_opt2(image, width, height, mask, G3_COVERAGE_DARK_IS_FINGER, 128, 0, coverage);
}

int count_percentage(uint8_t *const *image, int width, int height, uint8_t **mask, int32_t *coverage)
{
	if (!image || !mask || !coverage || width < 1 || height < 1)
		return kBadArgument;
	uint8_t **smoothed = G3AllocByteImage(width, height);
	if (!smoothed)
		return kOutOfMemory;
	const int32_t v = variations(image, width, height);
	memset(mask[0], 0, size_t(width) * size_t(height));
	int64_t limit = 66 * int64_t(v) + 2617;
	limit = limit < 4900 ? 4900 : limit > 7056 ? 7056 : limit;

	int64_t classCount[3] = {}, classMeans[3] = {};
	// Blocks start at 1 and their last row and column are at most height - 2 and width - 2, so
	// each 3 x 3 neighbour stays inside.
	for (int y0 = 1; y0 < height - 12; y0 += 12)
		for (int x0 = 1; x0 < width - 12; x0 += 12) {
			int32_t sxx = 0, syy = 0, sxy = 0, si = 0;
			for (int y = y0; y < y0 + 12; ++y)
				for (int x = x0; x < x0 + 12; ++x) {
					uint8_t *const *I = image;
					// gx and gy are 1-4-1 weighted differences across the pixel.
					const int32_t gx = (I[y - 1][x + 1] + 4 * I[y][x + 1] + I[y + 1][x + 1]) -
							   (I[y - 1][x - 1] + 4 * I[y][x - 1] + I[y + 1][x - 1]);
					const int32_t gy = (I[y + 1][x - 1] + 4 * I[y + 1][x] + I[y + 1][x + 1]) -
							   (I[y - 1][x - 1] + 4 * I[y - 1][x] + I[y - 1][x + 1]);
					sxx += gx * gx;
					syy += gy * gy;
					sxy += gx * gy;
					si += I[y][x];
				}
			// The coherence test keeps the products in 32 unsigned bits.
			const int32_t t = sxx / 128 + syy / 128;
			const uint32_t t8 = uint32_t(t / 8);
			const uint32_t u = (t8 * t8) / 65025u;
			int cls = 0;
			// A block with u of 0 or t not above limit stays class 0; otherwise q decides, and
			// class 2 needs four times the class-1 bound.
			if (u != 0 && t > limit) {
				const uint32_t a = uint32_t(abs(sxy)) >> 9;
				const uint32_t b = uint32_t(abs(sxx - syy)) >> 10;
				const uint32_t q = a * a + b * b;
				if (q >= 25600u * u)
					cls = 2;
				else if (q >= 6400u * u)
					cls = 1;
			}
			++classCount[cls];
			classMeans[cls] += si / 144;
		}
	// The highest class present supplies the mean grey level e.
	const int c = classCount[2] ? 2 : classCount[1] ? 1 : 0;
	// No block at all (an image under 14 x 14) counts as a dark background.
	const int64_t e = classCount[c] ? classMeans[c] / classCount[c] : 0;
	// Halfway from e to 255: e = 100 gives 100 + 77 = 177.
	const int64_t level = e + (255 - e) / 2;

	const int rc = G3SmoothImage(smoothed, image, width, height, 12);
	if (rc != 0) {
		G3FreeImage(smoothed);
		return rc;
	}
	const size_t n = size_t(width) * size_t(height);
	int64_t finger = int64_t(n);
	for (size_t i = 0; i < n; ++i)
		if (smoothed[0][i] >= level) {
			mask[0][i] = 255;
			--finger;
		}
	*coverage = classCount[1] + classCount[2] ? int32_t(finger * 128 / int64_t(n)) : 0;
	G3FreeImage(smoothed);
	return 0;
}

int get_partial_mask(uint8_t **mask, uint8_t *const *image, int width, int height, int radius, int mean_min,
		     int deviation_limit)
{
	if (!mask || !image || width < 1 || height < 1)
		return kBadArgument;
	uint8_t **mean = G3AllocByteImage(width, height);
	uint8_t **deviation = mean ? G3AllocByteImage(width, height) : nullptr;
	if (!deviation) {
		G3FreeImage(mean);
		return kOutOfMemory;
	}
	// Both maps use the same radius; the mask is not cleared, so marks add to what it holds.
	int rc = G3SmoothImage(mean, image, width, height, radius);
	if (rc == 0)
		rc = G3GetVarImage(deviation, image, mean, width, height, radius, 0);
	if (rc == 0) {
		const size_t n = size_t(width) * size_t(height);
		for (size_t i = 0; i < n; ++i)
			if (mean[0][i] >= mean_min && deviation[0][i] < deviation_limit)
				mask[0][i] = 255;
	}
	G3FreeImage(mean);
	G3FreeImage(deviation);
	return rc;
}

} // extern "C"
