/*
 * Runs a Sequence of Steps over one weight table in two ways. Both first walk the steps through
 * next, which gives each step's output Shape and adds the weights it takes, to check every shape,
 * buffer size and the table length before any layer runs. A second walk then runs the layers,
 * taking each step's weights from a WeightCursor in step order. runSequence copies the input into
 * one allocation of two halves and swaps them after each step that writes elsewhere.
 * runBorderedSequence writes into the caller's two regions in turn and keeps each bordered plane's
 * one-value frame at zero.
 */
#include "SequenceRunner.h"

#include "../base/KSAlloc.h"
#include "../layers/ConvBordered.h"
#include "../layers/ConvPadded.h"
#include "../layers/FullyConnected.h"
#include "../layers/Pooling.h"
#include "WeightCursor.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace nets {
namespace {

struct Shape {
    int c, w, h;  // a vector of n values is (n, 1, 1)
    // Computed in size_t rather than int, so c * w * h of a large map does not overflow int.
    size_t size() const { return size_t(c) * size_t(w) * size_t(h); }
};

// Shape after one step and the weights it takes.
Shape next(const Step &s, Shape in, size_t &weights)
{
    switch (s.op) {
    case Op::Conv:
    case Op::ConvAdd:
    case Op::ConvScaled:
        weights += ml_conv_count(size_t(in.c), size_t(s.a), 9);
        return {s.a, in.w, in.h};
    case Op::Conv2:
        weights += ml_conv_count(size_t(in.c), size_t(s.a), 9);
        // Stride 2 rounds up: a 17 x 9 map becomes 9 x 5.
        return {s.a, (in.w + 1) / 2, (in.h + 1) / 2};
    case Op::Conv5:
        weights += ml_conv_count(size_t(in.c), size_t(s.a), 25);
        return {s.a, in.w, in.h};
    // Pool drops the odd row or column (17 -> 8); PoolCeil keeps it (17 -> 9).
    case Op::Pool: return {in.c, in.w / 2, in.h / 2};
    case Op::PoolCeil: return {in.c, (in.w + 1) / 2, (in.h + 1) / 2};
    case Op::Flatten:
    case Op::FlattenPlanar: return {int(in.size()), 1, 1};
    case Op::Fc:
    case Op::FcRaw:
        // Fc and FcRaw take the same count, over every value of the input whatever its shape.
        weights += ml_fc_count(in.size(), size_t(s.a));
        return {s.a, 1, 1};
    case Op::Relu:
    // The ReLU steps take no weights and keep the shape.
    case Op::ReluShift11: return in;
    }
    // Reached only for a value outside the enumerators; the shape is kept and no weights are
    // added.
    return in;
}

// Values in c planes, each framed by one row or column on every side: 4 planes of 16 x 16 take 4 *
// 18 * 18 = 1296.
size_t borderedSize(const Shape &s) { return size_t(s.c) * size_t(s.w + 2) * size_t(s.h + 2); }

// Whether the step's output lies in bordered planes, given its input's layout.
bool writesBordered(Op op, bool in)
{
    // Convolutions and ceiling pooling write framed planes; Relu keeps its input's layout; flatten
    // and fully connected steps leave packed values.
    switch (op) {
    case Op::Conv:
    case Op::Conv2:
    case Op::ConvAdd:
    case Op::PoolCeil: return true;
    case Op::Relu: return in;
    default: return false;
    }
}

// The steps runBorderedSequence knows, each on the layout it reads.
bool borderedStepRuns(const Step &st, const Shape &s, bool bordered)
{
    switch (st.op) {
    case Op::Conv:
    case Op::Conv2:
    case Op::PoolCeil:
    case Op::FlattenPlanar: return bordered;
    // The residual add pairs input and output value for value, so the channel counts must match.
    case Op::ConvAdd: return bordered && st.a == s.c;
    // Fc reads packed values only, so a FlattenPlanar must come before it.
    case Op::Fc: return !bordered;
    case Op::Relu: return true;
    // Conv5, ConvScaled, Pool, Flatten, FcRaw and ReluShift11 have no bordered form.
    default: return false;
    }
}

struct KSDeleter {
    // Frees the buffer runSequence gets from KSCAlloc on every return path.
    void operator()(void *p) const { KSFree(p); }
};

}  // namespace

size_t sequenceWeightCount(const Sequence &seq, int c, int w, int h)
{
    size_t weights = 0;
    Shape s{c, w, h};
    // Shapes are not checked here; a step that shrinks a map to zero still adds its count.
    for (size_t i = 0; i < seq.count; ++i)
        s = next(seq.steps[i], s, weights);
    return weights;
}

size_t sequenceScaleCount(const Sequence &seq)
{
    size_t n = 0;
    for (size_t i = 0; i < seq.count; ++i)
        if (seq.steps[i].op == Op::ConvScaled)
            n += size_t(seq.steps[i].a);
    return n;
}

int runSequence(const Sequence &seq, const int32_t *in, int c, int w, int h, const ml_weight_table *weights,
                int32_t *out, int nOut, const float *scales, size_t scaleCount)
{
    if (in == nullptr || out == nullptr || c < 1 || w < 1 || h < 1)
        return ML_ERR_PARAM;
    // First pass: check every shape and find the largest map, so each buffer half can hold any
    // step's input or output; 1 x 16 x 16 into Conv 4 makes largest 4 * 16 * 16 = 1024.
    size_t expected = 0;
    size_t largest = size_t(c) * size_t(w) * size_t(h);
    Shape s{c, w, h};
    for (size_t i = 0; i < seq.count; ++i) {
        s = next(seq.steps[i], s, expected);
        largest = std::max(largest, s.size());
        // A map shrunk to zero, e.g. Pool on a 1-wide map, ends the call before anything runs.
        if (s.w < 1 || s.h < 1 || s.c < 1)
            return ML_ERR_PARAM;
    }
    // nOut may not ask for more values than the last step yields.
    if (nOut >= 0 && s.size() < size_t(nOut))
        return ML_ERR_PARAM;
    if (!ml_table_fits(weights, expected))
        return ML_ERR_WEIGHTS;
    const size_t expectedScales = sequenceScaleCount(seq);
    // The scales must match in number exactly, not merely cover the steps.
    if (scaleCount != expectedScales || (expectedScales > 0 && scales == nullptr))
        return ML_ERR_WEIGHTS;
    // Two halves of largest values each; cur and other trade roles after each step that writes its
    // result elsewhere.
    std::unique_ptr<int32_t, KSDeleter> buf(static_cast<int32_t *>(KSCAlloc(2 * largest, sizeof(int32_t))));
    if (!buf)
        return ML_ERR_MEMORY;
    int32_t *cur = buf.get();
    int32_t *other = cur + largest;
    std::memcpy(cur, in, size_t(c) * size_t(w) * size_t(h) * sizeof(int32_t));
    WeightCursor wc(*weights);
    s = {c, w, h};
    for (size_t i = 0; i < seq.count; ++i) {
        const Step &st = seq.steps[i];
        // Recomputes the step's shape and weight count, so the cursor advances by exactly what the
        // first pass summed; steps without weights take 0.
        size_t taken = 0;
        const Shape n = next(st, s, taken);
        const int32_t *wt = wc.take(taken);
        switch (st.op) {
        case Op::Conv:
        case Op::Conv2:
            if (dl_rn_forward_propagations_checked(cur, s.w, s.h, other, wt, s.c, st.a, st.op == Op::Conv ? 1 : 2) < 0)
                return ML_ERR_MEMORY;
            break;
        case Op::ConvAdd:
            // Only here is ConvAdd's channel match checked, so a mismatch ends the run midway with
            // ML_ERR_PARAM; out is written only at the end and stays untouched then.
            if (st.a != s.c || dl_rn_forward_propagations_checked(cur, s.w, s.h, other, wt, s.c, st.a, 1) < 0)
                return st.a != s.c ? ML_ERR_PARAM : ML_ERR_MEMORY;
            // Residual: each output value gets the step's input value added with wrapping
            // addition; stride 1 and equal channels keep both the same size.
            for (size_t k = 0; k < s.size(); ++k)
                other[k] = ml_wrap_add(other[k], cur[k]);
            break;
        case Op::ConvScaled:
            if (dl_rn_forward_propagations_uint8_checked(cur, s.w, s.h, other, wt, s.c, st.a, 1, scales) < 0)
                return ML_ERR_MEMORY;
            // Moves past this step's scales, so the next ConvScaled reads its own.
            scales += st.a;
            break;
        case Op::Conv5:
            if (dl_rn_forward_propagations_kernal_5_checked(cur, s.w, s.h, other, wt, s.c, st.a, 1) < 0)
                return ML_ERR_MEMORY;
            break;
        case Op::Pool:
        case Op::PoolCeil: _dl_max_pools_flexible(cur, s.w, s.h, other, s.c, st.op == Op::PoolCeil ? 1 : 0); break;
        case Op::Flatten: flatten(cur, s.w, s.h, other, s.c); break;
        case Op::FlattenPlanar: std::memcpy(other, cur, s.size() * sizeof(int32_t)); break;
        case Op::Fc: dl_rn_full_connect(cur, int(s.size()), other, wt, st.a); break;
        case Op::FcRaw: dl_rn_full_connect_int8(cur, int(s.size()), other, wt, st.a); break;
        case Op::Relu: dl_relu(cur, int(s.size())); break;
        case Op::ReluShift11:
            for (size_t k = 0; k < s.size(); ++k)
                cur[k] = cur[k] < 0 ? 0 : cur[k] >> 11;
            break;
        }
        // Relu and ReluShift11 change cur in place, so the halves swap only after the other steps.
        if (st.op != Op::Relu && st.op != Op::ReluShift11)
            std::swap(cur, other);
        s = n;
    }
    // A negative nOut copies the whole last output.
    std::memcpy(out, cur, size_t(nOut < 0 ? int(s.size()) : nOut) * sizeof(int32_t));
    return ML_OK;
}

int runBorderedSequence(const Sequence &seq, const BorderedArea &area, int c, int w, int h,
                        const ml_weight_table *weights, int32_t *out, int nOut)
{
    if (area.input == nullptr || area.regions[0] == nullptr || area.regions[1] == nullptr || out == nullptr ||
        c < 1 || w < 1 || h < 1)
        return ML_ERR_PARAM;
    Shape s{c, w, h};
    // The input must already be bordered planes, (w + 2) x (h + 2) each.
    if (borderedSize(s) > area.inputValues)
        return ML_ERR_PARAM;
    size_t expected = 0;
    bool bordered = true;
    for (size_t i = 0; i < seq.count; ++i) {
        const Step &st = seq.steps[i];
        // Each step is checked against the layout it reads, and each output against a region's
        // size, before any layer runs.
        if (!borderedStepRuns(st, s, bordered))
            return ML_ERR_PARAM;
        s = next(st, s, expected);
        bordered = writesBordered(st.op, bordered);
        if (s.w < 1 || s.h < 1 || s.c < 1 || (bordered ? borderedSize(s) : s.size()) > area.regionValues)
            return ML_ERR_PARAM;
    }
    // The sequence must end on packed values, e.g. after an Fc, so out never receives framed
    // planes.
    if (bordered || (nOut >= 0 && s.size() < size_t(nOut)))
        return ML_ERR_PARAM;
    if (!ml_table_fits(weights, expected))
        return ML_ERR_WEIGHTS;

    WeightCursor wc(*weights);
    int32_t *cur = area.input;
    // The first step that writes uses regions[0]; region flips only after a step that writes, so a
    // step never writes over the planes it reads.
    int region = 0;
    s = {c, w, h};
    bordered = true;
    for (size_t i = 0; i < seq.count; ++i) {
        const Step &st = seq.steps[i];
        size_t taken = 0;
        const Shape n = next(st, s, taken);
        const int32_t *wt = wc.take(taken);
        int32_t *dst = area.regions[region];
        const bool intoPlanes = writesBordered(st.op, bordered);
        // Layers write plane interiors only; the frames are these zeros.
        if (st.op != Op::Relu && intoPlanes)
            std::memset(dst, 0, borderedSize(n) * sizeof(int32_t));
        switch (st.op) {
        case Op::Conv:
        case Op::Conv2:
        case Op::ConvAdd:
            dl_rn_layer_convolution_typical_mxn(cur, s.w, s.h, dst, wt, s.c, st.a, st.op == Op::Conv2 ? 2 : 1);
            if (st.op == Op::ConvAdd)
                for (size_t k = 0; k < borderedSize(n); ++k)
                    dst[k] = ml_wrap_add(dst[k], cur[k]);
            break;
        case Op::PoolCeil: dl_max_pool_typical(cur, s.w, s.h, s.c, dst); break;
        case Op::FlattenPlanar: flatten_typical_type2(cur, s.w, s.h, dst, s.c); break;
        case Op::Fc: dl_rn_full_connect(cur, int(s.size()), dst, wt, st.a); break;
        // In place on cur, frame included when bordered; that is the caller's input planes when
        // Relu comes first. Zeros stay zero.
        case Op::Relu: dl_relu(cur, int(bordered ? borderedSize(s) : s.size())); break;
        default: return ML_ERR_PARAM;  // refused above
        }
        if (st.op != Op::Relu) {
            cur = dst;
            region ^= 1;
        }
        // Relu keeps the layout it read; every other step sets it through writesBordered.
        bordered = intoPlanes;
        s = n;
    }
    std::memcpy(out, cur, size_t(nOut < 0 ? int(s.size()) : nOut) * sizeof(int32_t));
    return ML_OK;
}

}  // namespace nets
