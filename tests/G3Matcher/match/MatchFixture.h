// Hand-built fingers for the template matcher: keypoints with distinct random
// descriptors, so a keypoint pairs only with its own copy (distance 0).
#ifndef TESTS_G3_MATCH_FIXTURE_H
#define TESTS_G3_MATCH_FIXTURE_H

#include <cstdint>
#include <vector>

#include "../kernel/FeatureTestUtil.h"

namespace g3match {

// Deterministic, independent of the code under test.
struct Lcg {
	uint64_t s;
	explicit Lcg(uint64_t seed) : s(seed * 2862933555777941757ull + 3037000493ull) {}
	uint32_t next()
	{
		s = s * 6364136223846793005ull + 1442695040888963407ull;
		return uint32_t(s >> 33);
	}
};

// A finger of n keypoints laid on a jittered grid, eight to a row, about
// nine pixels apart (more than the matcher's 6-pixel neighbourhood).
inline std::vector<g3_keypoint> finger(int n, uint64_t seed, int width = 100)
{
	Lcg r(seed);
	std::vector<g3_keypoint> points(static_cast<size_t>(n));
	const int cols = 8;
	for (int i = 0; i < n; ++i) {
		g3_keypoint &k = points[size_t(i)];
		k.x = 12 + (i % cols) * ((width - 24) / cols) + int(r.next() % 3);
		k.y = 12 + (i / cols) * 9 + int(r.next() % 3);
		k.response = 2000 + int(r.next() % 4000);
		k.kind = uint8_t(r.next() & 1);
		k.angle = int16_t(r.next() % 360);
		for (uint8_t &b : k.descriptor)
			b = uint8_t(r.next());
	}
	return points;
}

inline g3test::Feature featureOf(const std::vector<g3_keypoint> &points, int width = 100, int height = 64)
{
	g3test::Feature f(g3_alloc_features(int(points.size())));
	f->keypoint_count = int(points.size());
	f->width = uint16_t(width);
	f->height = uint16_t(height);
	f->descriptor_type = 3;
	f->percentage = 100;
	f->quality = 60;
	for (size_t i = 0; i < points.size(); ++i)
		f->keypoints[i] = points[i];
	return f;
}

inline std::vector<g3_keypoint> pick(const std::vector<g3_keypoint> &all, int from, int to)
{
	return std::vector<g3_keypoint>(all.begin() + from, all.begin() + to);
}

// A template of the given sub-features (ownership moves into it).
inline g3test::Enroll templateOf(std::vector<g3test::Feature> subs)
{
	g3test::Enroll e(g3_alloc_enroll_feature(G3_MAX_SUB_FEATURES));
	for (auto &s : subs)
		e->features[e->feature_count++] = s.release();
	return e;
}

struct ListDeleter {
	void operator()(g3_match_detail_list *l) const { g3_free_match_detail_list(l); }
};
using List = std::unique_ptr<g3_match_detail_list, ListDeleter>;

// Options of sensor type 19 with a plain pair score: base 128, floor 0, so
// a pair at distance 0 scores 129.
inline g3test::Option plainOptions()
{
	auto opt = g3test::optionFor(19);
	opt->opt_pair_score_floor = 0;
	opt->opt_score_base = 128;
	opt->opt_submatch_floor = 0;
	return opt;
}

} // namespace g3match

#endif
