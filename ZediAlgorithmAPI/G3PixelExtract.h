// Extraction of a caller's flat pixel block: copied into a byte image of its
// own first, since the extraction may change or release the image it gets.
#ifndef ZEDI_G3_PIXEL_EXTRACT_H
#define ZEDI_G3_PIXEL_EXTRACT_H

#include <stdint.h>

#include "g3_feature.h"
#include "g3_option.h"

#ifdef __cplusplus
extern "C" {
#endif

// 0 with a new feature in *out; -1007 null pixels or a size that is not
// positive; -1000 when the copy cannot be made; else the extraction's code.
int g3_extract_pixels(const uint8_t *pixels, int width, int height, g3_feature **out, const g3_option *opt);

#ifdef __cplusplus
}
#endif

#endif
