// Finger-presence checks without a network: coherent-block share with
// corner and border counts, dark-pixel share, and ridge crossings.
#ifndef IMAGEDETECT_IDFINGERPRESENCE_H
#define IMAGEDETECT_IDFINGERPRESENCE_H
#include <stdint.h>

#include "core/IDImage.h"

#ifdef __cplusplus
extern "C" {
#endif

// Block score 0..256, -1002 on allocation failure, -1000 for an image
// without a whole 16 x 16 block.
int IPis_fp_image_lite_core(uint8_t *image, int width, int height, int32_t *corners, int32_t *borders,
			    int outputMode);
int IPimage_medium_filter(uint8_t *image, int width, int height);
void fill_gray_part(uint8_t *image, int width, int height, int limit, int amount);
void dilate_image(uint8_t *image, int width, int height, int threshold, int amount);
int navi_count_percentage(const uint8_t *image, int width, int height, int32_t *contrast);
void IPnavi_is_fp_image_percentage(const uint8_t *image, int width, int height, int32_t *percentage);
int IPis_fp_image_raw(const uint8_t *image, int width, int height, int band);
int IPis_fp_image_raw_info(const uint8_t *image, int width, int height, int32_t *percentage);

#ifdef __cplusplus
}
#endif
#endif
