// Fixed-point conversions, rounding steps and the integer arctangent.
// Grey levels 0..255 are held as 0..8192 (1.0 = 2^13).
#ifndef G3_FIXED_H
#define G3_FIXED_H

#include <stdint.h>

#include "g3_matrix.h"

#ifdef __cplusplus
extern "C" {
#endif

extern const uint16_t ATAN_X8[129];
extern const int32_t COS_2E16[360];
extern const int32_t SIN_2E16[360];

void normalize_to(int32_t *values, const uint8_t *bytes, int n);
// image is a byte image (row table, then contiguous rows).
g3_matrix *convert_to(uint8_t *const *image, int width, int height);
void reverse_to(const g3_matrix *m, uint8_t *bytes);
void matrix_normaize_2e14(g3_matrix *m);
int32_t Ceil2E14(int32_t a);
int32_t Div2E3(int32_t a);
// Direction of (x, y) in whole degrees 0..359, from +x toward +y.
int32_t g3_atan2(int32_t y, int32_t x);

// A turned square crop: size n, centre in 16.16, cosine and sine in 2^16;
// image receives a new n x n byte image (G3FreeImage).
typedef struct g3_crop_region {
	int32_t size;
	int32_t center_x;
	int32_t center_y;
	int32_t cos_2e16;
	int32_t sin_2e16;
	uint8_t **image;
} g3_crop_region;

// rows: a byte image of width x height. 0, or -2 when the crop cannot be
// allocated (or its size is unusable).
int rotate_crop_img_region_u8(uint8_t *const *rows, int width, int height, g3_crop_region *crop);

#ifdef __cplusplus
}
#endif

#endif
