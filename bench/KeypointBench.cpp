// Cost of the extraction's filters and of keypoint detection on images of
// the working size of the two configured sensor types (218 x 56 and
// 107 x 86), cut from a generated ridge pattern.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>

#include "MasterFinger.h"
#include "g3_base.h"
#include "g3_conv.h"
#include "g3_descriptor.h"
#include "g3_keypoint.h"
#include "g3_option.h"

namespace {

// Returns a w x h window cut from the centre of the generated master finger, which the caller must
// free. A larger ridge value gives a lower cell value. The static master is built once, on the
// first call, and shared by all benchmarks.
g3_matrix *ridgeWindow(int w, int h)
{
	static const kvfpgen::MasterFinger master(5);
	g3_matrix *m = matrix_create(w, h);
	// The offsets centre the window. This needs w and h no larger than the master, or the offsets
	// go negative.
	const int x0 = (kvfpgen::MasterFinger::kWidth - w) / 2, y0 = (kvfpgen::MasterFinger::kHeight - h) / 2;
	for (int y = 0; y < h; ++y)
		for (int x = 0; x < w; ++x)
			m->rows[y][x] = int32_t(std::lround(4096 - 3500 * master.ridgeAt(x0 + x, y0 + y)));
	return m;
}

struct Size {
	int type, w, h;
};
// Arg 0 or 1 selects a row here: sensor type and working size.
const Size kSizes[] = { { 29, 218, 56 }, { 19, 107, 86 } };

void BM_GaussianSmoothing(benchmark::State &state)
{
	const Size s = kSizes[state.range(0)];
	g3_matrix *src = ridgeWindow(s.w, s.h);
	g3_matrix *m = matrix_create(s.w, s.h);
	for (auto _ : state) {
		// m is refilled from src each iteration, so every run smooths the same unsmoothed input.
		// The strength is 13 for type 29 and 15 otherwise.
		matrix_copy(m, src);
		benchmark::DoNotOptimize(gaussian_1D_convolution(m, nullptr, s.type == 29 ? 13 : 15));
	}
	matrix_free(m);
	matrix_free(src);
}
BENCHMARK(BM_GaussianSmoothing)->Arg(0)->Arg(1);

void BM_FeatureDetection(benchmark::State &state)
{
	const Size s = kSizes[state.range(0)];
	g3_option *opt = g3_alloc_option();
	g3api_set_opt(s.type, opt);
	g3_matrix *src = ridgeWindow(s.w, s.h);
	// Smoothed once, outside the timed loop, with the strength g3api_set_opt chose for this type.
	gaussian_1D_convolution(src, nullptr, opt->opt_smooth_strength);
	int64_t keypoints = 0;
	for (auto _ : state) {
		// Each iteration builds a fresh context holding a clone of src, so allocating and freeing
		// it is part of the measured time.
		g3_extract_context *ctx = alloc_extract(opt);
		ctx->width = s.w;
		ctx->height = s.h;
		ctx->smoothed = matrix_clone(src);
		ctx->kind_map = G3CAllocByteImage(s.w, s.h);
		g3_feature *f = feature_detection(ctx, opt);
		keypoints += f ? f->keypoint_count : 0;
		g3_free_features(f);
		free_extract(ctx);
	}
	// kAvgIterations divides the summed keypoint count by the iterations, giving the mean per
	// call.
	state.counters["keypoints"] = benchmark::Counter(double(keypoints), benchmark::Counter::kAvgIterations);
	matrix_free(src);
	g3_free_option(opt);
}
BENCHMARK(BM_FeatureDetection)->Arg(0)->Arg(1);

void BM_StandardDescriptor(benchmark::State &state)
{
	g3_option *opt = g3_alloc_option();
	g3_matrix *img = ridgeWindow(64, 64);
	g3_matrix *gx = matrix_create(64, 64), *gy = matrix_create(64, 64);
	// Gradients are computed once. Only the descriptor itself is timed.
	matrix_scharr(img, gx, gy);
	g3_extract_info info{ img, gx, gy, nullptr, 64, 64, nullptr };
	int angle = 0;
	for (auto _ : state) {
		g3_keypoint kp{};
		// The angle advances by one degree per iteration through 0..359, so the time covers many
		// orientations.
		kp.angle = int16_t(angle++ % 360);
		// With 16 fractional bits these positions are about 32.19 and 31.01, near the centre of
		// the 64 x 64 window.
		get_feature_data(&kp, &info, (32 << 16) + 12345, (31 << 16) + 777, opt);
		benchmark::DoNotOptimize(kp.descriptor[0]);
	}
	matrix_free(gy);
	matrix_free(gx);
	matrix_free(img);
	g3_free_option(opt);
}
BENCHMARK(BM_StandardDescriptor);

} // namespace
