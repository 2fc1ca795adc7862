/* The matcher's readers and its template match over arbitrary bytes. The
 * first byte picks the reader: 0 a match detail, 1 a detail list, 3 an
 * enrolment environment, anything else a probe feature record that is then
 * matched against a fixed template, put into a probe cache and checked for
 * fixed patterns. Every reader gets
 * an exact-size heap copy of the rest. */
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "g3_base.h"
#include "g3_enroll_env.h"
#include "g3_feature_codec.h"
#include "g3_match.h"
#include "g3_persist.h"
#include "g3_probe_cache.h"

namespace {

// Aborts, so that a broken property shows up as a crash to the fuzzer.
void require(bool holds)
{
	if (!holds)
		std::abort();
}

// A two-feature template built from constants only, so every run matches against the same one.
struct Fixture {
	g3_option *opt;
	g3_enroll_feature *templ;

	Fixture() : opt(g3_alloc_option()), templ(g3_alloc_enroll_feature(2))
	{
		require(opt && templ);
		g3api_set_opt(29, opt);
		// Linear congruential generator with a fixed seed; each descriptor byte is bits 16 to 23
		// of the next state.
		uint32_t s = 7;
		for (int j = 0; j < 2; ++j) {
			g3_feature *f = g3_alloc_features(24);
			require(f);
			f->keypoint_count = 24;
			f->width = 218;
			f->height = 56;
			f->descriptor_type = 3;
			for (int i = 0; i < 24; ++i) {
				g3_keypoint &k = f->keypoints[i];
				// Twelve columns 16 apart and two rows 20 apart, with the second feature shifted
				// by 1 in x: keypoint 13 sits at (26, 30) in feature 0 and (27, 30) in feature 1.
				k.x = 10 + (i % 12) * 16 + j;
				k.y = 10 + (i / 12) * 20;
				k.kind = uint8_t(i & 1);
				k.angle = int16_t((i * 37) % 360);
				k.response = 1000 + i;
				for (uint8_t &b : k.descriptor) {
					s = s * 1103515245u + 12345u;
					b = uint8_t(s >> 16);
				}
			}
			templ->features[templ->feature_count++] = f;
		}
	}
};

Fixture &fixture()
{
	// Built on the first input and kept, never freed, for the whole process.
	static Fixture f;
	return f;
}

void feedDetail(const std::vector<uint8_t> &bytes)
{
	Fixture &fx = fixture();
	g3_feature *reference = fx.templ->features[0];
	g3_feature *probe = fx.templ->features[1];
	g3_match_detail d{};
	// A negative result is a rejection; otherwise n is taken as the number of bytes consumed.
	const int n = g3_decompress_match_detail(&d, bytes.data(), bytes.size(), reference, probe);
	if (n < 0)
		return;
	require(size_t(n) <= bytes.size());
	uint8_t *again = nullptr;
	int length = 0;
	// Re-encoding must give back exactly the consumed prefix: with n = 12 of 20 bytes, the first
	// 12 must come out again and the other 8 are ignored.
	require(g3_compress_match_detail(&d, reference, probe, &again, &length) == 0);
	require(length == n);
	for (int i = 0; i < n; ++i)
		require(again[i] == bytes[size_t(i)]);
	KSFree(again);
	g3_free_match_detail(&d);
}

void feedList(const std::vector<uint8_t> &bytes)
{
	Fixture &fx = fixture();
	g3_match_detail_list *list = nullptr;
	const int n = g3_decompress_match_detail_list(&list, bytes.data(), bytes.size(), fx.templ, fx.opt);
	// A rejected list must leave the output pointer null.
	if (n < 0) {
		require(list == nullptr);
		return;
	}
	require(size_t(n) <= bytes.size() && list);
	uint8_t *again = nullptr;
	int length = 0;
	// The list only has to re-encode; its bytes are not compared with the input.
	require(g3_compress_match_detail_list(list, fx.templ, &again, &length, fx.opt) == 0);
	KSFree(again);
	g3_free_match_detail_list(list);
}

void feedEnvironment(const std::vector<uint8_t> &bytes)
{
	Fixture &fx = fixture();
	g3_enroll_environment *env = nullptr;
	if (g3_decompress_enroll_environment(&env, bytes.data(), bytes.size(), fx.opt) != 0) {
		require(env == nullptr);
		return;
	}
	uint8_t *again = nullptr;
	int length = 0;
	require(g3_compress_enroll_environment(env, &again, &length, fx.opt) == 0);
	KSFree(again);
	// The environment's result template is freed on its own, before the environment.
	g3_free_enroll_feature(env->result);
	g3_free_enroll_environment(env);
}

void feedProbe(const std::vector<uint8_t> &bytes)
{
	Fixture &fx = fixture();
	g3_feature *probe = nullptr;
	if (g3_decompress_feature(&probe, bytes.data(), bytes.size(), fx.opt) < 0)
		return;
	g3_match_detail_list *list = g3_alloc_match_detail_list(fx.templ->feature_count);
	// Starting at -1 lets the check below catch a score that was never written.
	int score = -1;
	const int rc = g3_match_enroll(fx.templ, probe, list, fx.opt, &score);
	require(rc == 0 || rc == -1000);
	require(score >= 0);
	g3_free_match_detail_list(list);

	g3_enroll_feature *cache = g3_alloc_enroll_feature(4);
	require(cache);
	g3_cache_add(cache, 4, probe, fx.opt);
	g3_free_enroll_feature(cache);

	int share = -1;
	g3_fix_pattern_finder(fx.templ->features[0], probe, fx.opt, &share);
	require(share >= 0 && share <= 128);
	int w = 0, h = 0;
	g3_feature_area_length(probe, &w, &h);
	g3_free_features(probe);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size < 1)
		return 0;
	// The readers get an exact-size heap copy, so a read past its end leaves the allocation; a
	// one-byte input gives an empty copy.
	const std::vector<uint8_t> rest(data + 1, data + size);
	switch (data[0]) {
	case 0:
		feedDetail(rest);
		break;
	case 1:
		feedList(rest);
		break;
	case 3:
		feedEnvironment(rest);
		break;
	default:
		feedProbe(rest);
		break;
	}
	return 0;
}
