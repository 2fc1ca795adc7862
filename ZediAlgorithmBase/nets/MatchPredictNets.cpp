// Match-prediction networks: one design (two convolution pairs, two poolings,
// two fully connected layers) at the grid size each sensor model was built for.
#include "NetworkDefs.h"
#include "SequenceRunner.h"

namespace nets {

const Step kMatchSteps[] = {{Op::Conv, 4}, {Op::Conv, 4},    {Op::Pool, 0}, {Op::Conv, 8}, {Op::Conv, 8},
                            {Op::Pool, 0}, {Op::Flatten, 0}, {Op::Fc, 32},  {Op::Relu, 0}, {Op::Fc, 2}};
const Sequence kMatchDesign{kMatchSteps, sizeof kMatchSteps / sizeof kMatchSteps[0]};

}  // namespace nets

namespace {

struct MatchDesign {
    int channels, w, h;
};

size_t designCount(const MatchDesign &d) { return nets::sequenceWeightCount(nets::kMatchDesign, d.channels, d.w, d.h); }

// Every member accepts only its own grid; the result is output 1 - output 0.
int runDesign(const MatchDesign &d, const int32_t *in, int w, int h, const ml_weight_table *weights, int32_t *diff)
{
    if (diff == nullptr)
        return ML_ERR_PARAM;
    *diff = 0;
    if (w != d.w || h != d.h)
        return ML_ERR_PARAM;
    int32_t out[2];
    const int rc = nets::runSequence(nets::kMatchDesign, in, d.channels, w, h, weights, out, 2);
    if (rc == ML_OK)
        *diff = int32_t(uint32_t(out[1]) - uint32_t(out[0]));
    return rc;
}

}  // namespace

extern "C" {

size_t ml_inference_predict_RO616_weight_count(int channels) { return designCount({channels, 45, 8}); }
size_t ml_inference_predict_ZE617_weight_count(int channels) { return designCount({channels, 42, 9}); }

int ml_inference_predict_RE528_50x10_5ch(const int32_t *in, int w, int h, const ml_weight_table *weights,
                                         int32_t *diff)
{
    return runDesign({5, 50, 10}, in, w, h, weights, diff);
}

int ml_inference_predict_RO616(const int32_t *in, int w, int h, int channels, const ml_weight_table *weights,
                               int32_t *diff)
{
    return runDesign({channels, 45, 8}, in, w, h, weights, diff);
}

int ml_inference_predict_ZE617(const int32_t *in, int w, int h, int channels, const ml_weight_table *weights,
                               int32_t *diff)
{
    return runDesign({channels, 42, 9}, in, w, h, weights, diff);
}

int ml_inference_predict_DU523_55x10(const int32_t *in, int w, int h, const ml_weight_table *weights, int32_t *diff)
{
    return runDesign({3, 55, 10}, in, w, h, weights, diff);
}

int ml_vgg_predict_RA525_score(const int32_t *in, int w, int h, const ml_weight_table *weights, int32_t *diff)
{
    return runDesign({3, 50, 13}, in, w, h, weights, diff);
}

int ml_vgg_predict_RA525_17x17(const int32_t *in, int w, int h, const ml_weight_table *weights, int32_t *diff)
{
    return runDesign({3, 17, 17}, in, w, h, weights, diff);
}

}
