// Learned binary descriptor of an 18x18 patch and its Laplacian.
#include "../layers/ConvBordered.h"
#include "../layers/FullyConnected.h"
#include "../layers/Pooling.h"
#include "NetworkDefs.h"
#include "WeightCursor.h"

// Two 18 x 18 planes pass through a 3x3 convolution to 4 channels, pooling to 9 x 9, a convolution
// to 16 channels, pooling to 4 x 4, and a 256-to-128 fully connected layer whose outputs are
// binarized into work at ML_DESCRIPTOR_OUT_OFFSET.
extern "C" int ml_vgg_descriptor_typical_2input_5layers(int32_t *input, int w, int h, const ml_weight_table *weights,
                                                        uint8_t *work)
{
    if (!ml_table_fits(weights, ML_WEIGHTS_DESCRIPTOR))
        return ML_ERR_WEIGHTS;
    if (w != 18 || h != 18)
        return ML_ERR_PARAM;
    WeightCursor cur(*weights);
    // Buffers are byte offsets into work; flat reuses conv1's space, which is no longer read once
    // pool1 is built.
    int32_t *conv1 = reinterpret_cast<int32_t *>(work + 3200);
    int32_t *pool1 = reinterpret_cast<int32_t *>(work + 9600);
    int32_t *conv2 = reinterpret_cast<int32_t *>(work + 11536);
    int32_t *pool2 = reinterpret_cast<int32_t *>(work + 19280);
    int32_t *flat = reinterpret_cast<int32_t *>(work + 3200);
    uint8_t *bits = work + ML_DESCRIPTOR_OUT_OFFSET;

    const int32_t *w1 = cur.take(ml_conv_count(2, 4, 9));
    if (w1 == nullptr)
        return ML_ERR_WEIGHTS;
    dl_rn_layer_convolution_typical_18x18(input, conv1, w1, 2, 4);
    _dl_max_pools_flexible_typical(conv1, w, h, pool1, 4, 0);
    const int32_t *w2 = cur.take(ml_conv_count(4, 16, 9));
    if (w2 == nullptr)
        return ML_ERR_WEIGHTS;
    dl_rn_layer_convolution_typical_9x9(pool1, conv2, w2, 4, 16);
    _dl_max_pools_flexible_typical(conv2, 9, 9, pool2, 16, 0);
    flatten_typical(pool2, 4, 4, flat, 16);
    const int32_t *w3 = cur.take(ml_fc_count(256, 128));
    if (w3 == nullptr)
        return ML_ERR_WEIGHTS;
    // Returns whatever the binarizing layer returns.
    return dl_rn_full_connect_binarize(flat, 256, bits, w3, 128);
}
