/*
 * Measurements used by the detectors. The corner tests count extreme or dark pixels in four 16 x
 * 16 windows. The ridge tests slide an 8-sample min/max window along rows or columns and count
 * high-contrast hits. A labeller floods pixels at or below 128 with an explicit stack and reports
 * how many regions there are and how large they are. The rest averages unmasked blocks, measures
 * mask area and edge length, and rescales values.
 */
#include "IDMeasures.h"

#include <string.h>

#include "core/KsBuffer.h"

namespace {

struct Corner {
	int x, y;
};

// Top-left, top-right, bottom-right, bottom-left 16 x 16 windows.
void cornerWindows(int width, int height, Corner out[4])
{
	// The offsets of 17 make the right and bottom windows stop one pixel short of the edge.
	// Callers require both sizes to be at least 17.
	out[0] = { 0, 0 };
	out[1] = { width - 17, 0 };
	out[2] = { width - 17, height - 17 };
	out[3] = { 0, height - 17 };
}

struct Visit {
	int x, y;
};

} // namespace

extern "C" {

int IDCountCorner(const uint8_t *start, int stride, int n)
{
	if (!start || n <= 0)
		return 0;
	int count = 0;
	for (int r = 0; r < n; ++r)
		for (int c = 0; c < n; ++c)
			count += (uint8_t(start[ptrdiff_t(r) * stride + c] - 64) & 0x80) != 0;
	return count;
}

int IDCountCornerIntensity(const uint8_t *start, int stride, int n)
{
	if (!start || n <= 0)
		return 0;
	int64_t sum = 0;
	for (int r = 0; r < n; ++r)
		for (int c = 0; c < n; ++c)
			sum += start[ptrdiff_t(r) * stride + c];
	return int(sum / (int64_t(n) * n));
}

int IDCheckImageCorner(const uint8_t *const *image, int width, int height, int threshold)
{
	if (!image || width < 17 || height < 17)
		return 0;
	Corner c[4];
	cornerWindows(width, height, c);
	int n = 0;
	for (const Corner &k : c)
		n += IDCountCorner(image[k.y] + k.x, width, 16) > threshold;
	return n;
}

int IDCheckImageCornerByIntensity(const uint8_t *const *image, int width, int height, int threshold)
{
	if (!image || width < 17 || height < 17)
		return 0;
	Corner c[4];
	cornerWindows(width, height, c);
	int n = 0;
	for (const Corner &k : c)
		n += IDCountCornerIntensity(image[k.y] + k.x, width, 16) < threshold;
	return n;
}

void IDsum_block(const uint8_t *start, int stride, int /*unused*/, int x, int32_t sums[2], int32_t counts[2])
{
	// An x in 60..120 adds nothing. An x below 60 accumulates in slot 0 and one above 120 in slot
	// 1; each call adds one 8 x 8 sum and 64 to the count.
	if (!start || !sums || !counts || (x >= 60 && x <= 120))
		return;
	const int slot = x < 60 ? 0 : 1;
	int32_t s = 0;
	for (int r = 0; r < 8; ++r)
		for (int c = 0; c < 8; ++c)
			s += start[ptrdiff_t(r) * stride + c];
	sums[slot] += s;
	counts[slot] += 64;
}

int IDFindMinMaxInWindow(const uint8_t *start, int n, int *minimum, int *maximum, int step)
{
	int lo = 255, hi = 0, loAt = 0, hiAt = 0;
	if (start)
		for (int i = 0; i < n; ++i) {
			const int v = start[ptrdiff_t(i) * step];
			if (v > hi) {
				hi = v;
				hiAt = i;
			}
			if (v < lo) {
				lo = v;
				loAt = i;
			}
		}
	// Strict comparisons keep the first occurrence of each extreme. The outputs get 255 and 0 when
	// nothing is read.
	if (minimum)
		*minimum = lo;
	if (maximum)
		*maximum = hi;
	if (n < 1 || !start)
		return 0;
	const int apart = hiAt > loAt ? hiAt - loAt : loAt - hiAt;
	// Example: {10, 50, 60, 20, 90, 40, 30, 70} has its max of 90 at 4 and its min of 10 at 0,
	// four apart, giving 80. Extremes 1 or 6 apart give 0.
	return (lo < hi && apart >= 2 && apart <= 5) ? hi - lo : 0;
}

int IDCheckRowRidge(const uint8_t *image, int width, int height, int centre, int n, int threshold)
{
	const int half = (n - 1) / 2;
	// (n - 1) / 2 makes an even n scan one row less: n = 4 scans centre - 1 .. centre + 1 and
	// needs 2 qualifying rows.
	const int first = centre - half, last = centre + half;
	if (!image || first < 0 || last >= height)
		return 0;
	int ridgeRows = 0;
	for (int y = first; y <= last; ++y) {
		if (width <= 10)
			continue;
		const uint8_t *row = image + size_t(y) * size_t(width);
		int counted = 0;
		for (int x = 2; x < width - 8;) {
			int lo, hi;
			// A row qualifies with more than 4 hits. After a hit, x jumps 9, so successive windows
			// do not overlap.
			if (IDFindMinMaxInWindow(row + x, 8, &lo, &hi, 1) > threshold) {
				++counted;
				x += 9;
			} else {
				++x;
			}
		}
		ridgeRows += counted > 4;
	}
	return ridgeRows >= n / 2 ? 1 : 0;
}

int IDCheckColumnRidge(const uint8_t *image, int width, int height, int centre, int n, int threshold)
{
	const int half = (n - 1) / 2;
	const int first = centre - half, last = centre + half;
	if (!image || first < 0 || last >= width)
		return 0;
	int ridgeColumns = 0;
	for (int x = first; x <= last; ++x) {
		if (height <= 10)
			continue;
		int counted = 0;
		for (int y = 2; y < height - 8;) {
			int lo, hi;
			if (IDFindMinMaxInWindow(image + size_t(y) * size_t(width) + x, 8, &lo, &hi, width) > threshold) {
				++counted;
				y += 9;
			} else {
				++y;
			}
		}
		ridgeColumns += counted > 4;
	}
	return ridgeColumns >= n / 2 ? 1 : 0;
}

// Depth-first fill with an explicit stack in visiting order, so a large
// region cannot exhaust the call stack. The order of labelling and the
// limit on neighbour visits are those of the recursive rule.
int IDVisitMap(const uint8_t *const *image, int width, int height, IDByteImage map, int x, int y, int threshold,
	       int label, int32_t *counter)
{
	if (!image || !map || !counter || x < 0 || y < 0 || x >= width || y >= height)
		return -1;
	if (map[y][x] != 255)
		return -1;
	// Example: 100 x 100 gives a limit of 2500. Pixels labelled after the counter passes it are
	// not expanded from, which caps growth, but the call still returns 1.
	const int64_t limit = int64_t(width) * height / 4;
	auto mark = [&](int px, int py) -> int {
		if (map[py][px] != 255)
			return -1;
		// Map codes: 255 means unvisited, 254 means seen but brighter than the threshold, and any
		// other value is a region label.
		if (image[py][px] > threshold) {
			map[py][px] = 254;
			return 0;
		}
		map[py][px] = uint8_t(label);
		++*counter;
		return *counter > limit ? -1 : 1;
	};
	const int first = mark(x, y);
	if (first != 1)
		return first == 0 ? 0 : -1;
	// Each frame remembers which of its four neighbours comes next.
	struct Frame {
		int x, y, next;
	};
	// mark returns 1 at most once per pixel, because it overwrites the 255, so width * height
	// frames are enough.
	imagedetect::KsBuffer<Frame> stack{ size_t(width) * size_t(height) + 1 };
	if (!stack)
		return -1;
	size_t depth = 0;
	stack[depth++] = { x, y, 0 };
	static const int kDx[4] = { 0, 0, -1, 1 };
	static const int kDy[4] = { 1, -1, 0, 0 };
	while (depth) {
		Frame &f = stack[depth - 1];
		if (f.next == 4) {
			--depth;
			continue;
		}
		const int nx = f.x + kDx[f.next], ny = f.y + kDy[f.next];
		++f.next;
		if (nx < 0 || ny < 0 || nx >= width || ny >= height)
			continue;
		if (mark(nx, ny) == 1)
			stack[depth++] = { nx, ny, 0 };
	}
	return 1;
}

int IDFindBlackGroupCount(const uint8_t *const *image, int width, int height, int *smallGroups, int *largest)
{
	if (!image || width < 1 || height < 1)
		return -1002;
	imagedetect::ByteImageHolder map(width, height);
	if (!map)
		return -1002;
	memset(map.flat(), 255, size_t(width) * size_t(height));
	int label = 1, big = 0, small = 0, result = 1;
	for (int y = 0; y < height; ++y)
		for (int x = 0; x < width; ++x) {
			int32_t counter = 0;
			// IDVisitMap returns 1 only for an unvisited pixel at or below 128, which starts a new
			// region.
			if (IDVisitMap(image, width, height, map.get(), x, y, 128, label, &counter) != 1)
				continue;
			if (label >= 254) {
				result = 254;
				continue;
			}
			// Regions of 6 pixels or fewer do not advance the label, so the next region reuses it.
			// result ends as one more than the number of regions counted, at most 254.
			if (counter > 6) {
				++label;
				result = label;
				big = counter > big ? counter : big;
				small += counter < 120;
			}
		}
	if (largest)
		*largest = big;
	if (smallGroups)
		*smallGroups = 2 * small >= result;
	return result;
}

int IDcount_avg_delta(const uint8_t *const *image, int width, int height, const uint8_t *const *blockMap)
{
	// Blocks marked 255 are skipped. The result is a mean block sum (up to 256 * 255), not a
	// per-pixel mean.
	if (!image || !blockMap)
		return 0;
	int bw = 0, bh = 0;
	IDComputeBlockedImageSize(width, height, &bw, &bh);
	int64_t sum = 0, blocks = 0;
	for (int by = 0; by < bh; ++by)
		for (int bx = 0; bx < bw; ++bx) {
			if (blockMap[by][bx] == 255)
				continue;
			for (int y = 0; y < 16; ++y)
				for (int x = 0; x < 16; ++x)
					sum += image[16 * by + y][16 * bx + x];
			++blocks;
		}
	// Every block marked: nothing to average.
	return blocks ? int(sum / blocks) : 0;
}

int IDmask_area(const uint8_t *buffer, int width, int height)
{
	if (!buffer || int64_t(width) * height < 1)
		return 0;
	const int64_t n = int64_t(width) * height;
	int count = 0;
	for (int64_t i = 0; i < n; ++i)
		count += buffer[i] == 0;
	return count;
}

int IDcheck_edge_length(const uint8_t *mask, int width, int height)
{
	if (!mask || height < 2 || width < 2)
		return 0;
	int length = 0;
	for (int y = 0; y <= height - 2; ++y)
		for (int x = 0; x <= width - 2; ++x) {
			const uint8_t *p = mask + size_t(y) * size_t(width) + x;
			// Counts 255 pixels that have a 0 right or lower neighbour. The last row and column
			// are seen only as neighbours.
			if (p[0] == 0xFF && (p[1] == 0 || p[width] == 0))
				++length;
		}
	return length;
}

void IDvdm_to_gray(uint8_t *image, int width, int height)
{
	if (!image || width < 1 || height < 1)
		return;
	const size_t n = size_t(width) * size_t(height);
	for (size_t i = 0; i < n; ++i)
		image[i] = uint8_t(image[i] * 4);
}

int IDnormalize_vdm_converage_score(int score, int width, int height, int margin)
{
	// Example: 160 x 160 with a margin of 0 gives d = 1600, so a score of 800 returns 128. A d
	// below 1 returns -1.
	const int64_t d = (int64_t(width) * height - margin) / 16;
	if (d < 1)
		return -1;
	return int(int64_t(score) * 256 / d);
}

} // extern "C"
