// The image utilities on the working size of the type-29 sensor (218 x 56)
// and its raw size, per call and per pixel. The box filters' cost per pixel
// must not grow with the radius: compare BM_SmoothImage at 1, 5 and 12.
#include "g3_base.h"
#include "g3_img_coverage.h"
#include "g3_img_filter.h"
#include "g3_img_normalize.h"
#include "g3_img_wet.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

namespace {

constexpr int kW = 218, kH = 56;

// Deleter that lets unique_ptr hold images from G3AllocByteImage and release them with
// G3FreeImage.
struct Free {
    void operator()(void *p) const { G3FreeImage(p); }
};
using Image = std::unique_ptr<uint8_t *, Free>;

// Ridges of period 8 with a slow bend, some flat background at the right.
Image ridges(int w, int h)
{
    // The image is returned through unique_ptr, so callers never free it by hand.
    Image img(G3AllocByteImage(w, h));
    // Columns past 4/5 of the width are flat at 230; for w = 218 that is x > 174. The other
    // columns are 128 ± 100 with period 8 in x. The phase moves by 0.05 y², which bends the ridges
    // lower down.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.get()[y][x] = x > w * 4 / 5 ? 230
                                            : uint8_t(128 + 100 * std::sin((x + 0.05 * y * y) * 2 * M_PI / 8));
    return img;
}

void perPixel(benchmark::State &state, int w, int h)
{
    // An iteration-invariant rate counter multiplies w·h by the iteration count and divides by
    // elapsed time, which gives pixels per second.
    state.counters["pixels/s"] =
        benchmark::Counter(double(w) * h, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_SmoothImage(benchmark::State &state)
{
    Image src = ridges(kW, kH), dst(G3AllocByteImage(kW, kH));
    for (auto _ : state) {
        // The radius comes from Arg. ClobberMemory keeps the writes to dst from being treated as
        // dead.
        benchmark::DoNotOptimize(G3SmoothImage(dst.get(), src.get(), kW, kH, int(state.range(0))));
        benchmark::ClobberMemory();
    }
    perPixel(state, kW, kH);
}
BENCHMARK(BM_SmoothImage)->Arg(1)->Arg(5)->Arg(12);

void BM_MovingNormalize(benchmark::State &state)
{
    Image src = ridges(kW, kH), work(G3AllocByteImage(kW, kH));
    for (auto _ : state) {
        // work is restored from src before each call, so every iteration sees the same input. The
        // single memcpy of kW·kH bytes from the first row pointer requires the image's rows to be
        // contiguous.
        std::memcpy(work.get()[0], src.get()[0], size_t(kW) * kH);
        benchmark::DoNotOptimize(moving_normalize(work.get(), kW, kH, 5, 8, 0));
    }
    perPixel(state, kW, kH);
}
BENCHMARK(BM_MovingNormalize);

void BM_Resample(benchmark::State &state)
{
    // Source of 120 x 31 scaled to the working size. Each iteration allocates and frees its
    // output, so that cost is timed too. The pixel rate counts output pixels.
    Image src = ridges(120, 31);
    for (auto _ : state) {
        Image out(resample_image(src.get()[0], 120, 31, kW, kH));
        benchmark::DoNotOptimize(out.get());
    }
    perPixel(state, kW, kH);
}
BENCHMARK(BM_Resample);

void BM_CoverageBlockStatistic(benchmark::State &state)
{
    Image src = ridges(kW, kH), mask(G3AllocByteImage(kW, kH));
    int32_t coverage = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(count_percentage_bsd(src.get(), kW, kH, mask.get(), &coverage));
    perPixel(state, kW, kH);
}
BENCHMARK(BM_CoverageBlockStatistic);

void BM_CoverageRidgeCoherence(benchmark::State &state)
{
    Image src = ridges(kW, kH), mask(G3AllocByteImage(kW, kH));
    int32_t coverage = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(count_percentage(src.get(), kW, kH, mask.get(), &coverage));
    perPixel(state, kW, kH);
}
BENCHMARK(BM_CoverageRidgeCoherence);

void BM_DarkPercentage(benchmark::State &state)
{
    Image src = ridges(120, 25);
    int32_t percent = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(count_dark_percentage_bias(nullptr, src.get(), 120, 25, 3, 128, 10, 2, &percent));
    // The rate uses this benchmark's own 120 x 25 size, not kW x kH.
    perPixel(state, 120, 25);
}
BENCHMARK(BM_DarkPercentage);

} // namespace
