#ifndef ZEDI_IMAGEUTIL_H
#define ZEDI_IMAGEUTIL_H
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Moves the centred crop window to the front of the same buffer.
void crop_central_image8_g3(uint8_t *image, int width, int height, int crop_width, int crop_height);
uint8_t **clone_raw_image(uint8_t *const *image, int width, int height);

#ifdef __cplusplus
}
#endif
#endif
