// Hand-made weight tables whose outputs a test can predict: channel 0 of one
// input channel travels unchanged through the 3x3 convolutions (a centre tap
// of 1.0), the other convolutions are all zero (a residual step then adds
// nothing), the first fully connected layer sums chosen flattened values
// into its unit 0, and the last one hands that unit to one output and gives
// every output its own bias (in 1/256).
#pragma once

#include "weights/TableBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace nettables {

struct Conv {
    int ic, oc;
    int from;  // input channel that output channel 0 copies; -1: all zero
};

struct Head {
    int flat;    // flattened values
    int hidden;  // units of the first fully connected layer; 0: only one layer
    std::vector<int> picks;
    int outs;
    int target;
    std::vector<int32_t> biases;
};

template <size_t N>
std::vector<int32_t> passThrough(const std::vector<Conv> &convs, const Head &head)
{
    auto b = std::make_unique<weights::TableBuilder<N>>();
    for (const Conv &c : convs) {
        const auto layer = b->conv(c.ic, c.oc);
        if (c.from >= 0)
            b->tap(layer, 0, c.from, weights::Centre, weights::kOne);
    }
    const int firstOut = head.hidden > 0 ? head.hidden : head.outs;
    const auto first = b->fc(head.flat, firstOut);
    const int unit = head.hidden > 0 ? 0 : head.target;
    for (int p : head.picks)
        b->weight(first, unit, p, weights::kOne);
    const auto last = head.hidden > 0 ? b->fc(head.hidden, head.outs) : first;
    if (head.hidden > 0)
        b->weight(last, head.target, 0, weights::kOne);
    for (size_t o = 0; o < head.biases.size(); ++o)
        b->bias(last, int(o), head.biases[o] * 256);
    EXPECT_EQ(b->used(), N) << "layout of the hand-made table";
    return std::vector<int32_t>(b->values().begin(), b->values().end());
}

// The residual palm network (26,010 values) on a 108 x 20 window: output 1 =
// the window's values at (0,0) (pooled with (4,0), (0,4) and (4,4)) plus
// (104,16), each max(0, v); output 0 = out0.
inline std::vector<int32_t> palm616(int32_t out0)
{
    return passThrough<26010>({{1, 4, 0}, {4, 8, 0}, {8, 8, -1}, {8, 16, 0}, {16, 16, -1}},
                              {672, 32, {0, 41}, 2, 1, {out0, 0}});
}

// The packed palm networks (one channel: 17,818 values on 108 x 20; 37,274 on
// 132 x 32): output 1 = max(0, v) of the plane's largest value among
// (0,0), (4,0), (0,4) and (4,4); output 0 = out0.
template <size_t N>
std::vector<int32_t> palmPacked(int32_t out0)
{
    const int flat = N == 17818 ? 416 : 1024;
    return passThrough<N>({{1, 4, 0}, {4, 8, 0}, {8, 8, -1}, {8, 16, 0}, {16, 16, -1}},
                          {flat, 32, {0}, 2, 1, {out0, 0}});
}

// The six-class network (67,294 values): output 2 = max(0, v) of the window's
// value at (0,0), output 0 = out0, the others 0.
inline std::vector<int32_t> sixClasses(int32_t out0)
{
    return passThrough<67294>({{1, 4, 0}, {4, 8, 0}, {8, 8, -1}, {8, 16, 0}, {16, 16, -1}, {16, 32, 0}},
                              {448, 128, {0}, 6, 2, {out0, 0, 0, 0, 0, 0}});
}

// A 120 x 30 image whose central 108 x 20 window (columns 6..113, rows 5..24)
// holds `inside` and the rest `outside`.
inline std::vector<uint8_t> framedWindow(uint8_t inside, uint8_t outside)
{
    std::vector<uint8_t> img(120 * 30, outside);
    for (int y = 5; y < 25; ++y)
        for (int x = 6; x < 114; ++x)
            img[size_t(y * 120 + x)] = inside;
    return img;
}

// Whole percentage of class 1 of two logits `diff` (1/256) apart.
inline int32_t percent1(double diff)
{
    return int32_t(std::floor(100.0 / (1.0 + std::exp(-diff / 256.0))));
}

}  // namespace nettables
