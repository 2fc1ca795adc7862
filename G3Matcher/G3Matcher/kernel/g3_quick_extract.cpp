/*
 * Extracts up to 100 corner features from a centred window of a grey image and gives each a
 * 126-bit descriptor. extract measures contrast with hist_diff, smooths and stretches the window
 * into a matrix16 with a 3x3 blur or a separable Gaussian, and can write the result back into the
 * image. featurePoints then takes Sobel derivatives, uses the Hessian determinant as the corner
 * response, can grade orientation consistency and ridge coverage, and keeps isolated maxima above
 * det_threshold. Each corner is described from integral images of the smoothed plane and both
 * gradients.
 */
#include <climits>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "g3_base.h"
#include "g3_fixed.h"
#include "g3_matrix.h"
#include "g3_quick.h"
#include "nets/Matrix16.h"

namespace {

// stretch divides this by the range, giving a 1/1024 fixed-point gain that maps hi - lo onto 255.
constexpr int kStretchScale = 261120; // 255 x 1024
// Corners come only from [7, size - 8] in each axis, so every descriptor box, which reads one cell
// below x - 4 and up to x + 4, stays inside the planes.
constexpr int kBorder = 7;
// Two corners closer than this in both x and y compete for one slot.
constexpr int kSuppress = 4;
constexpr int kCoverWindow = 5;
constexpr int kHogCell = 5;
constexpr int kHogBins = 12;

// A view into the full image: stride is the full image width, width and height are the cropped
// size.
struct Window {
	const uint8_t *image; // top-left pixel of the window
	int stride;
	int width;
	int height;
	uint8_t at(int x, int y) const { return image[size_t(y) * size_t(stride) + size_t(x)]; }
};

int16_t clamp16(int v)
{
	// Only the upper end is clamped; stretched values above 255 stay so until writeBack clamps
	// them.
	return int16_t(v > SHRT_MAX ? SHRT_MAX : v);
}

// Stretches [lo, hi] onto 0..255; a degenerate range leaves nothing to see.
void stretch(matrix16 *m, int lo, int hi)
{
	const int n = m->width * m->height;
	int16_t *v = m->rows[0];
	if (hi <= lo) {
		std::memset(v, 0, size_t(n) * sizeof(int16_t));
		return;
	}
	// Example lo = 20, hi = 120: scale 2611, so 70 becomes (50 x 2611 + 512) >> 10 = 127; values
	// below lo become 0.
	const int scale = kStretchScale / (hi - lo);
	for (int i = 0; i < n; ++i)
		v[i] = v[i] < lo ? 0 : clamp16(int((int64_t(v[i] - lo) * scale + 512) >> 10));
}

void writeBack(const matrix16 *m, uint8_t *image, int stride, int x0, int y0)
{
	for (int y = 0; y < m->height; ++y)
		for (int x = 0; x < m->width; ++x) {
			const int v = m->rows[y][x];
			image[size_t(y0 + y) * size_t(stride) + size_t(x0 + x)] = uint8_t(v > 255 ? 255 : (v < 0 ? 0 : v));
		}
}

int quickBlur(const Window &w, matrix16 *m)
{
	int hi = 0, lo = 256;
	for (int y = 0; y < w.height; ++y) {
		for (int x = 0; x < w.width; ++x) {
			int sum = 0, count = 0;
			for (int yy = y - 1; yy <= y + 1; ++yy)
				for (int xx = x - 1; xx <= x + 1; ++xx)
					if (yy >= 0 && yy < w.height && xx >= 0 && xx < w.width) {
						sum += w.at(xx, yy);
						++count;
					}
			// Interior pixels weigh the centre 8/16 and each neighbour 1/16; border pixels get the
			// plain mean of the neighbours that exist.
			const int v = count == 9 ? (sum + 7 * w.at(x, y) + 8) / 16 : sum / count;
			m->rows[y][x] = int16_t(v);
			// hi ignores 255 and lo ignores 0: a window of only 0s gives hi = 0, lo = 256, all
			// zeros after stretch and a returned contrast of (0 - 256) & 0xFF = 0.
			if (v <= 254 && v > hi)
				hi = v;
			if (v > 0 && v < lo)
				lo = v;
		}
	}
	stretch(m, lo, hi);
	return (hi - lo) & 0xFF;
}

int mirror(int i, int n)
{
	// Clamps the index to 0..n-1, so taps past the edge repeat the edge pixel.
	return i < 0 ? 0 : (i >= n ? n - 1 : i);
}

int gaussTap(int a, int b, int c)
{
	// The taps sum to 32768 = 1 << 15, so a flat input keeps its level; 0x4000 rounds to nearest.
	return (a * 5533 + b * 21702 + c * 5533 + 0x4000) >> 15;
}

// -1 when the row buffer cannot be had.
int gaussianSmooth(const Window &w, matrix16 *m)
{
	int16_t *rows = static_cast<int16_t *>(KSCAlloc(size_t(w.width) * size_t(w.height), sizeof(int16_t)));
	if (!rows)
		return -1;
	for (int y = 0; y < w.height; ++y)
		for (int x = 0; x < w.width; ++x)
			rows[y * w.width + x] = int16_t(gaussTap(w.at(mirror(x - 1, w.width), y), w.at(x, y),
								 w.at(mirror(x + 1, w.width), y)));
	// The same range rules as quickBlur, but hi starts at 1 and the result is 0 rather than a
	// contrast; extract keeps the histogram spread instead.
	int hi = 1, lo = 256;
	for (int y = 0; y < w.height; ++y)
		for (int x = 0; x < w.width; ++x) {
			const int v = gaussTap(rows[mirror(y - 1, w.height) * w.width + x], rows[y * w.width + x],
					       rows[mirror(y + 1, w.height) * w.width + x]);
			m->rows[y][x] = int16_t(v);
			if (v != 255 && v > hi)
				hi = v;
			if (v != 0 && v < lo)
				lo = v;
		}
	KSFree(rows);
	stretch(m, lo, hi);
	return 0;
}

int coverage(const matrix16 *smooth, const matrix16 *response, int e)
{
	// e is the contrast, nonzero as featurePoints checks. Example e = 100: unit 2611, hi 229 (the
	// stretched e - 10 level), lo 168 (the stretched 2e/3 level), limit 625.
	const int unit = kStretchScale / e;
	const int hi = (unit * (e - 10) + 512) >> 10;
	int lo = hi, limit = 625;
	if (e > 30) {
		lo = (unit * (2 * e / 3) + 512) >> 10;
		limit = e <= 100 ? 625 : (e <= 200 ? 500 : (e <= 230 ? 375 : 250));
	}
	// 5 x 5 windows at a step of 2; a window is bad when too bright on average, too still, or only
	// moderately active while fairly bright. The result is the percentage of good windows.
	int windows = 0, bad = 0;
	for (int y = 0; y + kCoverWindow <= smooth->height; y += 2)
		for (int x = 0; x + kCoverWindow <= smooth->width; x += 2) {
			int sum = 0, activity = 0;
			for (int yy = y; yy < y + kCoverWindow; ++yy)
				for (int xx = x; xx < x + kCoverWindow; ++xx) {
					sum += smooth->rows[yy][xx];
					activity += std::abs(int(response->rows[yy][xx]));
				}
			const int mean = sum / 25;
			++windows;
			if (mean > hi || activity < 250 || (activity < limit && mean >= lo))
				++bad;
		}
	return windows ? (windows - bad) * 100 / windows : 0;
}

// Inclusive running sums; wrapping arithmetic keeps every box difference
// exact however large the plane.
g3_matrix *integral(const matrix16 *m)
{
	g3_matrix *s = matrix_create(m->width, m->height);
	if (!s)
		return nullptr;
	for (int y = 0; y < m->height; ++y) {
		uint32_t run = 0;
		for (int x = 0; x < m->width; ++x) {
			run += uint32_t(int32_t(m->rows[y][x]));
			const uint32_t above = y ? uint32_t(s->rows[y - 1][x]) : 0u;
			s->rows[y][x] = int32_t(run + above);
		}
	}
	return s;
}

int32_t boxSum(const g3_matrix *s, int x0, int y0, int x1, int y1)
{
	auto at = [s](int x, int y) -> uint32_t { return (x < 0 || y < 0) ? 0u : uint32_t(s->rows[y][x]); };
	// Inclusive box [x0, x1] x [y0, y1]; indices below 0 count as zero, but the upper corner must
	// lie inside the plane.
	return int32_t(at(x1, y1) - at(x0 - 1, y1) - at(x1, y0 - 1) + at(x0 - 1, y0 - 1));
}

void describe(qm_feature &f, g3_matrix *const planes[3])
{
	std::memset(f.desc, 0, sizeof(f.desc));
	const int x = f.x, y = f.y;
	int bit = 0;
	for (int p = 0; p < 3; ++p) {
		// Four 5 x 5 quadrant boxes sharing the centre row and column give 6 comparison bits per
		// plane.
		const int32_t a[4] = { boxSum(planes[p], x - 4, y - 4, x, y), boxSum(planes[p], x, y - 4, x + 4, y),
				       boxSum(planes[p], x - 4, y, x, y + 4), boxSum(planes[p], x, y, x + 4, y + 4) };
		bit = qm_binary_comparison(a, 4, f.desc, bit);
	}
	for (int p = 0; p < 3; ++p) {
		int32_t b[9];
		for (int cy = 0; cy < 3; ++cy)
			for (int cx = 0; cx < 3; ++cx) {
				// A 3 x 3 grid of 3 x 3 boxes spanning x - 4..x + 4 gives 36 bits per plane; with
				// the quadrants, 3 x (6 + 36) = 126 bits, within the 16 descriptor bytes.
				const int x0 = x - 4 + 3 * cx, y0 = y - 4 + 3 * cy;
				b[cy * 3 + cx] = boxSum(planes[p], x0, y0, x0 + 2, y0 + 2);
			}
		bit = qm_binary_comparison(b, 9, f.desc, bit);
	}
}

void describeAll(qm_feature_set *set, const matrix16 *smooth, const matrix16 *ix, const matrix16 *iy)
{
	g3_matrix *planes[3] = { integral(smooth), integral(ix), integral(iy) };
	// If any integral image cannot be had, no descriptor is written; all three planes are still
	// handed to matrix_free.
	if (planes[0] && planes[1] && planes[2])
		for (int i = 0; i < set->count; ++i)
			describe(set->entries[i], planes);
	for (g3_matrix *p : planes)
		matrix_free(p);
}

bool isPeak(const matrix16 *r, int x, int y, int threshold)
{
	const int v = r->rows[y][x];
	if (v <= threshold)
		return false;
	for (int dy = -1; dy <= 1; ++dy)
		for (int dx = -1; dx <= 1; ++dx)
			if ((dx || dy) && r->rows[y + dy][x + dx] >= v)
				return false;
	return true;
}

void findCorners(qm_feature_set *set, const matrix16 *response, const matrix16 *ixx, int threshold)
{
	uint16_t strength[QM_MAX_FEATURES] = {};
	const int w = response->width, h = response->height;
	// Each side must exceed 14 so the scan range [7, size - 8] holds at least one value.
	if (w <= 14 || h <= 14)
		return;
	for (int y = kBorder; y <= h - 8 && set->count < QM_MAX_FEATURES; ++y)
		for (int x = kBorder; x <= w - 8 && set->count < QM_MAX_FEATURES; ++x) {
			if (!isPeak(response, x, y, threshold))
				continue;
			const uint16_t s = uint16_t(response->rows[y][x]);
			int slot = set->count;
			// The first stored corner within kSuppress in both axes is replaced only by a stronger
			// response; otherwise the point opens a new slot while fewer than 100 are stored.
			for (int i = 0; i < set->count; ++i)
				if (std::abs(set->entries[i].x - x) <= kSuppress &&
				    std::abs(set->entries[i].y - y) <= kSuppress) {
					slot = i;
					break;
				}
			if (slot < set->count && s <= strength[slot])
				continue;
			qm_feature &f = set->entries[slot];
			f.x = int16_t(x);
			f.y = int16_t(y);
			// Polarity 1 marks a negative second x derivative at the corner.
			f.polarity = ixx->rows[y][x] < 0 ? 1 : 0;
			strength[slot] = s;
			if (slot == set->count)
				++set->count;
		}
}

// Steps 4 to 8 over the smoothed window; false when a plane cannot be had
// (the set is then left as it was).
bool featurePoints(const matrix16 *smooth, qm_feature_set *set, const qm_option *opt, int contrast)
{
	const int w = smooth->width, h = smooth->height;
	matrix16 *ix = matrix16_create(w, h), *iy = matrix16_create(w, h), *ixx = matrix16_create(w, h),
		 *ixy = matrix16_create(w, h), *iyy = matrix16_create(w, h), *resp = matrix16_create(w, h);
	const bool ok = ix && iy && ixx && ixy && iyy && resp;
	if (ok) {
		matrix16_sobel(smooth, ix, iy);
		// ixy comes from differentiating ix in y and iyy from iy in y; the response below is ixx x
		// iyy - ixy^2.
		matrix16_sobel(ix, ixx, ixy);
		matrix16_sobel(iy, nullptr, iyy);
		for (int y = 0; y < h; ++y)
			for (int x = 0; x < w; ++x) {
				const int32_t d = int32_t(ixx->rows[y][x]) * iyy->rows[y][x] -
						  int32_t(ixy->rows[y][x]) * ixy->rows[y][x];
				resp->rows[y][x] = int16_t(uint16_t(uint32_t(d)));
			}
		set->contrast = uint8_t(contrast);
		set->count = 0;
		set->coverage = 0;
		if (opt->with_hog)
			set->hog_quality = uint8_t(qty_by_hog(ix->rows[0], iy->rows[0], w, h));
		// Coverage divides by the contrast, so it runs only when that is nonzero.
		if (opt->with_coverage && set->contrast)
			set->coverage = uint8_t(coverage(smooth, resp, set->contrast));
		findCorners(set, resp, ixx, opt->det_threshold);
		if (set->count > 0)
			describeAll(set, smooth, ix, iy);
	}
	for (matrix16 *m : { ix, iy, ixx, ixy, iyy, resp })
		matrix16_free(m);
	return ok;
}

const qm_option &defaults()
{
	// In field order: det_threshold 50, flat_threshold 16, no write-back, no coverage, quick blur,
	// min_margin 7, max_distance 22, stop_score 120, no HOG grade.
	static const qm_option d = { 50, 16, 0, 0, 0, 7, 22, 120, 0 };
	return d;
}

// Runs the extraction; false when the working matrix cannot be had.
bool extract(uint8_t *image, int width, int height, int cropWidth, int cropHeight, qm_feature_set *set,
	     const qm_option *opt)
{
	if (!image || !set || width <= 0 || height <= 0 || cropWidth <= 0 || cropHeight <= 0)
		return false;
	const qm_option &o = opt ? *opt : defaults();
	const int ww = cropWidth < width ? cropWidth : width;
	const int wh = cropHeight < height ? cropHeight : height;
	// The crop is clamped to the image and centred: 200 x 180 with a 160 x 160 crop starts at (20,
	// 10).
	const int x0 = (width - ww) / 2, y0 = (height - wh) / 2;
	matrix16 *m = matrix16_create(ww, wh);
	if (!m)
		return false;
	const Window win{ image + size_t(y0) * size_t(width) + size_t(x0), width, ww, wh };
	int contrast = 0;
	bool ok = true;
	if (o.smoothing == 0 || o.smoothing == 1) {
		// Contrast is measured over the whole image at its 1/16 quantiles, not only over the
		// window.
		const int spread = hist_diff(image, width, height, 16, nullptr, nullptr);
		contrast = o.smoothing == 1 ? (spread & 0xFF) : spread;
		if (contrast > o.flat_threshold) {
			// quickBlur returns the window's own range as the contrast; on the Gaussian path the
			// image spread is kept, masked to a byte.
			contrast = o.smoothing == 0 ? quickBlur(win, m) : gaussianSmooth(win, m);
			if (contrast < 0)
				ok = false;
			else if (o.smoothing == 1)
				contrast = spread & 0xFF;
			if (ok && o.write_back)
				writeBack(m, image, width, x0, y0);
		}
	}
	if (ok)
		featurePoints(m, set, &o, contrast);
	matrix16_free(m);
	return ok;
}

} // namespace

extern "C" {

int hist_diff(const uint8_t *image, int width, int height, int divisor, int *high, int *low)
{
	if (!image || width <= 0 || height <= 0 || divisor <= 0)
		return 0;
	uint32_t hist[256] = {};
	const size_t n = size_t(width) * size_t(height);
	for (size_t i = 0; i < n; ++i)
		++hist[image[i]];
	// q = n / divisor pixels are cut from each end: 1000 pixels with divisor 16 give q = 62, so lo
	// is the first level by which 62 pixels are counted and hi the highest level with at least 62
	// pixels at or above it.
	const int64_t q = int64_t(n / size_t(divisor));
	int lo = 256;
	int64_t cumulative = 0;
	for (int level = 0; level < 256; ++level) {
		cumulative += hist[level];
		if (cumulative >= q) {
			lo = level;
			break;
		}
	}
	int hi = 255;
	int64_t remainder = q - hist[255];
	while (remainder > 0 && hi > 0) {
		--hi;
		remainder -= hist[hi];
	}
	if (high)
		*high = hi;
	if (low)
		*low = lo;
	return hi - lo;
}

int qty_by_hog(const int16_t *ix, const int16_t *iy, int w, int h)
{
	if (!ix || !iy || w < 7 || h < 7)
		return 0;
	const int across = (w - 2) / kHogCell, down = (h - 2) / kHogCell;
	const int cells = across * down;
	int score = 0, previous = 0, lastCell = 0;
	bool steady = true;
	for (int cell = 0; cell < cells; ++cell) {
		// 5 x 5 cells tiled from (1, 1), leaving a one-pixel frame; a 64 x 64 plane gives 12 x 12
		// = 144 cells.
		const int top = 1 + kHogCell * (cell / across), left = 1 + kHogCell * (cell % across);
		int64_t bins[kHogBins + 1] = {};
		for (int y = top; y < top + kHogCell; ++y)
			for (int x = left; x < left + kHogCell; ++x) {
				const int64_t gx = ix[y * w + x], gy = iy[y * w + x];
				int angle = g3_atan2(int32_t(gy), int32_t(gx));
				// Orientation is folded onto 0..180 and binned in 15-degree steps.
				if (angle > 180)
					angle -= 180;
				bins[angle / 15] += (gx * gx + gy * gy) >> 5;
			}
		int64_t sum = 0, top12 = 0;
		for (int b = 0; b < kHogBins; ++b) {
			sum += bins[b];
			if (bins[b] > top12)
				top12 = bins[b];
		}
		// Bins become percentages of the cell's energy; slot 12 holds the strongest raw bin, and a
		// cell counts only when that exceeds 49.
		if (sum != 0) {
			for (int b = 0; b < kHogBins; ++b)
				bins[b] = bins[b] * 100 / sum;
			bins[kHogBins] = top12;
		}
		if (bins[kHogBins] <= 49)
			continue;
		int orientation = -1;
		// The orientation is the first bin whose sum with its circular neighbour exceeds 49
		// percent.
		for (int b = 0; b < kHogBins && orientation < 0; ++b)
			if (bins[b] + bins[(b + 1) % kHogBins] > 49)
				orientation = b;
		if (orientation < 0)
			continue;
		const int jump = std::abs(orientation - previous);
		previous = orientation;
		// Jumps of 0, 1 or 11 bins are neighbours on the 12-bin circle and keep the run steady; a
		// steady cell adds 1, or 2 when it follows a break within 3 cells of the last counted
		// cell.
		if (jump > 1 && jump < 11) {
			steady = false;
		} else {
			score += (!steady && cell - lastCell < 3) ? 2 : 1;
			steady = true;
		}
		lastCell = cell;
	}
	// Scaled by 255 over all cells, counted or not.
	return cells ? score * 255 / cells : 0;
}

int qm_binary_comparison(const int32_t *values, int count, uint8_t *desc, int bit)
{
	// count values give count (count - 1) / 2 bits, 6 for 4 and 36 for 9, least significant bit
	// first within each byte; bits are only set, so desc must start zeroed.
	for (int i = 0; i < count; ++i)
		for (int j = i + 1; j < count; ++j, ++bit)
			if (values[j] < values[i])
				desc[bit / 8] |= uint8_t(1u << (bit % 8));
	return bit;
}

int qm_extract_partial(uint8_t *image, int width, int height, int crop_width, int crop_height, qm_feature_set *set,
		       const qm_option *opt)
{
	if (!extract(image, width, height, crop_width, crop_height, set, opt))
		return -1;
	// -1 covers both bad arguments and a failed allocation.
	return set->count;
}

int qm_extract(uint8_t *image, int width, int height, qm_feature_set *set, const qm_option *opt)
{
	// A crop equal to the image makes the window the whole image.
	return qm_extract_partial(image, width, height, width, height, set, opt);
}

int qm_extract_partial_perc(uint8_t *image, int width, int height, int crop_width, int crop_height,
			    qm_feature_set *set, const qm_option *opt)
{
	if (!extract(image, width, height, crop_width, crop_height, set, opt))
		return -1;
	// coverage stays 0 unless with_coverage was set and the contrast was nonzero.
	return set->coverage;
}

int qm_extract_perc(uint8_t *image, int width, int height, qm_feature_set *set, const qm_option *opt)
{
	return qm_extract_partial_perc(image, width, height, width, height, set, opt);
}

} // extern "C"
