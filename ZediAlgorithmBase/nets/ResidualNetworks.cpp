// The residual networks run on packed maps: a strided 3x3 convolution over a
// zero-bordered map equals the self-padding one, and ceil pooling with a zero
// border equals pooling an odd edge alone for the rectified activations.
#include "ResidualNetworks.h"

#include "ImageUtil.h"
#include "SequenceRunner.h"
#include "SoftmaxTables.h"

namespace {

using nets::Op;
using nets::Step;

template <size_t N>
nets::Sequence seqOf(const Step (&steps)[N])
{
    return nets::Sequence{steps, N};
}

const Step kSixClasses[] = {{Op::Conv2, 4},    {Op::Conv2, 8},         {Op::ConvAdd, 8}, {Op::Conv2, 16},
                            {Op::ConvAdd, 16}, {Op::Conv2, 32},        {Op::FlattenPlanar, 0},
                            {Op::Fc, 128},     {Op::Relu, 0},          {Op::Fc, 6}};
const Step kPalm616[] = {{Op::Conv, 4},     {Op::Conv2, 8},  {Op::ConvAdd, 8},        {Op::Conv2, 16},
                         {Op::ConvAdd, 16}, {Op::PoolCeil, 0}, {Op::FlattenPlanar, 0}, {Op::Fc, 32},
                         {Op::Relu, 0},     {Op::Fc, 2}};
const Step kPalmPacked[] = {{Op::Conv, 4},     {Op::Conv2, 8}, {Op::ConvAdd, 8}, {Op::Conv2, 16},
                            {Op::ConvAdd, 16}, {Op::Pool, 0},  {Op::Flatten, 0}, {Op::Fc, 32},
                            {Op::Relu, 0},     {Op::Fc, 2}};

const Step kFingerBlock[] = {{Op::Conv2, 4},     {Op::Conv2, 8},   {Op::ConvAdd, 8}, {Op::Conv2, 16},
                             {Op::ConvAdd, 16}, {Op::Conv2, 32},  {Op::Flatten, 0}, {Op::Fc, 128},
                             {Op::Relu, 0},     {Op::Fc, 2}};

int palmGeneral(const Step *steps, size_t n, int c, const int32_t *in, int w, int h, int ew, int eh,
                const ml_weight_table *weights, int32_t percent[2], int threshold)
{
    if (w != ew || h != eh || percent == nullptr)
        return -1;
    int32_t out[2];
    if (nets::runSequence(nets::Sequence{steps, n}, in, c, w, h, weights, out, 2) != ML_OK)
        return -1;
    ml_softmax_percent(out, 2, percent);
    return percent[1] < threshold ? 1 : 0;
}

}  // namespace

extern "C" {

int ml_image_type_six_classes_616(const int32_t *image, int w, int h, const ml_weight_table *weights)
{
    if (w != 108 || h != 20)
        return -1;
    int32_t out[6];
    if (nets::runSequence(seqOf(kSixClasses), image, 1, w, h, weights, out, 6) != ML_OK)
        return -1;
    int cls = out[0] > 0 ? 0 : -1;
    int32_t best = out[0] > 0 ? out[0] : 0;
    for (int k = 1; k < 6; ++k)
        if (out[k] > best) {
            best = out[k];
            cls = k;
        }
    return cls;
}

int ml_palm_touch_616(const int32_t *image, int w, int h, const ml_weight_table *weights)
{
    if (w != 108 || h != 20)
        return -1;
    int32_t out[2];
    if (nets::runSequence(seqOf(kPalm616), image, 1, w, h, weights, out, 2) != ML_OK)
        return -1;
    return out[0] >= out[1] ? 1 : 0;
}

int ml_palm_touch_general(const int32_t *image, int w, int h, const ml_weight_table *weights, int32_t percent[2],
                          int threshold)
{
    return palmGeneral(kPalm616, sizeof kPalm616 / sizeof kPalm616[0], 1, image, w, h, 108, 20, weights, percent,
                       threshold);
}

int ml_palm_touch_general2C(const int32_t *planes, int w, int h, const ml_weight_table *weights, int32_t percent[2],
                            int threshold)
{
    return palmGeneral(kPalmPacked, sizeof kPalmPacked / sizeof kPalmPacked[0], 2, planes, w, h, 108, 20, weights,
                       percent, threshold);
}

int ml_palm_touch_general1C(const int32_t *plane, int w, int h, const ml_weight_table *weights, int32_t percent[2],
                            int threshold)
{
    return palmGeneral(kPalmPacked, sizeof kPalmPacked / sizeof kPalmPacked[0], 1, plane, w, h, 108, 20, weights,
                       percent, threshold);
}

int ml_palm_touch_ZE617(const int32_t *plane, int w, int h, const ml_weight_table *weights, int32_t percent[2],
                        int threshold)
{
    return palmGeneral(kPalmPacked, sizeof kPalmPacked / sizeof kPalmPacked[0], 1, plane, w, h, 132, 32, weights,
                       percent, threshold);
}

int ml_rn_finger_block_outputs(const int32_t *block, const ml_weight_table *weights, int32_t out[2])
{
    if (block == nullptr || out == nullptr)
        return ML_ERR_PARAM;
    int32_t in[16 * 16];
    ml_block_half_means(block, 32, in);
    for (int32_t &v : in)
        v = 2 * v - 255;
    return nets::runSequence(seqOf(kFingerBlock), in, 1, 16, 16, weights, out, 2);
}

int ml_rn_is_finger_block(const int32_t *block, int margin, const ml_weight_table *weights)
{
    int32_t out[2];
    const int rc = ml_rn_finger_block_outputs(block, weights, out);
    if (rc != ML_OK)
        return rc;
    return out[0] < ml_wrap_add(margin, out[1]) ? 1 : 0;
}

}
