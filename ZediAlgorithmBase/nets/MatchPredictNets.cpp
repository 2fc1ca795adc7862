// Match-prediction networks: one design (two convolution pairs, two poolings,
// two fully connected layers) at the grid size each sensor model was built for.
#include "../base/KSAlloc.h"
#include "../layers/ConvPadded.h"
#include "../layers/FullyConnected.h"
#include "../layers/Pooling.h"
#include "NetworkDefs.h"
#include "WeightCursor.h"

#include <memory>

namespace {

// Frees the KSCAlloc buffer when runDesign returns.
struct KSDeleter {
    void operator()(void *p) const { KSFree(p); }
};

struct MatchDesign {
    int channels, w, h;
};

// Pooling halves with the remainder dropped: 45 gives 22, then 11.
int pooled(int n) { return n / 2; }

// Weight words of one design, in the order runDesign takes them. Example: 5 channels at 45 x 8
// flatten to 11 * 2 * 8 = 176 values.
size_t designCount(const MatchDesign &d)
{
    const size_t flat = size_t(pooled(pooled(d.w))) * size_t(pooled(pooled(d.h))) * 8;
    return ml_conv_count(size_t(d.channels), 4, 9) + ml_conv_count(4, 4, 9) + ml_conv_count(4, 8, 9) +
           ml_conv_count(8, 8, 9) + ml_fc_count(flat, 32) + ml_fc_count(32, 2);
}

// Returns ML_OK with output 1 minus output 0 in *diff, or an error code.
int runDesign(const MatchDesign &d, const int32_t *in, int w, int h, const ml_weight_table *weights, int32_t *diff)
{
    if (diff == nullptr || in == nullptr)
        return ML_ERR_PARAM;
    *diff = 0;
    if (w != d.w || h != d.h || d.channels < 1)
        return ML_ERR_PARAM;
    if (!ml_table_fits(weights, designCount(d)))
        return ML_ERR_WEIGHTS;
    const size_t wh = size_t(w) * size_t(h);
    // Two halves of 8 * w * h words; layers alternate between A and B.
    std::unique_ptr<int32_t, KSDeleter> buf(static_cast<int32_t *>(KSCAlloc(16 * wh, sizeof(int32_t))));
    if (!buf)
        return ML_ERR_MEMORY;
    int32_t *A = buf.get();
    int32_t *B = A + 8 * wh;
    WeightCursor cur(*weights);
    const int w1 = pooled(w), h1 = pooled(h), w2 = pooled(w1), h2 = pooled(h1);
    const int flat = w2 * h2 * 8;
    bool ok = dl_rn_forward_propagations_checked(in, w, h, A, cur.take(ml_conv_count(size_t(d.channels), 4, 9)),
                                                 d.channels, 4, 1) >= 0;
    ok = ok && dl_rn_forward_propagations_checked(A, w, h, B, cur.take(ml_conv_count(4, 4, 9)), 4, 4, 1) >= 0;
    // A failing convolution is reported as ML_ERR_MEMORY.
    if (!ok)
        return ML_ERR_MEMORY;
    _dl_max_pools_flexible(B, w, h, A, 4, 0);
    ok = dl_rn_forward_propagations_checked(A, w1, h1, B, cur.take(ml_conv_count(4, 8, 9)), 4, 8, 1) >= 0;
    ok = ok && dl_rn_forward_propagations_checked(B, w1, h1, A, cur.take(ml_conv_count(8, 8, 9)), 8, 8, 1) >= 0;
    if (!ok)
        return ML_ERR_MEMORY;
    _dl_max_pools_flexible(A, w1, h1, B, 8, 0);
    flatten(B, w2, h2, A, 8);
    dl_rn_full_connect(A, flat, B, cur.take(ml_fc_count(size_t(flat), 32)), 32);
    dl_relu(B, 32);
    dl_rn_full_connect(B, 32, A, cur.take(ml_fc_count(32, 2)), 2);
    *diff = int32_t(uint32_t(A[1]) - uint32_t(A[0]));
    return ML_OK;
}

}  // namespace

extern "C" {

// Weight counts for the two designs whose channel count the caller chooses.
size_t ml_inference_predict_RO616_weight_count(int channels) { return designCount({channels, 45, 8}); }
size_t ml_inference_predict_ZE617_weight_count(int channels) { return designCount({channels, 42, 9}); }

// Each entry fixes the grid, and all but RO616 and ZE617 fix the channel count; a grid mismatch
// returns ML_ERR_PARAM with *diff 0.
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
