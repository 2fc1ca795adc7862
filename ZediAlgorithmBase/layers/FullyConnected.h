// Fully connected layers (output-major weights, then biases) and the
// reshaping layers between maps and vectors.
#ifndef ZEDI_FULLYCONNECTED_H
#define ZEDI_FULLYCONNECTED_H
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Sums of products rounded by 2^8, shifted by 8 again at the end; returns the weights consumed.
int dl_rn_full_connect(const int32_t *in, int n_in, int32_t *out, const int32_t *weights, int n_out);
// Writes 1 for a non-negative sum and 0 otherwise.
int dl_rn_full_connect_binarize(const int32_t *in, int n_in, uint8_t *out, const int32_t *weights, int n_out);
int dl_rn_full_connect_32bit(const int32_t *in, int n_in, int32_t *out, const int32_t *weights, int n_out);
int dl_rn_full_connect_int8(const int32_t *in, int n_in, int32_t *out, const int32_t *weights, int n_out);
// Input-major weights and a separate bias array; returns nothing.
void dl_full_connect(const int32_t *in, int n_in, int32_t *out, const int32_t *weights, int n_out,
                     const int32_t *biases);
void dl_relu(int32_t *values, int n);

void flatten(const int32_t *in, int w, int h, int32_t *out, int planes);
// Bordered planar input to interleaved output.
void flatten_typical(const int32_t *in, int w, int h, int32_t *out, int planes);
void flatten_typical_type2(const int32_t *in, int w, int h, int32_t *out, int planes);
void up_sampling(const int32_t *in, int w, int h, int32_t *out, int fx, int fy, int planes);
void merge_layer(int32_t *map, const int32_t *second, int w, int h, int p1, int p2);
// planes / 4 groups become planes twice as wide and high.
void subpixel(const int32_t *in, int w, int h, int32_t *out, int planes);
void stack_protect_weight_vgg_is_finger_block(void);

#ifdef __cplusplus
}
#endif
#endif
