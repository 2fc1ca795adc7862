// Neighbourhood means and local contrast stretches on row-table images.
// Each works as an out-of-place filter whose result replaces the image;
// when its scratch memory cannot be had the image is left as it was.
#ifndef IMAGEDETECT_IDBOXFILTER_H
#define IMAGEDETECT_IDBOXFILTER_H
#include "IDImage.h"

#ifdef __cplusplus
extern "C" {
#endif

void IDPuttyImage(int width, int height, IDByteImage image);
void IDSmoothImage(int width, int height, IDByteImage image, int radius);
void IDNormalizeImage(int width, int height, const uint8_t *const *a, IDByteImage b, int radius);
void IDNormalizeImage2(int width, int height, const uint8_t *const *a, IDByteImage b, int radius, int minRange,
		       IDByteImage range);
void _Normalize_image(uint8_t *pixels, int width, int height);

#ifdef __cplusplus
}
#endif
#endif
