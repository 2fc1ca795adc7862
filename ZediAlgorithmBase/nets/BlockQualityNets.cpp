// Block-quality networks: three classes, or four class percentages.
#include "../layers/ConvBordered.h"
#include "../layers/FullyConnected.h"
#include "../layers/Pooling.h"
#include "SequenceRunner.h"
#include "NetworkDefs.h"
#include "SoftmaxTables.h"
#include "WeightCursor.h"


namespace {

using nets::Op;
const nets::Step kQty16Steps[] = {{Op::Conv, 4},     {Op::Pool, 0}, {Op::Conv, 8}, {Op::Pool, 0},
                                  {Op::Flatten, 0}, {Op::Fc, 32},  {Op::Relu, 0}, {Op::Fc, 3}};
const nets::Sequence kQty16{kQty16Steps, sizeof kQty16Steps / sizeof kQty16Steps[0]};

}  // namespace

extern "C" {

size_t ml_vgg_inference_qty_16_weight_count(int w, int h)
{
    return nets::sequenceWeightCount(kQty16, 1, w, h);
}

int ml_vgg_inference_qty_16(const int32_t *block, int w, int h, const ml_weight_table *weights)
{
    if (w < 4 || h < 4)
        return ML_ERR_PARAM;
    int32_t out[3];
    const int rc = nets::runSequence(kQty16, block, 1, w, h, weights, out, 3);
    if (rc != ML_OK)
        return rc;
    if (out[2] > (out[0] > out[1] ? out[0] : out[1]))
        return 2;
    return out[1] > out[0] ? 1 : 0;
}

int ml_vgg_inference_qty_RE528_RO616_16(const int32_t *plane, int w, int h, int32_t *work,
                                        const ml_weight_table *weights, int32_t percent[4])
{
    if (w != 16 || h != 16)
        return ML_ERR_PARAM;
    if (!ml_table_fits(weights, ML_WEIGHTS_QTY_RO616_16))
        return ML_ERR_WEIGHTS;
    WeightCursor cur(*weights);
    int32_t *pooled = work + 2592;
    dl_rn_layer_convolution_typical_16x16(plane, work, cur.take(ml_conv_count(1, 4, 9)), 1, 4);
    dl_max_pool_typical(work, 16, 16, 4, pooled);
    dl_rn_layer_convolution_typical_8x8(pooled, work, cur.take(ml_conv_count(4, 8, 9)), 4, 8);
    flatten_typical(work, 8, 8, pooled, 8);
    dl_rn_full_connect(pooled, 512, work, cur.take(ml_fc_count(512, 4)), 4);
    ml_softmax_percent(work, 4, percent);
    return ML_OK;
}

int ml_vgg_inference_qty_RO616_16(const int32_t *plane, int w, int h, int32_t *work, const ml_weight_table *weights,
                                  int32_t percent[4])
{
    return ml_vgg_inference_qty_RE528_RO616_16(plane, w, h, work, weights, percent);
}

}
