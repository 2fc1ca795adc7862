// Runs a plain layer sequence (packed maps, two alternating buffer halves)
// over one weight table: the form most networks of the family share.
#ifndef ZEDI_SEQUENCERUNNER_H
#define ZEDI_SEQUENCERUNNER_H
#include "../layers/MLTypes.h"

#include <cstddef>

namespace nets {

enum class Op {
    Conv,      // 3x3 same padding, stride 1: a = output channels
    Conv2,     // the same with stride 2
    Conv5,     // 5x5 same padding, stride 1
    ConvAdd,   // Conv, then the step's input added value by value (residual)
    Pool,      // 2x2 max pooling, odd row or column dropped
    PoolCeil,  // 2x2 max pooling, odd row or column pooled alone
    Flatten,   // map -> vector, channel fastest
    FlattenPlanar,  // map -> vector, planes kept in order
    Fc,        // fully connected: a = outputs
    Relu,      // negative vector values -> 0, in place
    // The 8-bit members: no 2^8 / 2^16 scaling of activations and weights.
    ConvScaled,   // Conv whose window sums are rescaled by one float per output
                  // channel; unshifted bias, negatives -> 0
    FcRaw,        // fully connected without shifts
    ReluShift11,  // negative values -> 0, the others shifted right by 11
};

struct Step {
    Op op;
    int a;
};

struct Sequence {
    const Step *steps;
    size_t count;
};

// The match-prediction design: c -> 4, 4 -> 4, pool, 4 -> 8, 8 -> 8, pool,
// flatten, fully connected -> 32, ReLU, 32 -> 2.
extern const Sequence kMatchDesign;

// Weight count of the sequence on c planes of w x h (0 for an empty sequence).
size_t sequenceWeightCount(const Sequence &seq, int c, int w, int h);

// Float scales the sequence's ConvScaled steps take, one per output channel.
size_t sequenceScaleCount(const Sequence &seq);

// Runs it; the first `nOut` values of the last output (all of it when nOut is
// negative) go to out. The scales must number exactly sequenceScaleCount.
// ML_OK or ML_ERR_*.
int runSequence(const Sequence &seq, const int32_t *in, int c, int w, int h, const ml_weight_table *weights,
                int32_t *out, int nOut, const float *scales = nullptr, size_t scaleCount = 0);

}  // namespace nets

#endif
