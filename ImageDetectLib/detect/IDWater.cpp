/*
 * Decides whether a finger lay in water from a fixed central window of the image. buildPlanes
 * turns that window into a grey plane and a Laplacian plane, a network scores the planes, and
 * IDsoftmax2 turns the two logits into percentages. The network is either the local
 * rn_inference_water_detect or one of the ML_detect_water pair. ID_water_detect chooses the window
 * and network from the image size. ID_WaterDetectApi and IDWaterDetect pick the raw or the min-max
 * normalised image from its data range, and IDres_water_identifier_filter returns only the class,
 * with an optional bias shift.
 */
#include "IDWater.h"

#include <string.h>

#include "base/AlgoLog.h"
#include "core/KsBuffer.h"
#include "layers/ConvPadded.h"
#include "layers/FullyConnected.h"
#include "models/DetectionModels.h"
#include "nets/SoftmaxTables.h"

#define ID_LOG(level, ...) output_log(level, ALGO_LOG_TAG, "ImageDetectLib", __func__, __LINE__, __VA_ARGS__)

namespace {

using imagedetect::ByteImageHolder;
using imagedetect::KsBuffer;

// Fixed-point exponential read from two tables. Negative t gives 0 and t is clamped to 4095. t is
// split into t/256 and t%256 indices, and the product is rounded and shifted down by 26 bits.
int64_t expFixed(int64_t t)
{
	if (t < 0)
		return 0;
	if (t > 4095)
		t = 4095;
	return (int64_t(exp_rem_1024[t % 256]) * exp_i64[t / 256] + (int64_t(1) << 25)) >> 26;
}

// Planes 0 and 1 (grey level and Laplacian, each 20v - 2550) of the
// ww x wh window at the image's centre; false when it does not fit.
bool buildPlanes(const uint8_t *image, int width, int height, int ww, int wh, KsBuffer<int32_t> &planes)
{
	// The window is centred with floor division, so an odd size difference leaves the extra row or
	// column at the bottom or right.
	if (!image || width < ww || height < wh || !planes)
		return false;
	const int top = (height - wh) / 2, left = (width - ww) / 2;
	// Pixels outside the image read as 0, so the Laplacian at an image edge sees zero neighbours.
	// Inside the image it reads real pixels, even beyond the window.
	auto P = [&](int x, int y) -> int32_t {
		return (x < 0 || y < 0 || x >= width || y >= height) ? 0 : image[size_t(y) * size_t(width) + size_t(x)];
	};
	// The planes lie back to back, grey first and then the Laplacian, each ww*wh values, so the
	// buffer must hold 2*ww*wh.
	int32_t *grey = planes.get(), *lap = planes.get() + size_t(ww) * size_t(wh);
	for (int y = 0; y < wh; ++y)
		for (int x = 0; x < ww; ++x) {
			const int ix = left + x, iy = top + y;
			// Example ranges: grey 0..255 maps to -2550..2550, and the 4-neighbour Laplacian's
			// -1020..1020 maps to -22950..17850.
			const int32_t L = P(ix - 1, iy) + P(ix + 1, iy) + P(ix, iy - 1) + P(ix, iy + 1) - 4 * P(ix, iy);
			grey[y * ww + x] = 20 * P(ix, iy) - 2550;
			lap[y * ww + x] = 20 * L - 2550;
		}
	return true;
}

} // namespace

extern "C" {

void IDsoftmax2(int32_t l0, int32_t l1, int32_t percent[2])
{
	const int64_t m = l0 > l1 ? l0 : l1;
	// Subtracting the larger logit puts it at index 4095, the clamp top. The other logit lands at
	// 4095 minus the gap, so a gap above 4095 gives it 0.
	const int64_t e0 = expFixed(int64_t(l0) - m + 4095), e1 = expFixed(int64_t(l1) - m + 4095);
	const int64_t sum = e0 + e1;
	// Integer division truncates, so the two percentages can sum to less than 100.
	percent[0] = sum ? int32_t(100 * e0 / sum) : 0;
	percent[1] = sum ? int32_t(100 * e1 / sum) : 0;
}

int rn_inference_water_detect(const int32_t *planes, int width, int height, const ml_weight_table *weights,
			      int32_t percent[2], int32_t biasShift)
{
	if (!planes || width != 108 || height != 20 || !ml_table_fits(weights, ID_WATER_WEIGHT_COUNT))
		return -1;
	// Buffer sizes follow two stride-2 stages: 108x20 becomes 54x10 with 4 channels, then 27x5
	// with 8 channels, which flattens to 27*5*8 = 1080 values.
	KsBuffer<int32_t> c1{ 54 * 10 * 4 }, c2{ 27 * 5 * 8 }, flat{ 1080 }, hidden{ 16 }, last{ 34 };
	if (!c1 || !c2 || !flat || !hidden || !last)
		return -1;
	const int32_t *w = weights->values;
	// Each layer returns how many weights it read, so w walks through the table in layer order.
	w += dl_rn_forward_propagations(planes, 108, 20, c1.get(), w, 2, 4, 2);
	w += dl_rn_forward_propagations(c1.get(), 54, 10, c2.get(), w, 4, 8, 2);
	flatten(c2.get(), 27, 5, flat.get(), 8);
	w += dl_rn_full_connect(flat.get(), 1080, hidden.get(), w, 16);
	for (int i = 0; i < 16; ++i)
		hidden[i] = hidden[i] < 0 ? 0 : hidden[i];
	// The last layer's 16*2+2 = 34 values are copied, so the shift changes only the copy and never
	// the shared table. Unsigned arithmetic makes the shift wrap rather than overflow.
	memcpy(last.get(), w, 34 * sizeof(int32_t));
	if (biasShift != 0) {
		last[32] = int32_t(uint32_t(last[32]) + uint32_t(biasShift));
		last[33] = int32_t(uint32_t(last[33]) - uint32_t(biasShift));
	}
	int32_t logits[2] = { 0, 0 };
	dl_rn_full_connect(hidden.get(), 16, logits, last.get(), 2);
	if (percent)
		IDsoftmax2(logits[0], logits[1], percent);
	// Class 0 wins ties, and the result is -1 only when both logits are at most -65535.
	int best = -65535, cls = -1;
	if (logits[0] > best) {
		cls = 0;
		best = logits[0];
	}
	if (logits[1] > best)
		cls = 1;
	return cls;
}

int ID_water_detect(const uint8_t *image, int width, int height, const ml_weight_table *weights, int threshold,
		    int32_t percent[2], int32_t *waterClass)
{
	if (!image || !percent || !waterClass)
		return ID_ERR_FAILED;
	// A 132 x 32 image is read whole by the 617 network; any other size uses its central 108 x 20
	// window.
	const bool big = width == 132 && height == 32;
	const int ww = big ? 132 : 108, wh = big ? 32 : 20;
	KsBuffer<int32_t> planes{ size_t(2) * ww * wh };
	if (!buildPlanes(image, width, height, ww, wh, planes))
		return ID_ERR_FAILED;
	int32_t pct[2] = { 0, 0 };
	const int rc = big ? ML_detect_water_617(planes.get(), ww, wh, weights, pct)
			   : ML_detect_water(planes.get(), ww, wh, weights, pct);
	// A table the network refuses is a failed detection, not "0 % water".
	if (rc < -1)
		return ID_ERR_FAILED;
	percent[0] = pct[0];
	percent[1] = pct[1];
	*waterClass = percent[0] >= threshold ? ID_WATER : ID_NO_WATER;
	return ID_OK;
}

int ID_WaterDetectApi(const uint8_t *raw, const uint8_t *normalised, int width, int height, int threshold,
		      const ml_weight_table *weights, int range, int32_t *waterPercent, int32_t *waterClass)
{
	ID_LOG(ALGO_LOG_INFO, "ID_WaterDetectApi==>start");
	if (!weights || !waterPercent || !waterClass)
		return ID_ERR_FAILED;
	// Range 33..100 selects the normalised image; only the first percentage reaches the caller,
	// and only on success.
	const uint8_t *source = (range >= 33 && range <= 100) ? normalised : raw;
	int32_t percent[2] = { 0, 0 }, cls = 0;
	if (ID_water_detect(source, width, height, weights, threshold, percent, &cls) != 0)
		return ID_ERR_FAILED;
	*waterPercent = percent[0];
	*waterClass = cls;
	ID_LOG(ALGO_LOG_INFO, "ID_WaterDetectApi==>finish");
	return ID_OK;
}

int IDWaterDetect(int32_t *waterPercent, int32_t *waterClass, IDDetectParams params)
{
	if (!params.pixels || params.width < 1 || params.height < 1)
		return ID_ERR_IMAGE;
	const int range = image_data_range_roi(params.pixels, params.width, params.height);
	ByteImageHolder normalised(params.width, params.height);
	if (!normalised)
		return ID_ERR_IMAGE;
	// The normalised copy is built for every call, even when the range later picks the raw image.
	IDMaxMinNorImage(normalised.flat(), params.pixels, params.width, params.height);
	// A threshold of -1 selects the default of 50.
	const int threshold = params.waterThreshold == -1 ? 50 : params.waterThreshold;
	return ID_WaterDetectApi(params.pixels, normalised.flat(), params.width, params.height, threshold,
				 params.waterWeights, range, waterPercent, waterClass);
}

int IDres_water_identifier_filter(const uint8_t *image, int width, int height, const ml_weight_table *weights,
				  int shift)
{
	if (!image || width < 108 || height < 20)
		return -1;
	const size_t n = size_t(width) * size_t(height);
	KsBuffer<uint8_t> copy{ n };
	KsBuffer<int32_t> planes{ size_t(2) * 108 * 20 };
	if (!copy || !planes)
		return -1;
	const int range = image_data_range_roi(image, width, height);
	if (range >= 33 && range <= 100)
		IDMaxMinNorImage(copy.get(), image, width, height);
	else
		memcpy(copy.get(), image, n);
	if (!buildPlanes(copy.get(), width, height, 108, 20, planes))
		return -1;
	// Example: shift 73 gives 16384, shift 72 gives 0, and -1 turns the shift off. The product is
	// formed unsigned, so shifts below 72 wrap before the conversion back.
	const int32_t biasShift = shift == -1 ? 0 : int32_t(uint32_t(shift - 72) * 16384u);
	const int cls = rn_inference_water_detect(planes.get(), 108, 20, weights, nullptr, biasShift);
	// Network class 0 maps to ID_WATER and class 1 to ID_NO_WATER; -1 passes through.
	return cls == 0 ? ID_WATER : cls == 1 ? ID_NO_WATER : -1;
}

} // extern "C"
