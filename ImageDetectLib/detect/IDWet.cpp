/*
 * Two wet-finger measures and two image-quality entries. count_dark_percentage_bias_core stretches
 * the image, box-filters it twice and counts pixels that are both dark and locally flat.
 * IDget_wet_percentage instead scores the entropy of per-line counts of dark pixels, for 108 x 21
 * images. IDapi_wet_finger_detect picks between the two by size. The quality entries resample or
 * crop the image and pass it to the block-quality network, choosing the 617 or 616 path by size.
 */
#include "IDWet.h"

#include <stdlib.h>
#include <string.h>

#include "analysis/IDFilters.h"
#include "base/AlgoLog.h"
#include "base/G3Image.h"
#include "core/IDStats.h"
#include "core/KsBuffer.h"
#include "g3_img_histogram.h"
#include "g3_img_normalize.h"
#include "g3_img_wet.h"
#include "models/BlockQualityModels.h"
#include "weights/WeightTables.h"

#define ID_LOG(level, ...) output_log(level, ALGO_LOG_TAG, "ImageDetectLib", __func__, __LINE__, __VA_ARGS__)

namespace {

using imagedetect::ByteImageHolder;
using imagedetect::KsBuffer;

// Clipped (2r+1)^2 box mean of `value(i)` into out, with running column
// sums; false when the sums cannot be allocated.
template <typename F> bool boxMean(int width, int height, int r, F value, uint8_t *out)
{
	// The column sums start from the buffer's initial contents and are only ever added to or
	// subtracted from.
	KsBuffer<int32_t> columns{ size_t(width) };
	if (!columns)
		return false;
	// Column sums over rows -r..r of row 0's window, then slide.
	for (int y = 0; y <= r && y < height; ++y)
		for (int x = 0; x < width; ++x)
			columns[x] += value(size_t(y) * size_t(width) + x);
	// For each row, the columns hold the sums over rows y0..y1, and run holds the sum over columns
	// x0..x1 of those sums.
	for (int y = 0; y < height; ++y) {
		const int y0 = y - r < 0 ? 0 : y - r, y1 = y + r >= height ? height - 1 : y + r;
		const int rows = y1 - y0 + 1;
		int32_t run = 0;
		for (int x = 0; x <= r && x < width; ++x)
			run += columns[x];
		for (int x = 0; x < width; ++x) {
			const int x0 = x - r < 0 ? 0 : x - r, x1 = x + r >= width ? width - 1 : x + r;
			// The divisor is the clipped window area. Example: r=1 at the corner (0,0) averages a
			// 2x2 window, dividing by 4.
			out[size_t(y) * size_t(width) + x] = uint8_t(run / (rows * (x1 - x0 + 1)));
			// After pixel x is written, the window slides right: column x+r+1 enters and column
			// x-r leaves.
			if (x + r + 1 < width)
				run += columns[x + r + 1];
			if (x - r >= 0)
				run -= columns[x - r];
		}
		// The vertical slide mirrors the horizontal one: row y+r+1 is added and row y-r removed
		// once row y is done.
		if (y + r + 1 < height)
			for (int x = 0; x < width; ++x)
				columns[x] += value(size_t(y + r + 1) * size_t(width) + x);
		if (y - r >= 0)
			for (int x = 0; x < width; ++x)
				columns[x] -= value(size_t(y - r) * size_t(width) + x);
	}
	return true;
}

// Histogram of per-line counts of pixels at most 39.
void lineCounts(const uint8_t *img, int width, int height, bool rows, KsBuffer<int32_t> &hist, int &distinct)
{
	distinct = 0;
	if (rows) {
		// Border rows and columns are skipped, so a row count ranges over 0..width-2 and a column
		// count over 0..height-2.
		for (int y = 1; y <= height - 2; ++y) {
			int c = 0;
			for (int x = 1; x <= width - 2; ++x)
				c += img[size_t(y) * size_t(width) + x] <= 39;
			// distinct counts the histogram bins hit for the first time, that is, the number of
			// different line counts.
			distinct += hist[c]++ == 0;
		}
	} else {
		for (int x = 1; x <= width - 2; ++x) {
			int c = 0;
			for (int y = 1; y <= height - 2; ++y)
				c += img[size_t(y) * size_t(width) + x] <= 39;
			distinct += hist[c]++ == 0;
		}
	}
}

} // namespace

extern "C" {

int count_dark_percentage_bias_core(IDByteImage darkMap, const uint8_t *const *image, int width, int height,
				    int radius, int darknessLimit, int flatnessLimit, int bias, uint32_t *wet)
{
	if (!image || !wet || width < 1 || height < 1 || radius < 0)
		return ID_ERR_ALLOC;
	const size_t n = size_t(width) * size_t(height);
	ByteImageHolder X(width, height), Y(width, height), Z(width, height);
	if (!X || !Y || !Z)
		return ID_ERR_ALLOC;
	uint8_t *z = Z.flat(), *xm = X.flat();
	// Exactly n bytes are read from image[0], so the rows must be contiguous.
	memcpy(z, image[0], n);
	int lo = 255, hi = 0;
	for (size_t i = 0; i < n; ++i) {
		lo = z[i] < lo ? z[i] : lo;
		hi = z[i] > hi ? z[i] : hi;
	}
	if (hi != lo) {
		// Stretches lo..hi to 0..255 with rounding. Example: lo=50, hi=200 gives k=1740, and pixel
		// 200 becomes (150*1740+512)/1024 = 255. A flat image is left as it is.
		const int k = 261120 / (hi - lo);
		for (size_t i = 0; i < n; ++i)
			z[i] = uint8_t(((z[i] - lo) * k + 512) / 1024);
	}
	if (!boxMean(width, height, radius, [&](size_t i) { return int32_t(z[i]); }, xm))
		return ID_ERR_ALLOC;
	// The second pass averages each pixel's distance from its local mean, so Y is small where the
	// image is locally flat.
	if (!boxMean(width, height, radius, [&](size_t i) { return int32_t(abs(xm[i] - z[i])); }, Y.flat()))
		return ID_ERR_ALLOC;
	const int t = get_threshold_value_Otsu(xm, int(n));
	// The darkness cut is the smaller of the caller's limit and the Otsu threshold of the mean
	// image.
	const int dark = darknessLimit < t ? darknessLimit : t;
	int64_t count = 0;
	for (size_t i = 0; i < n; ++i)
		if (xm[i] < dark && Y.flat()[i] < flatnessLimit) {
			++count;
			// Only counted pixels are written, to 255; every other map pixel keeps its prior
			// value.
			if (darkMap)
				darkMap[0][i] = 255;
		}
	// Example: 108 x 21 = 2268 pixels with 500 counted gives p = 22, and a bias of 2 reports 24;
	// any sum above 100 reports 100.
	const int64_t p = 100 * count / int64_t(n);
	*wet = bias + p > 100 ? 100u : uint32_t(uint8_t(bias + p));
	return ID_OK;
}

int IDcount_dark_percentage_bias(uint8_t *darkMap, const uint8_t *image, int width, int height, int radius,
				 int darknessLimit, int flatnessLimit, int bias, uint32_t *wet)
{
	if (!image || width < 1 || height < 1)
		return ID_ERR_ALLOC;
	const size_t n = size_t(width) * size_t(height);
	ByteImageHolder copy(width, height);
	if (!copy)
		return ID_ERR_ALLOC;
	// The copy gives the core the row-pointer image it needs without touching the caller's buffer.
	memcpy(copy.flat(), image, n);
	if (!darkMap)
		return count_dark_percentage_bias_core(nullptr, copy.get(), width, height, radius, darknessLimit,
						       flatnessLimit, bias, wet);
	ByteImageHolder map(width, height);
	if (!map)
		return ID_ERR_ALLOC;
	// The caller's map is copied in and then back out, so its unmarked pixels survive and marked
	// ones become 255.
	memcpy(map.flat(), darkMap, n);
	const int rc = count_dark_percentage_bias_core(map.get(), copy.get(), width, height, radius, darknessLimit,
						       flatnessLimit, bias, wet);
	memcpy(darkMap, map.flat(), n);
	return rc;
}

int IDget_wet_percentage(const uint8_t *image, int width, int height, uint32_t *wet)
{
	if (!image || !wet)
		return ID_ERR_ALLOC;
	// Line counts index histograms of `width` bins, and the entropy's
	// logarithm table ends at 128 lines.
	if (height < 3 || width < height || width - 2 > 128)
		return ID_ERR_FAILED;
	ByteImageHolder copy(width, height);
	if (!copy)
		return ID_ERR_ALLOC;
	memcpy(copy.flat(), image, size_t(width) * size_t(height));
	*wet = 0;
	KsBuffer<int32_t> rows{ size_t(width) }, cols{ size_t(width) };
	if (!rows || !cols)
		return ID_ERR_ALLOC;
	int d1 = 0, d2 = 0;
	lineCounts(copy.flat(), width, height, true, rows, d1);
	lineCounts(copy.flat(), width, height, false, cols, d2);
	const int e1 = get_entropy100(rows.get(), d1, 1, width, height);
	const int e2 = get_entropy100(cols.get(), d2, 0, width, height);
	const int s = e1 + e2;
	// Entropy sums below 575 give 0. Example: a sum of 875 gives 60, and 1200 gives 125, which is
	// capped at 100.
	const int p = s >= 575 ? (s - 575) / 5 : 0;
	*wet = uint32_t(p > 100 ? 100 : p);
	return ID_OK;
}

int IDapi_wet_finger_detect(const uint8_t *image, int width, int height, uint32_t *wet)
{
	ID_LOG(ALGO_LOG_TRACE, "995500==>");
	if (!image || !wet)
		return ID_ERR_ALLOC;
	// 108 x 21 images use the entropy measure. Every other size uses the dark-pixel share with
	// radius 3, darkness limit 128, flatness limit 10 and bias 2.
	const int rc = (width == 108 && height == 21)
			       ? IDget_wet_percentage(image, width, height, wet)
			       : IDcount_dark_percentage_bias(nullptr, image, width, height, 3, 128, 10, 2, wet);
	ID_LOG(ALGO_LOG_TRACE, "9955FF==>%d", int(*wet));
	return rc;
}

int IDapi_get_img_qty617(const uint8_t *image, int width, int height, int32_t *percentage, int32_t *score)
{
	if (!image || !percentage || !score || width < 1 || height < 1)
		return ID_ERR_ALLOC;
	// Scales each side by about 5/7 with rounding. Example: 132 x 32 becomes 94 x 23, giving 6 x 2
	// blocks below.
	const int w2 = int(((int64_t(5120) * width / 7) + 512) >> 10);
	const int h2 = int(((int64_t(5120) * height / 7) + 512) >> 10);
	uint8_t **r = resample_image(image, width, height, w2, h2);
	if (!r)
		return ID_ERR_ALLOC;
	KsBuffer<uint8_t> d{ size_t(w2) * size_t(h2) };
	if (!d) {
		G3FreeImage(r);
		return ID_ERR_ALLOC;
	}
	// The resampled image is copied out so it can be freed at once; both paths after this line
	// free it.
	memcpy(d.get(), r[0], size_t(w2) * size_t(h2));
	G3FreeImage(r);
	KsBuffer<uint8_t> record{ 780 };
	if (!record)
		return ID_ERR_ALLOC;
	// The 780-byte buffer receives the network's block result record.
	auto *info = reinterpret_cast<ml_blocks_result *>(record.get());
	*score = MLfinger_detect_three_type_616_16(d.get(), w2, h2, w2 / 16 + 1, h2 / 16 + 1,
						    &VGG_WEIGHT_BLOCK_QTY_RE528_RO616, info);
	*percentage = info->percentage;
	return ID_OK;
}

int IDapi_get_img_qty616(const uint8_t *image, int width, int height, int32_t *percentage, int32_t *score)
{
	if (!image || !percentage || !score)
		return ID_ERR_ALLOC;
	if (width < 108 || height < 21)
		return ID_ERR_FAILED;
	KsBuffer<uint8_t> copy{ size_t(width) * size_t(height) };
	if (!copy)
		return ID_ERR_ALLOC;
	memcpy(copy.get(), image, size_t(width) * size_t(height));
	const int left = (width - 108) / 2, top = (height - 21) / 2;
	// Crops the central 108 x 21 window in place. memmove is needed because source and destination
	// overlap, and top-down order works because row y's destination never lies after its source.
	for (int y = 0; y < 21; ++y)
		memmove(copy.get() + size_t(y) * 108, copy.get() + size_t(top + y) * size_t(width) + left, 108);
	KsBuffer<uint8_t> record{ 780 };
	if (!record)
		return ID_ERR_ALLOC;
	auto *info = reinterpret_cast<ml_blocks_result *>(record.get());
	*score = MLfinger_detect_three_type_616_16(copy.get(), 108, 21, 7, 2, &VGG_WEIGHT_BLOCK_QTY_RE528_RO616, info);
	*percentage = info->percentage;
	return ID_OK;
}

int IDapi_get_img_qty(const uint8_t *image, int width, int height, int32_t *score)
{
	ID_LOG(ALGO_LOG_TRACE, "995901==>");
	int32_t percentage = 0;
	// The percentage is computed and then discarded; only the score and return code reach the
	// caller.
	const int rc = (width == 132 && height == 32) ? IDapi_get_img_qty617(image, width, height, &percentage, score)
						       : IDapi_get_img_qty616(image, width, height, &percentage, score);
	ID_LOG(ALGO_LOG_TRACE, "9959FF==>");
	return rc;
}

} // extern "C"
