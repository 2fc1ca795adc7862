// Reshaping filters of the detectors: square minimum and maximum, crop,
// mirrored margins, box mean with mirrored borders, bilinear resampling,
// column-stripe removal, block cutting and bad-pixel repair. Bilinear
// resampling is the host algorithm's resample_image (g3_img_normalize.h).
#ifndef IMAGEDETECT_IDFILTERS_H
#define IMAGEDETECT_IDFILTERS_H
#include <stdint.h>

#include "core/IDImage.h"

#ifdef __cplusplus
extern "C" {
#endif

int IDMinimumRowImage(IDByteImage dst, const uint8_t *const *src, int width, int height, int window);
int IDMinimumColImage(IDByteImage dst, const uint8_t *const *src, int width, int height, int window);
int IDMinimumImage(IDByteImage dst, const uint8_t *const *src, int width, int height, int window);
int IDMaximumRowImage(IDByteImage dst, const uint8_t *const *src, int width, int height, int window);
int IDMaximumColImage(IDByteImage dst, const uint8_t *const *src, int width, int height, int window);
int IDMaximumImage(IDByteImage dst, const uint8_t *const *src, int width, int height, int window);
void idCrop(IDByteImage dst, const uint8_t *const *src, int width, int height, int border);
void IDMirrorCopy(IDByteImage dst, const uint8_t *const *src, int width, int height, int margin);
void IDBoxfilterboard101(IDByteImage dst, const uint8_t *const *src, int width, int height, int radius);
uint8_t *count_mean_clumn(const uint8_t *image, int width, int height);
void IPremove_vertical_line_byte(uint8_t *image, int width, int height);
// Null when the 16 x 16 block does not lie inside the image.
int32_t *sample_block(const uint8_t *image, int width, int height, int left, int top);
int IPbadpointfix(uint8_t *image, int width, int height, uint8_t *flags, int passLimit);

#ifdef __cplusplus
}
#endif
#endif
