// Is anything on the sensor (empty score and class), how much of the
// window the finger covers, and whether it lies only partly on it.
#ifndef IMAGEDETECT_IDEMPTYCOVERAGE_H
#define IMAGEDETECT_IDEMPTYCOVERAGE_H
#include <stdint.h>

#include "core/IDImage.h"
#include "core/IDStats.h"

#ifdef __cplusplus
extern "C" {
#endif

// ID_EMPTY_EMPTY and ID_EMPTY_DOUBTFUL carry the same numbers as ID_TYPE_EMPTY and
// ID_TYPE_DOUBTFUL, because the image-type classifier can return the empty class unchanged as the
// type.
#define ID_EMPTY_FINGER 0
#define ID_EMPTY_EMPTY 1
#define ID_EMPTY_DOUBTFUL 5
// These partial classes equal ID_TYPE_COVERED and ID_TYPE_PARTIAL for the same reason: the
// classifier returns the partial class as the type.
#define ID_PARTIAL_COVERED 3
#define ID_PARTIAL_PARTIAL 4

int IDEmptyDetection(int32_t *score, int32_t *emptyClass, IDDetectParams params);
int IDEmptyDetectionAPI(const uint8_t *const *image, int width, int height, int emptyHigh, int emptyLow, int range,
			int32_t *score, int32_t *emptyClass);
int IDgetEmptyscore(int a, int b, int range, int mid1, int dev1, int mid3, int dev3, int mid2);
int IDgetEmptyscore616(int a, int b, int range, int mid1, int dev1, int mid3, int dev3, int mid2);
int IDCoveragePercentage(uint8_t *mask, int32_t *coverage, int32_t *partialClass, IDDetectParams params);
// The image-type path passes a null mask when its caller wants none, and a range taken by
// image_data_range_roi from the unmodified image.
int IPCoveragePCTAPI(IDByteImage mask, const uint8_t *const *raw, const uint8_t *const *normalised, int width,
		     int height, int range, int partialThreshold, int32_t *coverage, int32_t *partialClass);
int IPPartialDetect(IDByteImage mask, const uint8_t *const *raw, const uint8_t *const *normalised, int range,
		    int width, int height, int32_t *coverage, int32_t *threshold);
int IDPartialDetection(IDByteImage mask, const uint8_t *const *image, int width, int height, int32_t *coverage);

#ifdef __cplusplus
}
#endif
#endif
