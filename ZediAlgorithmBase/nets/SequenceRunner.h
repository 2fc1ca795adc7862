// Runs a plain layer sequence over one weight table: on packed maps in two
// alternating buffer halves (the form most networks of the family share), or
// on bordered planes in a caller's area.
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

// Where a sequence runs on bordered planes ((w + 2) x (h + 2), zero frame):
// the input planes, and two regions the layers write into in turn, the
// first step into regions[0].
struct BorderedArea {
    int32_t *input;
    size_t inputValues;
    int32_t *regions[2];
    size_t regionValues;
};

// Runs Conv, Conv2, ConvAdd, PoolCeil and FlattenPlanar on bordered planes,
// then Fc and Relu on the flattened values; a region is zero-filled before
// bordered planes are written into it. Same arithmetic, same results as
// runSequence. ML_ERR_PARAM for another step, or for planes or values that
// do not fit where they go; nothing runs then.
int runBorderedSequence(const Sequence &seq, const BorderedArea &area, int c, int w, int h,
                        const ml_weight_table *weights, int32_t *out, int nOut);

}  // namespace nets

#endif
