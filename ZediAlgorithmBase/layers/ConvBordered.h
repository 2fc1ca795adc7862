// 3x3 convolutions over maps that already carry their zero border; they never
// copy their input.
#ifndef ZEDI_CONVBORDERED_H
#define ZEDI_CONVBORDERED_H
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Nine offsets of a 3x3 window around its centre for a plane of width wp.
void dl_fill_neighbour_offsets(int32_t offsets[9], int wp);

// Output is a packed (wp-2) x (hp-2) plane per channel with no border. The offsets must be made
// for wp.
int dl_rn_layer_convolution_same_padding(const int32_t *in, int32_t *out, const int32_t *weights, int ic, int oc,
                                         int wp, int hp, const int32_t *offsets);
// bordered 1 keeps a w x h output with its outer ring unwritten. Any other value packs the output
// to (w-2) x (h-2).
int dl_rn_layer_convolution_valid_padding(const int32_t *in, int32_t *out, const int32_t *weights, int ic, int oc,
                                          int w, int h, const int32_t *offsets, int bordered);
// Fixed interior n x n; the named members forward here.
int dl_rn_layer_convolution_typical_nxn(const int32_t *in, int32_t *out, const int32_t *weights, int ic, int oc,
                                        int n);
// Each of these is nxn with n taken from its name. Input and output planes are (n+2) x (n+2).
int dl_rn_layer_convolution_typical_32x32(const int32_t *in, int32_t *out, const int32_t *weights, int ic, int oc);
int dl_rn_layer_convolution_typical_18x18(const int32_t *in, int32_t *out, const int32_t *weights, int ic, int oc);
int dl_rn_layer_convolution_typical_16x16(const int32_t *in, int32_t *out, const int32_t *weights, int ic, int oc);
// Same layout as the 16x16 member, but reads 16-bit inputs.
int dl_rn_layer_convolution_typical_16x16_s16(const int16_t *in, int32_t *out, const int32_t *weights, int ic,
                                              int oc);
int dl_rn_layer_convolution_typical_9x9(const int32_t *in, int32_t *out, const int32_t *weights, int ic, int oc);
int dl_rn_layer_convolution_typical_8x8(const int32_t *in, int32_t *out, const int32_t *weights, int ic, int oc);
// The output interior is ceil(w/stride) x ceil(h/stride) inside a one-pixel border.
int dl_rn_layer_convolution_typical_mxn(const int32_t *in, int w, int h, int32_t *out, const int32_t *weights,
                                        int ic, int oc, int stride);
// Fills 9 * w * h indices, which the record-based calls below need.
void dl_create_offset_typical(int32_t *records, int w, int h);
// Adds into out's interior without bias or rounding.
void dl_rn_convolution_typical(const int32_t *plane, int w, int h, int32_t *out, const int32_t *k,
                               const int32_t *records);
// Seeds each output interior with its bias, adds every input channel, then rounds. records must
// come from dl_create_offset_typical with the same w and h.
int dl_rn_layer_convolution_typical(const int32_t *in, int w, int h, int32_t *out, const int32_t *weights, int ic,
                                    int oc, const int32_t *records);
int dl_rn_forward_propagations_typical(const int32_t *in, int w, int h, int32_t *out, const int32_t *weights,
                                       int ic, int oc, const int32_t *records);

#ifdef __cplusplus
}
#endif
#endif
