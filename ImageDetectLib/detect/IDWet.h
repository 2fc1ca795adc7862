// Wet-finger measures: the share of dark and locally flat pixels, and an
// entropy measure of dark-pixel counts for 108 x 21 images; the image
// quality entries over the block-quality network.
#ifndef IMAGEDETECT_IDWET_H
#define IMAGEDETECT_IDWET_H
#include <stdint.h>

#include "core/IDImage.h"

#ifdef __cplusplus
extern "C" {
#endif

int count_dark_percentage_bias_core(IDByteImage darkMap, const uint8_t *const *image, int width, int height,
				    int radius, int darknessLimit, int flatnessLimit, int bias, uint32_t *wet);
int IDcount_dark_percentage_bias(uint8_t *darkMap, const uint8_t *image, int width, int height, int radius,
				 int darknessLimit, int flatnessLimit, int bias, uint32_t *wet);
// Needs 3 <= height <= width; other sizes give -1000.
int IDget_wet_percentage(const uint8_t *image, int width, int height, uint32_t *wet);
int IDapi_wet_finger_detect(const uint8_t *image, int width, int height, uint32_t *wet);
int IDapi_get_img_qty617(const uint8_t *image, int width, int height, int32_t *percentage, int32_t *score);
// Needs at least 108 x 21; smaller images give -1000.
int IDapi_get_img_qty616(const uint8_t *image, int width, int height, int32_t *percentage, int32_t *score);
int IDapi_get_img_qty(const uint8_t *image, int width, int height, int32_t *score);

#ifdef __cplusplus
}
#endif
#endif
