// Image measures offered on the caller's pixels: the wet-finger block
// measure and the finger coverage. Both work on a copy, so the caller's
// image is never changed.
#include <cstring>

#include "G3ExtraEntryPoints.h"
#include "base/G3Image.h"
#include "g3_img_coverage.h"
#include "g3_img_wet.h"

namespace {

using Measure = int (*)(uint8_t *const *image, int width, int height, int32_t *value);

// Runs the measure on a row-table copy of width x height pixels.
int onCopy(const uint8_t *image, int width, int height, int32_t *value, Measure measure)
{
	if (!image || !value)
		return G3_ERR_NULL_ARGUMENT;
	if (width <= 0 || height <= 0)
		return G3_ERR_LENGTH;
	uint8_t **work = G3AllocByteImage(width, height);
	if (!work)
		return G3_ERR_GENERAL;
	std::memcpy(work[0], image, size_t(width) * size_t(height));
	const int rc = measure(work, width, height, value);
	G3FreeImage(work);
	return rc;
}

int coverageWithoutMask(uint8_t *const *image, int width, int height, int32_t *value)
{
	return count_percentage_bsd(image, width, height, nullptr, value);
}

} // namespace

extern "C" {

int g3api_algo_wet_finger_detector(const uint8_t *image, int width, int height, int32_t *value)
{
	return onCopy(image, width, height, value, wet_finger_detector);
}

int g3api_algo_count_percentage_bsd(const uint8_t *image, int width, int height, int32_t *value)
{
	return onCopy(image, width, height, value, coverageWithoutMask);
}

} // extern "C"
