// The image-type and palm networks of the 108 x 20 window run on bordered
// planes inside a model area; the other palm networks and the finger-block
// network on packed maps. The two forms agree: a strided 3x3 convolution
// over a zero-bordered map equals the self-padding one, and ceil pooling with
// a zero border equals pooling an odd edge alone for rectified activations.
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

// The last Fc counts match the output counts requested: 6 for kSixClasses, and 2 for the palm and
// finger-block tables.
const Step kSixClasses[] = {{Op::Conv2, 4},    {Op::Conv2, 8},         {Op::ConvAdd, 8}, {Op::Conv2, 16},
                            {Op::ConvAdd, 16}, {Op::Conv2, 32},        {Op::FlattenPlanar, 0},
                            {Op::Fc, 128},     {Op::Relu, 0},          {Op::Fc, 6}};
const Step kPalm616[] = {{Op::Conv, 4},     {Op::Conv2, 8},  {Op::ConvAdd, 8},        {Op::Conv2, 16},
                         {Op::ConvAdd, 16}, {Op::PoolCeil, 0}, {Op::FlattenPlanar, 0}, {Op::Fc, 32},
                         {Op::Relu, 0},     {Op::Fc, 2}};
// Packed form of kPalm616, shared by the one-channel, two-channel and 132 x 32 palm wrappers. The
// weight table has to fit the channel count and size in use.
const Step kPalmPacked[] = {{Op::Conv, 4},     {Op::Conv2, 8}, {Op::ConvAdd, 8}, {Op::Conv2, 16},
                            {Op::ConvAdd, 16}, {Op::Pool, 0},  {Op::Flatten, 0}, {Op::Fc, 32},
                            {Op::Relu, 0},     {Op::Fc, 2}};

const Step kFingerBlock[] = {{Op::Conv2, 4},     {Op::Conv2, 8},   {Op::ConvAdd, 8}, {Op::Conv2, 16},
                             {Op::ConvAdd, 16}, {Op::Conv2, 32},  {Op::Flatten, 0}, {Op::Fc, 128},
                             {Op::Relu, 0},     {Op::Fc, 2}};

// The model area's input plane and regions; empty when the area is not one.
bool areaRegions(const ml_rn_model_area *area, nets::BorderedArea &out)
{
    // An area whose count differs from the fixed layout size is refused. This keeps an emptied
    // area from being indexed.
    if (area == nullptr || area->values == nullptr || area->count != ML_RN_AREA_VALUES)
        return false;
    out.input = area->values;
    out.inputValues = ML_RN_AREA_INPUT_VALUES;
    // Region 0 starts at value 2,420 and region 1 at 2,420 + 19,360 = 21,780.
    out.regions[0] = area->values + ML_RN_AREA_INPUT_VALUES;
    out.regions[1] = out.regions[0] + ML_RN_AREA_REGION_VALUES;
    out.regionValues = ML_RN_AREA_REGION_VALUES;
    return true;
}

int runInArea(const nets::Sequence &seq, ml_rn_model_area *area, int w, int h, const ml_weight_table *weights,
              int32_t *out, int nOut)
{
    nets::BorderedArea regions{};
    // The layout fits only 108 x 20 with one input channel, so other sizes are refused even when
    // the area is valid.
    if (!areaRegions(area, regions) || w != ML_RN_AREA_WIDTH || h != ML_RN_AREA_HEIGHT)
        return ML_ERR_PARAM;
    return nets::runBorderedSequence(seq, regions, 1, w, h, weights, out, nOut);
}

int palmOutputs(ml_rn_model_area *area, int w, int h, const ml_weight_table *weights, int32_t out[2])
{
    return runInArea(seqOf(kPalm616), area, w, h, weights, out, 2);
}

// Owns the model area of one wrapper call.
struct ScopedArea {
    ml_rn_model_area area;
    ScopedArea(const int32_t *image, int w, int h) : area(ml_rn_mdl_typical_init(image, w, h)) {}
    ~ScopedArea() { ml_rn_mdl_typical_uninit(&area); }
    ScopedArea(const ScopedArea &) = delete;
    ScopedArea &operator=(const ScopedArea &) = delete;
};

// Collapses every failure to -1, including a size other than ew x eh and a runSequence error.
// Otherwise it returns 1 when percent[1] is below threshold, else 0.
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

int ml_rn_six_classes_616_outputs(ml_rn_model_area *area, int w, int h, const ml_weight_table *weights,
                                  int32_t out[6])
{
    return runInArea(seqOf(kSixClasses), area, w, h, weights, out, 6);
}

int ml_rn_inference_typical_six_classes_616(ml_rn_model_area *area, int w, int h, const ml_weight_table *weights)
{
    int32_t out[6];
    const int rc = ml_rn_six_classes_616_outputs(area, w, h, weights, out);
    if (rc != ML_OK)
        return rc;
    // Picks the largest strictly positive output, taking the lowest index on ties, or -1 when no
    // output is positive. Run errors are returned as they are. For example, {-3, 0, 5, 5, 2, -1}
    // gives 2.
    int cls = out[0] > 0 ? 0 : -1;
    int32_t best = out[0] > 0 ? out[0] : 0;
    for (int k = 1; k < 6; ++k)
        if (out[k] > best) {
            best = out[k];
            cls = k;
        }
    return cls;
}

int ml_rn_inference_typical_palm_616(ml_rn_model_area *area, int w, int h, const ml_weight_table *weights,
                                     int32_t *diff)
{
    // The difference is output 0 minus output 1, the reverse of the D10 rule.
    int32_t out[2];
    if (diff == nullptr)
        return ML_ERR_PARAM;
    const int rc = palmOutputs(area, w, h, weights, out);
    if (rc != ML_OK)
        return rc;
    *diff = out[0] - out[1];  // fully connected outputs stay within 24 bits
    return ML_OK;
}

int ml_rn_inference_typical_palm_general(ml_rn_model_area *area, int w, int h, const ml_weight_table *weights,
                                         int32_t percent[2], int32_t *diff)
{
    int32_t out[2];
    if (diff == nullptr || percent == nullptr)
        return ML_ERR_PARAM;
    const int rc = palmOutputs(area, w, h, weights, out);
    if (rc != ML_OK)
        return rc;
    // percent is filled only when the run succeeds.
    ml_softmax_percent(out, 2, percent);
    *diff = out[0] - out[1];
    return ML_OK;
}

int ml_image_type_six_classes_616(const int32_t *image, int w, int h, const ml_weight_table *weights)
{
    if (w != ML_RN_AREA_WIDTH || h != ML_RN_AREA_HEIGHT)
        return -1;
    // The size is checked before ScopedArea allocates, and the area is freed on every return.
    // Values below -1 become -1.
    ScopedArea a(image, w, h);
    const int cls = ml_rn_inference_typical_six_classes_616(&a.area, w, h, weights);
    return cls < -1 ? -1 : cls;
}

int ml_palm_touch_616(const int32_t *image, int w, int h, const ml_weight_table *weights)
{
    if (w != ML_RN_AREA_WIDTH || h != ML_RN_AREA_HEIGHT)
        return -1;
    ScopedArea a(image, w, h);
    int32_t diff = 0;
    if (ml_rn_inference_typical_palm_616(&a.area, w, h, weights, &diff) != ML_OK)
        return -1;
    // A zero difference counts as palm and gives 1.
    return diff >= 0 ? 1 : 0;
}

int ml_palm_touch_general(const int32_t *image, int w, int h, const ml_weight_table *weights, int32_t percent[2],
                          int threshold)
{
    if (w != ML_RN_AREA_WIDTH || h != ML_RN_AREA_HEIGHT || percent == nullptr)
        return -1;
    ScopedArea a(image, w, h);
    int32_t diff = 0;
    if (ml_rn_inference_typical_palm_general(&a.area, w, h, weights, percent, &diff) != ML_OK)
        return -1;
    return percent[1] < threshold ? 1 : 0;
}

int ml_palm_touch_general2C(const int32_t *planes, int w, int h, const ml_weight_table *weights, int32_t percent[2],
                            int threshold)
{
    // The 2C, 1C and ZE617 wrappers share kPalmPacked and differ only in channel count and
    // expected size.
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
    // Builds a 16 x 16 input with ml_block_half_means(block, 32, in), then maps each v to 2v -
    // 255: 0 gives -255, 128 gives 1, and 255 gives 255.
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
    // Returns 1 when output 0 is below the ml_wrap_add of margin and output 1, else 0. Run errors
    // are returned unchanged.
    return out[0] < ml_wrap_add(margin, out[1]) ? 1 : 0;
}

}
