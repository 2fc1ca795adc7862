/*
 * Box-window means and local contrast stretching, all built on slidingWindow. slidingWindow keeps
 * per-column sums of the last 2r + 1 rows and slides a horizontal run over them. IDPuttyImage and
 * IDSmoothImage replace each pixel with its clipped window mean. IDNormalizeImage and
 * IDNormalizeImage2 stretch image a around a smoothed copy held in b, and write the result into b.
 * _Normalize_image chains putty, a 7 × 7 mean and IDNormalizeImage2 on a flat buffer.
 */
#include "IDBoxFilter.h"

#include <stdlib.h>
#include <string.h>

#include "KsBuffer.h"

namespace {

using imagedetect::KsBuffer;

// Running (2r+1) x (2r+1) window sums of per-pixel values, clipped at the
// border. `enter(y, row)` fills the values of input row y; `emit(yc, sums,
// rows)` receives, for output row yc, the window total of each column and
// the number of window rows; the horizontal window is left to `emit`
// through `horizontal`. Rows are copied into a ring before any output is
// written, so in-place writers never disturb later windows.
template <typename Enter, typename Emit>
bool slidingWindow(int width, int height, int r, Enter enter, Emit emit)
{
	if (width < 1 || height < 1 || r < 0)
		return true;
	const int ringRows = height < 2 * r + 1 ? height : 2 * r + 1;
	KsBuffer<int32_t> ring{ size_t(ringRows) * size_t(width) };
	KsBuffer<int32_t> columns{ size_t(width) };
	KsBuffer<int32_t> totals{ size_t(width) };
	if (!ring || !columns || !totals)
		return false;
	int rows = 0;
	for (int y = 0; y < height + r; ++y) {
		// The leaving row is subtracted before enter writes its ring slot, because the entering
		// row reuses that slot when the ring holds 2r + 1 rows.
		const int leaving = y - 2 * r - 1;
		if (leaving >= 0) {
			const int32_t *old = ring.get() + size_t(leaving % ringRows) * size_t(width);
			for (int x = 0; x < width; ++x)
				columns[x] -= old[x];
			--rows;
		}
		if (y < height) {
			int32_t *slot = ring.get() + size_t(y % ringRows) * size_t(width);
			enter(y, slot);
			for (int x = 0; x < width; ++x)
				columns[x] += slot[x];
			++rows;
		}
		// Row yc's clipped window yc − r..yc + r is now complete, and rows holds its height.
		const int yc = y - r;
		if (yc < 0)
			continue;
		// Horizontal running sum over the column sums.
		int32_t run = 0;
		// The window for x is x − r..x + r, clipped. Column x + r + 1 enters and column x − r
		// leaves after totals[x] is stored.
		for (int x = 0; x <= r && x < width; ++x)
			run += columns[x];
		for (int x = 0; x < width; ++x) {
			totals[x] = run;
			if (x + r + 1 < width)
				run += columns[x + r + 1];
			if (x - r >= 0)
				run -= columns[x - r];
		}
		emit(yc, totals.get(), rows);
	}
	return true;
}

// Counts the columns in the clipped window: x = 0, r = 3, width 10 gives 4.
inline int windowColumns(int x, int width, int r)
{
	const int lo = x - r < 0 ? 0 : x - r;
	const int hi = x + r > width - 1 ? width - 1 : x + r;
	return hi - lo + 1;
}

struct Stretch {
	int low;
	int high;
};

// The stretch limits of a pixel around its local mean b with the local
// mean absolute deviation d.
inline Stretch stretchLimits(int b, int d)
{
	Stretch s;
	s.high = b + d > 255 ? 255 : b + d;
	s.low = d > b ? 0 : b - d;
	return s;
}

// Maps low..high linearly onto 0..255. Example: b = 100, d = 20 gives 80..120, and a = 110 maps to
// 30 × 255 / 40 = 191.
inline int stretch(int a, const Stretch &s)
{
	if (a <= s.low)
		return 0;
	if (a >= s.high)
		return 255;
	return (a - s.low) * 255 / (s.high - s.low);
}

void meanFilter(int width, int height, IDByteImage image, int r, bool putty)
{
	if (!image || r <= 0)
		return;
	slidingWindow(
		width, height, r,
		[&](int y, int32_t *slot) {
			for (int x = 0; x < width; ++x)
				slot[x] = image[y][x];
		},
		[&](int yc, const int32_t *sums, int rows) {
			for (int x = 0; x < width; ++x) {
				const int32_t s = sums[x];
				const int n = rows * windowColumns(x, width, r);
				// Shift approximation of s / 9 for full 3 × 3 windows. It runs slightly low: s =
				// 900 gives 112 + 0 − 14 = 98 rather than 100. Border pixels use exact division.
				if (putty && n == 9)
					image[yc][x] = uint8_t((s >> 3) + (s >> 10) - (s >> 6));
				else
					image[yc][x] = uint8_t(s / n);
			}
		});
}

} // namespace

extern "C" {

void IDPuttyImage(int width, int height, IDByteImage image)
{
	meanFilter(width, height, image, 1, true);
}

void IDSmoothImage(int width, int height, IDByteImage image, int radius)
{
	meanFilter(width, height, image, radius, false);
}

void IDNormalizeImage(int width, int height, const uint8_t *const *a, IDByteImage b, int radius)
{
	if (!a || !b || radius < 0)
		return;
	slidingWindow(
		width, height, radius,
		[&](int y, int32_t *slot) {
			for (int x = 0; x < width; ++x)
				slot[x] = abs(int(b[y][x]) - int(a[y][x]));
		},
		[&](int yc, const int32_t *sums, int rows) {
			for (int x = 0; x < width; ++x) {
				// d is the mean absolute difference between b and a over the window. The ring
				// holds b's values from enter, and b[yc][x] is read before it is overwritten.
				const int d = sums[x] / (rows * windowColumns(x, width, radius));
				const int av = a[yc][x];
				const Stretch s = stretchLimits(b[yc][x], d);
				// When the span is zero the pixel stays a.
				b[yc][x] = uint8_t(s.high == s.low ? av : stretch(av, s));
			}
		});
}

void IDNormalizeImage2(int width, int height, const uint8_t *const *a, IDByteImage b, int radius, int minRange,
		       IDByteImage range)
{
	if (!a || !b || !range || radius < 0 || width < 1 || height < 1)
		return;
	imagedetect::ByteImageHolder mask(width, height);
	if (!mask)
		return;
	int32_t binSum[64] = {}, binCount[64] = {};
	int32_t flatSum = 0, flatCount = 0;
	const bool done = slidingWindow(
		width, height, radius,
		[&](int y, int32_t *slot) {
			for (int x = 0; x < width; ++x)
				slot[x] = abs(int(b[y][x]) - int(a[y][x]));
		},
		[&](int yc, const int32_t *sums, int rows) {
			for (int x = 0; x < width; ++x) {
				const int d = sums[x] / (rows * windowColumns(x, width, radius));
				const int av = a[yc][x];
				const Stretch s = stretchLimits(b[yc][x], d);
				const int span = uint8_t(s.high - s.low);
				// Pixels with span ≤ minRange keep a, are marked in mask and feed the flat mean.
				// The other pixels are stretched, and their outputs are averaged per a/4 bin (64
				// bins).
				if (span > minRange) {
					const int out = stretch(av, s);
					b[yc][x] = uint8_t(out);
					binSum[av / 4] += out;
					++binCount[av / 4];
				} else {
					b[yc][x] = uint8_t(av);
					mask.get()[yc][x] = 255;
					flatSum += av;
					++flatCount;
				}
				range[yc][x] = uint8_t(span);
			}
		});
	if (!done)
		return;
	// A bin with a single entry already holds its value.
	for (int i = 0; i < 64; ++i)
		if (binCount[i] > 1)
			binSum[i] /= binCount[i];
	if (flatCount > 1)
		flatSum /= flatCount;
	for (int y = 0; y < height; ++y)
		for (int x = 0; x < width; ++x)
			if (mask.get()[y][x] == 255) {
				// Marked pixels still hold a, so bin = a/4. They take the mean stretched output of
				// that bin, or the flat mean when the bin is empty.
				const int bin = b[y][x] / 4;
				b[y][x] = uint8_t(binCount[bin] >= 1 ? binSum[bin] : flatSum);
			}
}

void _Normalize_image(uint8_t *pixels, int width, int height)
{
	if (!pixels || width < 1 || height < 1)
		return;
	imagedetect::ByteImageHolder a(width, height), b(width, height), r(width, height);
	if (!a || !b || !r)
		return;
	memcpy(a.flat(), pixels, size_t(width) * size_t(height));
	IDPuttyImage(width, height, a.get());
	IDCopyByteImage(b.get(), a.get(), width, height);
	IDSmoothImage(width, height, b.get(), 3);
	// Uses radius 4 (9 × 9 windows) and minRange 3; r receives the span map, which is not used
	// afterwards.
	IDNormalizeImage2(width, height, a.get(), b.get(), 4, 3, r.get());
	memcpy(pixels, b.flat(), size_t(width) * size_t(height));
}

} // extern "C"
