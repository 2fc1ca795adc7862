/*
 * Runs 3x3 integer convolution layers over channel planes stored back to back. The weights hold
 * the 9 taps of ic kernels for each output channel in turn, and then oc biases after all 9*ic*oc
 * taps. Each output starts from ml_bias_start of its bias, sums with ml_wrap_add and ml_wrap_mul,
 * and ends with ml_round_relu. The centre-based layers reach neighbours through an offset table.
 * The typical layers index a bordered input directly, with an optional stride. The record layers
 * read nine precomputed input indices per pixel and add channel by channel.
 */
#include "ConvBordered.h"

#include "MLTypes.h"

namespace {

// Every layer returns this value, from ml_conv_count with 9 taps per kernel, even when its planes
// were too small to compute.
int count9(int ic, int oc) { return int(ml_conv_count(size_t(ic), size_t(oc), 9)); }

// Convolution over centres y in [1, hp-2], x in [1, wp-2] of wp x hp planes.
// Output element of centre (y, x) goes to outIndex(y, x).
template <typename OutIndex>
void convolveCentres(const int32_t *in, int32_t *out, const int32_t *weights, int ic, int oc, int wp, int hp,
                     const int32_t *offsets, size_t outPlane, OutIndex outIndex)
{
    const size_t planeIn = size_t(wp) * size_t(hp);
    for (int o = 0; o < oc; ++o) {
        // With ic 2 and oc 3 the taps fill 54 entries, so output channel 1's bias is weights[55].
        const int32_t bias = weights[size_t(9) * size_t(oc) * size_t(ic) + size_t(o)];
        // The kernel for input channel i starts at w + 9*i.
        const int32_t *w = weights + size_t(9) * size_t(ic) * size_t(o);
        for (int y = 1; y <= hp - 2; ++y)
            for (int x = 1; x <= wp - 2; ++x) {
                int32_t s = ml_bias_start(bias);
                const size_t centre = size_t(y) * size_t(wp) + size_t(x);
                for (int i = 0; i < ic; ++i) {
                    const int32_t *p = in + size_t(i) * planeIn;
                    // The offsets must be built for width wp, since centre + offset indexes the
                    // plane directly.
                    for (int k = 0; k < 9; ++k)
                        s = ml_wrap_add(s, ml_wrap_mul(p[ptrdiff_t(centre) + offsets[k]], w[9 * i + k]));
                }
                // outIndex alone decides the output layout, packed or same-sized.
                out[size_t(o) * outPlane + outIndex(y, x)] = ml_round_relu(s);
            }
    }
}

template <typename T>
void typicalStrided(const T *in, int w, int h, int32_t *out, const int32_t *weights, int ic, int oc, int stride)
{
    // Output size rounds up: w 9 with stride 2 gives ow 5.
    const int ow = (w + stride - 1) / stride;
    const int oh = (h + stride - 1) / stride;
    // Input planes are (w+2) x (h+2), and output planes (ow+2) x (oh+2).
    const size_t mi = size_t(w + 2);
    const size_t mo = size_t(ow + 2);
    const size_t planeIn = mi * size_t(h + 2);
    const size_t planeOut = mo * size_t(oh + 2);
    for (int o = 0; o < oc; ++o) {
        const int32_t bias = weights[size_t(9) * size_t(oc) * size_t(ic) + size_t(o)];
        const int32_t *wt = weights + size_t(9) * size_t(ic) * size_t(o);
        for (int y = 0; y < oh; ++y)
            for (int x = 0; x < ow; ++x) {
                int32_t s = ml_bias_start(bias);
                // Each window is centred on interior pixel (y*stride, x*stride).
                const int cy = y * stride, cx = x * stride;  // top-left of the window in bordered coordinates
                for (int i = 0; i < ic; ++i) {
                    const T *p = in + size_t(i) * planeIn;
                    for (int r = 0; r < 3; ++r)
                        for (int c = 0; c < 3; ++c)
                            s = ml_wrap_add(s, ml_wrap_mul(int32_t(p[size_t(cy + r) * mi + size_t(cx + c)]),
                                                           wt[9 * i + 3 * r + c]));
                }
                // Only the output interior is written. The output border keeps whatever the caller
                // left there.
                out[size_t(o) * planeOut + size_t(y + 1) * mo + size_t(x + 1)] = ml_round_relu(s);
            }
    }
}

}  // namespace

extern "C" {

void dl_fill_neighbour_offsets(int32_t offsets[9], int wp)
{
    // Order is row by row: wp 10 gives -11, -10, -9, -1, 0, 1, 9, 10, 11.
    const int32_t v[9] = {-wp - 1, -wp, -wp + 1, -1, 0, 1, wp - 1, wp, wp + 1};
    for (int k = 0; k < 9; ++k)
        offsets[k] = v[k];
}

int dl_rn_layer_convolution_same_padding(const int32_t *in, int32_t *out, const int32_t *weights, int ic, int oc,
                                         int wp, int hp, const int32_t *offsets)
{
    // Below 3 in either direction nothing is written. Otherwise each channel gets a packed (wp-2)
    // x (hp-2) plane with no border.
    if (wp >= 3 && hp >= 3) {
        const size_t ow = size_t(wp - 2);
        convolveCentres(in, out, weights, ic, oc, wp, hp, offsets, ow * size_t(hp - 2),
                        [ow](int y, int x) { return size_t(y - 1) * ow + size_t(x - 1); });
    }
    return count9(ic, oc);
}

int dl_rn_layer_convolution_valid_padding(const int32_t *in, int32_t *out, const int32_t *weights, int ic, int oc,
                                          int w, int h, const int32_t *offsets, int bordered)
{
    if (w >= 3 && h >= 3) {
        // With bordered 1, outputs keep their w x h position and the outer ring is never written.
        // Any other value packs them to (w-2) x (h-2).
        if (bordered == 1) {
            convolveCentres(in, out, weights, ic, oc, w, h, offsets, size_t(w) * size_t(h),
                            [w](int y, int x) { return size_t(y) * size_t(w) + size_t(x); });
        } else {
            const size_t ow = size_t(w - 2);
            convolveCentres(in, out, weights, ic, oc, w, h, offsets, ow * size_t(h - 2),
                            [ow](int y, int x) { return size_t(y - 1) * ow + size_t(x - 1); });
        }
    }
    return count9(ic, oc);
}

int dl_rn_layer_convolution_typical_nxn(const int32_t *in, int32_t *out, const int32_t *weights, int ic, int oc,
                                        int n)
{
    // Stride 1, so the output interior is n x n inside an (n+2)-wide border, like the input.
    typicalStrided(in, n, n, out, weights, ic, oc, 1);
    return count9(ic, oc);
}

int dl_rn_layer_convolution_typical_32x32(const int32_t *in, int32_t *out, const int32_t *weights, int ic, int oc)
{
    return dl_rn_layer_convolution_typical_nxn(in, out, weights, ic, oc, 32);
}
int dl_rn_layer_convolution_typical_18x18(const int32_t *in, int32_t *out, const int32_t *weights, int ic, int oc)
{
    return dl_rn_layer_convolution_typical_nxn(in, out, weights, ic, oc, 18);
}
int dl_rn_layer_convolution_typical_16x16(const int32_t *in, int32_t *out, const int32_t *weights, int ic, int oc)
{
    return dl_rn_layer_convolution_typical_nxn(in, out, weights, ic, oc, 16);
}
int dl_rn_layer_convolution_typical_16x16_s16(const int16_t *in, int32_t *out, const int32_t *weights, int ic,
                                              int oc)
{
    // 16-bit inputs are widened and summed in 32 bits.
    typicalStrided(in, 16, 16, out, weights, ic, oc, 1);
    return count9(ic, oc);
}
int dl_rn_layer_convolution_typical_9x9(const int32_t *in, int32_t *out, const int32_t *weights, int ic, int oc)
{
    return dl_rn_layer_convolution_typical_nxn(in, out, weights, ic, oc, 9);
}
int dl_rn_layer_convolution_typical_8x8(const int32_t *in, int32_t *out, const int32_t *weights, int ic, int oc)
{
    return dl_rn_layer_convolution_typical_nxn(in, out, weights, ic, oc, 8);
}

int dl_rn_layer_convolution_typical_mxn(const int32_t *in, int w, int h, int32_t *out, const int32_t *weights,
                                        int ic, int oc, int stride)
{
    typicalStrided(in, w, h, out, weights, ic, oc, stride);
    return count9(ic, oc);
}

void dl_create_offset_typical(int32_t *records, int w, int h)
{
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // base is the window's top-left corner in the (w+2)-wide plane. With w 4, pixel (1, 2)
            // gets 8, 9, 10, 14, 15, 16, 20, 21, 22, centred on 15.
            const int32_t base = y * (w + 2) + x;
            const int32_t taps[9] = {0, 1, 2, w + 2, w + 3, w + 4, 2 * w + 4, 2 * w + 5, 2 * w + 6};
            int32_t *r = records + (size_t(y) * size_t(w) + size_t(x)) * 9;
            for (int k = 0; k < 9; ++k)
                r[k] = base + taps[k];
        }
}

// Adds one channel's sum into out without bias or rounding, so out must already be seeded.
void dl_rn_convolution_typical(const int32_t *plane, int w, int h, int32_t *out, const int32_t *k,
                               const int32_t *records)
{
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int32_t *r = records + (size_t(y) * size_t(w) + size_t(x)) * 9;
            int32_t s = 0;
            for (int t = 0; t < 9; ++t)
                s = ml_wrap_add(s, ml_wrap_mul(plane[r[t]], k[t]));
            int32_t &o = out[size_t(y + 1) * size_t(w + 2) + size_t(x + 1)];
            o = ml_wrap_add(o, s);
        }
}

int dl_rn_layer_convolution_typical(const int32_t *in, int w, int h, int32_t *out, const int32_t *weights, int ic,
                                    int oc, const int32_t *records)
{
    // Input and output planes share the same bordered size.
    const size_t plane = size_t(w + 2) * size_t(h + 2);
    for (int o = 0; o < oc; ++o) {
        int32_t *po = out + size_t(o) * plane;
        const int32_t start = ml_bias_start(weights[size_t(9) * size_t(oc) * size_t(ic) + size_t(o)]);
        // The interior starts at the bias. The border stays untouched.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                po[size_t(y + 1) * size_t(w + 2) + size_t(x + 1)] = start;
        for (int i = 0; i < ic; ++i)
            dl_rn_convolution_typical(in + size_t(i) * plane, w, h, po, weights + (size_t(o) * size_t(ic) + size_t(i)) * 9,
                                      records);
        // Rounding and ReLU come once, after every input channel has been added.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                int32_t &v = po[size_t(y + 1) * size_t(w + 2) + size_t(x + 1)];
                v = ml_round_relu(v);
            }
    }
    return count9(ic, oc);
}

int dl_rn_forward_propagations_typical(const int32_t *in, int w, int h, int32_t *out, const int32_t *weights,
                                       int ic, int oc, const int32_t *records)
{
    return dl_rn_layer_convolution_typical(in, w, h, out, weights, ic, oc, records);
}

}
