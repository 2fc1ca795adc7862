/*
 * Sets one image type by running the empty, water and coverage detectors in that order and merging
 * their classes and scores in classify. The other entry points prepare a copy for a network,
 * stretching it when image_data_range_roi falls in a given band and, on several paths, mapping it
 * to a signed int32 plane. rn_inference_five_classes_528 runs a fixed residual network on a 120 x
 * 25 plane and picks the highest of five outputs.
 */
#include "IDImageType.h"

#include <string.h>

#include "IDEmptyCoverage.h"
#include "IDWater.h"
#include "core/KsBuffer.h"
#include "layers/ConvPadded.h"
#include "layers/FullyConnected.h"
#include "layers/Pooling.h"
#include "models/DetectionModels.h"

namespace {

using imagedetect::ByteImageHolder;
using imagedetect::KsBuffer;

// A copy of the image, stretched when its range lies in lo..hi.
bool stretchedCopy(const uint8_t *image, int width, int height, int lo, int hi, KsBuffer<uint8_t> &copy)
{
	// False only when the copy buffer failed; the band is inclusive, such as 14..130 on the palm
	// paths.
	if (!copy)
		return false;
	const int range = image_data_range_roi(image, width, height);
	if (range >= lo && range <= hi)
		IDMaxMinNorImage(copy.get(), image, width, height);
	else
		memcpy(copy.get(), image, size_t(width) * size_t(height));
	return true;
}

// Order matters. On the 120 x 25 sensor a doubtful empty class goes to the coverage result when Cv
// reaches three quarters of emptyLow (33 for 45), else to W when W is nonzero and Sw >= Se, else
// stays doubtful. Elsewhere empty and doubtful classes give way to W on the same water test; any
// other class yields wet for ID_WATER, else P.
int classify(int E, int W, int P, int Se, int Sw, int Cv, int emptyLow, bool sensor528)
{
	if (sensor528 && E == ID_EMPTY_DOUBTFUL && Cv >= emptyLow * 3 / 4)
		return W == ID_WATER ? ID_TYPE_WET : P;
	if (sensor528 && E == ID_EMPTY_DOUBTFUL)
		return (W != 0 && Sw >= Se) ? W : ID_TYPE_DOUBTFUL;
	if (E == ID_EMPTY_EMPTY || E == ID_EMPTY_DOUBTFUL)
		return (W != 0 && Sw >= Se) ? W : E;
	return W == ID_WATER ? ID_TYPE_WET : P;
}

int imageType(uint8_t *maskOut, int32_t scores[3], int32_t *type, const IDDetectParams &p)
{
	if (!p.pixels || p.width < 1 || p.height < 1 || !scores || !type)
		return ID_ERR_IMAGE;
	const int w = p.width, h = p.height;
	const size_t n = size_t(w) * size_t(h);
	ByteImageHolder copy(w, h), stretched(w, h);
	// A 0 x 0 holder when no mask is wanted; its failure is checked only when one is.
	ByteImageHolder mask(maskOut ? w : 0, maskOut ? h : 0);
	if (!copy || !stretched || (maskOut && !mask))
		return ID_ERR_IMAGE;
	memcpy(copy.flat(), p.pixels, n);
	const int range = image_data_range_roi(copy.flat(), w, h);
	IDMaxMinNorImage(stretched.flat(), copy.flat(), w, h);
	int32_t Se = 0, E = -1, Sw = 0, W = 0, Cv = 0, P = 0;
	int rc = IDEmptyDetectionAPI(copy.get(), w, h, p.emptyHigh, p.emptyLow, range, &Se, &E);
	// Each detector runs only when the one before returned 0; skipped scores stay 0 and the type
	// becomes -1.
	if (rc == 0)
		rc = ID_WaterDetectApi(p.pixels, stretched.flat(), w, h, p.waterThreshold, p.waterWeights, range, &Sw, &W);
	if (rc == 0)
		rc = IPCoveragePCTAPI(maskOut ? mask.get() : nullptr, copy.get(), stretched.get(), w, h, range,
				      p.partialThreshold, &Cv, &P);
	*type = rc != 0 ? -1 : classify(E, W, P, Se, Sw, Cv, p.emptyLow, w == 120 && h == 25);
	// Scores and mask are copied out even when a detector failed.
	scores[0] = Se;
	scores[1] = Sw;
	scores[2] = Cv;
	if (maskOut)
		memcpy(maskOut, mask.flat(), n);
	return rc;
}

} // namespace

extern "C" {

void IDImageType_sensordefault(IDDetectParams *params, int sensorType)
{
	if (!params)
		return;
	// Only the thresholds are set: sensor 19 gets 95, sensor 20 gets 91, others 85; every other
	// field is left as it was.
	params->emptyHigh = sensorType == 19 ? 95 : sensorType == 20 ? 91 : 85;
	params->emptyLow = 45;
	params->waterThreshold = 50;
	params->partialThreshold = 50;
}

void IDImageType_sensorpalmdefault(int32_t *threshold)
{
	if (threshold)
		*threshold = 50;
}

int IDImageType(int32_t scores[3], int32_t *type, IDDetectParams params)
{
	return imageType(nullptr, scores, type, params);
}

int IDImageType_mask(uint8_t *mask, int32_t scores[3], int32_t *type, IDDetectParams params)
{
	return imageType(mask, scores, type, params);
}

int IDimage_type_general(const uint8_t *image, int width, int height, const ml_weight_table *weights,
			 int32_t *type)
{
	// Null arguments give ID_ERR_ALLOC; otherwise the model's type is stored and ID_OK returned
	// whatever that type is.
	if (!image || !weights || !type)
		return ID_ERR_ALLOC;
	*type = MLimage_type_RO616(image, width, height, weights);
	return ID_OK;
}

int IPres_image_type_identifier_filter_typical_616(const uint8_t *image, int width, int height,
						    const ml_weight_table *weights)
{
	if (!image || width < 1 || height < 1)
		return -1;
	KsBuffer<uint8_t> copy{ size_t(width) * size_t(height) };
	if (!copy)
		return -1;
	// Only 120 x 25 images are stretched here, and then without a range test.
	if (width == 120 && height == 25)
		IDMaxMinNorImage(copy.get(), image, width, height);
	else
		memcpy(copy.get(), image, size_t(width) * size_t(height));
	return MLimage_type_RO616(copy.get(), width, height, weights);
}

int IPres_image_type_identifier_filter_528(const uint8_t *image, int width, int height,
					    const ml_weight_table *weights)
{
	if (!image || width != 120 || height != 25)
		return -1;
	KsBuffer<uint8_t> copy{ 3000 };
	KsBuffer<int32_t> plane{ 3000 };
	if (!stretchedCopy(image, width, height, 33, 100, copy) || !plane)
		return -1;
	// Maps 0..255 to -255..255: 0 gives -255 and 128 gives 1.
	for (int i = 0; i < 3000; ++i)
		plane[i] = 2 * copy[i] - 255;
	return rn_inference_five_classes_528(plane.get(), 120, 25, weights);
}

int rn_inference_five_classes_528(const int32_t *plane, int width, int height, const ml_weight_table *weights)
{
	if (!plane || width != 120 || height != 25 || !ml_table_fits(weights, ID_FIVE_CLASS_WEIGHT_COUNT))
		return -1;
	KsBuffer<int32_t> A{ 120 * 25 * 4 }, B{ 120 * 25 * 4 };
	if (!A || !B)
		return -1;
	const int32_t *w = weights->values;
	// Each call's return advances w through the weight stream in layer order; the stride-2 layers
	// take 120 x 25 to 60 x 13 and then to 30 x 7.
	w += dl_rn_forward_propagations(plane, 120, 25, A.get(), w, 1, 4, 1);
	w += dl_rn_forward_propagations(A.get(), 120, 25, B.get(), w, 4, 8, 2);
	w += dl_rn_forward_propagations(B.get(), 60, 13, A.get(), w, 8, 8, 1);
	// Residual add: the stride-2 output still held in B joins the next layer's output in A.
	for (int i = 0; i < 60 * 13 * 8; ++i)
		A[i] = ml_wrap_add(A[i], B[i]);
	w += dl_rn_forward_propagations(A.get(), 60, 13, B.get(), w, 8, 16, 2);
	w += dl_rn_forward_propagations(B.get(), 30, 7, A.get(), w, 16, 16, 1);
	for (int i = 0; i < 30 * 7 * 16; ++i)
		A[i] = ml_wrap_add(A[i], B[i]);
	// The first fully connected layer reads 960 pooled values; its 128 outputs pass through a ReLU
	// before the five-way layer.
	_dl_max_pools(A.get(), 30, 7, B.get(), 16);
	w += dl_rn_full_connect(B.get(), 960, A.get(), w, 128);
	for (int i = 0; i < 128; ++i)
		A[i] = A[i] < 0 ? 0 : A[i];
	dl_rn_full_connect(A.get(), 128, B.get(), w, 5);
	// best starts at 0, so -1 comes back when no output is positive; ties keep the lower class.
	int32_t best = 0;
	int cls = -1;
	for (int k = 0; k < 5; ++k)
		if (B[k] > best) {
			best = B[k];
			cls = k;
		}
	return cls;
}

int IDpalm_touch_general(const uint8_t *image, int width, int height, const ml_weight_table *weights,
			 int32_t *palm)
{
	if (!image || !weights || !palm)
		return ID_ERR_ALLOC;
	*palm = MLpalm_touch_RO616(image, width, height, weights);
	// The palm value is stored even when negative, and a negative value maps to ID_ERR_FAILED.
	return *palm < 0 ? ID_ERR_FAILED : ID_OK;
}

int IPpalm_touch_general(const uint8_t *image, int width, int height, const ml_weight_table *weights)
{
	if (!image || width < 1 || height < 1)
		return ID_ERR_IMAGE;
	KsBuffer<uint8_t> copy{ size_t(width) * size_t(height) };
	if (!stretchedCopy(image, width, height, 14, 130, copy))
		return ID_ERR_IMAGE;
	int percent = 0;
	// Other sizes use the one-channel model with threshold 50. A 132 x 32 image fills the first
	// 4224 values of a plane four times that size, mapping 0..255 to -2550..2550. The model's
	// return is passed back and its percent dropped.
	if (width != 132 || height != 32)
		return MLpalm_touch_general1C(copy.get(), width, height, weights, &percent, 50);
	KsBuffer<int32_t> plane{ size_t(4) * 4224 };
	if (!plane)
		return ID_ERR_IMAGE;
	for (int i = 0; i < 4224; ++i)
		plane[i] = 20 * copy[i] - 2550;
	return MLpalm_touch_ZE617(plane.get(), 132, 32, weights, &percent, 50);
}

int IPpalm_touch_1Cgeneral(const uint8_t *image, int width, int height, const ml_weight_table *weights,
			   int32_t *percent, int threshold, int32_t *range)
{
	if (!image || width < 1 || height < 1)
		return ID_ERR_IMAGE;
	// The range is reported before any stretch.
	const int r = image_data_range_roi(image, width, height);
	if (range)
		*range = r;
	KsBuffer<uint8_t> copy{ size_t(width) * size_t(height) };
	if (!stretchedCopy(image, width, height, 14, 130, copy))
		return ID_ERR_IMAGE;
	int out = 0;
	// A threshold of -1 selects 50.
	const int result =
		MLpalm_touch_general1C(copy.get(), width, height, weights, &out, threshold == -1 ? 50 : threshold);
	if (percent)
		*percent = out;
	return result;
}

int IPpalm_touch_ZE617(const uint8_t *image, int width, int height, const ml_weight_table *weights,
		       int32_t *percent, int threshold)
{
	if (!image || width < 1 || height < 1)
		return ID_ERR_IMAGE;
	const size_t n = size_t(width) * size_t(height);
	KsBuffer<uint8_t> copy{ n };
	if (!stretchedCopy(image, width, height, 14, 130, copy))
		return ID_ERR_IMAGE;
	KsBuffer<int32_t> plane{ 4 * n };
	if (!plane)
		return ID_ERR_IMAGE;
	for (size_t i = 0; i < n; ++i)
		plane[i] = 20 * copy[i] - 2550;
	int out = 0;
	const int result = MLpalm_touch_ZE617(plane.get(), width, height, weights, &out, threshold == -1 ? 50 : threshold);
	if (percent)
		*percent = out;
	return result;
}

} // extern "C"
