/*
 * Runs a family of fixed-design networks through nets::runSequence and reduces their raw outputs
 * to one result. Each design is a Step table. A Net binds a table to a channel count, a built
 * input size and a Result rule. run checks the caller's size against the Net, runs the sequence
 * and then reduces the outputs. Most exported wrappers come from ML_OTHER, one Net per function.
 * The rest first widen or reshape their input (16-bit planes, latent records), pass per-channel
 * scales, or post-process with the soft-max and sigmoid tables.
 */
#include "OtherNetworks.h"

#include "../base/KSAlloc.h"
#include "NetworkDefs.h"
#include "SequenceRunner.h"
#include "SoftmaxTables.h"

#include <memory>
#include <vector>

namespace {

using nets::Op;
using nets::Step;

// This is how run turns outputs into *result. One takes output 0. D10 takes output 1 minus output
// 0, and D01 the reverse. Clamp768 takes output 0 limited to 0..768.
enum class Result { One, D10, D01, Clamp768 };

struct Net {
    nets::Sequence seq;
    // c is the channel count that the ML_OTHER wrappers pass to run. w and h are the built input
    // size that run checks against.
    int c, w, h;  // w = 0: any size
    Result result;
};

// Takes the step count from the array type, so no table needs a separate length.
template <size_t N>
nets::Sequence seqOf(const Step (&steps)[N])
{
    return nets::Sequence{steps, N};
}
// Lets NET accept an existing Sequence, such as kMatch, as well as a Step array.
nets::Sequence seqOf(const nets::Sequence &s) { return s; }

#define kMatch nets::kMatchDesign

// In each Step table that run uses, the last fully connected step's count equals the number of
// outputs run requests. That is 1 for One and Clamp768 nets, and 2 for D10 and D01 nets.
const Step kVI702[] = {{Op::Conv, 8},     {Op::Conv, 12},   {Op::PoolCeil, 0}, {Op::Conv, 16}, {Op::Conv, 16},
                       {Op::PoolCeil, 0}, {Op::Flatten, 0}, {Op::Fc, 64},      {Op::Relu, 0},  {Op::Fc, 1}};
const Step kVDM[] = {{Op::Conv, 4}, {Op::Pool, 0}, {Op::Flatten, 0}, {Op::Fc, 1}};
const Step kRE528[] = {{Op::Conv, 2}, {Op::Conv, 4}, {Op::Conv, 6}, {Op::Flatten, 0},
                       {Op::Fc, 16},  {Op::Relu, 0}, {Op::Fc, 2}};
const Step kRE528_50x9[] = {{Op::Conv, 4}, {Op::Conv, 8}, {Op::Pool, 0}, {Op::Flatten, 0},
                            {Op::Fc, 16},  {Op::Relu, 0}, {Op::Fc, 2}};
const Step kVU713[] = {{Op::Conv, 2},    {Op::Conv, 4},     {Op::PoolCeil, 0}, {Op::Conv, 8}, {Op::Conv, 8},
                       {Op::PoolCeil, 0}, {Op::Flatten, 0}, {Op::Fc, 16},      {Op::Relu, 0}, {Op::Fc, 2}};
const Step kWide8[] = {{Op::Conv, 8},     {Op::Conv, 8}, {Op::Pool, 0}, {Op::Conv, 16}, {Op::Conv, 16}, {Op::Pool, 0},
                       {Op::Flatten, 0}, {Op::Fc, 32},  {Op::Relu, 0}, {Op::Fc, 2}};
const Step kVU522_14p[] = {{Op::Conv, 8}, {Op::Conv, 16}, {Op::Pool, 0}, {Op::Flatten, 0},
                           {Op::Fc, 32},  {Op::Relu, 0},  {Op::Fc, 2}};
const Step kG6Dist128[] = {{Op::Conv, 8},     {Op::Conv, 8}, {Op::Pool, 0}, {Op::Conv, 8}, {Op::Conv, 8}, {Op::Pool, 0},
                           {Op::Flatten, 0}, {Op::Fc, 32},  {Op::Relu, 0}, {Op::Fc, 2}};
const Step kVDMCrop[] = {{Op::Conv, 4}, {Op::Pool, 0}, {Op::Conv, 8}, {Op::Pool, 0}, {Op::Flatten, 0}, {Op::Fc, 1}};
const Step kVgg6Linear[] = {{Op::Conv, 8},     {Op::Conv, 8}, {Op::Pool, 0}, {Op::Conv, 8}, {Op::Conv, 8}, {Op::Pool, 0},
                            {Op::Flatten, 0}, {Op::Fc, 8},   {Op::Relu, 0}, {Op::Fc, 1}};
const Step kDU516Embedded[] = {{Op::Conv, 2},    {Op::Pool, 0}, {Op::Conv, 4}, {Op::Pool, 0}, {Op::Flatten, 0},
                               {Op::Fc, 8},      {Op::Relu, 0}, {Op::Fc, 2}};
const Step kDU516Int16[] = {{Op::Conv, 4},     {Op::Conv, 8}, {Op::Pool, 0}, {Op::Conv, 12}, {Op::Conv, 16}, {Op::Pool, 0},
                            {Op::Flatten, 0}, {Op::Fc, 32},  {Op::Relu, 0}, {Op::Fc, 2}};
// The 8-bit fake-finger model: the int16 design with rescaling convolutions
// and unshifted fully connected layers.
const Step kDU516Int8[] = {{Op::ConvScaled, 4}, {Op::ConvScaled, 8}, {Op::Pool, 0}, {Op::ConvScaled, 12},
                           {Op::ConvScaled, 16}, {Op::Pool, 0},     {Op::Flatten, 0}, {Op::FcRaw, 32},
                           {Op::ReluShift11, 0}, {Op::FcRaw, 2}};
const Step kDU516Int16_2[] = {{Op::Conv, 4},  {Op::Pool, 0}, {Op::Conv, 8},     {Op::Pool, 0}, {Op::Conv, 16},
                              {Op::Pool, 0},  {Op::Conv, 32}, {Op::Pool, 0},    {Op::Flatten, 0}, {Op::Fc, 2}};
const Step kFc4[] = {{Op::Fc, 128}, {Op::Relu, 0}, {Op::Fc, 128}, {Op::Relu, 0},
                     {Op::Fc, 128}, {Op::Relu, 0}, {Op::Fc, 1}};
const Step kFc3[] = {{Op::Fc, 32}, {Op::Relu, 0}, {Op::Fc, 16}, {Op::Relu, 0}, {Op::Fc, 1}};
const Step kFc6[] = {{Op::Fc, 128}, {Op::Relu, 0}, {Op::Fc, 128}, {Op::Relu, 0}, {Op::Fc, 128},
                     {Op::Relu, 0}, {Op::Fc, 64},  {Op::Relu, 0}, {Op::Fc, 1}};
// kTranslate has no flatten or fully connected step, so its output stays a plane. kWater takes the
// two-channel water inputs.
const Step kTranslate[] = {{Op::Conv5, 4}, {Op::Conv5, 8}, {Op::Conv5, 1}};
const Step kWater[] = {{Op::Conv2, 4}, {Op::Conv2, 8}, {Op::Flatten, 0}, {Op::Fc, 16}, {Op::Relu, 0}, {Op::Fc, 2}};

#define NET(steps, c, w, h, r) Net{seqOf(steps), c, w, h, Result::r}

// *result is zeroed before any check, so every error leaves it at 0. Nets built with w = 0 skip
// the size check and run at whatever size is given.
int run(const Net &n, const int32_t *in, int w, int h, int c, const ml_weight_table *weights, int32_t *result,
        const float *scales = nullptr, size_t scaleCount = 0)
{
    if (result == nullptr)
        return ML_ERR_PARAM;
    *result = 0;
    // One more row or column than built for pools to the same sizes and works.
    if (n.w != 0 && (w - n.w < 0 || w - n.w > 1 || h - n.h < 0 || h - n.h > 1 ||
                     nets::sequenceWeightCount(n.seq, c, w, h) != nets::sequenceWeightCount(n.seq, c, n.w, n.h)))
        return ML_ERR_PARAM;
    const int outs = n.result == Result::One || n.result == Result::Clamp768 ? 1 : 2;
    int32_t out[2] = {0, 0};
    const int rc = nets::runSequence(n.seq, in, c, w, h, weights, out, outs, scales, scaleCount);
    if (rc != ML_OK)
        return rc;
    switch (n.result) {
    case Result::One: *result = out[0]; break;
    // The subtraction is done as unsigned, so an overflowing difference wraps instead of being
    // undefined. For example, out[1] = 5 and out[0] = -3 give 8.
    case Result::D10: *result = int32_t(uint32_t(out[1]) - uint32_t(out[0])); break;
    case Result::D01: *result = int32_t(uint32_t(out[0]) - uint32_t(out[1])); break;
    // For example, -5 gives 0 and 900 gives 768.
    case Result::Clamp768: *result = out[0] < 0 ? 0 : out[0] > 768 ? 768 : out[0]; break;
    }
    return ML_OK;
}

// Runs kWater on two w x h channels. It fills percent from the soft-max of both outputs before it
// chooses the result.
int waterDetect(const int32_t *in, int w, int h, const ml_weight_table *weights, int32_t percent[2], int32_t *result)
{
    if (result == nullptr || percent == nullptr)
        return ML_ERR_PARAM;
    *result = 0;
    int32_t out[2];
    const int rc = nets::runSequence(seqOf(kWater), in, 2, w, h, weights,
                                     out, 2);
    if (rc != ML_OK)
        return rc;
    ml_softmax_percent(out, 2, percent);
    const int32_t floor = -65535;
    // For example, out = {-70000, -60000}: -60000 beats the floor, so the result is 1. With out =
    // {-70000, -66000}, neither output beats the floor, so the result is -1.
    if (out[1] > (out[0] > floor ? out[0] : floor))
        *result = 1;
    else
        *result = out[0] > floor ? 0 : -1;
    return ML_OK;
}

}  // namespace

extern "C" {

// Each generated wrapper passes the Net's own channel count. Callers choose only the size, and run
// checks it.
#define ML_OTHER(name, net)                                                                           \
    int name(const int32_t *in, int w, int h, const ml_weight_table *weights, int32_t *result)        \
    {                                                                                                 \
        const Net n = net;                                                                            \
        return run(n, in, w, h, n.c, weights, result);                                                \
    }

// Designs are shared across many sizes and channel counts, kMatch most of all. ml_vgg6 and
// ml_vgg6_linear are built with w = 0, so they run at any size.
ML_OTHER(ml_vgg_predict_VI702, NET(kVI702, 2, 36, 48, One))
ML_OTHER(ml_predict_VDM, NET(kVDM, 1, 56, 46, One))
ML_OTHER(ml_vgg_predict_RE528, NET(kRE528, 3, 27, 6, D10))
ML_OTHER(ml_vgg_predict_RE528_50x9, NET(kRE528_50x9, 3, 50, 9, D10))
ML_OTHER(ml_vgg_predict_RE528_56x8, NET(kMatch, 3, 56, 8, D10))
ML_OTHER(ml_vgg_predict_VU713, NET(kVU713, 3, 48, 48, D10))
ML_OTHER(ml_vgg_predict_VU713_51p, NET(kMatch, 3, 51, 51, D10))
ML_OTHER(ml_vgg_predict_VU713_31p_QTY, NET(kMatch, 4, 31, 31, D10))
ML_OTHER(ml_vgg_predict_RE528_50p, NET(kMatch, 3, 50, 50, D10))
ML_OTHER(ml_inference_predict_RE528_450, NET(kMatch, 3, 50, 9, D10))
ML_OTHER(ml_vgg_predict_RE528_50x9p, NET(kWide8, 3, 50, 9, D10))
ML_OTHER(ml_vgg_predict_VU522_18p, NET(kMatch, 3, 18, 18, D10))
ML_OTHER(ml_vgg_predict_VU522_14p, NET(kVU522_14p, 3, 14, 14, D10))
ML_OTHER(ml_vgg_predict_VU713_46p, NET(kMatch, 3, 46, 46, D10))
ML_OTHER(ml_vgg_predict_VU713_36p, NET(kMatch, 3, 36, 36, D10))
ML_OTHER(ml_vgg_predict_VU713_35p, NET(kMatch, 3, 35, 35, D10))
ML_OTHER(ml_vgg_predict_VU713_learning, NET(kMatch, 2, 51, 51, D10))
ML_OTHER(ml_vgg_predict_G6_31p, NET(kMatch, 3, 31, 31, D10))
ML_OTHER(ml_vgg_predict_G6_31p_dist128, NET(kG6Dist128, 3, 31, 31, D10))
ML_OTHER(ml_vgg_predict_528_VDM_crop_116, NET(kVDMCrop, 1, 116, 20, One))
ML_OTHER(ml_vgg6, NET(kMatch, 3, 0, 0, D10))
ML_OTHER(ml_vgg6_linear, NET(kVgg6Linear, 2, 0, 0, Clamp768))
ML_OTHER(ml_inference_predict_RE528_50x10, NET(kMatch, 3, 50, 10, D10))
ML_OTHER(ml_inference_predict_ET521_19x19, NET(kMatch, 3, 19, 19, D10))
ML_OTHER(ml_vgg_predict_DU516_Embedded, NET(kDU516Embedded, 3, 20, 16, D10))
ML_OTHER(ml_inference_predict_DU516_int16, NET(kDU516Int16, 1, 64, 56, D10))
ML_OTHER(ml_inference_predict_DU516_int16_2, NET(kDU516Int16_2, 1, 56, 56, D01))
ML_OTHER(ml_inference_predict_VDM_RE528, NET(kVDMCrop, 1, 120, 25, One))

int ml_inference_predict_DU516_int8(const int32_t *in, int w, int h, const ml_scaled_weight_table *table,
                                    int32_t *result)
{
    // The result is zeroed before the table check, so a missing table returns ML_ERR_WEIGHTS with
    // *result at 0. The float scales travel to runSequence together with their count.
    if (result == nullptr)
        return ML_ERR_PARAM;
    *result = 0;
    if (table == nullptr)
        return ML_ERR_WEIGHTS;
    return run(NET(kDU516Int8, 1, 64, 56, D10), in, w, h, 1, &table->weights, result, table->scales,
               table->scaleCount);
}

int ml_vgg_predict_RE528_450(const int32_t *in, int w, int h, const ml_weight_table *weights, int32_t *result)
{
    return ml_inference_predict_RE528_450(in, w, h, weights, result);
}

// The channel count comes from the caller and the Net is built on each call. Its 48 x 11 size is
// still checked.
int ml_inference_predict_DU523_48x11(const int32_t *in, int w, int h, int channels, const ml_weight_table *weights,
                                     int32_t *result)
{
    return run(NET(kMatch, channels, 48, 11, D10), in, w, h, channels, weights, result);
}

int ml_inference_predict_RO616_neon_s16(const int16_t *in, int w, int h, int channels,
                                        const ml_weight_table *weights, int32_t *result)
{
    if (result == nullptr)
        return ML_ERR_PARAM;
    *result = 0;
    // Size and channels are checked before the copy, so the widened buffer holds exactly channels
    // x 45 x 8 values. For example, 3 channels give 1,080.
    if (in == nullptr || w != 45 || h != 8 || channels < 1)
        return ML_ERR_PARAM;
    std::vector<int32_t> wide(in, in + size_t(channels) * 45 * 8);  // exact: 16-bit values times 32-bit weights
    return ml_inference_predict_RO616(wide.data(), w, h, channels, weights, result);
}

int ml_fc4(const int32_t in[6], const ml_weight_table *weights, int32_t *result)
{
    // The six inputs form a 1 x 1 map with six channels.
    return run(NET(kFc4, 6, 1, 1, One), in, 1, 1, 6, weights, result);
}

int ml_inference_water_detect(const int32_t *in, const ml_weight_table *weights, int32_t percent[2], int32_t *result)
{
    // The two water wrappers differ only in their fixed input size: 108 x 20 here and 132 x 32
    // below.
    return waterDetect(in, 108, 20, weights, percent, result);
}

int ml_inference_water_detect_617(const int32_t *in, const ml_weight_table *weights, int32_t percent[2],
                                  int32_t *result)
{
    return waterDetect(in, 132, 32, weights, percent, result);
}

namespace {

// Shifts as unsigned so that negative fields scale without undefined behaviour. Fields 8..11 are
// not read. For example, record[0] = 3 and record[4] = 5 give in[0] = 768 and in[4] = 512.
void latentInputs(const int32_t record[12], int32_t in[8])
{
    for (int k = 0; k < 4; ++k) {
        in[k] = int32_t(uint32_t(record[k]) << 8);
        in[4 + k] = int32_t((uint32_t(record[4 + k]) - uint32_t(record[k])) << 8);
    }
}

}  // namespace

// Only table entries 0..1599 are read. Negative inputs use the mirror 255 minus the entry for -o,
// so -10 maps to 255 minus entry 10. Inputs of 1600 or more give 255, and inputs of -1600 or less
// give 0.
int32_t ml_sigmoid_255(int32_t o)
{
    if (o >= 1600)
        return 255;
    if (o >= 0)
        return sigmoid_2e8[o];
    if (o >= -1599)
        return 255 - sigmoid_2e8[-o];
    return 0;
}

int ml_fc3_latent_12(const int32_t record[12], const ml_weight_table *weights, int32_t *result)
{
    // A null record returns before *result is touched. A null result is refused by run.
    if (record == nullptr)
        return ML_ERR_PARAM;
    int32_t in[8];
    latentInputs(record, in);
    const int rc = run(NET(kFc3, 8, 1, 1, One), in, 1, 1, 8, weights, result);
    if (rc == ML_OK)
        *result = *result > 0 ? 1 : 0;
    return rc;
}

int ml_fc6_latent_12(const int32_t record[12], const ml_weight_table *weights, int32_t *result)
{
    if (record == nullptr)
        return ML_ERR_PARAM;
    int32_t in[8];
    latentInputs(record, in);
    const int rc = run(NET(kFc6, 8, 1, 1, One), in, 1, 1, 8, weights, result);
    if (rc == ML_OK)
        *result = ml_sigmoid_255(*result);
    return rc;
}

int ml_predict_SuperResolution(const int32_t *in, int32_t *out, int w, int h, const ml_weight_table *weights)
{
    // Returns runSequence's code directly. The sequence writes out itself, without going through
    // run, so there is no size check or result reduction here.
    return nets::runSequence(seqOf(kTranslate), in, 1, w, h, weights, out, -1);
}

int ml_generate_WettoNormal(const int32_t *in, int32_t *out, int w, int h, const ml_weight_table *weights)
{
    // Forwards unchanged to the same network.
    return ml_predict_SuperResolution(in, out, w, h, weights);
}

}
