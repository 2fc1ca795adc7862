// Each network the host algorithm reaches, per call, beside its multiply-
// accumulate count; BM_MacFloor measures this machine's plain int32 MAC rate
// in the same run, the floor the networks are compared against.
#include "models/BlockQualityModels.h"
#include "models/DescriptorModel.h"
#include "models/EdgeModels.h"
#include "models/MatchModels.h"
#include "nets/NetworkDefs.h"
#include "weights/WeightTables.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

// MACs of a 3x3 convolution: ic·oc·9 for each output position. Example: conv(1, 4, 124·7) =
// 4·9·868 = 31,248.
double conv(double ic, double oc, double outPositions) { return ic * oc * 9 * outPositions; }
// Multiplies only; bias additions are not counted.
double fc(double in, double out) { return in * out; }

// Reports the per-call MAC count. It also reports a rate that scales the count by the iterations
// and divides by elapsed time.
void report(benchmark::State &state, double macs)
{
    state.counters["MACs"] = macs;
    state.counters["MAC/s"] = benchmark::Counter(macs, benchmark::Counter::kIsIterationInvariantRate);
}

// Fixed seed, so every run and every benchmark sees the same bytes.
std::vector<uint8_t> texture(size_t n)
{
    std::mt19937 gen(1);
    std::vector<uint8_t> v(n);
    for (auto &x : v)
        x = uint8_t(gen());
    return v;
}

void BM_MacFloor(benchmark::State &state)
{
    std::vector<int32_t> a(4096), b(4096);
    for (size_t i = 0; i < a.size(); ++i) {
        // a stays in 0..254 and b in -32768..32767, the ranges of activations and weights.
        a[i] = int32_t(i * 7 % 255);
        b[i] = int32_t(i * 13 % 65536) - 32768;
    }
    for (auto _ : state) {
        uint32_t s = 0;
        for (size_t i = 0; i < a.size(); ++i)
            s += uint32_t(a[i]) * uint32_t(b[i]);
        benchmark::DoNotOptimize(s);
        benchmark::ClobberMemory();
    }
    report(state, double(a.size()));
}
BENCHMARK(BM_MacFloor);

// Code 3 on a 120 x 25 image: one 7-to-3 run per side (lines of 124).
void BM_EdgeExtension7to3(benchmark::State &state)
{
    const auto src = texture(120 * 25);
    std::vector<uint8_t> dst(120 * 31);
    std::vector<int32_t> work(ML_EDGE_WORK_BYTES / 4);
    for (auto _ : state) {
        // w and h are passed by address, so they are reset to 120 x 25 before each call.
        int w = 120, h = 25;
        benchmark::DoNotOptimize(MLgenerate_edge_7to3(src.data(), dst.data(), &w, &h, 3, 0,
                                                      &VGG_WEIGHT_RE528_PREDICT_BOUNDARY_7to3, work.data()));
    }
    // Lines are 124 wide, four more than the image. Each valid layer drops two columns and two
    // rows: 7 rows, then 5 at W-2, then 3 at W-4. One run totals 1,407,888 MACs, and two runs give
    // 2,815,776.
    const double W = 124;
    const double run = conv(1, 4, W * 7) + conv(4, 8, (W - 2) * 5) + conv(8, 12, (W - 2) * 5) +
                       conv(12, 16, (W - 4) * 3) + conv(16, 1, (W - 4) * 3);
    report(state, 2 * run);
}
BENCHMARK(BM_EdgeExtension7to3);

// Code 55 on a 60 x 40 image: rows (lines of 66) then columns (lines of 56).
void BM_EdgeExtension11to5(benchmark::State &state)
{
    const auto src = texture(60 * 40);
    std::vector<uint8_t> dst(70 * 50);
    std::vector<int32_t> work(ML_EDGE_11TO5_WORK_BYTES / 4);
    for (auto _ : state) {
        int w = 60, h = 40;
        benchmark::DoNotOptimize(MLgenerate_edge_11to5(src.data(), dst.data(), &w, &h, 5, 5,
                                                       &VGG_WEIGHT_ZE617_PREDICT_BOUNDARY_11to5, work.data()));
    }
    // Same pattern over 11 input rows: 9 rows at W-2, 7 at W-4 and 5 at W-6.
    auto run = [](double W) {
        return conv(1, 4, W * 11) + conv(4, 8, (W - 2) * 9) + conv(8, 12, (W - 2) * 9) + conv(12, 16, (W - 4) * 7) +
               conv(16, 12, (W - 4) * 7) + conv(12, 8, (W - 6) * 5) + conv(8, 1, (W - 6) * 5);
    };
    // Two runs over lines of 66 and two over lines of 56.
    report(state, 2 * run(66) + 2 * run(56));
}
BENCHMARK(BM_EdgeExtension11to5);

// Code 22 on a 120 x 25 image with the general model: 2 runs per side.
void BM_EdgeExtensionGeneral(benchmark::State &state)
{
    const auto src = texture(120 * 25);
    std::vector<uint8_t> dst(124 * 29);
    std::vector<int32_t> work(ML_EDGE_WORK_BYTES / 4);
    for (auto _ : state) {
        int w = 120, h = 25;
        benchmark::DoNotOptimize(MLgenerate_edge(src.data(), dst.data(), &w, &h, 2, 2,
                                                 &VGG_WEIGHT_RE528_PREDICT_BOUNDARY, work.data()));
    }
    // One run takes 5 rows, 3 rows at W-2 and one output line of W-4. Four runs over lines of 124
    // and four over lines of 33 are counted.
    auto run = [](double W) { return conv(1, 16, W * 5) + conv(16, 32, (W - 2) * 3) + conv(32, 1, W - 4); };
    report(state, 4 * run(124) + 4 * run(33));
}
BENCHMARK(BM_EdgeExtensionGeneral);

void BM_Descriptor(benchmark::State &state)
{
    const auto patch = texture(18 * 18);
    // The work area comes from MLdescriptor_init and is released after the loop.
    uint8_t *work = MLdescriptor_init();
    uint8_t out[16];
    for (auto _ : state)
        benchmark::DoNotOptimize(
            IMLDescriptor_ZE617_18x18(patch.data(), 18, &VGG_WEIGHT_RE528_PREDICT_DESCRIPTOR, out, work));
    MLdescriptor_uninit(work);
    // 23,328 + 46,656 + 32,768 = 102,752 MACs per patch.
    report(state, conv(2, 4, 18 * 18) + conv(4, 16, 9 * 9) + fc(256, 128));
}
BENCHMARK(BM_Descriptor);

// A 120 x 32 image: 7 x 2 blocks of 16 x 16.
void BM_BlockQuality16(benchmark::State &state)
{
    const auto img = texture(120 * 32);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            MLfinger_detect_three_type_16(img.data(), 120, 32, 7, 2, &VGG_WEIGHT_BLOCK_QTY_RE528, nullptr));
    // Each 16 x 16 block costs 9,216 + 18,432 + 4,096 + 96 = 31,840 MACs. Over 14 blocks that is
    // 445,760.
    report(state, 14 * (conv(1, 4, 256) + conv(4, 8, 64) + fc(128, 32) + fc(32, 3)));
}
BENCHMARK(BM_BlockQuality16);

void BM_BlockQualityRO616(benchmark::State &state)
{
    const auto img = texture(120 * 32);
    ml_blocks_result rec;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            MLfinger_detect_three_type_616_16(img.data(), 120, 32, 8, 3, &VGG_WEIGHT_BLOCK_QTY_RO616, &rec));
    // 8 x 3 = 24 blocks, each with a 512-input, 4-output final layer.
    report(state, 24 * (conv(1, 4, 256) + conv(4, 8, 64) + fc(512, 4)));
}
BENCHMARK(BM_BlockQualityRO616);

void BM_MatchPredictRE528(benchmark::State &state)
{
    std::vector<uint16_t> dist(500), resp(500);
    std::vector<uint8_t> part(500), uniq(500);
    for (size_t i = 0; i < 500; ++i) {
        // Every third distance is 0xFFFF and the rest are i % 486. resp reaches at most 5,489,
        // well inside uint16. part and uniq stay zero.
        dist[i] = uint16_t(i % 3 ? i % 486 : 0xFFFF);
        resp[i] = uint16_t(i * 11);
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(MLmatch_predict_RE528_5ch(dist.data(), resp.data(), part.data(), uniq.data(), 50, 10,
                                                           &WGT_IMAGE_MATCH_PREDICT));
    report(state, conv(5, 4, 500) + conv(4, 4, 500) + conv(4, 8, 125) + conv(8, 8, 125) + fc(192, 32) + fc(32, 2));
}
BENCHMARK(BM_MatchPredictRE528);

}  // namespace
