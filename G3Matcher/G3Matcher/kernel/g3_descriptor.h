// Binary keypoint descriptors: pairwise comparisons of grid-cell means in
// the keypoint's turned frame, or a learned descriptor of a byte patch.
#ifndef G3_DESCRIPTOR_H
#define G3_DESCRIPTOR_H

#include <stdint.h>

#include "g3_feature.h"
#include "g3_matrix.h"
#include "g3_option.h"

#ifdef __cplusplus
extern "C" {
#endif

// What a descriptor reads: the smoothed image (0..8192) and its gradients,
// or, for learned descriptors, the resampled byte image and the model state.
typedef struct g3_extract_info {
	g3_matrix *image;
	g3_matrix *gx;
	g3_matrix *gy;
	uint8_t **byte_image;
	uint16_t width;
	uint16_t height;
	uint8_t *ml_state;
} g3_extract_info;

// Bits of the standard descriptor per value channel (grid levels 2, 3, 4).
#define G3_DESCRIPTOR_BITS_PER_CHANNEL 162
// Bytes the learned descriptor writes.
#define G3_ML_DESCRIPTOR_BYTES 16
// Largest side of a learned-descriptor patch.
#define G3_ML_PATCH_MAX 18

// Positions X, Y are 16.16 fixed point; the angle is the keypoint's. Bits
// are ORed into the keypoint's (cleared) descriptor; a keypoint that cannot
// be described gets angle -1.
void get_feature_data(g3_keypoint *kp, const g3_extract_info *info, int32_t X, int32_t Y,
		      const g3_option *opt);
void get_feature_data_ML(g3_keypoint *kp, const g3_extract_info *info, int32_t X, int32_t Y,
			 const g3_option *opt);
// out[0..2] = image, gx, gy interpolated at (X, Y); 1, or 0 outside.
int bilinear_3int_value(int32_t out[3], const g3_extract_info *info, int width, int height, int32_t X,
			int32_t Y);
// out[0..2] = the three values at the cell; 1, or 0 outside.
int acquire_values_in_matrix(int32_t out[3], const g3_extract_info *info, int column, int row);

#ifdef __cplusplus
}
#endif

#endif
