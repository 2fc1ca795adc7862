// Small hand-made features for the enrolment tests.
#ifndef TESTS_G3_ENROL_TEST_UTIL_H
#define TESTS_G3_ENROL_TEST_UTIL_H

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "../kernel/FeatureTestUtil.h"
#include "g3_enroll_env.h"
#include "g3_feature.h"

namespace enroltest {

struct Kp {
	int x;
	int y;
	int angle = 10;
	int ref = 0; // signed view of the byte
	int response = 1000;
	int kind = 0;
	int tag = 0; // fills the descriptor so records can be told apart
};

inline g3_keypoint keypoint(const Kp &k)
{
	g3_keypoint r;
	std::memset(&r, 0, sizeof(r));
	r.x = k.x;
	r.y = k.y;
	r.angle = int16_t(k.angle);
	r.ref_count = uint8_t(int8_t(k.ref));
	r.response = k.response;
	r.kind = uint8_t(k.kind);
	std::memset(r.descriptor, k.tag, sizeof(r.descriptor));
	return r;
}

inline g3test::Feature feature(const std::vector<Kp> &points, int width = 107, int height = 86, int capacity = 0)
{
	const int n = int(points.size());
	g3test::Feature f(g3_alloc_features(capacity > n ? capacity : n));
	f->keypoint_count = n;
	f->width = uint16_t(width);
	f->height = uint16_t(height);
	f->descriptor_type = 3;
	for (int i = 0; i < n; ++i)
		f->keypoints[i] = keypoint(points[i]);
	return f;
}

inline int sref(const g3_keypoint &k)
{
	return int8_t(k.ref_count);
}

// A feature of n keypoints on a jittered grid with seeded random
// descriptors (distinct features are far apart in descriptor space).
inline g3test::Feature randomFeature(int n, uint32_t seed, int width = 107, int height = 86)
{
	g3test::Feature f(g3_alloc_features(n));
	f->keypoint_count = n;
	f->width = uint16_t(width);
	f->height = uint16_t(height);
	f->descriptor_type = 3;
	uint64_t s = seed * 0x9E3779B97F4A7C15ull + 1;
	auto next = [&s]() {
		s ^= s << 13;
		s ^= s >> 7;
		s ^= s << 17;
		return s;
	};
	const int cols = 8;
	for (int i = 0; i < n; ++i) {
		g3_keypoint &k = f->keypoints[i];
		k.x = 14 + (i % cols) * 10 + int(next() % 5);
		k.y = 12 + (i / cols) * 10 + int(next() % 5);
		k.angle = int16_t(next() % 360);
		k.kind = uint8_t(next() & 1);
		k.response = 500 + int(next() % 3000);
		for (int b = 0; b < G3_DESCRIPTOR_BYTES; ++b)
			k.descriptor[b] = uint8_t(next());
	}
	return f;
}

// A copy whose keypoints sit dx, dy further on (the same finger seen shifted).
inline g3test::Feature shifted(const g3_feature *f, int dx, int dy)
{
	g3test::Feature c(g3_clone_features(f));
	for (int i = 0; i < c->keypoint_count; ++i) {
		c->keypoints[i].x += dx;
		c->keypoints[i].y += dy;
	}
	return c;
}

struct EnvDeleter {
	void operator()(g3_enroll_environment *e) const
	{
		if (e)
			g3_free_enroll_feature(e->result);
		g3_free_enroll_environment(e);
	}
};
using Env = std::unique_ptr<g3_enroll_environment, EnvDeleter>;

} // namespace enroltest

#endif
