/*
 * Rebuilds a normalised image in a fixed order: a percentile stretch through 16-bit fixed point,
 * subtraction of a box-smoothed background with a second stretch, a histogram match onto
 * default_hist_cdf, then a separable blur with gaussian_filter_r3. IPresample resizes by area
 * weighting with exact integer sums, one direction at a time. Returned buffers come from KSAlloc
 * or KSCAlloc.
 */
#include "IDReconstruct.h"

#include <string.h>

#include "base/KSAlloc.h"
#include "core/IDBoxFilter.h"
#include "core/KsBuffer.h"

namespace {

using imagedetect::ByteImageHolder;
using imagedetect::KsBuffer;

// Each run adds its first value to a running sum for as many entries as its second; the runs cover
// exactly 256 entries and end at 1024, the scale hist_match_int is given.
struct Cdf {
	int32_t v[256];
	Cdf()
	{
		static const int runs[][2] = { { 5, 7 },  { 6, 20 }, { 7, 7 },	{ 6, 20 }, { 5, 11 }, { 4, 10 }, { 3, 11 },
					       { 2, 13 }, { 1, 22 }, { 0, 9 },	{ 1, 22 }, { 2, 13 }, { 3, 11 }, { 4, 10 },
					       { 5, 11 }, { 6, 20 }, { 7, 7 },	{ 6, 20 }, { 5, 11 }, { 4, 1 } };
		int i = 0, sum = 0;
		for (const auto &r : runs)
			for (int k = 0; k < r[1] && i < 256; ++k) {
				sum += r[0];
				v[i++] = sum;
			}
	}
};

const Cdf &cdf()
{
	static const Cdf c;
	return c;
}

// Index reflected about the ends without repeating the edge sample.
int reflect(int k, int n)
{
	// Without this case n = 1 would bounce between -1 and 1 for ever. For n = 5, both -2 and 6 map
	// to 2.
	if (n == 1)
		return 0;
	while (k < 0 || k > n - 1)
		k = k < 0 ? -k : 2 * (n - 1) - k;
	return k;
}

inline int64_t floorDiv1024(int64_t v)
{
	// Rounds toward minus infinity: -1 gives -1 and -1025 gives -2, where plain division gives 0
	// and -1.
	return v >= 0 ? v / 1024 : -((-v + 1023) / 1024);
}

// One symmetric pass along `lines` lines of `length` samples.
void filterLines(const uint8_t *in, ptrdiff_t inLine, ptrdiff_t inStep, uint8_t *out, ptrdiff_t outLine,
		 ptrdiff_t outStep, int lines, int length, const int32_t *w, int r)
{
	for (int l = 0; l < lines; ++l) {
		const uint8_t *p = in + l * inLine;
		for (int j = 0; j < length; ++j) {
			// Each term is floored on its own. gaussian_filter_r3 sums to 1023 counting both
			// sides, so a flat 100 comes out as 21 + 14 + 26 + 38 = 99.
			int64_t s = floorDiv1024(int64_t(p[j * inStep]) * w[r]);
			for (int t = 0; t < r; ++t) {
				const int a = reflect(j - r + t, length), b = reflect(j + r - t, length);
				s += floorDiv1024((int64_t(p[a * inStep]) + p[b * inStep]) * w[t]);
			}
			out[l * outLine + j * outStep] = uint8_t(s);
		}
	}
}

// Area-weighted resampling of one line: source samples of `srcUnits`
// units each into target samples of `dstUnits` units each.
void resampleLine(const uint64_t *src, ptrdiff_t srcStep, int srcCount, uint32_t srcUnits, uint64_t *dst,
		  ptrdiff_t dstStep, int dstCount, uint32_t dstUnits)
{
	// Each length is counted in units of the other's size, so the totals match: 3 samples into 2
	// gives target 0 = 2*s0 + s1 and target 1 = s1 + 2*s2. The sums stay undivided.
	int s = 0;
	uint32_t left = srcUnits;
	for (int d = 0; d < dstCount; ++d) {
		uint32_t need = dstUnits;
		uint64_t sum = 0;
		while (need > 0 && s < srcCount) {
			const uint32_t take = need < left ? need : left;
			sum += uint64_t(take) * src[s * srcStep];
			need -= take;
			left -= take;
			if (left == 0) {
				++s;
				left = srcUnits;
			}
		}
		dst[d * dstStep] = sum;
	}
}

} // namespace

extern "C" {

const int32_t *const default_hist_cdf = cdf().v;
const int32_t gaussian_filter_r3[4] = { 72, 134, 195, 221 };

void IPcount_max_min8(const uint8_t *bytes, int count, int *high, int *low, int percent)
{
	// k pixels are trimmed from each end: 1000 pixels at 1 percent give k = 10, so low is the
	// first level with more than 10 pixels at or below it; percent 0 yields the true min and max.
	const int64_t k = int64_t(count) * percent / 100;
	if (high)
		*high = 255;
	if (low)
		*low = 0;
	if (!bytes || count < 0)
		return;
	// Counters wide enough for any image size.
	KsBuffer<uint32_t> h{ 256 };
	if (!h)
		return;
	for (int i = 0; i < count; ++i)
		++h[bytes[i]];
	// A negative percent inverts the bounds to low 255 and high 0; a count of 0 ends the same way
	// through the loops.
	if (k < 0) {
		if (low)
			*low = 255;
		if (high)
			*high = 0;
		return;
	}
	int lo = 255, hi = 0;
	int64_t cum = 0;
	for (int L = 0; L < 256; ++L) {
		cum += h[L];
		if (cum > k) {
			lo = L;
			break;
		}
	}
	cum = 0;
	for (int L = 255; L >= 0; --L) {
		cum += h[L];
		if (cum > k) {
			hi = L;
			break;
		}
	}
	if (low)
		*low = lo;
	if (high)
		*high = hi;
}

void IPcast_to(int32_t *dst, const uint8_t *bytes, int count)
{
	for (int i = 0; dst && bytes && i < count; ++i)
		dst[i] = bytes[i];
}

void IPnormalize_to(int32_t *values, int count, int high, int low)
{
	if (!values || high - low < 1 || count < 1)
		return;
	// Integer step, so the top of the range falls short: high 200 and low 50 give s = 436 and 150
	// * 436 = 65400; only values above high reach 65535.
	const int32_t s = 65535 / (high - low);
	for (int i = 0; i < count; ++i) {
		const int32_t v = values[i];
		values[i] = v < low ? 0 : v > high ? 65535 : (v - low) * s;
	}
}

int32_t *IPconvert_to(const uint8_t *bytes, int count, int high, int low)
{
	if (!bytes || count < 1)
		return nullptr;
	int32_t *v = static_cast<int32_t *>(KSCAlloc(size_t(count), sizeof(int32_t)));
	if (!v)
		return nullptr;
	IPcast_to(v, bytes, count);
	IPnormalize_to(v, count, high, low);
	return v;
}

void IPreverse_to(uint8_t *dst, const int32_t *values, int count)
{
	// Rounds back to bytes: 65535 gives 255 and 65400 gives 254.
	for (int i = 0; dst && values && i < count; ++i)
		dst[i] = uint8_t((uint32_t(values[i]) * 255u + 32768u) >> 16);
}

void IPmax_min_normalize8(uint8_t *dst, const uint8_t *src, int width, int height, int percent)
{
	if (!dst || !src || width < 1 || height < 1)
		return;
	const int n = width * height;
	int high = 255, low = 0;
	IPcount_max_min8(src, n, &high, &low, percent);
	int32_t *p = IPconvert_to(src, n, high, low);
	if (!p)
		return;
	IPreverse_to(dst, p, n);
	KSFree(p);
}

// Note height before width. Differences run -255..255; when high does not exceed low, as for an
// image equal to its smoothed copy, the raw differences are returned.
int32_t *IPbackground_subtract(const uint8_t *image, int height, int width, int radius, int passes)
{
	if (!image || width < 1 || height < 1)
		return nullptr;
	const int n = width * height;
	ByteImageHolder smooth(width, height);
	int32_t *result = static_cast<int32_t *>(KSCAlloc(size_t(n), sizeof(int32_t)));
	if (!smooth || !result) {
		KSFree(result);
		return nullptr;
	}
	memcpy(smooth.flat(), image, size_t(n));
	for (int p = 0; p < passes; ++p)
		IDSmoothImage(width, height, smooth.get(), radius);
	int low = 255, high = 0;
	for (int i = 0; i < n; ++i) {
		result[i] = image[i] - smooth.flat()[i];
		low = result[i] < low ? result[i] : low;
		high = result[i] > high ? result[i] : high;
	}
	IPnormalize_to(result, n, high, low);
	return result;
}

void phase_1_process_c(uint8_t *image, int height, int width, int passes)
{
	if (!image || width < 1 || height < 1)
		return;
	KsBuffer<uint8_t> t{ size_t(width) * size_t(height) };
	if (!t)
		return;
	IPmax_min_normalize8(t.get(), image, width, height, 0);
	int32_t *r = IPbackground_subtract(t.get(), height, width, 2, passes);
	if (!r)
		return;
	IPreverse_to(image, r, width * height);
	KSFree(r);
}

int check_line_byte(const uint8_t *bytes, int count)
{
	if (!bytes || count < 1)
		return -255;
	int lo = 255, hi = 0;
	for (int i = 0; i < count; ++i) {
		lo = bytes[i] < lo ? bytes[i] : lo;
		hi = bytes[i] > hi ? bytes[i] : hi;
	}
	return hi - lo;
}

int is_avail_block_byte(const uint8_t *bytes, int /*count*/)
{
	// Reads exactly eight bytes whatever count says; 2 when they span more than 10 levels.
	return check_line_byte(bytes, 8) > 10 ? 2 : 0;
}

// Adds into the caller's histogram without clearing it, and fills it even when returning -1; the
// mean comes back only when the first eight bytes pass the availability test.
int fill_hist_table_byte(const uint8_t *bytes, int count, int32_t histogram[256])
{
	if (!bytes || !histogram || count < 1)
		return -1;
	int64_t sum = 0;
	for (int i = 0; i < count; ++i) {
		++histogram[bytes[i]];
		sum += bytes[i];
	}
	// The availability test reads eight bytes.
	if (count < 8 || !is_avail_block_byte(bytes, count))
		return -1;
	const int64_t mean = sum / count;
	return int(mean > 255 ? 255 : mean);
}

void hist_match_int(const int32_t histogram[256], int scale, int pixels, const int32_t target[256], int32_t map[256])
{
	if (!histogram || !target || !map || pixels < 1)
		return;
	int64_t cum = 0;
	int k = 0;
	// k never moves back, so the map never decreases. Each level goes to the first target level
	// reaching its cumulative share times scale: half the pixels at or below j gives c = 512 with
	// scale 1024.
	for (int j = 0; j < 256; ++j) {
		cum += histogram[j];
		const int64_t c = int64_t(scale) * cum / pixels;
		while (k < 255 && target[k] < c)
			++k;
		map[j] = k;
	}
}

void separable_filter_int(uint8_t *image, int rows, int columns, const int32_t *kernel, int radius)
{
	if (!image || !kernel || rows < 1 || columns < 1 || radius < 0)
		return;
	KsBuffer<uint8_t> scratch{ size_t(rows) * size_t(columns) };
	if (!scratch)
		return;
	// Rows into a column-major scratch copy, then down its columns back.
	filterLines(image, columns, 1, scratch.get(), 1, rows, rows, columns, kernel, radius);
	// The second pass reads scratch rows, which are image columns, and writes them back with a
	// step of columns.
	filterLines(scratch.get(), rows, 1, image, 1, columns, columns, rows, kernel, radius);
}

uint8_t *IPreconstruct_image_int(const uint8_t *image, int width, int height, int passes)
{
	if (!image || width < 1 || height < 1)
		return nullptr;
	const int n = width * height;
	uint8_t *buffer = static_cast<uint8_t *>(KSAlloc(size_t(n)));
	if (!buffer)
		return nullptr;
	memcpy(buffer, image, size_t(n));
	phase_1_process_c(buffer, height, width, passes);
	int32_t hist[256] = {}, map[256] = {};
	// Its return is ignored; the histogram is used whether or not the block test passes.
	fill_hist_table_byte(buffer, n, hist);
	hist_match_int(hist, 1024, n, default_hist_cdf, map);
	for (int i = 0; i < n; ++i)
		buffer[i] = uint8_t(map[buffer[i]]);
	separable_filter_int(buffer, height, width, gaussian_filter_r3, 3);
	return buffer;
}

uint8_t *IPresample(const uint8_t *image, int width, int height, int newWidth, int newHeight)
{
	if (!image || width < 1 || height < 1 || newWidth < 1 || newHeight < 1 || newWidth >= 32768 ||
	    newHeight >= 32768 || width >= 32768 || height >= 32768)
		return nullptr;
	KsBuffer<uint64_t> src{ size_t(width) * size_t(height) }, mid{ size_t(newWidth) * size_t(height) },
		out{ size_t(newWidth) * size_t(newHeight) };
	uint8_t *result = static_cast<uint8_t *>(KSAlloc(size_t(newWidth) * size_t(newHeight)));
	if (!src || !mid || !out || !result) {
		KSFree(result);
		return nullptr;
	}
	for (size_t i = 0; i < size_t(width) * size_t(height); ++i)
		src[i] = image[i];
	for (int y = 0; y < height; ++y)
		resampleLine(src.get() + size_t(y) * width, 1, width, uint32_t(newWidth), mid.get() + size_t(y) * newWidth, 1,
			     newWidth, uint32_t(width));
	for (int x = 0; x < newWidth; ++x)
		resampleLine(mid.get() + x, newWidth, height, uint32_t(newHeight), out.get() + x, newWidth, newHeight,
			     uint32_t(height));
	// Each output carries a total weight of width * height, so dividing by area with half of it
	// added rounds to the mean.
	const uint64_t area = uint64_t(width) * height;
	for (size_t i = 0; i < size_t(newWidth) * size_t(newHeight); ++i)
		result[i] = uint8_t((out[i] + area / 2) / area);
	return result;
}

} // extern "C"
