// The quick matcher on a swipe-enrolment sized image (168 x 35, the type-29
// window enlarged by 1434/1024): extraction with each smoothing, with the
// grades, and one match of two full sets.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "g3_quick.h"

namespace {

constexpr int kW = 168;
constexpr int kH = 35;

std::vector<uint8_t> ridges(double shift)
{
	std::vector<uint8_t> img(size_t(kW) * kH);
	for (int y = 0; y < kH; ++y)
		for (int x = 0; x < kW; ++x) {
			// Concentric rings centred at (60 + shift, -40), above the image, plus a faint
			// diagonal ripple; values stay within 128 ± 110, so the cast to uint8_t does not wrap,
			// and a shift of 4 moves the rings four pixels right.
			const double dx = x - 60.0 - shift, dy = y + 40.0;
			img[size_t(y) * kW + x] = uint8_t(128 + 90 * std::sin(std::sqrt(dx * dx + dy * dy) * 0.9) +
							  20 * std::sin(x * 0.37 + y * 0.11));
		}
	return img;
}

void BM_QuickExtract(benchmark::State &state)
{
	std::vector<uint8_t> img = ridges(0);
	qm_option *opt = qm_alloc_option();
	opt->smoothing = int(state.range(0));
	// One flag turns on both grades, so the three Args runs are plain, smoothed and graded.
	opt->with_coverage = opt->with_hog = int(state.range(1));
	qm_feature_set set{};
	for (auto _ : state)
		benchmark::DoNotOptimize(qm_extract(img.data(), kW, kH, &set, opt));
	// set is reused across iterations, so the counter reports the feature count of the last
	// extraction.
	state.counters["features"] = set.count;
	qm_free_option(opt);
}
BENCHMARK(BM_QuickExtract)->Args({ 0, 0 })->Args({ 1, 0 })->Args({ 0, 1 });

void BM_QuickMatch(benchmark::State &state)
{
	std::vector<uint8_t> a = ridges(0), b = ridges(4);
	qm_option *opt = qm_alloc_option();
	qm_feature_set fa{}, fb{};
	// Both sets are extracted once before the loop, so only qm_match is timed.
	qm_extract(a.data(), kW, kH, &fa, opt);
	qm_extract(b.data(), kW, kH, &fb, opt);
	qm_match_detail detail;
	int score = 0;
	for (auto _ : state)
		benchmark::DoNotOptimize(score = qm_match(&fb, &fa, &detail, opt));
	state.counters["score"] = score;
	qm_free_option(opt);
}
BENCHMARK(BM_QuickMatch);

} // namespace
