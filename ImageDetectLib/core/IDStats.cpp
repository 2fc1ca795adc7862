/*
 * Computes whole-image statistics of 8-bit images: two Otsu thresholds, a 1 % trimmed range and
 * mean deviation of an image's interior, a min-max contrast stretch, intensity sums over a strided
 * window, and a lift that saturates the brightest pixels. The float Otsu works on a histogram the
 * caller supplies, while the integer Otsu builds its own histogram and also reports the two class
 * means. The interior helpers first copy the image without its border into KsBuffer scratch, then
 * trimmedLimits works on that copy. The Q16 log10 table is built once, on first use of logTable,
 * and is exported as IDLOG_2e16.
 */
#include "IDStats.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "KsBuffer.h"

namespace {

using imagedetect::KsBuffer;

// v[i] is log10(i) scaled by 65536 and rounded for i in 1..128, so v[10] is 65536. v[0] is set to
// 0 because log10(0) has no finite value.
struct LogTable {
	int32_t v[129];
	LogTable()
	{
		v[0] = 0;
		for (int i = 1; i <= 128; ++i)
			v[i] = int32_t(lround(log10(double(i)) * 65536.0));
	}
};

struct OtsuSplit {
	int t = 0;
	// The defaults of 1 for w0 and w1 mean that when no split is found (t stays 0, sums stay 0),
	// the mean divisions in IPotsu_info_all divide by 1 instead of by zero.
	int64_t s0 = 0, w0 = 1, s1 = 0, w1 = 1;
};

// Integer Otsu criterion over a histogram of n counted pixels with sum S;
// a tie keeps the lower level.
OtsuSplit integerOtsu(const uint32_t *h, int64_t n, int64_t S)
{
	OtsuSplit best;
	uint64_t bestJ = 0;
	int64_t w0 = 0, s0 = 0;
	for (int t = 0; t < 256; ++t) {
		// Empty bins cannot change the split, so only occupied levels become candidate thresholds.
		if (h[t] == 0)
			continue;
		w0 += h[t];
		s0 += int64_t(t) * h[t];
		const int64_t w1 = n - w0, s1 = S - s0;
		if (w0 == 0 || w1 == 0)
			continue;
		// Expanding w0·w1·(s0/w0 − s1/w1)² gives this form, which is the between-class term of
		// Otsu kept in integers. The strict > below keeps the lower level on a tie.
		const uint64_t J = uint64_t(s0) * uint64_t(s0) * uint64_t(w1) / uint64_t(w0) +
				   uint64_t(s1) * uint64_t(s1) * uint64_t(w0) / uint64_t(w1) -
				   2 * uint64_t(s0) * uint64_t(s1);
		if (J > bestJ) {
			bestJ = J;
			best.t = t;
			best.s0 = s0;
			best.w0 = w0;
			best.s1 = s1;
			best.w1 = w1;
		}
	}
	return best;
}

struct Trim {
	int m;
	int lo;
	int hi;
};

// 1 %-trimmed offsets of a buffer around its minimum.
Trim trimmedLimits(const uint8_t *values, int64_t count)
{
	// m starts at 255 so the first loop finds the minimum. lo and hi are offsets from that
	// minimum.
	Trim r{ 255, 255, 0 };
	for (int64_t i = 0; i < count; ++i)
		if (values[i] < r.m)
			r.m = values[i];
	int64_t hist[256] = {};
	for (int64_t i = 0; i < count; ++i)
		++hist[values[i] - r.m];
	// T is 1 % of the count, truncated, and is 0 below 100 pixels. For example, with 10000 pixels
	// T is 100: lo becomes the offset of the 101st smallest pixel, and hi becomes the highest
	// offset that has more than 100 pixels above it.
	const int64_t T = count * 10 / 1000;
	int64_t cum = 0;
	for (int k = 0; k < 256; ++k) {
		cum += hist[k];
		if (cum > T) {
			r.lo = k;
			break;
		}
	}
	int64_t above = 0;
	for (int k = 255; k >= 0; --k) {
		if (above > T) {
			r.hi = k;
			break;
		}
		above += hist[k];
	}
	return r;
}

// Interior of an image without a border of b pixels, copied to scratch.
bool copyInterior(const uint8_t *image, int width, int height, int b, KsBuffer<uint8_t> &out, int64_t &count)
{
	// A border that consumes the whole image gives count 0 and reports success without copying.
	// The result is false only when the scratch buffer is missing.
	const int w = width - 2 * b, h = height - 2 * b;
	count = (w > 0 && h > 0) ? int64_t(w) * h : 0;
	if (count == 0)
		return true;
	if (!out)
		return false;
	for (int y = 0; y < h; ++y)
		memcpy(out.get() + size_t(y) * size_t(w), image + size_t(y + b) * size_t(width) + b, size_t(w));
	return true;
}

// This must use the same sizing as copyInterior, because callers allocate the scratch buffer with
// it.
size_t interiorSize(int width, int height, int b)
{
	const int w = width - 2 * b, h = height - 2 * b;
	return (w > 0 && h > 0) ? size_t(w) * size_t(h) : 0;
}

} // namespace

// A function-local static is built once, on first call, and the C++ runtime makes that
// initialisation thread-safe.
const LogTable &logTable()
{
	static const LogTable t;
	return t;
}

extern "C" {

const int32_t *const IDLOG_2e16 = logTable().v;

// The criterion is w0·w1·(m0 − m1)² in float, tried for t in 1..254. The >= makes a tie take the
// higher level, the opposite of integerOtsu. The result is 0 when no level splits the pixels.
// total comes from the caller and is not recounted.
int otsu_threshold(const uint32_t histogram[256], int total)
{
	if (!histogram)
		return 0;
	uint32_t M = 0;
	for (int t = 0; t < 256; ++t)
		M += uint32_t(t) * histogram[t];
	float w0 = float(histogram[0]);
	uint32_t s0 = 0;
	float best = 0.0f;
	int result = 0;
	for (int t = 1; t <= 254; ++t) {
		w0 += float(histogram[t]);
		if (w0 == 0.0f)
			continue;
		const float w1 = float(total) - w0;
		if (w1 == 0.0f)
			continue;
		s0 += uint32_t(t) * histogram[t];
		const float m0 = float(s0) / w0;
		const float m1 = float(M - s0) / w1;
		const float d = m0 - m1;
		const float v = d * (w1 * w0 * d);
		if (v >= best) {
			best = v;
			result = t;
		}
	}
	return result;
}

// A positive excludeBright drops pixels of 240 and above from both the histogram and the pixel
// count. The means are truncated.
uint8_t IPotsu_info_all(const uint8_t *image, int width, int height, uint8_t *highMean, uint8_t *lowMean,
			int excludeBright)
{
	if (!image || width < 1 || height < 1)
		return 0;
	uint32_t h[256] = {};
	int64_t S = 0, excluded = 0;
	const int64_t n = int64_t(width) * height;
	for (int64_t i = 0; i < n; ++i) {
		const uint8_t v = image[i];
		if (excludeBright > 0 && v >= 240) {
			++excluded;
			continue;
		}
		++h[v];
		S += v;
	}
	const OtsuSplit s = integerOtsu(h, n - excluded, S);
	if (highMean)
		*highMean = uint8_t(s.s1 / s.w1);
	if (lowMean)
		*lowMean = uint8_t(s.s0 / s.w0);
	return uint8_t(s.t);
}

uint8_t IPotsu_info(const uint8_t *image, int width, int height, uint8_t *highMean, uint8_t *lowMean)
{
	return IPotsu_info_all(image, width, height, highMean, lowMean, 0);
}

uint8_t IPotsu_info_w(const uint8_t *image, int width, int height, uint8_t *highMean, uint8_t *lowMean)
{
	return IPotsu_info_all(image, width, height, highMean, lowMean, 1);
}

int IPotsu_gap_w(const uint8_t *image, int width, int height)
{
	uint8_t hi = 0, lo = 0;
	IPotsu_info_w(image, width, height, &hi, &lo);
	// The high mean is at least the low mean, and the cast keeps the gap within 0..255.
	return uint8_t(hi - lo);
}

// The result is the trimmed range of the image without its 1-pixel border. It is -1 for a null
// image or missing scratch, and 0 when no interior is left.
int image_data_range_roi(const uint8_t *image, int width, int height)
{
	if (!image)
		return -1;
	KsBuffer<uint8_t> buffer{ interiorSize(width, height, 1) };
	int64_t count = 0;
	if (!copyInterior(image, width, height, 1, buffer, count))
		return -1;
	if (count == 0)
		return 0;
	const Trim t = trimmedLimits(buffer.get(), count);
	return t.hi - t.lo;
}

int image_data_variant_mean(const uint8_t *image, int width, int height, int32_t *mid)
{
	if (!image)
		return -1;
	KsBuffer<uint8_t> buffer{ interiorSize(width, height, 2) };
	int64_t count = 0;
	if (!copyInterior(image, width, height, 2, buffer, count))
		return -1;
	if (count == 0) {
		// No interior: nothing deviates; the mid level is the image's first pixel.
		if (mid)
			*mid = (width > 0 && height > 0) ? image[0] : 0;
		return 0;
	}
	const Trim t = trimmedLimits(buffer.get(), count);
	// This converts the offsets back to levels. For example, with a minimum of 40, lo 5 and hi 60,
	// low is 45, high is 100 and m is 72. The result is the mean of |p − m| over the pixels that
	// lie in [low, high].
	const int low = t.lo + t.m, high = t.hi + t.m, m = (low + high) >> 1;
	int64_t n = 0, sum = 0;
	for (int64_t i = 0; i < count; ++i) {
		const int p = buffer[size_t(i)];
		if (p >= low && p <= high) {
			++n;
			sum += abs(p - m);
		}
	}
	if (mid)
		*mid = m;
	return n ? int(sum / n) : 0;
}

void IDMaxMinNorImage(uint8_t *dst, const uint8_t *src, int width, int height)
{
	if (!dst || !src || width < 1 || height < 1)
		return;
	const size_t n = size_t(width) * size_t(height);
	int lo = 255, hi = 0;
	for (size_t i = 0; i < n; ++i) {
		dst[i] = src[i];
		lo = src[i] < lo ? src[i] : lo;
		hi = src[i] > hi ? src[i] : hi;
	}
	if (hi == lo)
		return;
	// k is 255·1024/(hi − lo) in Q10, and the +512 rounds. For example, with lo 50 and hi 150, k
	// is 2611, and pixel 150 maps to (100·2611 + 512) >> 10 = 255. An image with hi equal to lo is
	// copied unchanged.
	const int32_t k = 261120 / (hi - lo);
	for (size_t i = 0; i < n; ++i)
		dst[i] = uint8_t(((dst[i] - lo) * k + 512) >> 10);
}

uint32_t IPcount_intensity(const uint8_t *first, int stride, int rows, int columns, int floor)
{
	if (!first)
		return 0;
	uint32_t sum = 0;
	for (int r = 0; r < rows; ++r) {
		const uint8_t *row = first + ptrdiff_t(r) * stride;
		for (int c = 0; c < columns; ++c) {
			// A nonzero floor rejects the whole window, giving 0, as soon as one pixel is below
			// it. A floor of 0 disables the check.
			if (floor != 0 && row[c] < floor)
				return 0;
			sum += row[c];
		}
	}
	return sum;
}

uint32_t IPcount_average_intensity(const uint8_t *first, int stride, int rows, int columns, int floor)
{
	const int64_t n = int64_t(rows) * columns;
	if (n < 1)
		return 0;
	// The result is 0 for an empty window and also for a window rejected by the floor.
	return uint32_t(IPcount_intensity(first, stride, rows, columns, floor) / uint64_t(n));
}

void IPvrb2(uint8_t *image, int width, int height, int lift)
{
	if (!image || width < 1 || height < 1)
		return;
	const size_t n = size_t(width) * size_t(height);
	for (size_t i = 0; i < n; ++i) {
		const int p = image[i];
		// For a lift of 0 or more, p + lift reaches at least 255, so each pixel at or above 255 −
		// lift becomes 255. A negative lift changes nothing.
		if (p >= 255 - lift) {
			const int v = p + lift;
			image[i] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
		}
	}
}

void IPvrb_foot3(uint8_t *image, int width, int height, int divisor)
{
	if (!image || width < 1 || height < 1 || divisor == 0)
		return;
	const size_t n = size_t(width) * size_t(height);
	int64_t h[256] = {};
	for (size_t i = 0; i < n; ++i)
		++h[image[i]];
	// Scanning down from 255, L is the highest level at which the pixels at or above L reach
	// n/divisor, and all of those pixels are saturated. For example, with n 1000 and divisor 10
	// the quota is 100; with 60 pixels at 255 and 50 at 254, L is 254 and the lift is 1.
	int64_t quota = int64_t(n) / divisor;
	for (int L = 255; L >= 0; --L) {
		quota -= h[L];
		if (quota <= 0) {
			IPvrb2(image, width, height, 255 - L);
			return;
		}
	}
	IPvrb2(image, width, height, 256);
}

} // extern "C"
