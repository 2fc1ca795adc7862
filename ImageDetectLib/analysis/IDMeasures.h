// Small local measures: corner darkness, ridge crossings of rows and
// columns, dark-region counts and finger-mask sums.
#ifndef IMAGEDETECT_IDMEASURES_H
#define IMAGEDETECT_IDMEASURES_H
#include <stdint.h>

#include "core/IDImage.h"

#ifdef __cplusplus
extern "C" {
#endif

// IDCountCorner and IDCountCornerIntensity take a first-pixel pointer, a row stride and a count n.
// The two IDCheckImageCorner forms take a row-table image with its size and a threshold.
int IDCountCorner(const uint8_t *start, int stride, int n);
int IDCountCornerIntensity(const uint8_t *start, int stride, int n);
int IDCheckImageCorner(const uint8_t *const *image, int width, int height, int threshold);
int IDCheckImageCornerByIntensity(const uint8_t *const *image, int width, int height, int threshold);
// sums and counts are two-element arrays owned by the caller.
void IDsum_block(const uint8_t *start, int stride, int unused, int x, int32_t sums[2], int32_t counts[2]);
int IDFindMinMaxInWindow(const uint8_t *start, int n, int *minimum, int *maximum, int step);
// The ridge checks take a flat width × height buffer rather than a row-table image.
int IDCheckRowRidge(const uint8_t *image, int width, int height, int centre, int n, int threshold);
int IDCheckColumnRidge(const uint8_t *image, int width, int height, int centre, int n, int threshold);
// Takes a row-table image, a separate IDByteImage map, a start point, a threshold, a label and a
// counter passed by pointer.
int IDVisitMap(const uint8_t *const *image, int width, int height, IDByteImage map, int x, int y, int threshold,
	       int label, int32_t *counter);
int IDFindBlackGroupCount(const uint8_t *const *image, int width, int height, int *smallGroups, int *largest);
int IDcount_avg_delta(const uint8_t *const *image, int width, int height, const uint8_t *const *blockMap);
int IDmask_area(const uint8_t *buffer, int width, int height);
int IDcheck_edge_length(const uint8_t *mask, int width, int height);
void IDvdm_to_gray(uint8_t *image, int width, int height);
int IDnormalize_vdm_converage_score(int score, int width, int height, int margin);

#ifdef __cplusplus
}
#endif
#endif
