/*
 * Dense layers and map reshaping on int32 values. The dl_rn_full_connect variants read weights
 * output-major, row o holding its n_in weights, with the n_out biases after them. They return that
 * count so a caller can advance through a packed table, and differ in when products are narrowed
 * and rescaled. dl_full_connect reads input-major weights with a separate bias array, and the
 * remaining functions only move values between layouts.
 */
#include "FullyConnected.h"

#include "MLTypes.h"

#include <cstring>

extern "C" {

// Each product is formed in 64 bits and divided by 2^8 with rounding before its low 32 bits join
// the sum, which is shifted by 8 again at the end. With in = 256, w = 65536 and bias 0, the
// product 2^24 becomes 65536 and the output is 256.
int dl_rn_full_connect(const int32_t *in, int n_in, int32_t *out, const int32_t *weights, int n_out)
{
    const int32_t *bias = weights + size_t(n_in) * size_t(n_out);
    for (int o = 0; o < n_out; ++o) {
        int32_t acc = bias[o];
        const int32_t *w = weights + size_t(o) * size_t(n_in);
        for (int j = 0; j < n_in; ++j) {
            const int64_t t = (int64_t(in[j]) * int64_t(w[j]) + 128) >> 8;
            acc = ml_wrap_add(acc, int32_t(uint32_t(uint64_t(t))));
        }
        out[o] = acc >> 8;
    }
    return int(ml_fc_count(size_t(n_in), size_t(n_out)));
}

// Only the sign matters: exact 64-bit products are summed onto the bias shifted by 8, with
// wraparound, and the output is 1 for a sum at or above zero, else 0.
int dl_rn_full_connect_binarize(const int32_t *in, int n_in, uint8_t *out, const int32_t *weights, int n_out)
{
    const int32_t *bias = weights + size_t(n_in) * size_t(n_out);
    for (int o = 0; o < n_out; ++o) {
        int64_t acc = int64_t(ml_bias_start(bias[o]));
        const int32_t *w = weights + size_t(o) * size_t(n_in);
        for (int j = 0; j < n_in; ++j)
            acc = int64_t(uint64_t(acc) + uint64_t(int64_t(in[j]) * int64_t(w[j])));
        out[o] = acc >= 0 ? 1 : 0;
    }
    return int(ml_fc_count(size_t(n_in), size_t(n_out)));
}

// Like dl_rn_full_connect, but the product wraps in 32 bits before rounding. With in = w = 65536
// the product 2^32 wraps to 0 here, yet contributes 2^24 there.
int dl_rn_full_connect_32bit(const int32_t *in, int n_in, int32_t *out, const int32_t *weights, int n_out)
{
    const int32_t *bias = weights + size_t(n_in) * size_t(n_out);
    for (int o = 0; o < n_out; ++o) {
        int32_t acc = bias[o];
        const int32_t *w = weights + size_t(o) * size_t(n_in);
        for (int j = 0; j < n_in; ++j)
            acc = ml_wrap_add(acc, ml_wrap_add(ml_wrap_mul(in[j], w[j]), 128) >> 8);
        out[o] = acc >> 8;
    }
    return int(ml_fc_count(size_t(n_in), size_t(n_out)));
}

// No rescaling: the bias and the wrapped products are summed in the same scale.
int dl_rn_full_connect_int8(const int32_t *in, int n_in, int32_t *out, const int32_t *weights, int n_out)
{
    const int32_t *bias = weights + size_t(n_in) * size_t(n_out);
    for (int o = 0; o < n_out; ++o) {
        int32_t acc = bias[o];
        const int32_t *w = weights + size_t(o) * size_t(n_in);
        for (int j = 0; j < n_in; ++j)
            acc = ml_wrap_add(acc, ml_wrap_mul(in[j], w[j]));
        out[o] = acc;
    }
    return int(ml_fc_count(size_t(n_in), size_t(n_out)));
}

// weights[j * n_out + o] is input-major, unlike the dl_rn_ variants, and biases come from their
// own array; rounding matches dl_rn_full_connect_32bit.
void dl_full_connect(const int32_t *in, int n_in, int32_t *out, const int32_t *weights, int n_out,
                     const int32_t *biases)
{
    for (int o = 0; o < n_out; ++o) {
        int32_t acc = biases[o];
        for (int j = 0; j < n_in; ++j)
            acc = ml_wrap_add(acc, ml_wrap_add(ml_wrap_mul(in[j], weights[size_t(j) * size_t(n_out) + size_t(o)]), 128) >> 8);
        out[o] = acc >> 8;
    }
}

void dl_relu(int32_t *values, int n)
{
    for (int i = 0; i < n; ++i)
        if (values[i] < 0)
            values[i] = 0;
}

// Planar to interleaved: all planes of one pixel become adjacent. With planes = 2 and w = 3, plane
// 1 at (y 0, x 2) lands at out[(0 * 3 + 2) * 2 + 1] = out[5].
void flatten(const int32_t *in, int w, int h, int32_t *out, int planes)
{
    for (int p = 0; p < planes; ++p)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                out[(size_t(y) * size_t(w) + size_t(x)) * size_t(planes) + size_t(p)] =
                    in[size_t(p) * size_t(w) * size_t(h) + size_t(y) * size_t(w) + size_t(x)];
}

// Same interleaving, reading planes stored with a one-cell border, (w + 2) x (h + 2) each, and
// skipping the border cells.
void flatten_typical(const int32_t *in, int w, int h, int32_t *out, int planes)
{
    const size_t plane = size_t(w + 2) * size_t(h + 2);
    for (int p = 0; p < planes; ++p)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                out[(size_t(y) * size_t(w) + size_t(x)) * size_t(planes) + size_t(p)] =
                    in[size_t(p) * plane + size_t(y + 1) * size_t(w + 2) + size_t(x + 1)];
}

// Strips the one-cell border but keeps planar order. It can run with out equal to in: each row
// moves to an address no later than where it is read, rows go front to back, and memmove handles
// overlap within a row.
void flatten_typical_type2(const int32_t *in, int w, int h, int32_t *out, int planes)
{
    const size_t plane = size_t(w + 2) * size_t(h + 2);
    for (int p = 0; p < planes; ++p)
        for (int y = 0; y < h; ++y)
            std::memmove(out + (size_t(p) * size_t(h) + size_t(y)) * size_t(w),
                         in + size_t(p) * plane + size_t(y + 1) * size_t(w + 2) + 1, size_t(w) * sizeof(int32_t));
}

// Nearest-neighbour enlargement by whole factors: output (y, x) copies input (y / fy, x / fx) of
// the same plane.
void up_sampling(const int32_t *in, int w, int h, int32_t *out, int fx, int fy, int planes)
{
    const size_t ow = size_t(w) * size_t(fx), oh = size_t(h) * size_t(fy);
    for (int p = 0; p < planes; ++p)
        for (size_t y = 0; y < oh; ++y)
            for (size_t x = 0; x < ow; ++x)
                out[size_t(p) * ow * oh + y * ow + x] =
                    in[size_t(p) * size_t(w) * size_t(h) + (y / size_t(fy)) * size_t(w) + x / size_t(fx)];
}

// Channel concatenation: the p2 planes of second go right after the first p1 planes of map, which
// must have room for p1 + p2 planes.
void merge_layer(int32_t *map, const int32_t *second, int w, int h, int p1, int p2)
{
    const size_t plane = size_t(w) * size_t(h);
    std::memmove(map + size_t(p1) * plane, second, size_t(p2) * plane * sizeof(int32_t));
}

// Rearranges 4 * g planes into g planes of 2w x 2h: pixel (2y + dy, 2x + dx) of plane pg comes
// from input plane (2 * dy + dx) * g + pg. With planes = 8, plane 1 at (2y + 1, 2x) reads input
// plane 5. Planes beyond 4 * (planes / 4) are not read.
void subpixel(const int32_t *in, int w, int h, int32_t *out, int planes)
{
    const int g = planes / 4;
    const size_t plane = size_t(w) * size_t(h);
    const size_t ow = size_t(2 * w);
    for (int pg = 0; pg < g; ++pg)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int dy = 0; dy < 2; ++dy)
                    for (int dx = 0; dx < 2; ++dx)
                        out[size_t(pg) * ow * size_t(2 * h) + size_t(2 * y + dy) * ow + size_t(2 * x + dx)] =
                            in[(size_t(2 * dy + dx) * size_t(g) + size_t(pg)) * plane + size_t(y) * size_t(w) + size_t(x)];
}

void stack_protect_weight_vgg_is_finger_block(void) {}

}
