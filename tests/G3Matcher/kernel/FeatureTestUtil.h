/*
 * Wraps the matcher's C records in std::unique_ptr with deleters that call the matching free
 * functions, and builds deterministic feature records. optionFor allocates an option and fills it
 * for one type; makeFeature fills every allocated keypoint with distinct values.
 */
#ifndef TESTS_G3_FEATURE_TEST_UTIL_H
#define TESTS_G3_FEATURE_TEST_UTIL_H

#include <memory>
#include <vector>

#include "g3_feature.h"
#include "g3_option.h"

namespace g3test {

struct FeatureDeleter {
	void operator()(g3_feature *f) const { g3_free_features(f); }
};
using Feature = std::unique_ptr<g3_feature, FeatureDeleter>;

struct EnrollDeleter {
	void operator()(g3_enroll_feature *e) const { g3_free_enroll_feature(e); }
};
using Enroll = std::unique_ptr<g3_enroll_feature, EnrollDeleter>;

struct OptionDeleter {
	void operator()(g3_option *o) const { g3_free_option(o); }
};
using Option = std::unique_ptr<g3_option, OptionDeleter>;

// The return of g3api_set_opt is not checked; the option is returned however that call went.
inline Option optionFor(int type)
{
	Option o(g3_alloc_option());
	g3api_set_opt(type, o.get());
	return o;
}

/* A feature of n keypoints with distinct positions, angles and descriptor
 * bytes, descriptor type 3. */
inline Feature makeFeature(int n, int seed = 0)
{
	Feature f(g3_alloc_features(n));
	// Count equals capacity, so every slot is a live keypoint.
	f->keypoint_count = n;
	f->width = 40;
	f->height = 30;
	f->descriptor_type = 3;
	f->percentage = 100;
	f->quality = 77;
	for (int i = 0; i < n; ++i) {
		g3_keypoint &k = f->keypoints[i];
		k.x = 3 + i + seed;
		k.y = 5 + 2 * i;
		k.response = 1000 + 13 * i;
		k.kind = uint8_t(i & 1);
		k.ref_count = uint8_t(i + seed);
		// With a non-negative seed the angle stays in 0..359, so no keypoint reads as revoked; i =
		// 2 gives 74.
		k.angle = int16_t((37 * i + seed) % 360);
		// Bytes i*7 + b + seed wrap at 256 in uint8_t.
		for (int b = 0; b < G3_DESCRIPTOR_BYTES; ++b)
			k.descriptor[b] = uint8_t(i * 7 + b + seed);
	}
	return f;
}

} // namespace g3test

#endif
