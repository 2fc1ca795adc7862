// Block-quality networks: three classes, or four class percentages.
#include "../base/KSAlloc.h"
#include "../layers/ConvBordered.h"
#include "../layers/ConvPadded.h"
#include "../layers/FullyConnected.h"
#include "../layers/Pooling.h"
#include "NetworkDefs.h"
#include "SoftmaxTables.h"
#include "WeightCursor.h"

#include <memory>

namespace {

// Frees the KSCAlloc buffer when the network returns, on every path.
struct KSDeleter {
    void operator()(void *p) const { KSFree(p); }
};
using Buffer = std::unique_ptr<int32_t, KSDeleter>;

}  // namespace

extern "C" {

// Two 3x3 convolutions (1 to 4, then 4 to 8 channels), then fully connected layers from the
// twice-halved 8-channel grid to 32 and then 3. Example: 16 x 16 gives n = 4 * 4 * 8 = 128 inputs.
size_t ml_vgg_inference_qty_16_weight_count(int w, int h)
{
    const size_t n = size_t(w / 4) * size_t(h / 4) * 8;
    return ml_conv_count(1, 4, 9) + ml_conv_count(4, 8, 9) + ml_fc_count(n, 32) + ml_fc_count(32, 3);
}

// Returns the index of the largest of three outputs, or an ML_ERR_* code.
int ml_vgg_inference_qty_16(const int32_t *block, int w, int h, const ml_weight_table *weights)
{
    if (w < 4 || h < 4)
        return ML_ERR_PARAM;
    if (!ml_table_fits(weights, ml_vgg_inference_qty_16_weight_count(w, h)))
        return ML_ERR_WEIGHTS;
    const size_t ab = size_t(w) * size_t(h);
    // Two halves A and B of 8 * w * h words each; layers alternate between them.
    Buffer buf(static_cast<int32_t *>(KSCAlloc(16 * ab, sizeof(int32_t))));
    if (!buf)
        return ML_ERR_MEMORY;
    int32_t *A = buf.get();
    int32_t *B = A + 8 * ab;
    // Weights are taken in the order the count function sums them, so the two must change
    // together.
    WeightCursor cur(*weights);
    const int w2 = w / 2, h2 = h / 2, w4 = w2 / 2, h4 = h2 / 2;
    const int n = w4 * h4 * 8;
    if (dl_rn_forward_propagations_checked(block, w, h, A, cur.take(ml_conv_count(1, 4, 9)), 1, 4, 1) < 0)
        return ML_ERR_MEMORY;
    _dl_max_pools_flexible(A, w, h, B, 4, 0);
    if (dl_rn_forward_propagations_checked(B, w2, h2, A, cur.take(ml_conv_count(4, 8, 9)), 4, 8, 1) < 0)
        return ML_ERR_MEMORY;
    _dl_max_pools_flexible(A, w2, h2, B, 8, 0);
    flatten(B, w4, h4, A, 8);
    dl_rn_full_connect(A, n, B, cur.take(ml_fc_count(size_t(n), 32)), 32);
    dl_relu(B, 32);
    dl_rn_full_connect(B, 32, A, cur.take(ml_fc_count(32, 3)), 3);
    // Ties favour the lower index: class 2 must beat both others strictly, and class 1 must beat
    // class 0 strictly.
    if (A[2] > (A[0] > A[1] ? A[0] : A[1]))
        return 2;
    return A[1] > A[0] ? 1 : 0;
}

// Fixed 16 x 16 input in a caller-supplied work area; writes four class percentages through
// ml_softmax_percent and returns ML_OK.
int ml_vgg_inference_qty_RE528_RO616_16(const int32_t *plane, int w, int h, int32_t *work,
                                        const ml_weight_table *weights, int32_t percent[4])
{
    if (w != 16 || h != 16)
        return ML_ERR_PARAM;
    if (!ml_table_fits(weights, ML_WEIGHTS_QTY_RO616_16))
        return ML_ERR_WEIGHTS;
    WeightCursor cur(*weights);
    // Pooled and flattened values sit at word 2592, apart from the convolution outputs written
    // from the start of work.
    int32_t *pooled = work + 2592;
    dl_rn_layer_convolution_typical_16x16(plane, work, cur.take(ml_conv_count(1, 4, 9)), 1, 4);
    dl_max_pool_typical(work, 16, 16, 4, pooled);
    dl_rn_layer_convolution_typical_8x8(pooled, work, cur.take(ml_conv_count(4, 8, 9)), 4, 8);
    flatten_typical(work, 8, 8, pooled, 8);
    // 512 inputs: 8 channels of the pooled 8 x 8 grid.
    dl_rn_full_connect(pooled, 512, work, cur.take(ml_fc_count(512, 4)), 4);
    ml_softmax_percent(work, 4, percent);
    return ML_OK;
}

// Same network and weights as the combined entry point.
int ml_vgg_inference_qty_RO616_16(const int32_t *plane, int w, int h, int32_t *work, const ml_weight_table *weights,
                                  int32_t percent[4])
{
    return ml_vgg_inference_qty_RE528_RO616_16(plane, w, h, work, weights, percent);
}

}
