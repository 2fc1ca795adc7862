// 3x3 (and 5x5, one-dimensional, dilated) convolutions that pad their packed
// input themselves. Each layer returns the weights it consumed.
#ifndef ZEDI_CONVPADDED_H
#define ZEDI_CONVPADDED_H
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Same-size 3x3 layer with one cell of padding; returns the weights consumed even when its buffer
// cannot be allocated, and the outputs are then zero.
int dl_rn_forward_propagations(const int32_t *in, int w, int h, int32_t *out, const int32_t *weights, int ic,
                               int oc, int stride);
// Same layer, but reports -1 when its padding buffer cannot be allocated.
int dl_rn_forward_propagations_checked(const int32_t *in, int w, int h, int32_t *out, const int32_t *weights,
                                       int ic, int oc, int stride);
// One output channel: adds every input plane's 3x3 window sums into n outputs seeded with the
// bias, then rectifies.
void dl_rn_forward_propagation(const int32_t *in, int w, int h, int32_t *out, int n, const int32_t *weights, int ic,
                               int32_t bias, int stride);
// Adds 3x3 window sums of a padded wp x hp plane into out, which must already hold starting
// values.
void dl_rn_convolution(const int32_t *plane, int wp, int hp, int32_t *out, const int32_t *k, int stride);

int dl_rn_forward_propagations_stride1(const int32_t *in, int w, int h, int32_t *out, const int32_t *weights, int ic,
                                       int oc);
// The stride-1 same-size layer for int16 input.
int dl_rn_forward_propagations_stride1_s16(const int16_t *in, int w, int h, int32_t *out, const int32_t *weights,
                                           int ic, int oc);
// vertical == 1 uses a 3x1 kernel, anything else a 1x3 kernel; 3 weights per kernel.
int dl_rn_forward_propagations_one_dimension(const int32_t *in, int w, int h, int32_t *out, const int32_t *weights,
                                             int ic, int oc, int stride, int vertical);
int dl_rn_forward_propagations_flexible_padding(const int32_t *in, int w, int h, int32_t *out,
                                                const int32_t *weights, int ic, int oc, int stride, int pad);
int dl_rn_forward_propagations_kernal_5(const int32_t *in, int w, int h, int32_t *out, const int32_t *weights,
                                        int ic, int oc, int stride);
// Stride 2 pads only bottom and right; strides other than 1 and 2 output the rectified bias alone.
int dl_rn_forward_propagations_kstride(const int32_t *in, int w, int h, int32_t *out, const int32_t *weights, int ic,
                                       int oc, int stride);
int dl_rn_forward_propagations_kernal_5_checked(const int32_t *in, int w, int h, int32_t *out, const int32_t *weights,
                                                int ic, int oc, int stride);
// Dilation 2 with two cells of padding; outputs keep their sign.
int dl_rn_forward_propagations_dialtion_linear(const int32_t *in, int w, int h, int32_t *out,
                                               const int32_t *weights, int ic, int oc, int stride);
// Per-output-channel float scales; negative sums become 0 and nothing is shifted.
int dl_rn_forward_propagations_uint8(const int32_t *in, int w, int h, int32_t *out, const int32_t *weights, int ic,
                                     int oc, int stride, const float *scales);
int dl_rn_forward_propagations_uint8_checked(const int32_t *in, int w, int h, int32_t *out, const int32_t *weights,
                                             int ic, int oc, int stride, const float *scales);
// Unpadded n x n input giving (n - 2) x (n - 2) outputs.
int dl_forward_propagations(const int32_t *in, int n, int32_t *out, const int32_t *weights, int ic, int oc);

#ifdef __cplusplus
}
#endif
#endif
