// Boundary-extension networks: predict the rows beyond an image edge from the
// rows next to it.
#include "../layers/ConvBordered.h"
#include "../layers/ConvPadded.h"
#include "../layers/Padding.h"
#include "NetworkDefs.h"
#include "WeightCursor.h"

#include <cstring>

namespace {

void zero(int32_t *p, long n)
{
    if (n > 0)
        std::memset(p, 0, size_t(n) * sizeof(int32_t));
}

// Caps only the top; values below 0 pass through.
int32_t clamp255(int32_t v) { return v > 255 ? 255 : v; }

// One bordered-chain step: same (bordered input wp x hp -> packed) or valid
// (packed w x h -> interior of bordered w x h) 3x3 layer.
bool samePad(WeightCursor &cur, const int32_t *in, int32_t *out, int ic, int oc, int wp, int hp)
{
    // Weights come in cursor order, so layer calls must keep the order the tables were built in; a
    // null block stops the chain with false.
    const int32_t *w = cur.take(ml_conv_count(size_t(ic), size_t(oc), 9));
    if (w == nullptr)
        return false;
    int32_t off[9];
    // Neighbour offsets follow the bordered row width wp.
    dl_fill_neighbour_offsets(off, wp);
    dl_rn_layer_convolution_same_padding(in, out, w, ic, oc, wp, hp, off);
    return true;
}

bool validPad(WeightCursor &cur, const int32_t *in, int32_t *out, int ic, int oc, int w, int h, int bordered)
{
    const int32_t *wt = cur.take(ml_conv_count(size_t(ic), size_t(oc), 9));
    if (wt == nullptr)
        return false;
    int32_t off[9];
    // Offsets here use the packed width w.
    dl_fill_neighbour_offsets(off, w);
    dl_rn_layer_convolution_valid_padding(in, out, wt, ic, oc, w, h, off, bordered);
    return true;
}

}  // namespace

extern "C" {

// rows holds 5 input rows of stride w; the prediction is written as row 5, columns 2 to w - 3. The
// height argument is unused.
int ml_vgg_generate_edge(int32_t *rows, int w, int, const ml_weight_table *weights, int32_t *work)
{
    if (!ml_table_fits(weights, ML_WEIGHTS_EDGE))
        return ML_ERR_WEIGHTS;
    // The output width is w - 4, so narrower lines leave rows untouched and still succeed.
    if (w <= 4)
        return ML_OK;  // nothing to predict
    WeightCursor cur(*weights);
    // Clears the 320 * w words used by the 16-channel output at work and the 32-channel output at
    // mid.
    zero(work, 320L * w);
    const int32_t *w1 = cur.take(ml_conv_count(1, 16, 9));
    if (w1 == nullptr || dl_rn_forward_propagations_checked(rows, w, 5, work, w1, 1, 16, 1) < 0)
        return w1 == nullptr ? ML_ERR_WEIGHTS : ML_ERR_MEMORY;
    int32_t *mid = work + 160L * w;
    if (!validPad(cur, work, mid, 16, 32, w, 5, 0))
        return ML_ERR_WEIGHTS;
    // The last layer writes straight into row 5 of the caller's lines, two columns in.
    int32_t *dst = rows + 5L * w + 2;
    if (!validPad(cur, mid, dst, 32, 1, w - 2, 3, 0))
        return ML_ERR_WEIGHTS;
    for (int k = 0; k < w - 4; ++k)
        dst[k] = clamp255(dst[k]);
    return ML_OK;
}

int ml_vgg_generate_edge_11to5(int32_t *image, int w, int, const ml_weight_table *weights, int32_t *work)
{
    if (!ml_table_fits(weights, ML_WEIGHTS_EDGE_11TO5))
        return ML_ERR_WEIGHTS;
    // The output width w - 6 must be at least 1.
    if (w < 7)
        return ML_ERR_PARAM;
    const int h = 11;
    WeightCursor cur(*weights);
    int32_t *A = work;
    int32_t *B = work + 352L * w;
    // Work map: A from word 0, B from 352 * w, and the padded input P from 496 * w - 288.
    int32_t *P = work + 496L * w - 288;
    zero(P, long(w + 2) * (h + 2));
    // Copies the 11 input rows into P with a one-pixel zero border, giving (w + 2) x 13.
    dl_create_multiple_padding(image, P, 1, w, h, 1);
    // Each same step turns a bordered grid into a packed one, and each valid step shrinks it by 2
    // into a bordered grid; channels go 1, 4, 8, 12, 16, 12, 8, 1 and the grid ends at (w - 6) x
    // 5.
    bool ok = samePad(cur, P, A, 1, 4, w + 2, h + 2);
    zero(B, 8L * w * h);
    // && skips every later layer once one fails, though the clearing calls still run.
    ok = ok && validPad(cur, A, B, 4, 8, w, h, 1);
    zero(A, 12L * (w - 2) * (h - 2));
    ok = ok && samePad(cur, B, A, 8, 12, w, h);
    zero(B, 16L * (w - 2) * (h - 2));
    ok = ok && validPad(cur, A, B, 12, 16, w - 2, h - 2, 1);
    zero(A, 12L * (w - 4) * (h - 4));
    ok = ok && samePad(cur, B, A, 16, 12, w - 2, h - 2);
    zero(B, 8L * (w - 4) * (h - 4));
    ok = ok && validPad(cur, A, B, 12, 8, w - 4, h - 4, 1);
    zero(A, 2L * (w - 6) * (h - 6));
    ok = ok && samePad(cur, B, A, 8, 1, w - 4, h - 4);
    if (!ok)
        return ML_ERR_WEIGHTS;
    // Result rows go to image rows 11 to 15, columns 3 to w - 4.
    for (int r = 0; r < 5; ++r)
        for (int k = 0; k < w - 6; ++k)
            image[long(11 + r) * w + 3 + k] = clamp255(A[long(r) * (w - 6) + k]);
    return ML_OK;
}

int ml_vgg_generate_edge_7to3(int32_t *image, int w, int, const ml_weight_table *weights, int32_t *work)
{
    if (!ml_table_fits(weights, ML_WEIGHTS_EDGE_7TO3))
        return ML_ERR_WEIGHTS;
    // The output width w - 4 must be at least 1.
    if (w < 5)
        return ML_ERR_PARAM;
    const int h = 7;
    WeightCursor cur(*weights);
    int32_t *A = work;
    int32_t *B = work + 60L * w - 120;
    int32_t *P = work + 108L * w - 312;
    zero(P, long(w + 2) * (h + 2));
    dl_create_multiple_padding(image, P, 1, w, h, 1);
    // Same chain, shorter: channels 1, 4, 8, 12, 16, 1, ending at (w - 4) x 3.
    bool ok = samePad(cur, P, A, 1, 4, w + 2, h + 2);
    zero(B, 8L * w * h);
    ok = ok && validPad(cur, A, B, 4, 8, w, h, 1);
    zero(A, 12L * (w - 2) * (h - 2));
    ok = ok && samePad(cur, B, A, 8, 12, w, h);
    zero(B, 16L * (w - 2) * (h - 2));
    ok = ok && validPad(cur, A, B, 12, 16, w - 2, h - 2, 1);
    zero(A, long(w - 4) * (h - 4));
    ok = ok && samePad(cur, B, A, 16, 1, w - 2, h - 2);
    if (!ok)
        return ML_ERR_WEIGHTS;
    // Result rows go to image rows 7 to 9, columns 2 to w - 3.
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < w - 4; ++k)
            image[long(7 + r) * w + 2 + k] = clamp255(A[long(r) * (w - 4) + k]);
    return ML_OK;
}

}
