/*
 * Neighbourhood filters on byte images: three box means, a global variance and two median filters.
 * The box means share one template, boxFilter, which keeps a running sum per column and a running
 * sum along each output row, so the cost per pixel does not depend on the radius. A small functor
 * chooses what each pixel adds, and a lambda writes each mean. G3MedianImage copies each window,
 * clipped to the image, into a scratch buffer and passes it to median(), which sorts small windows
 * with G3Qsort and PixelCmp and uses QuickSelect for larger ones. medium_filter works in place by
 * holding new rows in a ring of three row buffers until no later row reads them.
 */
#include "g3_img_filter.h"

#include <string.h>

#include "g3_base.h"
#include "g3_img_internal.h"
#include "base/G3Qsort.h"

namespace {

using g3img::kBadArgument;
using g3img::kOutOfMemory;

// What one member of the box family sums for a pixel at offset i.
struct SmoothValue {
	// The pixel itself, so the box gives an ordinary mean.
	const uint8_t *src;
	int operator()(int i) const { return src[i]; }
};

// Only pixels darker than level add anything, and they add their depth below it: with level 100, a
// pixel of 70 adds 30 and a pixel of 120 adds 0.
struct DarkValue {
	const uint8_t *src;
	int level;
	int operator()(int i) const { return src[i] < level ? level - src[i] : 0; }
};

// Offset i indexes src and mean alike, so both images must share one contiguous layout.
struct DeviationValue {
	const uint8_t *src;
	const uint8_t *mean;
	int operator()(int i) const
	{
		const int d = int(mean[i]) - int(src[i]);
		return d < 0 ? -d : d;
	}
};

// A window wider than the image holds the whole image: larger radii add
// nothing (and would overflow the window bounds).
int clampRadius(int radius, int width, int height)
{
	// For example, width 40, height 30 and radius 100 give radius 40, and a negative radius gives
	// 0, which leaves every pixel as its own mean.
	const int most = width > height ? width : height;
	return radius < 0 ? 0 : radius > most ? most : radius;
}

// Running box sum: column sums over the rows inside the window and a
// running sum along each output row, so the cost per pixel does not depend
// on the radius. store(i, sum, n) writes output pixel i.
template <typename Value, typename Store>
int boxFilter(int width, int height, int radius, Value value, Store store)
{
	radius = clampRadius(radius, width, height);
	int32_t *columns = static_cast<int32_t *>(KSCAlloc(size_t(width), sizeof(int32_t)));
	if (!columns)
		return kOutOfMemory;
	// The number of rows in the window. Near the top and bottom edges it is smaller than 2 *
	// radius + 1, and it becomes the vertical part of the divisor.
	int inside = 0; // rows currently summed
	for (int y = 0; y < height; ++y) {
		// The first output row starts with rows 0..radius: with radius 2, rows 0, 1 and 2 go in
		// and inside becomes 3.
		if (y == 0) {
			for (int r = 0; r <= radius && r < height; ++r, ++inside)
				for (int x = 0; x < width; ++x)
					columns[x] += value(r * width + x);
		} else {
			// Each later row adds row y + radius and removes row y - radius - 1 when they exist:
			// with radius 2 and y = 3, row 5 enters, row 0 leaves and inside stays 5.
			const int enter = y + radius, leave = y - radius - 1;
			if (enter < height) {
				for (int x = 0; x < width; ++x)
					columns[x] += value(enter * width + x);
				++inside;
			}
			if (leave >= 0) {
				for (int x = 0; x < width; ++x)
					columns[x] -= value(leave * width + x);
				--inside;
			}
		}
		// The sum is 64-bit because a row of column sums can add up to 255 * height * width.
		int64_t sum = 0;
		int across = 0;
		for (int x = 0; x <= radius && x < width; ++x, ++across)
			sum += columns[x];
		for (int x = 0; x < width; ++x) {
			if (x > 0) {
				const int enter = x + radius, leave = x - radius - 1;
				if (enter < width) {
					sum += columns[enter];
					++across;
				}
				if (leave >= 0) {
					sum -= columns[leave];
					--across;
				}
			}
			// The divisor counts only the pixels that exist, so a corner with radius 1 divides by
			// 2 * 2 = 4, not 9. The integer division truncates.
			store(y * width + x, int32_t(sum / (int64_t(inside) * across)));
		}
	}
	KSFree(columns);
	return 0;
}

bool usable(const void *image, int width, int height)
{
	return image && width >= 1 && height >= 1;
}

// Windows under seven values are sorted and the two middle entries averaged; for an odd count both
// indices point to the same value. Sorted {1, 3, 5, 9} gives (5 + 3) / 2 = 4.
uint8_t median(uint8_t *values, int count)
{
	if (count < 7) {
		G3Qsort(values, uint32_t(count), 1, PixelCmp);
		return uint8_t((values[count / 2] + values[(count - 1) / 2]) / 2);
	}
	// QuickSelect reorders the array but keeps every value, so the second call still finds the
	// (count - 1) / 2-th value.
	const int upper = QuickSelect(values, count, count / 2);
	if (count % 2)
		return uint8_t(upper);
	const int lower = QuickSelect(values, count, (count - 1) / 2);
	return uint8_t((upper + lower) / 2);
}

} // namespace

extern "C" {

// Both images are reached only through their first row pointer, so each must have contiguous rows.
int G3SmoothImage(uint8_t **dst, uint8_t *const *src, int width, int height, int radius)
{
	if (!usable(dst, width, height) || !src)
		return kBadArgument;
	uint8_t *out = dst[0];
	return boxFilter(width, height, radius, SmoothValue{ src[0] },
			 [out](int i, int32_t v) { out[i] = uint8_t(v); });
}

int block_avg(int width, int height, uint8_t **image, int level, int radius)
{
	if (!usable(image, width, height))
		return kBadArgument;
	// The output overwrites rows that leave the window later, so the
	// window reads a copy of the input.
	const size_t n = size_t(width) * size_t(height);
	uint8_t *copy = static_cast<uint8_t *>(KSAlloc(n));
	if (!copy)
		return kOutOfMemory;
	uint8_t *pixels = image[0];
	memcpy(copy, pixels, n);
	const int rc = boxFilter(width, height, radius, DarkValue{ copy, level },
				 [pixels](int i, int32_t v) { pixels[i] = uint8_t(v); });
	KSFree(copy);
	return rc;
}

int G3GetVarImage(uint8_t **dst, uint8_t *const *src, uint8_t *const *mean, int width, int height, int radius,
		  int floor_value)
{
	if (!usable(dst, width, height) || !src || !mean)
		return kBadArgument;
	uint8_t *out = dst[0];
	// Means below floor_value are raised to it: with floor 5, a mean deviation of 3 is stored as
	// 5.
	return boxFilter(width, height, radius, DeviationValue{ src[0], mean[0] }, [out, floor_value](int i, int32_t v) {
		const uint8_t b = uint8_t(v);
		out[i] = b < floor_value ? uint8_t(floor_value) : b;
	});
}

// Two passes: the first finds the truncated integer mean, the second averages the squared
// distances to it. Pixels {0, 255} give mean 127 and (16129 + 16384) / 2 = 16256.
int32_t variations(uint8_t *const *image, int width, int height)
{
	if (!usable(image, width, height))
		return 0;
	const int64_t n = int64_t(width) * height;
	const uint8_t *p = image[0];
	int64_t sum = 0;
	for (int64_t i = 0; i < n; ++i)
		sum += p[i];
	const int64_t mean = sum / n;
	int64_t squares = 0;
	for (int64_t i = 0; i < n; ++i)
		squares += (p[i] - mean) * (p[i] - mean);
	return int32_t(squares / n);
}

// Row y's medians go to slot y % 3. They stay there while row y + 1 is filtered, because that row
// still reads the unfiltered row y. When allocation fails, the image is left as it was and 0 is
// still returned.
int medium_filter(uint8_t *pixels, int width, int height)
{
	if (!pixels || width < 3 || height < 3)
		return 0;
	uint8_t *slots = static_cast<uint8_t *>(KSAlloc(size_t(3) * size_t(width)));
	if (!slots)
		return 0;
	uint8_t window[9];
	for (int y = 1; y < height - 1; ++y) {
		// Row y - 2 is no neighbour of row y any more: its medians go back.
		if (y >= 3)
			memcpy(pixels + size_t(y - 2) * width, slots + size_t((y - 2) % 3) * width, size_t(width));
		uint8_t *slot = slots + size_t(y % 3) * width;
		// The border columns are copied into the slot, so writing the slot back leaves them
		// unchanged.
		slot[0] = pixels[size_t(y) * width];
		slot[width - 1] = pixels[size_t(y) * width + width - 1];
		for (int x = 1; x < width - 1; ++x) {
			int k = 0;
			for (int dy = -1; dy <= 1; ++dy)
				for (int dx = -1; dx <= 1; ++dx)
					window[k++] = pixels[size_t(y + dy) * width + x + dx];
			// Index 4 of the nine sorted values is the median.
			slot[x] = QuickSelect(window, 9, 4);
		}
	}
	// The loop above writes back every row up to height - 4. This writes the last one or two rows:
	// with height 5 it writes rows 2 and 3, and with height 3 it writes only row 1.
	for (int y = height - 3 < 1 ? 1 : height - 3; y <= height - 2; ++y)
		memcpy(pixels + size_t(y) * width, slots + size_t(y % 3) * width, size_t(width));
	KSFree(slots);
	return 0;
}

// Windows are clipped at the borders, so k varies from pixel to pixel. Rows are read through the
// row table and need not be contiguous.
int G3MedianImage(uint8_t **dst, uint8_t *const *src, int width, int height, int radius)
{
	if (!usable(dst, width, height) || !src)
		return kBadArgument;
	radius = clampRadius(radius, width, height);
	// The work buffer holds at most the part of the window inside the image, so its size is capped
	// by width and height.
	const int64_t side = 2 * int64_t(radius) + 1;
	// Only the part of the window inside the image is ever filled.
	const int64_t across = side < width ? side : width, down = side < height ? side : height;
	uint8_t *work = static_cast<uint8_t *>(KSCAlloc(size_t(across), size_t(down)));
	if (!work)
		return kOutOfMemory;
	for (int y = 0; y < height; ++y) {
		const int top = y - radius < 0 ? 0 : y - radius;
		const int bottom = y + radius >= height ? height - 1 : y + radius;
		for (int x = 0; x < width; ++x) {
			const int left = x - radius < 0 ? 0 : x - radius;
			const int right = x + radius >= width ? width - 1 : x + radius;
			int k = 0;
			for (int r = top; r <= bottom; ++r)
				for (int c = left; c <= right; ++c)
					work[k++] = src[r][c];
			dst[y][x] = median(work, k);
		}
	}
	KSFree(work);
	return 0;
}

// An out-of-range k is clamped to the nearest valid index. Each pass narrows [lo, hi] to the part
// that still holds the k-th value.
uint8_t QuickSelect(uint8_t *values, int count, int k)
{
	if (!values || count < 1)
		return 0;
	if (k < 0)
		k = 0;
	if (k >= count)
		k = count - 1;
	int lo = 0, hi = count - 1;
	for (;;) {
		if (lo == hi)
			return values[lo];
		// When k lies at either end of the remaining range, the answer is its maximum or minimum,
		// so no partition is needed.
		if (k == hi)
			return uint8_t(G3ByteMax(values + lo, hi - lo + 1));
		if (k == lo)
			return uint8_t(G3ByteMin(values + lo, hi - lo + 1));
		// Three-way partition around the middle value.
		const uint8_t pivot = values[lo + (hi - lo) / 2];
		// After the partition, [lo, lt) holds values below the pivot, [lt, gt] values equal to it
		// and (gt, hi] values above it. Runs of equal values fall in the middle band, so they
		// cannot make the loop repeat forever.
		int lt = lo, i = lo, gt = hi;
		while (i <= gt) {
			if (values[i] < pivot) {
				const uint8_t t = values[lt];
				values[lt++] = values[i];
				values[i++] = t;
			} else if (values[i] > pivot) {
				// i does not advance here because the value swapped in from gt has not been
				// examined yet.
				const uint8_t t = values[gt];
				values[gt--] = values[i];
				values[i] = t;
			} else {
				++i;
			}
		}
		if (k < lt)
			hi = lt - 1;
		else if (k > gt)
			lo = gt + 1;
		else
			return pivot;
	}
}

// The difference of two bytes lies in -255..255, so it cannot overflow.
int PixelCmp(const void *a, const void *b)
{
	return int(*static_cast<const uint8_t *>(a)) - int(*static_cast<const uint8_t *>(b));
}

} // extern "C"
