/*
 * Measures finger coverage of an image by one of nine methods chosen by number. Each works on a
 * copy held in a WorkImages pair; methods 3, 5, 6 and 7 prepare the copy differently and share
 * edgeCorrected, which takes block statistics and then adjusts by how ragged the mask edge is.
 * Methods 8 and 9 use networks, the first on a grid of sampled blocks, the second on a whole 120 x
 * 25 image. Scales differ by method.
 */
#include "IDVdmCoverage.h"

#include <string.h>

#include "ZediAlgorithmAPI.h"
#include "analysis/IDFilters.h"
#include "analysis/IDMeasures.h"
#include "base/AlgoLog.h"
#include "base/G3Image.h"
#include "base/KSAlloc.h"
#include "core/IDImage.h"
#include "core/KsBuffer.h"
#include "g3_img_block_variance.h"
#include "g3_img_coverage.h"
#include "g3_img_filter.h"
#include "g3_img_histogram.h"
#include "g3_quick.h"
#include "models/BlockQualityModels.h"
#include "models/DetectionModels.h"
#include "weights/ImageDetectWeights.h"

#define ID_LOG(level, ...) output_log(level, ALGO_LOG_TAG, "ImageDetectLib", __func__, __LINE__, __VA_ARGS__)

namespace {

// The work images of one call.
class WorkImages {
public:
	WorkImages(int width, int height) : image_(G3AllocByteImage(width, height)), mask_(G3AllocByteImage(width, height))
	{
	}
	~WorkImages()
	{
		G3FreeImage(image_);
		G3FreeImage(mask_);
	}
	// Copying is deleted so the two G3 images are freed only once.
	WorkImages(const WorkImages &) = delete;
	WorkImages &operator=(const WorkImages &) = delete;
	bool ok() const { return image_ && mask_; }
	uint8_t **image() const { return image_; }
	uint8_t **mask() const { return mask_; }

private:
	uint8_t **image_;
	uint8_t **mask_;
};

// Block statistics, then a correction by how ragged the mask's edge is.
int32_t edgeCorrected(WorkImages &w, int width, int height, uint8_t *maskOut, bool doubled)
{
	const size_t n = size_t(width) * size_t(height);
	int32_t coverage = -1;
	medium_filter(w.image()[0], width, height);
	const int r = count_percentage_bsd_opt2(w.image(), width, height, w.mask(), 0, 128, 1, &coverage);
	if (r != 0)
		ID_LOG(ALGO_LOG_ERROR, "992904==>%d, %d", r, coverage);
	// The mask is copied out before the edge correction, which changes only the number.
	if (maskOut)
		memcpy(maskOut, w.mask()[0], n);
	const int64_t L = IDcheck_edge_length(w.mask()[0], width, height);
	int64_t t = L * 100;
	if (coverage > 0)
		t /= coverage;
	// Edge length per 100 of coverage picks the correction: coverage 64 with edge 192 gives t =
	// 300, f = 18 and 46, or 28 doubled; edge 64 gives t = 100, f = -3 and a rise to 67; 150..200
	// leaves it alone. The result is clamped to 0..128.
	int64_t f;
	if (t > 200)
		f = t >> 4;
	else if (t >= 150)
		f = 0;
	else
		f = (t - 150) / 16;
	int64_t c = int64_t(coverage) - (doubled ? 2 * f : f);
	return int32_t(c < 0 ? 0 : c > 128 ? 128 : c);
}

} // namespace

extern "C" {

int IP613_check_vdm_coverage(const uint8_t *image, int width, int height, int columnStep, int rowStep)
{
	return IP613_check_vdm_coverage_weights(image, width, height, columnStep, rowStep, &VGG_WEIGHT_VO613_VDM);
}

int IP613_check_vdm_coverage_weights(const uint8_t *image, int width, int height, int columnStep, int rowStep,
				     const ml_weight_table *weights)
{
	if (!image || width < 17 || height < 17 || columnStep < 1 || rowStep < 1)
		return 0;
	int count = 0;
	for (int y = 1; y < height - 16; y += rowStep)
		for (int x = 2; x < width - 16; x += columnStep) {
			int32_t *block = sample_block(image, width, height, x, y);
			if (!block)
				continue;
			count += MLvgg_is_finger_block(block, 0, weights) != 0;
			KSFree(block);
		}
	// Samples per axis: width 100 with step 10 gives x = 2..82, nine samples, and the grid term
	// also counts nine; blocks that fail to sample still count in the grid.
	const int grid = ((height - 16) / rowStep + 1) * ((width - 16) / columnStep + 1);
	return count * 100 / grid;
}

int IPml_vdm_RE528(const uint8_t *image, int width, int height, const ml_weight_table *weights, int32_t *coverage)
{
	ID_LOG(ALGO_LOG_TRACE, "IPml_vdm_RE528==>start");
	if (!image || width != 120 || height != 25 || !weights || !weights->values || weights->count < 4 || !coverage)
		return -1000;
	ID_LOG(ALGO_LOG_TRACE, "IPml_vdm_RE528==>wgt %d %d %d %d", weights->values[0], weights->values[1],
	       weights->values[2], weights->values[3]);
	imagedetect::KsBuffer<uint8_t> copy{ 3000 };
	if (!copy)
		return -1001;
	memcpy(copy.get(), image, 3000);
	imagedetect::KsBuffer<int32_t> plane{ 3000 };
	if (!plane) {
		ID_LOG(ALGO_LOG_TRACE, "IPml_vdm_RE528==>end");
		return -1001;
	}
	// Scales pixels by 255 / 64: 64 gives 255 and 255 gives 1016.
	for (int i = 0; i < 3000; ++i)
		plane[i] = (copy[i] * 255) >> 6;
	const int v = MLvgg_inference_predict_VDM_RE528(plane.get(), 120, 25, weights);
	// Model output clamped to 0..1000, then divided down to 0..100.
	const int c = (v < 0 ? 0 : v > 1000 ? 1000 : v) / 10;
	ID_LOG(ALGO_LOG_TRACE, "IPml_vdm_RE528==>coverage %d", c);
	*coverage = c;
	ID_LOG(ALGO_LOG_TRACE, "IPml_vdm_RE528==>end");
	return 0;
}

int g3api_algo_check_vdm_coverage(const uint8_t *image, int width, int height, uint8_t *mask, int method)
{
	// Stays -1 for bad input, no memory or an unknown method.
	int32_t coverage = -1;
	// Every method works on a whole image.
	const bool sized = image && width >= 1 && height >= 1;
	WorkImages w(sized ? width : 0, sized ? height : 0);
	ID_LOG(ALGO_LOG_TRACE, "992901==>");
	if (sized && w.ok()) {
		const size_t n = size_t(width) * size_t(height);
		memcpy(w.image()[0], image, n);
		uint8_t *I = w.image()[0];
		// Only methods 1, 3, 5, 6 and 7 fill the caller's mask.
		switch (method) {
		case 1: {
			const int g = auto_gap_by_otsu(I, width, height, 150, 80);
			ID_LOG(ALGO_LOG_TRACE, "992902==>%d", g);
			medium_filter(I, width, height);
			count_percentage_bsd_opt(w.image(), width, height, w.mask(), 0, 90, &coverage);
			if (mask)
				memcpy(mask, w.mask()[0], n);
			const int64_t zeros = IDmask_area(w.mask()[0], width, height);
			// Mask area beyond 1000 pixels over the same for the whole image, in 1/256: a 120 x 25
			// image has g2 = 125, and an area of 2000 gives f = 62 and coverage 126. Images under
			// 1016 pixels give -1.
			const int64_t f = zeros >= 1000 ? (zeros - 1000) >> 4 : 0;
			const int64_t g2 = (int64_t(width) * height - 1000) / 16;
			coverage = g2 >= 1 ? int32_t(f * 256 / g2) : -1;
			break;
		}
		case 2: {
			const int r = check_vdm_sbsd(I, width, height, nullptr, &coverage);
			if (r != 0)
				ID_LOG(ALGO_LOG_ERROR, "992903==>%d, %d", r, coverage);
			break;
		}
		case 3:
		case 6:
			IDvdm_to_gray(I, width, height);
			coverage = edgeCorrected(w, width, height, mask, method == 6);
			break;
		case 5:
			IPremove_vertical_line_byte(I, width, height);
			IDvdm_to_gray(I, width, height);
			coverage = edgeCorrected(w, width, height, mask, false);
			break;
		case 7:
			reverse_color(I, width, height);
			coverage = edgeCorrected(w, width, height, mask, true);
			break;
		case 4: {
			qm_option *o = qm_alloc_option();
			imagedetect::KsBuffer<qm_feature_set> set{ 1 };
			if (o && set) {
				o->with_coverage = 0;
				o->smoothing = 0;
				o->with_hog = 1;
				const int c = qm_extract(I, width, height, set.get(), o);
				// A positive extractor result gives the HOG quality; otherwise the extractor's own
				// code is returned as coverage.
				coverage = c > 0 ? set.get()->hog_quality : c;
			}
			qm_free_option(o);
			break;
		}
		case 8:
			coverage = IP613_check_vdm_coverage(I, width, height, 10, 10);
			break;
		case 9:
			// Any failure of the network path becomes -1.
			if (IPml_vdm_RE528(I, width, height, &WGT_VDM_528, &coverage) != 0)
				coverage = -1;
			break;
		default:
			break;
		}
	}
	ID_LOG(ALGO_LOG_TRACE, "9929FF==>%d", coverage);
	return coverage;
}

int algo_check_vdm_coverage(const uint8_t *image, int width, int height, uint8_t *mask, int method)
{
	return g3api_algo_check_vdm_coverage(image, width, height, mask, method);
}

} // extern "C"
