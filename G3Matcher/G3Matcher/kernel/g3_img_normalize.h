// Contrast normalisation, resampling and the plain geometric operations
// on byte images (row table over contiguous rows).
#ifndef G3_IMG_NORMALIZE_H
#define G3_IMG_NORMALIZE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Min-max stretch to 0..255 (a flat image is copied unchanged).
void G3MaxMinNorImage(uint8_t **dst, uint8_t *const *src, int width, int height);
void max_min_normalize(uint8_t **image, int width, int height);
// Maps mean - deviation .. mean + deviation of each pixel onto 0..255.
void G3NormalizeImage(uint8_t **image, uint8_t *const *mean, uint8_t *const *deviation, int width, int height);
// 0, -1000 out of memory, -1002 for a size below 1 or a missing image.
int moving_normalize(uint8_t **image, int width, int height, int smooth_radius, int deviation_radius,
		     int deviation_floor);
int background_subtraction(uint8_t **image, int width, int height, int window);
int intensity_normalize(uint8_t **image, int width, int height, int window);
// Bilinear resampling of a plain pixel block into a new byte image
// (G3FreeImage), or null.
uint8_t **resample_image(const uint8_t *src, int src_width, int src_height, int dst_width, int dst_height);
// Centred crop into a new image; the source is freed in every case.
uint8_t **crop_image(uint8_t **image, int src_width, int src_height, int dst_width, int dst_height);
// Cuts the margins off into a new image (source freed), or returns the
// source unchanged when the margins leave nothing or memory is short.
uint8_t **clip_image(uint8_t **image, int width, int height, int left, int top, int right, int bottom);

enum {
	G3_FLIP_MIRROR = 1,
	G3_FLIP_UPSIDE_DOWN = 2,
	G3_FLIP_HALF_TURN = 3,
};
void FlipImage(uint8_t **dst, uint8_t *const *src, int width, int height, int kind);

#ifdef __cplusplus
}
#endif

#endif
