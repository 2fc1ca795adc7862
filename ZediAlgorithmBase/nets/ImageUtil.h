#ifndef ZEDI_IMAGEUTIL_H
#define ZEDI_IMAGEUTIL_H
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Moves the centred crop window to the front of the same buffer.
void crop_central_image8_g3(uint8_t *image, int width, int height, int crop_width, int crop_height);
uint8_t **clone_raw_image(uint8_t *const *image, int width, int height);
// The rounded means of the 2 x 2 cells of a side x side block (side even):
// how the 32 x 32 detector blocks meet the networks built for 16 x 16.
void ml_block_half_means(const int32_t *block, int side, int32_t *out);

#ifdef __cplusplus
}
#endif
#endif
