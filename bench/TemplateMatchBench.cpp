// Cost of matching one probe against one template (the unit of a 1:N
// verification) and of the template's probe cache, on hand-built features
// sized like sensor type 29's (about 180 keypoints on 218 x 56 pixels).
#include <benchmark/benchmark.h>

#include <cstdint>

#include "g3_feature.h"
#include "g3_match.h"
#include "g3_option.h"
#include "g3_probe_cache.h"

namespace {

uint32_t next(uint64_t &s)
{
	s = s * 6364136223846793005ull + 1442695040888963407ull;
	return uint32_t(s >> 33);
}

// Keypoints on a jittered 9-pixel grid; sub-feature j covers an overlapping
// band of the finger, the probe the middle of it.
g3_feature *band(int first, int count, uint64_t seed)
{
	g3_feature *f = g3_alloc_features(count);
	f->keypoint_count = count;
	f->width = 218;
	f->height = 56;
	f->descriptor_type = 3;
	for (int i = 0; i < count; ++i) {
		uint64_t s = seed + uint64_t(first + i) * 977;
		g3_keypoint &k = f->keypoints[i];
		const int cell = first + i;
		k.x = 10 + (cell % 22) * 9 + int(next(s) % 3);
		k.y = 10 + (cell / 22 % 5) * 9 + int(next(s) % 3);
		k.kind = uint8_t(next(s) & 1);
		k.angle = int16_t(next(s) % 360);
		k.response = 2000 + int(next(s) % 4000);
		for (uint8_t &b : k.descriptor)
			b = uint8_t(next(s));
	}
	return f;
}

struct Setup {
	g3_option *opt = g3_alloc_option();
	g3_enroll_feature *templ = g3_alloc_enroll_feature(4);
	g3_feature *probe = band(30, 90, 5);
	Setup()
	{
		g3api_set_opt(29, opt);
		for (int j = 0; j < 4; ++j)
			templ->features[templ->feature_count++] = band(j * 20, 60, 5);
	}
	~Setup()
	{
		g3_free_features(probe);
		g3_free_enroll_feature(templ);
		g3_free_option(opt);
	}
};

void BM_MatchEnroll(benchmark::State &state)
{
	Setup s;
	g3_match_detail_list *list = g3_alloc_match_detail_list(s.templ->feature_count);
	for (auto _ : state) {
		int score = 0;
		g3_match_enroll(s.templ, s.probe, list, s.opt, &score);
		benchmark::DoNotOptimize(score);
	}
	g3_free_match_detail_list(list);
}
BENCHMARK(BM_MatchEnroll);

void BM_MatchEnrollQuick(benchmark::State &state)
{
	Setup s;
	for (auto _ : state) {
		int score = 0;
		g3_match_enroll_quick(s.templ, s.probe, nullptr, s.opt, &score);
		benchmark::DoNotOptimize(score);
	}
}
BENCHMARK(BM_MatchEnrollQuick);

void BM_CacheAdd(benchmark::State &state)
{
	Setup s;
	for (auto _ : state) {
		g3_enroll_feature *cache = g3_alloc_enroll_feature(8);
		for (int j = 0; j < 4; ++j)
			g3_cache_add(cache, 8, s.templ->features[j], s.opt);
		g3_cache_add(cache, 8, s.probe, s.opt);
		benchmark::DoNotOptimize(cache->feature_count);
		g3_free_enroll_feature(cache);
	}
}
BENCHMARK(BM_CacheAdd);

} // namespace
