/*
 * Judges whether a finger lies on the sensor by three separate routes. IPis_fp_image_lite_core
 * flattens, smooths and normalises a copy, then scores the share of coherent orientation blocks;
 * it can also count corner and border windows whose mean falls below an Otsu-derived level, taking
 * back those that look like an incoherent finger. navi_count_percentage returns the percent of a
 * median-filtered, reshaped copy left below its Otsu threshold. IPis_fp_image_raw sums ridge
 * checks along fixed rows and columns, and IPis_fp_image_raw_info pairs it with the percentage.
 */
#include "IDFingerPresence.h"

#include <string.h>

#include <initializer_list>

#include "analysis/IDMeasures.h"
#include "analysis/IDOrientation.h"
#include "core/IDBoxFilter.h"
#include "core/IDStats.h"
#include "core/KsBuffer.h"

namespace {

using imagedetect::ByteImageHolder;
using imagedetect::KsBuffer;

struct Window {
	int x, y;    // top-left pixel
	int bx, by;  // paired coherence block
};

// Corner windows first, then the four border windows.
int borderWindows(int W, int H, int bw, int bh, Window out[8])
{
	// Corner windows start at W - 17 and H - 17, so they need both sizes of at least 17; their
	// means are read only then.
	out[0] = { 0, 0, 0, 0 };
	out[1] = { W - 17, 0, bw - 1, 0 };
	out[2] = { W - 17, H - 17, bw - 1, bh - 1 };
	out[3] = { 0, H - 17, 0, bh - 1 };
	if (bw <= 3)
		return 4;
	// For bw = 8, v = 1: the top windows sit at x = 31 and x = W - 49, paired with blocks 2 and 5,
	// and the bottom pair mirrors them at y = H - 17.
	const int v = (bw - 4) / 3;
	out[4] = { 16 * v + 15, 0, v + 1, 0 };
	out[5] = { W - 16 * v - 33, 0, bw - v - 2, 0 };
	out[6] = { W - 16 * v - 33, H - 17, bw - v - 2, bh - 1 };
	out[7] = { 16 * v + 15, H - 17, v + 1, bh - 1 };
	return 8;
}

} // namespace

extern "C" {

int IPis_fp_image_lite_core(uint8_t *image, int width, int height, int32_t *corners, int32_t *borders,
			    int outputMode)
{
	if (!image || width < 16 || height < 16)
		return -1000;
	const size_t n = size_t(width) * size_t(height);
	ByteImageHolder A(width, height), S(width, height);
	if (!A || !S)
		return -1002;
	// Zeroed before the bright-image exit, so a return of 0 also leaves counts of 0.
	if (corners)
		*corners = 0;
	if (borders)
		*borders = 0;
	int bw = 0, bh = 0;
	IDComputeBlockedImageSize(width, height, &bw, &bh);
	const int m = int(IPcount_average_intensity(image, width, height, width, 0));
	if (m >= 245)
		return 0;
	Window win[8];
	const int windows = borderWindows(width, height, bw, bh, win);
	int means[8] = {};
	int T = 0;
	const bool big = width >= 17 && height >= 17;
	if (corners || borders) {
		memcpy(A.flat(), image, n);
		IPvrb_foot3(A.flat(), width, height, 8);
		uint8_t hi = 0;
		const int t = IPotsu_info(A.flat(), width, height, &hi, nullptr);
		// T sits an eighth of the way from hi down to the Otsu threshold, then is raised to at
		// least 245: t = 170 and hi = 250 give 240, raised to 245.
		T = hi - (hi - t) / 8;
		T = T < 245 ? 245 : T;
		if (big) {
			for (int k = 0; k < windows; ++k)
				means[k] = IDCountCornerIntensity(A.flat() + size_t(win[k].y) * width + win[k].x, width, 16);
			if (corners)
				for (int k = 0; k < 4; ++k)
					*corners += means[k] < T;
			if (borders && bw > 3)
				for (int k = 0; k < 8; ++k)
					*borders += means[k] < T;
		}
	}
	// Reloaded because the foot filter above overwrote A.
	memcpy(A.flat(), image, n);
	IDPuttyImage(width, height, A.get());
	IDCopyByteImage(S.get(), A.get(), width, height);
	IDSmoothImage(width, height, S.get(), 4);
	IDNormalizeImage(width, height, A.get(), S.get(), 64);
	// Modes 1 to 3 overwrite the caller's image with an intermediate plane; modes 2 and 3 fill
	// only its first bw * bh bytes.
	if (outputMode == 1)
		memcpy(image, S.flat(), n);
	IDPuttyImage(width, height, S.get());
	ByteImageHolder O(bw, bh), K(bw, bh);
	if (!O || !K)
		return -1002;
	IDComputeBlockedOrientImage(width, height, S.get(), bw, bh, O.get(), K.get(), 50);
	const int bad = IDComputeBlockedBadArea(bw, bh, O.get(), K.get(), 80);
	if (outputMode == 2)
		memcpy(image, O.flat(), size_t(bw) * size_t(bh));
	if (outputMode == 3)
		memcpy(image, K.flat(), size_t(bw) * size_t(bh));
	if (width > 16 && height > 16 && (corners || borders)) {
		// A window was counted only if its mean is below T, and mean <= T - 1 is the same test, so
		// only counted windows are taken back and neither count drops below zero.
		auto incoherentFinger = [&](const Window &w, int mean) {
			return mean >= m && mean <= T - 1 && K.get()[w.by][w.bx] <= 79;
		};
		if (corners)
			for (int k = 0; k < 4; ++k)
				*corners -= incoherentFinger(win[k], means[k]);
		if (borders && bw > 3)
			for (int k = 0; k < 8; ++k)
				*borders -= incoherentFinger(win[k], means[k]);
	}
	// Share of blocks not bad, in 1/256: 10 bad of 40 blocks gives 256 - 64 = 192.
	return 256 - bad * 256 / (bw * bh);
}

// A 3 x 3 median on interior pixels, reading a copy so filtered values never feed their
// neighbours; border pixels stay unchanged and 0 is returned even on failure.
int IPimage_medium_filter(uint8_t *image, int width, int height)
{
	if (!image || width < 3 || height < 3)
		return 0;
	KsBuffer<uint8_t> src{ size_t(width) * size_t(height) };
	if (!src)
		return 0;
	memcpy(src.get(), image, size_t(width) * size_t(height));
	for (int y = 1; y <= height - 2; ++y)
		for (int x = 1; x <= width - 2; ++x) {
			uint8_t v[9];
			int k = 0;
			for (int j = -1; j <= 1; ++j)
				for (int i = -1; i <= 1; ++i)
					v[k++] = src[size_t(y + j) * size_t(width) + size_t(x + i)];
			// Partial selection sort up to the fifth smallest.
			for (int a = 0; a <= 4; ++a)
				for (int b = a + 1; b < 9; ++b)
					if (v[b] < v[a]) {
						const uint8_t t = v[a];
						v[a] = v[b];
						v[b] = t;
					}
			image[size_t(y) * size_t(width) + x] = v[4];
		}
	return 0;
}

void fill_gray_part(uint8_t *image, int width, int height, int limit, int amount)
{
	if (!image || width < 1 || height < 1)
		return;
	const size_t n = size_t(width) * size_t(height);
	for (size_t i = 0; i < n; ++i)
		if (image[i] < uint8_t(limit)) {
			const int v = image[i] - amount;
			image[i] = uint8_t(v < 0 ? 0 : v);
		}
}

// Raster scan in which each pixel below threshold lowers its lower and right neighbours above
// threshold by amount, clamped at 0. A neighbour lowered once gets counter 1 and may spread on if
// it falls below threshold; one lowered from an already lowered pixel, or twice, reaches 2 and
// stops the chain.
void dilate_image(uint8_t *image, int width, int height, int threshold, int amount)
{
	if (!image || width < 2 || height < 2)
		return;
	KsBuffer<uint8_t> counter{ size_t(width) * size_t(height) };
	if (!counter)
		return;
	auto lower = [&](size_t from, size_t to) {
		if (image[to] > threshold) {
			const int v = image[to] - amount;
			image[to] = uint8_t(v < 0 ? 0 : v);
			counter[to] = uint8_t(counter[to] + (counter[from] ? 2 : 1));
		}
	};
	for (int y = 0; y <= height - 2; ++y)
		for (int x = 0; x <= width - 2; ++x) {
			const size_t i = size_t(y) * size_t(width) + size_t(x);
			// A pixel equal to threshold neither spreads nor is lowered.
			if (counter[i] >= 2 || image[i] >= threshold)
				continue;
			lower(i, i + size_t(width));
			lower(i, i + 1);
		}
}

// -1 for bad input, -3 without memory, -2 when the Otsu threshold is 0; otherwise a percent from 0
// to 100.
int navi_count_percentage(const uint8_t *image, int width, int height, int32_t *contrast)
{
	if (!image || width <= 0 || height <= 0)
		return -1;
	const size_t n = size_t(width) * size_t(height);
	KsBuffer<uint8_t> copy{ n };
	if (!copy)
		return -3;
	memcpy(copy.get(), image, n);
	IPimage_medium_filter(copy.get(), width, height);
	if (contrast) {
		uint8_t hi = 0, lo = 0;
		IPotsu_info(copy.get(), width, height, &hi, &lo);
		*contrast = int(hi) - int(lo);
	}
	uint8_t hi = 0;
	const int t = IPotsu_info_w(copy.get(), width, height, &hi, nullptr);
	if (t == 0)
		return -2;
	// With limit and amount both hi, every pixel below hi becomes 0; the dilations then lower
	// pixels above hi by hi, for example 200 to 80 when hi is 120.
	fill_gray_part(copy.get(), width, height, hi, hi);
	dilate_image(copy.get(), width, height, hi, hi);
	dilate_image(copy.get(), width, height, hi, hi);
	int64_t below = 0;
	for (size_t i = 0; i < n; ++i)
		below += copy[i] < t;
	return int(100 * below / int64_t(n));
}

void IPnavi_is_fp_image_percentage(const uint8_t *image, int width, int height, int32_t *percentage)
{
	if (!percentage)
		return;
	int32_t contrast = 0;
	// Any error, or an Otsu contrast below 9, reports 0.
	const int p = navi_count_percentage(image, width, height, &contrast);
	*percentage = (p < 0 || contrast < 9) ? 0 : p;
}

int IPis_fp_image_raw(const uint8_t *image, int width, int height, int band)
{
	if (!image || width < 1 || height < 1)
		return 0;
	// Thresholds default to 18 and 27; a gap of 50 gives h = 25, so 25 and 37.
	const int g = IPotsu_gap_w(image, width, height), h = g / 2;
	int f = 18, f2 = 27;
	if (g != 0 && h > 17) {
		f = h;
		f2 = (3 * h) >> 1;
	}
	int passed = 0;
	for (int threshold : { f, f2 }) {
		for (int row : { 5, height / 2, height - 5 })
			passed += IDCheckRowRidge(image, width, height, row, band, threshold);
		for (int col : { width / 4, width / 2, (3 * width) / 4 })
			passed += IDCheckColumnRidge(image, width, height, col, band, threshold);
	}
	return passed;
}

int IPis_fp_image_raw_info(const uint8_t *image, int width, int height, int32_t *percentage)
{
	const int r = IPis_fp_image_raw(image, width, height, 5);
	if (percentage)
		IPnavi_is_fp_image_percentage(image, width, height, percentage);
	return r;
}

} // extern "C"
