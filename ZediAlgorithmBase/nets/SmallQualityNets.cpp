/*
 * Runs three small fixed quality networks. validQty works on a 16 x 16 plane with valid
 * convolutions and stack buffers. The other two work on bordered planes and place their layers at
 * fixed offsets in a caller's work area, reusing its start once a stage is spent. Each checks its
 * weight table's length before reading and takes the weights in layer order through a
 * WeightCursor.
 */
#include "SmallQualityNets.h"

#include "../layers/ConvBordered.h"
#include "../layers/ConvPadded.h"
#include "../layers/FullyConnected.h"
#include "../layers/Pooling.h"
#include "SoftmaxTables.h"
#include "WeightCursor.h"

namespace {

// 1 -> 2 -> 2 (valid), pool, 2 -> 4 -> 4 (valid), pool, then an input-major
// fully connected layer 4 -> n with its biases behind its weights.
int validQty(const int32_t *plane, int32_t *outputs, int n, const ml_weight_table *weights)
{
    // Four convolutions, then 4 * n weights and n biases of the fully connected layer.
    const size_t count = ml_conv_count(1, 2, 9) + ml_conv_count(2, 2, 9) + ml_conv_count(2, 4, 9) +
                         ml_conv_count(4, 4, 9) + size_t(4 * n + n);
    if (plane == nullptr || outputs == nullptr)
        return ML_ERR_PARAM;
    if (!ml_table_fits(weights, count))
        return ML_ERR_WEIGHTS;
    WeightCursor cur(*weights);
    // Each valid convolution loses one value on every side: 16 -> 14 -> 12, pooled to 6, then 6 ->
    // 4 -> 2, pooled to 1, leaving 4 values.
    int32_t a[2 * 14 * 14], b[2 * 12 * 12], p[4 * 6 * 6], c[4 * 4 * 4], d[4 * 2 * 2], q[4];
    dl_forward_propagations(plane, 16, a, cur.take(ml_conv_count(1, 2, 9)), 1, 2);
    dl_forward_propagations(a, 14, b, cur.take(ml_conv_count(2, 2, 9)), 2, 2);
    dl_max_pools(b, 12, p, 2);
    dl_forward_propagations(p, 6, c, cur.take(ml_conv_count(2, 4, 9)), 2, 4);
    dl_forward_propagations(c, 4, d, cur.take(ml_conv_count(4, 4, 9)), 4, 4);
    dl_max_pools(d, 2, q, 4);
    const int32_t *fc = cur.take(size_t(4 * n + n));
    // The biases sit right behind the 4 * n weights.
    dl_full_connect(q, 4, outputs, fc, n, fc + 4 * n);
    return ML_OK;
}

}  // namespace

extern "C" {

int ml_vgg_inference_qty(const int32_t *plane, int32_t outputs[3], const ml_weight_table *weights)
{
    return validQty(plane, outputs, 3, weights);
}

int mlvgg_inference(const int32_t *plane, int32_t outputs[2], const ml_weight_table *weights)
{
    const int rc = validQty(plane, outputs, 2, weights);
    if (rc != ML_OK)
        return rc;
    // Ties give 0.
    return outputs[1] < outputs[0] ? 1 : 0;
}

int ml_vgg_inference_qty_32(const int32_t *plane, int w, int h, int32_t *work, const ml_weight_table *weights)
{
    if (plane == nullptr || work == nullptr || w != 32 || h != 32)
        return ML_ERR_PARAM;
    if (!ml_table_fits(weights, ml_conv_count(1, 4, 9) + ml_fc_count(1024, 2) + ml_fc_count(1024, 3)))
        return ML_ERR_WEIGHTS;
    WeightCursor cur(*weights);
    int32_t *conv = work;              // 4 bordered 34 x 34 planes
    int32_t *pooled = work + 4 * 1156;  // 4 bordered 18 x 18 planes
    // Zeros both stages, 4 * 34 * 34 + 4 * 18 * 18 = 5920 values, so the frames read as padding
    // are 0.
    for (int k = 0; k < 4 * 1156 + 4 * 324; ++k)
        work[k] = 0;
    dl_rn_layer_convolution_typical_32x32(plane, conv, cur.take(ml_conv_count(1, 4, 9)), 1, 4);
    dl_max_pool_typical(conv, 32, 32, 4, pooled);
    int32_t *flat = work;  // the convolution output is no longer needed
    // 4 planes of 16 x 16 flatten to 1024 values, within the 4624 of the convolution stage, so
    // pooled is not overwritten.
    flatten_typical(pooled, 16, 16, flat, 4);
    int32_t head2[2], head3[3];
    dl_rn_full_connect(flat, 1024, head2, cur.take(ml_fc_count(1024, 2)), 2);
    dl_rn_full_connect(flat, 1024, head3, cur.take(ml_fc_count(1024, 3)), 3);
    // Class 0 when the two-way head favours output 0. Otherwise the result is 3 only when head3[2]
    // beats both others, then 2 or 1 with ties going to 1: head3 {5, 5, 5} gives 1.
    if (head2[1] < head2[0])
        return 0;
    if (head3[2] > (head3[0] > head3[1] ? head3[0] : head3[1]))
        return 3;
    return head3[1] > head3[0] ? 2 : 1;
}

int ml_vgg_inference_qty_RE528_16(const int32_t *plane, int w, int h, int32_t *work, const ml_weight_table *weights,
                                  int32_t percent[4])
{
    if (plane == nullptr || work == nullptr || percent == nullptr || w != 16 || h != 16)
        return ML_ERR_PARAM;
    if (!ml_table_fits(weights, ml_conv_count(1, 8, 9) + ml_fc_count(512, 4)))
        return ML_ERR_WEIGHTS;
    WeightCursor cur(*weights);
    int32_t *pooled = work + 2592;  // 8 bordered 10 x 10 planes behind 8 of 18 x 18
    dl_rn_layer_convolution_typical_16x16(plane, work, cur.take(ml_conv_count(1, 8, 9)), 1, 8);
    // Only the pooled stage is zeroed here: 8 * 10 * 10 = 800 values from offset 2592 = 8 * 18 *
    // 18, ending at 3392.
    for (int k = 0; k < 800; ++k)
        pooled[k] = 0;
    dl_max_pool_typical(work, 16, 16, 8, pooled);
    // The 512 values (8 x 8 x 8) overwrite the convolution stage, which is no longer needed after
    // pooling.
    flatten_typical(pooled, 8, 8, work, 8);
    int32_t out[4];
    dl_rn_full_connect(work, 512, out, cur.take(ml_fc_count(512, 4)), 4);
    ml_softmax_percent(out, 4, percent);
    // Returns ML_OK whatever the class; the percentages carry the result.
    return ML_OK;
}

}
