// Neighbourhood filters of the image utilities: sliding box means, the
// local absolute deviation, the global variance and median filters.
// Byte images are row tables over contiguous rows (G3AllocByteImage); the
// box filters reach every pixel through the first row pointer.
#ifndef G3_IMG_FILTER_H
#define G3_IMG_FILTER_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Box mean of radius r (window clipped to the image). 0, -1000 when out
// of memory, -1002 for a missing image or a size below 1.
int G3SmoothImage(uint8_t **dst, uint8_t *const *src, int width, int height, int radius);
// In place: box mean of (level - p) over the pixels darker than level.
int block_avg(int width, int height, uint8_t **image, int level, int radius);
// Box mean of abs(mean - p), raised to floor_value.
int G3GetVarImage(uint8_t **dst, uint8_t *const *src, uint8_t *const *mean, int width, int height, int radius,
		  int floor_value);
// Variance of all pixels; 0 for an empty image.
int32_t variations(uint8_t *const *image, int width, int height);
// 3 x 3 median in place on a plain block; the outer rows and columns stay.
// Always 0; blocks under 3 x 3 are left as they are.
int medium_filter(uint8_t *pixels, int width, int height);
// Square median of radius r; an even number of values gives the floor of
// the mean of the two middle ones. 0, -1000 or -1002.
int G3MedianImage(uint8_t **dst, uint8_t *const *src, int width, int height, int radius);
// The k-th smallest of count bytes (k from 0); reorders the array.
uint8_t QuickSelect(uint8_t *values, int count, int k);
// Ascending byte comparison for G3Qsort.
int PixelCmp(const void *a, const void *b);

#ifdef __cplusplus
}
#endif

#endif
