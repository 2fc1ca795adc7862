// How unevenly texture is spread over an image: the variance of the 6 x 6
// block variances of the smoothed, amplified image. Plain pixel blocks.
#ifndef G3_IMG_BLOCK_VARIANCE_H
#define G3_IMG_BLOCK_VARIANCE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define G3_VARIANCE_BLOCK 6

// 0, -1000 out of memory, -1002 for a missing block or output; an image
// under 6 x 6 has no blocks and a dispersion of 0.
int check_vdm_sbsd(const uint8_t *pixels, int width, int height, uint8_t *mask, int32_t *dispersion);
// New (width / 6) x (height / 6) map of block variances capped at 255
// (KSFree), or null.
uint8_t *count_stddev_map(const uint8_t *pixels, int width, int height, int32_t *image_variance,
			  int32_t *map_width, int32_t *map_height);
void draw_map_mask(uint8_t *mask, int width, int height, const uint8_t *map, int map_width, int map_height);
void mark_square(uint8_t *pixels, int width, int height, int x, int y, int size, uint8_t fill);

#ifdef __cplusplus
}
#endif

#endif
