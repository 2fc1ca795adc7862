/*
 * Measures how much of a grey image is dark and flat and how wet it looks. Both
 * count_dark_percentage functions build a local mean image and a local deviation image, cap the
 * dark level at the Otsu threshold of the mean, and count pixels that are both dark and flat,
 * marking them in an optional mask. get_wet_percentage calls FindStrength, then get_non_zero_hist,
 * then get_entropy100 once for rows and once for columns, and maps the sum of the two entropies to
 * a percentage. log10Q16 and the LOG_2e16 table supply the logarithms. wet_finger_detector
 * compares the class means of each 8 x 8 block with those of the whole image and reports the share
 * of dark blocks whose range differs from the global one.
 */
#include "g3_img_wet.h"

#include <string.h>

#include "g3_base.h"
#include "g3_img_filter.h"
#include "g3_img_histogram.h"
#include "g3_img_internal.h"
#include "g3_img_normalize.h"

// log10(i) * 65536 rounded to the nearest integer.
extern "C" const int32_t LOG_2e16[129] = {
	0, 0, 19728, 31269, 39457, 45808, 50997, 55384,
	59185, 62537, 65536, 68249, 70725, 73003, 75113, 77076,
	78913, 80639, 82266, 83804, 85264, 86653, 87977, 89242,
	90454, 91615, 92732, 93806, 94841, 95840, 96805, 97738,
	98642, 99517, 100367, 101192, 101994, 102774, 103533, 104272,
	104993, 105695, 106381, 107051, 107705, 108345, 108970, 109583,
	110182, 110769, 111344, 111907, 112460, 113002, 113534, 114056,
	114569, 115073, 115568, 116055, 116533, 117003, 117466, 117922,
	118370, 118811, 119246, 119674, 120095, 120511, 120920, 121324,
	121722, 122115, 122502, 122884, 123261, 123633, 124000, 124363,
	124721, 125074, 125424, 125769, 126110, 126446, 126779, 127108,
	127434, 127755, 128073, 128388, 128699, 129006, 129311, 129612,
	129910, 130205, 130497, 130786, 131072, 131355, 131636, 131913,
	132188, 132461, 132730, 132998, 133262, 133525, 133785, 134042,
	134298, 134551, 134801, 135050, 135296, 135541, 135783, 136023,
	136261, 136497, 136732, 136964, 137194, 137423, 137650, 137875,
	138098
};

namespace {

using g3img::kBadArgument;
using g3img::kOutOfMemory;

// Pixels at or below this level count as dark in FindStrength.
constexpr int kDarkLevel = 39;
// By the table's own definition this is log10(2) in Q16, so dividing a log10 by it gives a log2.
constexpr int kLog2Of10 = 19728; // LOG_2e16[2]

// log10(x) * 65536 for any x >= 1: the table up to 128, above it a
// bit-by-bit base-2 logarithm in Q30 times log10(2), so a line longer than
// the table still gets a defined entropy.
int64_t log10Q16(int64_t x)
{
	if (x <= 0)
		return 0;
	if (x <= 128)
		return LOG_2e16[x];
	// whole becomes floor(log2 x): for x = 256 it is 8.
	int whole = 0;
	while ((x >> whole) > 1)
		++whole;
	// z = x / 2^whole in Q30, 1 <= z < 2.
	uint64_t z = (uint64_t(x) << 30) >> whole;
	int64_t fraction = 0;
	// Squaring z doubles its logarithm. When the square reaches 2, the next fraction bit is 1 and
	// z is halved. For x = 256, z stays 1, so every bit is 0 and the result is 8 * log10(2) in
	// Q16.
	for (int bit = 29; bit >= 0; --bit) {
		z = (z * z) >> 30;
		if (z >= (uint64_t(2) << 30)) {
			z >>= 1;
			fraction |= int64_t(1) << bit;
		}
	}
	const int64_t log2Q30 = (int64_t(whole) << 30) + fraction;
	// log10(2) in Q32 = 1292913986.
	return int64_t((__int128(log2Q30) * 1292913986 + (__int128(1) << 45)) >> 46);
}

// In row mode this is the width, the largest count a row profile can hold, so it bounds the bins
// read in get_entropy100.
int lineLength(int mode, int width, int height)
{
	return mode == G3_PROFILE_ROWS ? width : height;
}

// Weighted mean bin of histogram[from..to] (0 for an empty range).
int64_t histogramMean(const int64_t *histogram, int from, int to)
{
	int64_t n = 0, s = 0;
	for (int v = from; v <= to; ++v) {
		n += histogram[v];
		s += histogram[v] * v;
	}
	return n ? s / n : 0;
}

// Bin m counts toward both sides. With 10 pixels at 20 and 10 at 100, m is 60, left is 20 and
// right is 100. An empty histogram, or one whose mean is 0, gives 0 and 0.
void classMeans(const int64_t *histogram, int32_t *left, int32_t *right)
{
	const int64_t m = histogramMean(histogram, 0, 255);
	if (m == 0) {
		*left = *right = 0;
		return;
	}
	*left = int32_t(histogramMean(histogram, 0, int(m)));
	*right = int32_t(histogramMean(histogram, int(m), 255));
}

// Entropy of the dark profile of rows or columns, bits x 100.
int profileEntropy(uint8_t *const *image, int width, int height, int mode, int32_t *entropy)
{
	// The profile is freed as soon as the histogram is built. *entropy is written only on success.
	int32_t *profile = FindStrength(image[0], width, height, mode);
	if (!profile)
		return kOutOfMemory;
	int32_t distinct = 0;
	int32_t *histogram = get_non_zero_hist(profile, &distinct, mode, width, height);
	KSFree(profile);
	if (!histogram)
		return kOutOfMemory;
	*entropy = get_entropy100(histogram, distinct, mode, width, height);
	KSFree(histogram);
	return 0;
}

} // namespace

extern "C" {

// stretched is allocated only when mean and deviation are, and rc stays -1000 until all three
// exist. The mask only ever receives 255; pixels that are not counted keep their old mask values.
// With 1000 pixels, 237 counted and bias 5, percent is 23 + 5 = 28, capped at 100.
int count_dark_percentage_bias(uint8_t **mask, uint8_t *const *image, int width, int height, int radius, int level,
			       int deviation_limit, int bias, int32_t *percent)
{
	if (!image || !percent || width < 1 || height < 1)
		return kBadArgument;
	uint8_t **mean = G3AllocByteImage(width, height);
	uint8_t **deviation = mean ? G3AllocByteImage(width, height) : nullptr;
	uint8_t **stretched = deviation ? G3AllocByteImage(width, height) : nullptr;
	int rc = stretched ? 0 : kOutOfMemory;
	if (rc == 0) {
		// Mean and deviation are both taken on the min-max stretched copy, not on the raw image.
		G3MaxMinNorImage(stretched, image, width, height);
		rc = G3SmoothImage(mean, stretched, width, height, radius);
	}
	if (rc == 0)
		rc = G3GetVarImage(deviation, stretched, mean, width, height, radius, 0);
	if (rc == 0) {
		const size_t n = size_t(width) * size_t(height);
		const int t = get_threshold_value_Otsu(mean[0], int(n));
		// The Otsu threshold of the mean image lowers level when it is below it, so level never
		// rises.
		if (t < level)
			level = t;
		int64_t count = 0;
		for (size_t i = 0; i < n; ++i)
			if (mean[0][i] < level && deviation[0][i] < deviation_limit) {
				++count;
				if (mask)
					mask[0][i] = 255;
			}
		const int64_t p = count * 100 / int64_t(n);
		*percent = p + bias > 100 ? 100 : int32_t(p + bias);
	}
	G3FreeImage(mean);
	G3FreeImage(deviation);
	G3FreeImage(stretched);
	return rc;
}

// Same count as the biased version, but the local centre is the median of the raw image, no bias
// is added, and the share is returned as a byte.
int count_dark_percentage(uint8_t **mask, uint8_t *const *image, int width, int height, int radius, int level,
			  int deviation_limit, uint8_t *percent)
{
	if (!image || !percent || width < 1 || height < 1)
		return kBadArgument;
	uint8_t **mean = G3AllocByteImage(width, height);
	uint8_t **deviation = mean ? G3AllocByteImage(width, height) : nullptr;
	int rc = deviation ? 0 : kOutOfMemory;
	if (rc == 0)
		rc = G3MedianImage(mean, image, width, height, radius);
	if (rc == 0)
		rc = G3GetVarImage(deviation, image, mean, width, height, radius, 0);
	if (rc == 0) {
		const size_t n = size_t(width) * size_t(height);
		const int t = get_threshold_value_Otsu(mean[0], int(n));
		if (t < level)
			level = t;
		int64_t count = 0;
		for (size_t i = 0; i < n; ++i)
			if (mean[0][i] < level && deviation[0][i] < deviation_limit) {
				++count;
				if (mask)
					mask[0][i] = 255;
			}
		*percent = uint8_t(count * 100 / int64_t(n));
	}
	G3FreeImage(mean);
	G3FreeImage(deviation);
	return rc;
}

// percent is cleared first, so it stays 0 when either profile fails.
int get_wet_percentage(uint8_t *const *image, int width, int height, int32_t *percent)
{
	if (!image || !percent || width < 1 || height < 1)
		return kBadArgument;
	*percent = 0;
	int32_t rows = 0, columns = 0;
	int rc = profileEntropy(image, width, height, G3_PROFILE_ROWS, &rows);
	if (rc == 0)
		rc = profileEntropy(image, width, height, G3_PROFILE_COLUMNS, &columns);
	if (rc != 0)
		return rc;
	const int32_t s = rows + columns;
	// Sums below 575, in bits x 100, give 0. Above that, every 5 units adds one percent: a sum of
	// 700 gives 25, capped at 100.
	if (s > 574) {
		const int32_t p = (s - 575) / 5;
		*percent = p > 100 ? 100 : p;
	}
	return 0;
}

int32_t *FindStrength(const uint8_t *pixels, int width, int height, int mode)
{
	if (!pixels || width < 1 || height < 1)
		return nullptr;
	// Any non-zero mode counts along rows, with one entry per row. The first and last pixel of
	// each line are left out.
	const bool rows = mode != 0;
	const int lines = rows ? height : width, length = rows ? width : height;
	int32_t *profile = static_cast<int32_t *>(KSCAlloc(size_t(lines), sizeof(int32_t)));
	if (!profile)
		return nullptr;
	for (int l = 0; l < lines; ++l)
		for (int k = 1; k < length - 1; ++k) {
			const size_t at = rows ? size_t(l) * width + k : size_t(k) * width + l;
			if (pixels[at] <= kDarkLevel)
				++profile[l];
		}
	return profile;
}

int32_t *get_non_zero_hist(const int32_t *profile, int32_t *distinct, int mode, int width, int height)
{
	if (!profile || !distinct || width < 1 || height < 1)
		return nullptr;
	// Holds every count a line can have, whichever mode is used.
	const int bins = width > height ? width : height;
	int32_t *histogram = static_cast<int32_t *>(KSCAlloc(size_t(bins), sizeof(int32_t)));
	if (!histogram)
		return nullptr;
	const int entries = mode == G3_PROFILE_ROWS ? height : width;
	*distinct = 0;
	// The first and last profile entries are left out. distinct counts the bins that go from empty
	// to filled.
	for (int i = 1; i < entries - 1; ++i) {
		const int32_t v = profile[i];
		if (v < 0 || v >= bins)
			continue; // not a count of this image's lines
		if (histogram[v]++ == 0)
			++*distinct;
	}
	return histogram;
}

int32_t get_entropy100(const int32_t *histogram, int distinct, int mode, int width, int height)
{
	(void)distinct; // the bins themselves say which counts occur
	// n is the number of lines that entered the histogram, which excludes the two outer lines.
	const int64_t n = mode == G3_PROFILE_ROWS ? int64_t(height) - 2 : int64_t(width) - 2;
	if (!histogram || n <= 0)
		return 0;
	const int bins = lineLength(mode, width, height);
	const int64_t logN = log10Q16(n);
	int64_t d = 0;
	for (int v = 0; v < bins; ++v) {
		const int64_t c = histogram[v];
		if (c <= 0)
			continue;
		// p is c / n in Q16, and lg is log10(c / n) in Q16. Dividing their product by kLog2Of10
		// gives p * log2(p) in Q16. Two bins of 5 with n = 10 give d = -65536, and the result is
		// 100, one bit.
		const int64_t p = (c * 65536) / n;
		const int64_t lg = log10Q16(c) - logN;
		d += (p * lg) / kLog2Of10;
	}
	// d is never positive, so this negates it, scales it by 100 and rounds it to the nearest
	// whole.
	const int64_t r = d < 0 ? (-100 * d + 32768) >> 16 : (-100 * d + 32767) >> 16;
	return int32_t(r);
}

int wet_finger_detector(uint8_t *const *image, int width, int height, int32_t *percent)
{
	if (!image || !percent || width < 1 || height < 1)
		return kBadArgument;
	*percent = 0;
	int64_t global[256] = {};
	// Only whole 8 x 8 blocks are examined; the leftover pixels count only toward globalMean.
	// Allocating at least one entry means an image with no blocks still succeeds.
	const int across = width / 8, down = height / 8;
	const size_t blocks = size_t(across) * size_t(down);
	wet_block_info *info =
		static_cast<wet_block_info *>(KSCAlloc(blocks ? blocks : 1, sizeof(wet_block_info)));
	if (!info)
		return kOutOfMemory;
	const size_t n = size_t(width) * size_t(height);
	int64_t total = 0;
	for (size_t i = 0; i < n; ++i)
		total += image[0][i];
	const int64_t globalMean = total / int64_t(n);

	for (int j = 0; j < down; ++j)
		for (int i = 0; i < across; ++i) {
			wet_block_info &b = info[size_t(j) * across + i];
			int64_t local[256] = {};
			int32_t sum = 0;
			for (int r = 0; r < 8; ++r)
				for (int c = 0; c < 8; ++c) {
					const uint8_t p = image[8 * j + r][8 * i + c];
					++local[p];
					sum += p;
				}
			const uint8_t *top = image[8 * j] + 8 * i;
			// A block is usable only when its top row spans more than 10 levels. Any other block
			// gets a mean of 255, which keeps it out of the global histogram and out of the count.
			const bool usableBlock = G3ByteMax(top, 8) - G3ByteMin(top, 8) > 10;
			b.block_mean = usableBlock ? (sum / 64 < 255 ? sum / 64 : 255) : 255;
			if (b.block_mean <= 210) {
				classMeans(local, &b.left_mean, &b.right_mean);
				for (int v = 0; v < 256; ++v)
					global[v] += local[v];
			}
		}

	int32_t L = 0, R = 0;
	classMeans(global, &L, &R);
	// When the global class means coincide or there are no blocks, 255 is returned as the
	// percentage.
	if (R == L || blocks == 0) {
		*percent = 255;
		KSFree(info);
		return 0;
	}
	const int32_t half = (R - L) / 2;
	int64_t counted = 0, wet = 0;
	for (size_t k = 0; k < blocks; ++k) {
		wet_block_info &b = info[k];
		const int32_t bl = b.left_mean, br = b.right_mean;
		// correlation is the overlap of the block's span [bl, br] with the global span [L, R], in
		// 128ths of the global width. With L 60, R 180, bl 80 and br 150 it is 71 * 128 / 121 =
		// 75.
		if (bl > L && br < R)
			b.correlation = ((br - bl + 1) * 128) / (R - L + 1);
		else if (bl <= L && br >= R)
			b.correlation = 128;
		else if (bl <= L && br < R)
			b.correlation = ((br - L + 1) * 128) / (R - L + 1);
		else if (bl > R)
			b.correlation = 0;
		else
			b.correlation = ((R - bl + 1) * 128) / (R - L + 1);
		// Bright blocks, and blocks whose lower mean is not below the image mean, are left out of
		// the count.
		if (b.block_mean > 210 || bl >= globalMean)
			continue;
		++counted;
		const int32_t gap = (R - L) - (br - bl);
		// A block counts as wet when its overlap is small and its span differs from the global
		// span by more than half. In the example above, the gap is 120 - 70 = 50, which does not
		// exceed 60, so the block does not count.
		if (b.correlation < 86 && (gap < 0 ? -gap : gap) > half)
			++wet;
	}
	*percent = counted ? int32_t(wet * 100 / counted) : 255;
	KSFree(info);
	return 0;
}

} // extern "C"
