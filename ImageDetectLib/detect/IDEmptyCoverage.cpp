/*
 * Decides whether a sensor image is empty and how much of it a finger covers. Empty detection
 * crops a 2-pixel border and measures the trimmed mid level and deviation of three images: the
 * crop, its 7-pixel maximum filter, and a box filter of the full image. These measures, with the
 * trimmed range, give a score through one of two formulas, and the score is compared with
 * emptyHigh and emptyLow. Coverage takes a minimum filter of the raw or min-max stretched image,
 * splits it at the Otsu threshold, and trusts the finger share only when the split separates well;
 * IPPartialDetect also raises the share from the row profile. The IDDetectParams entry points copy
 * the pixels into row-table images first.
 */
#include "IDEmptyCoverage.h"

#include <string.h>

#include "analysis/IDFilters.h"
#include "base/AlgoLog.h"
#include "core/KsBuffer.h"

#define ID_LOG(level, ...) output_log(level, ALGO_LOG_TAG, "ImageDetectLib", __func__, __LINE__, __VA_ARGS__)

namespace {

using imagedetect::ByteImageHolder;
using imagedetect::KsBuffer;

struct Split {
	int64_t count = 0;  // finger pixels
	double separation = 0;
};

// Dark pixels of the minimum-filtered image below the Otsu threshold are
// finger (255 in `finger` and the mask), the rest background.
Split classify(const uint8_t *m, size_t n, int T, IDByteImage mask, uint8_t *finger)
{
	Split s;
	int64_t kf = 0, kb = 0, sf = 0, sb = 0;
	for (size_t i = 0; i < n; ++i) {
		const uint8_t v = m[i];
		const bool isFinger = v < T;
		if (mask)
			mask[0][i] = isFinger ? 255 : 0;
		if (finger)
			finger[i] = isFinger ? 255 : 0;
		if (isFinger) {
			++kf;
			sf += v;
		} else {
			++kb;
			sb += v;
		}
	}
	s.count = kf;
	// separation is (mean_f − mean_b)²·w_f·w_b. When one class has a zero sum, the other class's
	// mean alone stands in for the difference. For example, means 60 and 200 with shares 0.3 and
	// 0.7 give 140²·0.21 = 4116.
	const double N = double(n), wf = kf / N, wb = kb / N;
	double d;
	if (sb == 0)
		d = kf ? double(sf) / kf : 0.0;
	else if (sf == 0)
		d = kb ? double(sb) / kb : 0.0;
	else
		d = double(sf) / kf - double(sb) / kb;
	s.separation = d * d * wf * wb;
	return s;
}

uint32_t *histogram256(KsBuffer<uint32_t> &h, const uint8_t *m, size_t n)
{
	for (size_t i = 0; i < n; ++i)
		++h[m[i]];
	return h.get();
}

} // namespace

extern "C" {

int IDgetEmptyscore(int /*a*/, int /*b*/, int range, int mid1, int dev1, int /*mid3*/, int /*dev3*/, int /*mid2*/)
{
	// This case covers a very flat, bright crop. For example, mid1 250 gives ((750 − 630) >> 2) +
	// 70 = 100.
	if (dev1 <= 4 && mid1 > 235 && range <= 21)
		return ((3 * mid1 - 630) >> 2) + 70;
	// The score falls linearly with range: 84 at range 22 and 45 at range 100.
	if (range >= 22 && range <= 100 && mid1 > 190 && dev1 <= 15)
		return int((1.0f - float(range - 21) / 79.0f) * 40.0f) + 45;
	// Otherwise the score lies in 0..50, in proportion to mid1.
	return int(float(mid1) / 255.0f * 50.0f);
}

int IDgetEmptyscore616(int a, int /*b*/, int range, int mid1, int dev1, int mid3, int dev3, int mid2)
{
	// t is a/10, rounded. With a = 50, t is 5, so this case needs range ≤ 21 and mid1 ≥ 236.
	const int t = ((a * 1024) / 10 + 512) / 1024;
	if (range <= t + 16 && mid1 >= 241 - t && dev1 <= 4)
		return (3 * mid1 - 630) / 4 + 70;
	if (mid1 > 149 && dev1 <= 39) {
		const int d = mid1 - dev1;
		// For example, mid1 200 and dev1 20 give d 180, and 70 + (450 − 350)/8 = 82.
		return 70 + (5 * (d / 2) - 350) / 8;
	}
	if (dev3 > 19)
		return dev3 / 10;
	if (mid3 > 189 && mid2 > 209)
		return ((3 * mid2 - 630) >> 2) + 40;
	if (mid3 > 189)
		return mid2 / 25 + 40;
	return (3 * mid3) / 23 + 10;
}

int IDEmptyDetectionAPI(const uint8_t *const *image, int width, int height, int emptyHigh, int emptyLow, int range,
			int32_t *score, int32_t *emptyClass)
{
	ID_LOG(ALGO_LOG_INFO, "IDEmptyDetectionAPI==>start");
	// The cropped images need an interior.
	if (!image || !score || !emptyClass || width < 5 || height < 5) {
		if (emptyClass)
			*emptyClass = -1;
		return ID_ERR_ALLOC;
	}
	ByteImageHolder q(width - 4, height - 4), x(width - 4, height - 4), y(width, height);
	if (!q || !x || !y) {
		*emptyClass = -1;
		return ID_ERR_ALLOC;
	}
	idCrop(q.get(), image, width, height, 2);
	int32_t mid1 = 0, mid2 = 0, mid3 = 0;
	const int dev1 = image_data_variant_mean(q.flat(), width - 4, height - 4, &mid1);
	ID_LOG(ALGO_LOG_TRACE, "%d %d %d", 1436, mid1, dev1);
	if (IDMaximumImage(x.get(), q.get(), width - 4, height - 4, 7) != 0) {
		*emptyClass = -1;
		return ID_ERR_ALLOC;
	}
	const int dev2 = image_data_variant_mean(x.flat(), width - 4, height - 4, &mid2);
	ID_LOG(ALGO_LOG_TRACE, "%d %d %d", 1452, mid2, dev2);
	IDBoxfilterboard101(y.get(), image, width, height, 20);
	const int dev3 = image_data_variant_mean(y.flat(), width, height, &mid3);
	ID_LOG(ALGO_LOG_TRACE, "%d %d %d", 1457, mid3, dev3);
	// Only the 108 x 21 size uses the second formula.
	const int s = (width == 108 && height == 21) ? IDgetEmptyscore616(50, 50, range, mid1, dev1, mid3, dev3, mid2)
						      : IDgetEmptyscore(50, 50, range, mid1, dev1, mid3, dev3, mid2);
	*score = s;
	*emptyClass = s >= emptyHigh ? ID_EMPTY_EMPTY : s >= emptyLow ? ID_EMPTY_DOUBTFUL : ID_EMPTY_FINGER;
	ID_LOG(ALGO_LOG_INFO, "IDEmptyDetectionAPI==>finish");
	return ID_OK;
}

int IDEmptyDetection(int32_t *score, int32_t *emptyClass, IDDetectParams params)
{
	if (!params.pixels || params.width < 1 || params.height < 1) {
		if (emptyClass)
			*emptyClass = -1;
		return ID_ERR_IMAGE;
	}
	ByteImageHolder copy(params.width, params.height);
	if (!copy) {
		if (emptyClass)
			*emptyClass = -1;
		return ID_ERR_IMAGE;
	}
	memcpy(copy.flat(), params.pixels, size_t(params.width) * size_t(params.height));
	// The range covers the image without its 1-pixel border.
	const int range = image_data_range_roi(copy.flat(), params.width, params.height);
	return IDEmptyDetectionAPI(copy.get(), params.width, params.height, params.emptyHigh, params.emptyLow, range,
				   score, emptyClass);
}

int IPPartialDetect(IDByteImage mask, const uint8_t *const *raw, const uint8_t *const *normalised, int range,
		    int width, int height, int32_t *coverage, int32_t *threshold)
{
	ID_LOG(ALGO_LOG_INFO, "IPPartialDetect==>start %d", range);
	if (!raw || !normalised || !coverage || width < 1 || height < 1)
		return ID_ERR_ALLOC;
	const size_t n = size_t(width) * size_t(height);
	ByteImageHolder m(width, height), k(width, height);
	KsBuffer<int32_t> rowPct{ size_t(height) }, prefix{ size_t(height) }, suffix{ size_t(height) };
	KsBuffer<int64_t> rowSum{ size_t(height) };
	KsBuffer<uint32_t> hist{ 256 };
	if (!m || !k || !rowPct || !prefix || !suffix || !rowSum || !hist)
		return ID_ERR_ALLOC;
	int32_t mid = 0;
	image_data_variant_mean(raw[0], width, height, &mid);
	// A range above 199 uses the raw image; a smaller range uses the stretched copy.
	const uint8_t *const *source = range > 199 ? raw : normalised;
	if (IDMinimumImage(m.get(), source, width, height, 12) != 0) {
		ID_LOG(ALGO_LOG_TRACE, "IDMinimumImage fail\n");
		return ID_ERR_ALLOC;
	}
	// Pixels strictly below T are finger pixels, so a T of 0 marks no finger pixels.
	const int T = uint8_t(otsu_threshold(histogram256(hist, m.flat(), n), int(n)));
	if (threshold)
		*threshold = T;
	const Split s = classify(m.flat(), n, T, mask, k.flat());
	int64_t cov;
	// A separation under 1500 means the split is not trusted. The raw image's trimmed mid level
	// then decides between an empty result (coverage 0) and a full finger (coverage 100).
	if (s.separation < 1500) {
		// No usable finger/background split: bright means empty, else all finger.
		const bool empty = mid > 210;
		if (mask)
			memset(mask[0], empty ? 0 : 255, n);
		cov = empty ? 0 : 100;
	} else {
		cov = s.count * 100 / int64_t(n);
		// rowPct is the finger percentage of each row. The running maxima from the top and from
		// the bottom are combined by taking their minimum, which fills dips in the profile. For
		// example, rows 80, 10, 80 become 80, 80, 80, so the mean rises from about 56 to 80.
		if (cov >= 1 && cov <= 99) {
			// Raise dips of the row profile to the lower of their two sides.
			for (int y = 0; y < height; ++y) {
				int64_t sum = 0;
				for (int x = 0; x < width; ++x)
					sum += k.get()[y][x];
				rowPct[y] = int32_t(sum * 100 / (int64_t(width) * 255));
			}
			for (int y = 0; y < height; ++y)
				prefix[y] = y ? (rowPct[y] > prefix[y - 1] ? rowPct[y] : prefix[y - 1]) : rowPct[y];
			for (int y = height - 1; y >= 0; --y)
				suffix[y] = y < height - 1 ? (rowPct[y] > suffix[y + 1] ? rowPct[y] : suffix[y + 1]) : rowPct[y];
			int64_t e = 0;
			for (int y = 0; y < height; ++y)
				e += prefix[y] < suffix[y] ? prefix[y] : suffix[y];
			e /= height;
			if (e > cov)
				cov = e;
		}
	}
	*coverage = int32_t(cov);
	ID_LOG(ALGO_LOG_INFO, "IPPartialDetect==>finish %d", int(cov));
	return ID_OK;
}

int IPCoveragePCTAPI(IDByteImage mask, const uint8_t *const *raw, const uint8_t *const *normalised, int width,
		     int height, int range, int partialThreshold, int32_t *coverage, int32_t *partialClass)
{
	ID_LOG(ALGO_LOG_INFO, "IPPartialDetectAPI==>start");
	int32_t local = 0, cov = 0;
	// The threshold output is discarded, and any nonzero result becomes ID_ERR_FAILED.
	if (IPPartialDetect(mask, raw, normalised, range, width, height, &cov, &local) != 0)
		return ID_ERR_FAILED;
	if (coverage)
		*coverage = cov;
	if (partialClass)
		*partialClass = 100 - cov > partialThreshold ? ID_PARTIAL_PARTIAL : ID_PARTIAL_COVERED;
	ID_LOG(ALGO_LOG_INFO, "IPPartialDetectAPI==>finish");
	return ID_OK;
}

int IDCoveragePercentage(uint8_t *mask, int32_t *coverage, int32_t *partialClass, IDDetectParams params)
{
	if (!params.pixels || params.width < 1 || params.height < 1)
		return ID_ERR_IMAGE;
	const int w = params.width, h = params.height;
	ByteImageHolder copy(w, h), maskImage(w, h), normalised(w, h);
	if (!copy || !maskImage || !normalised)
		return ID_ERR_IMAGE;
	const size_t n = size_t(w) * size_t(h);
	memcpy(copy.flat(), params.pixels, n);
	const int range = image_data_range_roi(copy.flat(), w, h);
	IDMaxMinNorImage(normalised.flat(), copy.flat(), w, h);
	const int rc = IPCoveragePCTAPI(maskImage.get(), copy.get(), normalised.get(), w, h, range,
					params.partialThreshold, coverage, partialClass);
	if (mask)
		memcpy(mask, maskImage.flat(), n);
	return rc;
}

int IDPartialDetection(IDByteImage mask, const uint8_t *const *image, int width, int height, int32_t *coverage)
{
	if (!image || !coverage || width < 1 || height < 1)
		return ID_ERR_ALLOC;
	const size_t n = size_t(width) * size_t(height);
	const int range = image_data_range_roi(image[0], width, height);
	ByteImageHolder m(width, height), normalised(width, height);
	KsBuffer<uint32_t> hist{ 256 };
	if (!m || !normalised || !hist)
		return ID_ERR_ALLOC;
	const uint8_t *const *source = image;
	// Unlike IPPartialDetect, this uses a 7-pixel filter and, without a trusted split, always
	// reports full coverage.
	if (range <= 199) {
		IDMaxMinNorImage(normalised.flat(), image[0], width, height);
		source = normalised.get();
	}
	if (IDMinimumImage(m.get(), source, width, height, 7) != 0) {
		ID_LOG(ALGO_LOG_TRACE, "IDMinimumImage fail\n");
		return ID_ERR_FAILED;
	}
	const int T = uint8_t(otsu_threshold(histogram256(hist, m.flat(), n), int(n)));
	const Split s = classify(m.flat(), n, T, mask, nullptr);
	if (s.separation < 1500) {
		if (mask)
			memset(mask[0], 255, n);
		*coverage = 100;
	} else {
		*coverage = int32_t(s.count * 100 / int64_t(n));
	}
	return ID_OK;
}

} // extern "C"
