/*
 * Grey-level statistics on byte images. otsu() takes a 256-bin histogram and returns the first
 * threshold with the largest between-class score, together with the two class means. otsu_info_all
 * builds that histogram from a flat pixel run, and auto_gap uses its result to remap pixels
 * piecewise-linearly around the threshold. The rectangle variants first check the rectangle with
 * roiInside. normalize and image_subtract find a value range and pass it to stretchRect, which
 * maps that range linearly onto 0..255.
 */
#include "g3_img_histogram.h"

#include "g3_base.h"

namespace {

// The lower class holds the threshold level itself: nlo includes histogram[t].
struct OtsuResult {
	int threshold = 0;
	int upper = 0;
	int lower = 0;
};

// First threshold with the largest between-class score. The score is
// Slo^2*nhi/nlo - 2*Slo*Shi + Shi^2*nlo/nhi; 128-bit so that no image
// size can overflow it.
OtsuResult otsu(const int64_t *histogram, int64_t total)
{
	int64_t sum = 0;
	for (int v = 0; v < G3_HISTOGRAM_BINS; ++v)
		sum += histogram[v] * v;
	OtsuResult best;
	bool found = false;
	__int128 bestScore = 0;
	int64_t nlo = 0, slo = 0;
	for (int t = 0; t < G3_HISTOGRAM_BINS; ++t) {
		nlo += histogram[t];
		slo += histogram[t] * t;
		// An empty bin gives the same split as the last occupied level before it, so skipping it
		// keeps the chosen threshold on an occupied level.
		if (histogram[t] == 0)
			continue;
		const int64_t nhi = total - nlo, shi = sum - slo;
		// When every pixel lies at or below t there is no upper class to compare.
		if (nhi <= 0)
			continue;
		using u128 = unsigned __int128;
		// This equals (Slo*nhi - Shi*nlo)^2 / (nlo*nhi), which is nlo*nhi*(mean_lo - mean_hi)^2.
		// The two divisions are done unsigned and truncate.
		const __int128 score = __int128(u128(slo) * u128(slo) * u128(nhi) / u128(nlo)) -
				       __int128(2) * slo * shi + __int128(u128(shi) * u128(shi) * u128(nlo) / u128(nhi));
		// The strict comparison keeps the first of several equal scores. When no threshold
		// qualifies, for an empty histogram or one with a single level, best stays all zeros.
		if (!found || score > bestScore) {
			found = true;
			bestScore = score;
			best.threshold = t;
			best.upper = int(shi / nhi);
			best.lower = int(slo / nlo);
		}
	}
	return best;
}

bool roiInside(const g3_roi &roi, int width, int height)
{
	return roi.left >= 0 && roi.top >= 0 && roi.left <= roi.right && roi.top <= roi.bottom && roi.right < width &&
	       roi.bottom < height;
}

// lo = the smallest value, hi = the largest but at least 0; a flat input
// has no stretch and gives zeros.
template <typename Source, typename Sink>
void stretchRect(const g3_roi &roi, int lo, int hi, Source value, Sink store)
{
	for (int r = roi.top; r <= roi.bottom; ++r)
		for (int c = roi.left; c <= roi.right; ++c)
			store(r, c, hi > lo ? uint8_t(int64_t(value(r, c) - lo) * 255 / (hi - lo)) : uint8_t(0));
}

void normalizeRect(int16_t *const *edges, uint8_t **out, const g3_roi &roi)
{
	int lo = edges[roi.top][roi.left], hi = 0;
	for (int r = roi.top; r <= roi.bottom; ++r)
		for (int c = roi.left; c <= roi.right; ++c) {
			lo = edges[r][c] < lo ? edges[r][c] : lo;
			hi = edges[r][c] > hi ? edges[r][c] : hi;
		}
	stretchRect(
		roi, lo, hi, [edges](int r, int c) { return int(edges[r][c]); },
		[out](int r, int c, uint8_t v) { out[r][c] = v; });
}

} // namespace

extern "C" {

// Null pixels or a zero count give an empty histogram, so the threshold and both means come back
// as 0. skip drops the bright pixels from the counts and from the total alike.
uint8_t otsu_info_all(const uint8_t *pixels, int count, uint8_t *upper_mean, uint8_t *lower_mean, int skip)
{
	int64_t histogram[G3_HISTOGRAM_BINS] = {};
	int64_t total = 0;
	for (int i = 0; pixels && i < count; ++i) {
		if (skip > 0 && pixels[i] > 239)
			continue;
		++histogram[pixels[i]];
		++total;
	}
	const OtsuResult r = otsu(histogram, total);
	if (upper_mean)
		*upper_mean = uint8_t(r.upper);
	if (lower_mean)
		*lower_mean = uint8_t(r.lower);
	return uint8_t(r.threshold);
}

// The threshold t maps to o, the lower class mean to about base, and the upper class mean to about
// base + span. With lo 50, t 100, hi 200, base 20 and span 200: o = 86 and both slopes are 21/16,
// so 50 maps to 21 and 200 maps to 217.
int auto_gap(uint8_t *pixels, int count, int span, int base, int skip)
{
	span &= 0xFF;
	base &= 0xFF;
	// Rejecting span + base above 255 keeps the target range inside one byte.
	if (!pixels || span == 0 || base == 0 || span + base > 255)
		return 0;
	uint8_t hi = 0, lo = 0;
	const int t = otsu_info_all(pixels, count, &hi, &lo, skip);
	// These checks keep the divisions below away from zero: t - lo, hi - t and hi - lo.
	if (lo == 0 || hi == 0 || t == lo || t == hi)
		return 0;
	const int o = (base + span * (t - lo) / (hi - lo)) % 256;
	// The slopes are in sixteenths, for integer arithmetic.
	const int mL = ((o - base) * 16) / (t - lo);
	const int mH = ((span + base - o) * 16) / (hi - t);
	for (int i = 0; i < count; ++i) {
		const int p = pixels[i];
		const int v = p < t ? o - ((t - p) * mL) / 16 : o + ((p - t) * mH) / 16;
		pixels[i] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
	}
	return 1;
}

// Negative sizes and pixel counts above the int range are refused, because auto_gap takes an int
// count.
int auto_gap_by_otsu(uint8_t *pixels, int width, int height, int span, int base)
{
	if (width < 0 || height < 0 || int64_t(width) * height > 0x7fffffff)
		return 0;
	return auto_gap(pixels, width * height, span % 256, base % 256, 0);
}

int get_threshold_value_Otsu(const uint8_t *pixels, int count)
{
	return otsu_info_all(pixels, count, nullptr, nullptr, 0);
}

int get_threshold_value_ROI_Otsu(uint8_t *const *image, int width, int height, g3_roi roi)
{
	if (!image || !roiInside(roi, width, height))
		return 0;
	int64_t histogram[G3_HISTOGRAM_BINS] = {};
	for (int r = roi.top; r <= roi.bottom; ++r)
		for (int c = roi.left; c <= roi.right; ++c)
			++histogram[image[r][c]];
	return otsu(histogram, int64_t(roi.right - roi.left + 1) * (roi.bottom - roi.top + 1)).threshold;
}

// Compares 100 * running with area * percent to avoid a division, and returns the first bin at
// which the cumulative count reaches the share. With an area of 100, percent 10 and bins 4, 7,
// ..., it returns 1 (1100 >= 1000). If the share is never reached, it returns bins.
int get_threshold_value_histo(int region_width, int region_height, const int32_t *histogram, int bins, int percent)
{
	if (!histogram || bins <= 0)
		return 0;
	const int64_t target = int64_t(region_width) * region_height * percent;
	int64_t running = histogram[0];
	if (100 * running >= target)
		return 0;
	for (int i = 1; i < bins; ++i) {
		running += histogram[i];
		if (100 * running >= target)
			return i;
	}
	return bins;
}

void get_image_histo(const uint8_t *pixels, int width, int height, int32_t *histogram)
{
	if (!pixels || !histogram || width < 1 || height < 1)
		return;
	const size_t n = size_t(width) * size_t(height);
	for (size_t i = 0; i < n; ++i)
		++histogram[pixels[i]];
}

// stride stands in for the width in the rectangle check, so the rectangle must lie inside the
// first stride columns.
void get_image_histo_roi(const uint8_t *pixels, int stride, int height, int32_t *histogram, g3_roi roi)
{
	if (!pixels || !histogram || !roiInside(roi, stride, height))
		return;
	for (int r = roi.top; r <= roi.bottom; ++r)
		for (int c = roi.left; c <= roi.right; ++c)
			++histogram[pixels[size_t(r) * stride + c]];
}

// Values below threshold become low, all others become high. Both are cut to a byte.
void binarize_image_th(uint8_t *pixels, int width, int height, int threshold, int low, int high)
{
	if (!pixels || width < 1 || height < 1)
		return;
	const size_t n = size_t(width) * size_t(height);
	for (size_t i = 0; i < n; ++i)
		pixels[i] = pixels[i] < threshold ? uint8_t(low) : uint8_t(high);
}

void binarize_image_th_roi(uint8_t *pixels, int stride, int height, int threshold, int low, int high, g3_roi roi)
{
	if (!pixels || !roiInside(roi, stride, height))
		return;
	for (int r = roi.top; r <= roi.bottom; ++r)
		for (int c = roi.left; c <= roi.right; ++c) {
			uint8_t &p = pixels[size_t(r) * stride + c];
			p = p < threshold ? uint8_t(low) : uint8_t(high);
		}
}

void normalize(int16_t *const *edges, int width, int height, uint8_t **out)
{
	if (!edges || !out || width < 1 || height < 1)
		return;
	normalizeRect(edges, out, g3_roi{ 0, width - 1, 0, height - 1 });
}

void normalize_roi(int16_t *const *edges, int width, int height, uint8_t **out, g3_roi roi)
{
	if (!edges || !out || !roiInside(roi, width, height))
		return;
	normalizeRect(edges, out, roi);
}

// The differences lie in -255..255 and are held in a temporary 16-bit image; only the cells inside
// the rectangle are filled and read. lo starts above any difference and hi at 0, so equal images
// give hi = lo = 0 and an output of zeros.
void image_subtract(uint8_t *const *a, uint8_t *const *b, int width, int height, uint8_t **out, g3_roi roi)
{
	if (!a || !b || !out || !roiInside(roi, width, height))
		return;
	int16_t **d = reinterpret_cast<int16_t **>(G3CAllocTypeImage(width, height, int(sizeof(int16_t))));
	if (!d)
		return;
	int lo = 10000, hi = 0;
	for (int r = roi.top; r <= roi.bottom; ++r)
		for (int c = roi.left; c <= roi.right; ++c) {
			d[r][c] = int16_t(a[r][c] - b[r][c]);
			lo = d[r][c] < lo ? d[r][c] : lo;
			hi = d[r][c] > hi ? d[r][c] : hi;
		}
	stretchRect(
		roi, lo, hi, [d](int r, int c) { return int(d[r][c]); },
		[out](int r, int c, uint8_t v) { out[r][c] = v; });
	G3FreeImage(d);
}

} // extern "C"
