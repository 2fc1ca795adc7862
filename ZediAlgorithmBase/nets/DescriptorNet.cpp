// Learned binary descriptor of an 18x18 patch and its Laplacian.
#include "../layers/ConvBordered.h"
#include "../layers/FullyConnected.h"
#include "../layers/Pooling.h"
#include "NetworkDefs.h"
#include "WeightCursor.h"
#include "../base/KSAlloc.h"

#include <vector>

extern "C" int ml_vgg_descriptor_typical_2input_5layers(int32_t *input, int w, int h, const ml_weight_table *weights,
                                                        uint8_t *work)
{
    if (!ml_table_fits(weights, ML_WEIGHTS_DESCRIPTOR))
        return ML_ERR_WEIGHTS;
    if (w != 18 || h != 18)
        return ML_ERR_PARAM;
    WeightCursor cur(*weights);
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
    return dl_rn_full_connect_binarize(flat, 256, bits, w3, 128);
}

namespace {

// Shared tail: pool 16x16 -> 8x8, 4 -> 16 on 8x8, pool -> 4x4, flatten,
// binarising fully connected 256 -> 128. `conv` holds 4 bordered 18x18 planes.
int descriptorTail(int32_t *conv, WeightCursor &cur, uint8_t *bits)
{
    std::vector<int32_t> pool1(4 * 100, 0), conv2(16 * 100, 0), pool2(16 * 36, 0), flat(256);
    dl_max_pool_typical(conv, 16, 16, 4, pool1.data());
    const int32_t *w2 = cur.take(ml_conv_count(4, 16, 9));
    dl_rn_layer_convolution_typical_8x8(pool1.data(), conv2.data(), w2, 4, 16);
    dl_max_pool_typical(conv2.data(), 8, 8, 16, pool2.data());
    flatten_typical(pool2.data(), 4, 4, flat.data(), 16);
    return dl_rn_full_connect_binarize(flat.data(), 256, bits, cur.take(ml_fc_count(256, 128)), 128);
}

size_t descriptorCount(int inputs)
{
    return ml_conv_count(size_t(inputs), 4, 9) + ml_conv_count(4, 16, 9) + ml_fc_count(256, 128);
}

}  // namespace

extern "C" {

uint8_t *ml_vgg_descriptor_init(void) { return static_cast<uint8_t *>(KSCAlloc(1, ML_DESCRIPTOR2_WORK_BYTES)); }

int ml_vgg_descriptor_typical_2channel(const int16_t *planes, int, int, const ml_weight_table *weights, uint8_t *work)
{
    if (planes == nullptr || work == nullptr)
        return ML_ERR_PARAM;
    if (!ml_table_fits(weights, descriptorCount(2)))
        return ML_ERR_WEIGHTS;
    WeightCursor cur(*weights);
    std::vector<int32_t> conv(4 * 324, 0);
    dl_rn_layer_convolution_typical_16x16_s16(planes, conv.data(), cur.take(ml_conv_count(2, 4, 9)), 2, 4);
    return descriptorTail(conv.data(), cur, work + ML_DESCRIPTOR2_OUT_OFFSET);
}

int ml_vgg_descriptor_typical_3channel(const int32_t *planes, int, int, const ml_weight_table *weights, uint8_t *out)
{
    if (planes == nullptr || out == nullptr)
        return ML_ERR_PARAM;
    if (!ml_table_fits(weights, descriptorCount(3)))
        return ML_ERR_WEIGHTS;
    WeightCursor cur(*weights);
    std::vector<int32_t> conv(4 * 324, 0);
    dl_rn_layer_convolution_typical_16x16(planes, conv.data(), cur.take(ml_conv_count(3, 4, 9)), 3, 4);
    return descriptorTail(conv.data(), cur, out + ML_DESCRIPTOR2_OUT_OFFSET);
}

}
