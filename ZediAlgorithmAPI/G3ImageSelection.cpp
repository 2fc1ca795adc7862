/*
 * Ranks and grades fingerprint images. The selection calls take images laid back to back, width
 * times height bytes each, and extract quick features (coverage, HOG quality) from each. From
 * these they either pick the single best image or flag one representative per steady run of a
 * sequence. The grading calls resize or crop an image and pass it to a block-quality network, and
 * grade returns the network's score and percentage. g3api_wet_finger_detect chooses between two
 * wetness measures by g_g3_sensor_type. The entry points return 0 or a G3 error code, read the
 * global sensor type and options, and keep no state of their own.
 */
#include <cstring>

#include "G3AlgoState.h"
#include "G3AlgoTrace.h"
#include "G3ExtraEntryPoints.h"
#include "g3_img_normalize.h"
#include "g3_img_wet.h"
#include "g3_quick.h"
#include "models/BlockQualityModels.h"
#include "models/EdgeModels.h"
#include "nets/ImageUtil.h"
#include "weights/WeightTables.h"

namespace {

// Longest sequence g3api_find_try_index accepts; a longer one ends the call with G3_NO_MATCH
// before anything is extracted.
constexpr int kMaxSequence = 35;
// Pair score from qm_match at or above which two neighbouring images stay in one run.
constexpr int kSteadyScore = 80;
// Shift limits for one pair, in qm_match's dx/dy units. A run ends when both axes move more than
// kStepBoth, when either axis moves more than kStepOne, or when the summed drift on an axis passes
// kStepOne.
constexpr int kStepBoth = 5;
constexpr int kStepOne = 9;
// Size of the central window graded for every sensor type except 35; smaller images are refused
// with G3_ERR_LENGTH.
constexpr int kCropWidth = 108;
constexpr int kCropHeight = 21;
// Resampling factor in 1/1024 units for the percentage grade: roundScaled(100 * 1860) = (186000 +
// 512) >> 10 = 182, so a 100-pixel side becomes 182.
constexpr int kQualityScale = 1860;
// Bytes reserved for the block network's result record; the record is zeroed before use and its
// first byte is read back as the percentage.
constexpr int kBlockRecordBytes = 780;

// Owns one qm option for a scope; o may be null, and callers check it before use.
struct OptionGuard {
	qm_option *o = qm_alloc_option();
	~OptionGuard() { qm_free_option(o); }
};

// Array of n elements from KSCAlloc, released with KSFree when the scope ends on every return
// path; p is null when allocation fails.
template <typename T> struct Block {
	T *p;
	explicit Block(size_t n) : p(static_cast<T *>(KSCAlloc(n, sizeof(T)))) {}
	~Block() { KSFree(p); }
};

// Quick features of one w x h image copied from pixels; false when the copy
// cannot be had.
bool quickExtract(const uint8_t *pixels, int w, int h, qm_feature_set *set, const qm_option *opt)
{
	// qm_extract takes a writable buffer, so it runs on a private copy of the caller's const
	// pixels.
	Block<uint8_t> copy{ size_t(w) * size_t(h) };
	if (!copy.p)
		return false;
	std::memcpy(copy.p, pixels, size_t(w) * size_t(h));
	// Negative results from qm_extract count as failure.
	return qm_extract(copy.p, w, h, set, opt) >= 0;
}

int absInt(int v)
{
	return v < 0 ? -v : v;
}

int roundScaled(int64_t v)
{
	// Divides by 1024, rounding halves up: 1535 gives 1 and 1536 gives 2.
	return int((v + 512) >> 10);
}

// Block-quality grade of a w x h image: the score, and the finger
// percentage through *percentage.
int grade(const uint8_t *pixels, int w, int h, int across, int down, bool variant, int *percentage)
{
	uint8_t record[kBlockRecordBytes] = {};
	ml_blocks_result *res = reinterpret_cast<ml_blocks_result *>(record);
	// across and down are block counts; variant true selects the _616_16 network with its RO616
	// weights.
	const int quality = variant ? MLfinger_detect_three_type_616_16(pixels, w, h, across, down,
									&VGG_WEIGHT_BLOCK_QTY_RE528_RO616, res)
				    : MLfinger_detect_three_type_16(pixels, w, h, across, down,
								    &VGG_WEIGHT_BLOCK_QTY_RE528, res);
	// The percentage is the record's first byte, so it lies in 0..255; a null pointer skips it.
	if (percentage)
		*percentage = record[0];
	return quality;
}

} // namespace

extern "C" {

int g3api_algo_get_good_img(const uint8_t *strip, int strip_width, int strip_height, int width, int height,
			    int value1, int value2, int *index)
{
	// strip_height must hold at least one image. strip_width only bounds the strip's byte size,
	// because images are read as contiguous width*height blocks.
	if (!strip || !index || width <= 0 || height <= 0 || strip_width <= 0 || strip_height < height)
		return G3_ERR_BUFFER_OR_TABLE;
	const size_t image = size_t(width) * size_t(height);
	// Whole images inside the strip only.
	int count = strip_height / height;
	const size_t held = size_t(strip_width) * size_t(strip_height);
	// Caps count so the last image ends inside strip_width*strip_height bytes. For example, a
	// 100x300 strip with 120x100 images gives 3 by height but only 30000/12000 = 2 by size.
	if (size_t(count) * image > held)
		count = int(held / image);
	G3_TRACE("994901==>%d %d %d", count, value1, value2);
	OptionGuard opt;
	qm_feature_set *set = static_cast<qm_feature_set *>(KSAlloc(sizeof(qm_feature_set)));
	if (!opt.o || !set) {
		KSFree(set);
		return G3_ERR_MEMORY;
	}
	// Coverage and HOG quality are the two figures the ranking below reads.
	opt.o->with_coverage = 1;
	opt.o->with_hog = 1;
	// Because both figures start at zero, the first image with non-negative figures becomes best;
	// if count ends up 0, *index is set to -1.
	int best = -1, bestCoverage = 0, bestHog = 0;
	for (int i = 0; i < count; ++i) {
		// The set is reused for every image, so it is cleared first.
		std::memset(set, 0, sizeof(*set));
		if (!quickExtract(strip + size_t(i) * image, width, height, set, opt.o)) {
			KSFree(set);
			return G3_ERR_MEMORY;
		}
		G3_TRACE("994902==>%d %d", set->coverage, set->hog_quality);
		// An image replaces the best only when neither figure is worse, and ties go to the later
		// image. With (50,30), (60,20), (55,40), image 1 loses on HOG and image 2 wins.
		if (set->coverage >= bestCoverage && set->hog_quality >= bestHog) {
			best = i;
			bestCoverage = set->coverage;
			bestHog = set->hog_quality;
		}
	}
	KSFree(set);
	*index = best;
	G3_TRACE("9949FF==>%d %d %d", best, bestCoverage, bestHog);
	return 0;
}

int g3api_find_try_index(const uint8_t *images, int width, int height, int count, uint8_t *flags)
{
	if (!images || !flags || width <= 0 || height <= 0)
		return G3_ERR_NULL_ARGUMENT;
	// A sequence that is too long is refused before flags is touched.
	if (count > kMaxSequence) {
		G3_FAIL("993200==>%d", count);
		return G3_NO_MATCH;
	}
	// An empty sequence leaves flags unchanged; a single image is its own pick.
	if (count < 1)
		return G3_SAME_FINGER;
	if (count == 1) {
		flags[0] = 1;
		return G3_SAME_FINGER;
	}
	OptionGuard opt;
	Block<qm_feature_set> sets{ size_t(count) };
	if (!opt.o || !sets.p)
		return G3_ERR_GENERAL;
	opt.o->with_coverage = 1;
	opt.o->smoothing = 1;
	const size_t image = size_t(width) * size_t(height);
	for (int i = 0; i < count; ++i)
		if (!quickExtract(images + size_t(i) * image, width, height, &sets.p[i], opt.o))
			return G3_ERR_GENERAL;
	// Flags are cleared only after every extraction has succeeded, so a failure leaves them
	// unchanged.
	std::memset(flags, 0, size_t(count));
	G3_TRACE("993201==>%d", count);

	// State of the current run: candidate is the image with the highest coverage seen in it so
	// far, and sumX/sumY hold its summed shift.
	int bestCoverage = -1, candidate = -1, sumX = 0, sumY = 0;
	// Closes the current run by marking its candidate, then resets the state so the next image
	// starts a new run.
	auto endRun = [&]() {
		if (candidate >= 0)
			flags[candidate] = 1;
		G3_TRACE("993203==>%d", -1);
		bestCoverage = -1;
		candidate = -1;
		sumX = 0;
		sumY = 0;
	};
	for (int i = 0; i + 1 < count; ++i) {
		// At the start of a run bestCoverage is -1, so the first image of a run becomes candidate
		// whenever its coverage is non-negative.
		const bool becomes = sets.p[i].coverage > bestCoverage;
		if (becomes)
			candidate = i;
		qm_match_detail detail{};
		const int score = qm_match(&sets.p[i], &sets.p[i + 1], &detail, opt.o);
		G3_TRACE("993202==>%d", score);
		// A weak match ends the run at this pair; image i may already be its candidate, in which
		// case it is flagged.
		if (score < kSteadyScore) {
			endRun();
			continue;
		}
		sumX += detail.dx;
		sumY += detail.dy;
		const int ax = absInt(detail.dx), ay = absInt(detail.dy);
		// The last pair (i + 2 == count) always closes the run, so the final image is never a
		// candidate. Example: 3 images with steady small shifts and coverage 40, 50, 30. At i=0
		// image 0 becomes candidate; at i=1 image 1 becomes candidate and the run closes, so flags
		// become 0,1,0.
		if ((ax > kStepBoth && ay > kStepBoth) || ax > kStepOne || ay > kStepOne || i + 2 == count ||
		    absInt(sumX) > kStepOne || absInt(sumY) > kStepOne) {
			endRun();
			continue;
		}
		// bestCoverage moves only on a pair that keeps the run open.
		if (becomes)
			bestCoverage = sets.p[i].coverage;
	}
	G3_TRACE("9932FF==>");
	// The result is G3_SAME_FINGER whatever the flags hold; the flags carry the outcome.
	return G3_SAME_FINGER;
}

int g3api_get_img_qty(const uint8_t *image, int width, int height, int *percentage, int *quality)
{
	G3_TRACE("995901==>");
	if (!image || !percentage || !quality || width <= 0 || height <= 0)
		return G3_ERR_NULL_ARGUMENT;
	int q = 0, p = 0;
	// Sensor type 35 grades the whole image scaled to 5/7: a width of 140 gives roundScaled(140 *
	// 5120 / 7) = (102400 + 512) >> 10 = 100.
	if (g_g3_sensor_type == 35) {
		const int cw = roundScaled(int64_t(width) * 5120 / 7), ch = roundScaled(int64_t(height) * 5120 / 7);
		uint8_t **resampled = resample_image(image, width, height, cw, ch);
		if (!resampled)
			return G3_ERR_MEMORY;
		// One block per 16 pixels plus one, in each direction.
		q = grade(resampled[0], cw, ch, cw / 16 + 1, ch / 16 + 1, true, &p);
		G3FreeImage(resampled);
	} else {
		// The grade reads a fixed central window.
		if (width < kCropWidth || height < kCropHeight)
			return G3_ERR_LENGTH;
		Block<uint8_t> copy{ size_t(width) * size_t(height) };
		if (!copy.p)
			return G3_ERR_MEMORY;
		std::memcpy(copy.p, image, size_t(width) * size_t(height));
		// The crop writes the window into the front of the same buffer, which is then graded as a
		// 108x21 image, so it must work on a writable copy rather than the caller's const image.
		crop_central_image8_g3(copy.p, width, height, kCropWidth, kCropHeight);
		// Fixed 7 by 2 block grid for the cropped window.
		q = grade(copy.p, kCropWidth, kCropHeight, 7, 2, true, &p);
	}
	*percentage = p;
	*quality = q;
	G3_TRACE("995903==>%d %d", p, q);
	G3_TRACE("9959FF==>");
	return 0;
}

int g3api_get_img_percentage_qty(const uint8_t *image, int width, int height, int *percentage, int *quality)
{
	G3_TRACE("995301==>");
	// Unlike g3api_get_img_qty, percentage and quality are optional here.
	if (!image || width <= 0 || height <= 0)
		return G3_ERR_NULL_ARGUMENT;
	// Boundary code from the options: the tens digit gives columns and the units digit gives rows
	// of border to add on each side; 0, or no options, skips widening.
	const int code = g_opt ? g_opt->opt_boundary_code : 0;
	int w = width, h = height;
	uint8_t *widened = nullptr;
	const uint8_t *source = image;
	if (code >= 1) {
		// For example, code 32 adds 3 columns and 2 rows per side, so a 100x50 image gets a 106x54
		// buffer; because a 3 is present, the 7to3 generator is used.
		const int cols = code / 10, rows = code % 10;
		widened = static_cast<uint8_t *>(KSCAlloc(size_t(w + 2 * cols), size_t(h + 2 * rows)));
		int32_t *work = static_cast<int32_t *>(KSAlloc(ML_EDGE_WORK_BYTES));
		if (!widened || !work) {
			KSFree(widened);
			KSFree(work);
			return G3_ERR_MEMORY;
		}
		// The generators report the widened size back through w and h.
		const int rc = (cols == 3 || rows == 3)
				       ? MLgenerate_edge_7to3(image, widened, &w, &h, rows, cols,
							      &VGG_WEIGHT_RE528_PREDICT_BOUNDARY_7to3, work)
				       : MLgenerate_edge(image, widened, &w, &h, rows, cols,
							 &VGG_WEIGHT_RE528_PREDICT_BOUNDARY, work);
		KSFree(work);
		// A refused extension leaves the size untouched: grade the image as it is.
		if (rc == 0)
			source = widened;
	}
	const int rw = roundScaled(int64_t(w) * kQualityScale), rh = roundScaled(int64_t(h) * kQualityScale);
	// widened is freed only after resampling has read it.
	uint8_t **resampled = resample_image(source, w, h, rw, rh);
	KSFree(widened);
	if (!resampled)
		return G3_ERR_MEMORY;
	int p = 0;
	// Uses the non-616 network, with the same one-block-per-16-pixels-plus-one grid as the
	// sensor-35 path.
	const int q = grade(resampled[0], rw, rh, rw / 16 + 1, rh / 16 + 1, false, &p);
	G3FreeImage(resampled);
	if (percentage)
		*percentage = p;
	if (quality)
		*quality = q;
	G3_TRACE("995302==>%d %d", p, q);
	G3_TRACE("9953FF==>");
	return 0;
}

int g3api_wet_finger_detect(const uint8_t *image, int width, int height, int radius, int level, int limit,
			    int *percentage)
{
	G3_TRACE("995501==>%d %d %d", radius, level, limit);
	if (!image || !percentage || width <= 0 || height <= 0)
		return G3_ERR_BUFFER_OR_TABLE;
	G3_TRACE("995502==>%d", g_g3_sensor_type);
	// The measures take a row-pointer image, so the pixels are copied into a freshly allocated one
	// whose row 0 receives the whole contiguous image.
	uint8_t **copy = G3AllocByteImage(width, height);
	if (!copy)
		return G3_ERR_GENERAL;
	std::memcpy(copy[0], image, size_t(width) * size_t(height));
	int32_t p = 0;
	// Sensor type 23 uses its own wetness measure; other types count dark pixels using the
	// caller's radius, level and limit.
	const int rc = g_g3_sensor_type == 23
			       ? get_wet_percentage(copy, width, height, &p)
			       : count_dark_percentage_bias(nullptr, copy, width, height, radius, level, limit, 2, &p);
	G3FreeImage(copy);
	// On failure *percentage is left unchanged.
	if (rc != 0)
		return G3_ERR_GENERAL;
	*percentage = p;
	G3_TRACE("9955FF==>%d", p);
	return 0;
}

} // extern "C"
