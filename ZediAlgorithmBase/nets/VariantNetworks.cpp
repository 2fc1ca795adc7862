/*
 * Runs four fixed networks whose layers are written out in place instead of as a sequence. The
 * first is a two-stage filter network over an 800-value input with a wrapped difference as its
 * result. Two edge generators extend an image by rows computed from the rows above. The last is a
 * network of one-dimensional convolutions whose 128 outputs become 0/1 bytes. Each checks its
 * weight table's length first, then takes weights in layer order from one WeightCursor, so the
 * order of the calls is the layout of the table.
 */
#include "VariantNetworks.h"

#include "../layers/ConvBordered.h"
#include "../layers/ConvPadded.h"
#include "../layers/FullyConnected.h"
#include "../layers/Padding.h"
#include "../layers/Pooling.h"
#include "NetworkDefs.h"
#include "WeightCursor.h"

#include <cstring>
#include <vector>

namespace {

using Vec = std::vector<int32_t>;

void zero(int32_t *p, long n)
{
    // Does nothing for a count of zero or below.
    if (n > 0)
        std::memset(p, 0, size_t(n) * sizeof(int32_t));
}

}  // namespace

extern "C" {

int ml_cnn_latent_2x400(const int32_t *in, const ml_weight_table *weights, int32_t *result)
{
    if (in == nullptr || result == nullptr)
        return ML_ERR_PARAM;
    *result = 0;
    const size_t count = (8 * 40 + 8) + (16 * 16 + 16) + ml_fc_count(160, 64) + ml_fc_count(64, 32) + ml_fc_count(32, 2);
    if (!ml_table_fits(weights, count))
        return ML_ERR_WEIGHTS;
    WeightCursor cur(*weights);
    const int32_t *k1 = cur.take(8 * 40 + 8);
    int32_t l1[160];
    // Layer 1: filter k (40 weights, bias at 320 + k) runs over 20 back-to-back windows of 40
    // input values, so in holds 800 values; results are stored filter-major as l1[k * 20 + j].
    for (int k = 0; k < 8; ++k)
        for (int j = 0; j < 20; ++j) {
            int32_t s = ml_bias_start(k1[320 + k]);
            for (int t = 0; t < 40; ++t)
                s = ml_wrap_add(s, ml_wrap_mul(k1[k * 40 + t], in[40 * j + t]));
            l1[k * 20 + j] = ml_round_relu(s);
        }
    const int32_t *k2 = cur.take(16 * 16 + 16);
    int32_t l2[160];
    // Layer 2: for output j, each of the 16 filters reads l1[j], l1[j + 10], ..., l1[j + 150]; its
    // bias is at 256 + k.
    for (int k = 0; k < 16; ++k)
        for (int j = 0; j < 10; ++j) {
            int32_t s = ml_bias_start(k2[256 + k]);
            for (int t = 0; t < 16; ++t)
                s = ml_wrap_add(s, ml_wrap_mul(k2[k * 16 + t], l1[j + 10 * t]));
            l2[k * 10 + j] = ml_round_relu(s);
        }
    int32_t flat[160], a[64], b[32], out[2];
    flatten(l2, 10, 1, flat, 16);
    dl_rn_full_connect(flat, 160, a, cur.take(ml_fc_count(160, 64)), 64);
    dl_relu(a, 64);
    dl_rn_full_connect(a, 64, b, cur.take(ml_fc_count(64, 32)), 32);
    dl_relu(b, 32);
    dl_rn_full_connect(b, 32, out, cur.take(ml_fc_count(32, 2)), 2);
    *result = int32_t(uint32_t(out[1]) - uint32_t(out[0]));
    return ML_OK;
}

int ml_vgg_generate_edge_2(int32_t *rows, int w, int h, const ml_weight_table *weights, int32_t *work)
{
    // Only a 124-wide input is accepted. Rows 0..4 are read and the results go to row 5, columns
    // 2..121, so the buffer needs six rows.
    if (rows == nullptr || work == nullptr || w != 124 || h < 5)
        return ML_ERR_PARAM;
    // 66 is the final 1 x 1 layer: 65 weights and one bias.
    const size_t count = ml_conv_count(1, 16, 9) + ml_conv_count(16, 32, 9) + ml_conv_count(33, 64, 9) + 66;
    if (!ml_table_fits(weights, count))
        return ML_ERR_WEIGHTS;
    WeightCursor cur(*weights);
    int32_t *c1 = work;                 // 16 x 124 x 5
    int32_t *c2 = work + 16 * 124 * 5;  // 33 x 122 x 3
    int32_t *c3 = c2 + 33 * 122 * 3;    // 65 x 120 x 1
    if (dl_rn_forward_propagations_checked(rows, w, 5, c1, cur.take(ml_conv_count(1, 16, 9)), 1, 16, 1) < 0)
        return ML_ERR_MEMORY;
    // Padding 0 shrinks the 124 x 5 map to 122 x 3.
    dl_rn_forward_propagations_flexible_padding(c1, w, 5, c2, cur.take(ml_conv_count(16, 32, 9)), 16, 32, 1, 0);
    int32_t *extra = c2 + 32 * 122 * 3;
    // Channel 33 is the input itself, rows 2..4 and columns 1..122, cropped to the 122 x 3 map.
    for (int y = 0; y < 3; ++y)
        std::memcpy(extra + y * 122, rows + (2 + y) * w + 1, 122 * sizeof(int32_t));
    dl_rn_forward_propagations_flexible_padding(c2, 122, 3, c3, cur.take(ml_conv_count(33, 64, 9)), 33, 64, 1, 0);
    // Channel 65 is input row 4, columns 2..121, beside the 120 x 1 output.
    std::memcpy(c3 + 64 * 120, rows + 4 * w + 2, 120 * sizeof(int32_t));
    const int32_t *k = cur.take(66);
    for (int x = 0; x < 120; ++x) {
        int32_t s = ml_bias_start(k[65]);
        for (int p = 0; p < 65; ++p)
            s = ml_wrap_add(s, ml_wrap_mul(c3[p * 120 + x], k[p]));
        const int32_t v = ml_round_relu(s);
        rows[5 * w + 2 + x] = v > 255 ? 255 : v;
    }
    return ML_OK;
}

int ml_vgg_generate_edge_11to5_v1(int32_t *image, int w, int, const ml_weight_table *weights, int32_t *work)
{
    if (image == nullptr || work == nullptr || w < 7)
        return ML_ERR_PARAM;
    if (!ml_table_fits(weights, ML_WEIGHTS_EDGE_7TO3))  // the same 3,101 values
        return ML_ERR_WEIGHTS;
    // The h argument is not used; the network always reads 11 rows.
    const int h = 11;
    WeightCursor cur(*weights);
    int32_t *A = work;
    int32_t *B = work + 132L * w;
    int32_t *P = work + 276L * w - 288;
    int32_t off[9];
    // P gets the input inside a one-value zero frame, (w + 2) x 13.
    zero(P, long(w + 2) * (h + 2));
    dl_create_multiple_padding(image, P, 1, w, h, 1);
    dl_fill_neighbour_offsets(off, w + 2);
    dl_rn_layer_convolution_same_padding(P, A, cur.take(ml_conv_count(1, 4, 9)), 1, 4, w + 2, h + 2, off);
    dl_fill_neighbour_offsets(off, w);
    // Each valid convolution trims one value per side; the neighbour offsets are refilled for the
    // width each layer reads.
    dl_rn_layer_convolution_valid_padding(A, B, cur.take(ml_conv_count(4, 8, 9)), 4, 8, w, h, off, 0);
    dl_fill_neighbour_offsets(off, w - 2);
    dl_rn_layer_convolution_valid_padding(B, A, cur.take(ml_conv_count(8, 12, 9)), 8, 12, w - 2, h - 2, off, 0);
    zero(B, 16L * (w - 4) * (h - 4));
    dl_fill_neighbour_offsets(off, w - 4);
    dl_rn_layer_convolution_valid_padding(A, B, cur.take(ml_conv_count(12, 16, 9)), 12, 16, w - 4, h - 4, off, 1);
    dl_rn_layer_convolution_same_padding(B, A, cur.take(ml_conv_count(16, 1, 9)), 16, 1, w - 4, h - 4, off);
    // The last map is read as 5 rows of w - 6 values and written, capped at 255, into rows 11..15
    // of image from column 3, so image must hold 16 rows.
    for (int r = 0; r < 5; ++r)
        for (int k = 0; k < w - 6; ++k) {
            const int32_t v = A[long(r) * (w - 6) + k];
            image[long(11 + r) * w + 3 + k] = v > 255 ? 255 : v;
        }
    return ML_OK;
}

int ml_one_dimention(const int32_t *planes, int w, int h, const ml_weight_table *weights, uint8_t *area)
{
    // w and h must be even so that the 2 x 2 pooling halves them exactly; n is the flattened size,
    // e.g. 8 x 8 gives 4 * 4 * 4 = 64.
    if (planes == nullptr || area == nullptr || w < 2 || h < 2 || (w & 1) || (h & 1))
        return ML_ERR_PARAM;
    const size_t n = size_t(w / 2) * size_t(h / 2) * 4;
    const size_t count = ml_conv_count(2, 4, 3) + 3 * ml_conv_count(4, 4, 3) + ml_conv_count(8, 8, 3) +
                         ml_conv_count(8, 4, 3) + ml_fc_count(n, 64) + ml_fc_count(64, 128);
    if (!ml_table_fits(weights, count))
        return ML_ERR_WEIGHTS;
    WeightCursor cur(*weights);
    const size_t plane = size_t(w) * size_t(h), half = n / 4;
    Vec a(4 * plane), saved(8 * plane), pooled(8 * half), e(8 * half), f(4 * half), flat(n), fc1(64), fc2(128);
    // Each call takes its weights from the shared cursor, so the order of the calls below is the
    // order of the table.
    auto conv1d = [&](const int32_t *in, int iw, int ih, int32_t *out, int ic, int oc, int dir) {
        dl_rn_forward_propagations_one_dimension(in, iw, ih, out, cur.take(ml_conv_count(size_t(ic), size_t(oc), 3)),
                                                 ic, oc, 1, dir);
    };
    conv1d(planes, w, h, a.data(), 2, 4, 0);
    conv1d(a.data(), w, h, saved.data(), 4, 4, 1);
    conv1d(saved.data(), w, h, a.data(), 4, 4, 0);
    // The second pair's output lands after the first pair's 4 planes, so saved holds both as 8
    // planes for pooling.
    conv1d(a.data(), w, h, saved.data() + 4 * plane, 4, 4, 1);
    _dl_max_pools(saved.data(), w, h, pooled.data(), 8);
    conv1d(pooled.data(), w / 2, h / 2, e.data(), 8, 8, 0);
    conv1d(e.data(), w / 2, h / 2, f.data(), 8, 4, 1);
    flatten(f.data(), w / 2, h / 2, flat.data(), 4);
    dl_rn_full_connect(flat.data(), int(n), fc1.data(), cur.take(ml_fc_count(n, 64)), 64);
    dl_relu(fc1.data(), 64);
    dl_rn_full_connect(fc1.data(), 64, fc2.data(), cur.take(ml_fc_count(64, 128)), 128);
    // Each of the 128 outputs becomes one byte from ML_DESCRIPTOR2_OUT_OFFSET on: 1 for a value >=
    // 0, 0 below.
    for (int k = 0; k < 128; ++k)
        area[ML_DESCRIPTOR2_OUT_OFFSET + k] = fc2[size_t(k)] >= 0 ? 1 : 0;
    return ML_OK;
}

}
