// Time of one feature comparison (pairing, alignment, second pass, score)
// for growing keypoint counts, and of the uniqueness pass over one feature.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <random>

#include "g3_feature.h"
#include "g3_option.h"
#include "g3_pair.h"

namespace {

// n keypoints of random descriptors over a 220 x 160 image.
g3_feature *randomFeature(int n, uint32_t seed)
{
	std::mt19937 rng(seed);
	g3_feature *f = g3_alloc_features(n);
	f->width = 220;
	f->height = 160;
	f->descriptor_type = 3;
	f->keypoint_count = n;
	for (int i = 0; i < n; ++i) {
		g3_keypoint &k = f->keypoints[i];
		k.x = 10 + int(rng() % 200);
		k.y = 10 + int(rng() % 140);
		k.angle = int16_t(rng() % 360);
		k.kind = uint8_t(rng() & 1);
		k.response = 1000 + int(rng() % 5000);
		for (int b = 0; b < 61; ++b)
			k.descriptor[b] = uint8_t(rng());
		// Clearing the top two bits of byte 60 leaves 60 * 8 + 6 = 486 usable descriptor bits, the
		// same range probeOf flips in.
		k.descriptor[60] &= 0x3F;
	}
	return f;
}

// The reference turned by 12 degrees and moved, with noisy descriptors.
g3_feature *probeOf(const g3_feature *ref, uint32_t seed)
{
	std::mt19937 rng(seed);
	g3_feature *p = g3_clone_features(ref);
	// Rotation is about the image centre (110, 80), followed by a shift of (+5, -3), so a keypoint
	// at the centre lands at (115, 77).
	const double a = 12 * M_PI / 180, cx = ref->width / 2.0, cy = ref->height / 2.0;
	for (int i = 0; i < p->keypoint_count; ++i) {
		g3_keypoint &k = p->keypoints[i];
		const double ex = k.x - cx, ey = k.y - cy;
		k.x = int(std::lround(cx + ex * std::cos(a) - ey * std::sin(a) + 5));
		k.y = int(std::lround(cy + ex * std::sin(a) + ey * std::cos(a) - 3));
		// The angle follows the turn modulo 360, so 355 becomes 7.
		k.angle = int16_t((k.angle + 12) % 360);
		// Twenty random flips per keypoint; a bit drawn twice flips back, so at most 20 bits
		// differ from the reference.
		for (int f = 0; f < 20; ++f) {
			const int bit = int(rng() % 486);
			k.descriptor[bit / 8] ^= uint8_t(1u << (bit % 8));
		}
	}
	return p;
}

void BM_Match(benchmark::State &state)
{
	g3_option *opt = g3_alloc_option();
	g3api_set_opt(int(state.range(1)), opt);
	const int n = int(state.range(0));
	g3_feature *ref = randomFeature(n, 1);
	g3_feature *probe = probeOf(ref, 2);
	g3_feature *work = g3_alloc_features(n);
	for (auto _ : state) {
		// Restoring work from probe on every iteration gives each timed match the same input, even
		// if the match changes its second argument; the copy is inside the timing.
		g3_copy_features(work, probe);
		g3_match_detail detail{};
		int32_t score = 0;
		benchmark::DoNotOptimize(_g3_match(ref, work, opt, &detail, 0, nullptr, nullptr, nullptr, &score));
		g3_free_match_detail(&detail);
	}
	g3_free_features(work);
	g3_free_features(probe);
	g3_free_features(ref);
	g3_free_option(opt);
}
// Six runs: 100, 400 and 1000 keypoints, each with the options of types 19 and 29.
BENCHMARK(BM_Match)->ArgsProduct({ { 100, 400, 1000 }, { 19, 29 } })->Unit(benchmark::kMicrosecond);

void BM_Uniqueness(benchmark::State &state)
{
	g3_feature *f = randomFeature(int(state.range(0)), 3);
	for (auto _ : state)
		fill_uniqueness(f, 0);
	g3_free_features(f);
}
BENCHMARK(BM_Uniqueness)->Arg(100)->Arg(400)->Unit(benchmark::kMicrosecond);

} // namespace
