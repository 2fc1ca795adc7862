// Hand-built features for the matcher tests: keypoints with seeded random
// descriptors, and probes made from a reference by a rigid motion computed
// here in floating point (independent of the matcher's fixed point).
#ifndef TESTS_G3_PAIR_TEST_UTIL_H
#define TESTS_G3_PAIR_TEST_UTIL_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "g3_feature.h"
#include "g3_option.h"
#include "g3_pair.h"

#include "../kernel/FeatureTestUtil.h"

namespace pairtest {

using g3test::Feature;

struct OptionDeleter {
	void operator()(g3_option *o) const { g3_free_option(o); }
};
using Option = std::unique_ptr<g3_option, OptionDeleter>;

inline Option optionFor(int type)
{
	Option o(g3_alloc_option());
	g3api_set_opt(type, o.get());
	return o;
}

// A detail whose arrays are released with it.
struct Detail {
	g3_match_detail d{};
	~Detail() { g3_free_match_detail(&d); }
};

constexpr int kDescriptorBits = 486;

inline void randomDescriptor(uint8_t *out, std::mt19937 &rng)
{
	std::memset(out, 0, G3_DESCRIPTOR_BYTES);
	for (int b = 0; b < kDescriptorBits; ++b)
		if (rng() & 1)
			out[b / 8] |= uint8_t(1u << (b % 8));
}

// Flips `bits` distinct bits among the first 486.
inline void flipBits(uint8_t *d, int bits, std::mt19937 &rng)
{
	std::vector<int> idx(kDescriptorBits);
	for (int i = 0; i < kDescriptorBits; ++i)
		idx[i] = i;
	std::shuffle(idx.begin(), idx.end(), rng);
	for (int i = 0; i < bits; ++i)
		d[idx[i] / 8] ^= uint8_t(1u << (idx[i] % 8));
}

inline int popcountBetween(const uint8_t *a, const uint8_t *b, int bytes)
{
	int n = 0;
	for (int i = 0; i < bytes; ++i)
		for (int bit = 0; bit < 8; ++bit)
			n += ((a[i] ^ b[i]) >> bit) & 1;
	return n;
}

inline Feature emptyFeature(int capacity, int width = 120, int height = 100)
{
	Feature f(g3_alloc_features(capacity));
	f->width = uint16_t(width);
	f->height = uint16_t(height);
	f->descriptor_type = 3;
	f->percentage = 128;
	return f;
}

inline g3_keypoint &addKeypoint(g3_feature *f, int x, int y, int angle, int kind = 0)
{
	g3_keypoint &k = f->keypoints[f->keypoint_count++];
	k = g3_keypoint{};
	k.x = x;
	k.y = y;
	k.angle = int16_t(angle);
	k.kind = uint8_t(kind);
	k.response = 1000;
	return k;
}

// n keypoints spread over the middle of a width x height image, at least
// `spacing` apart, random angles and descriptors, all of kind 0.
inline Feature randomFeature(int n, uint32_t seed, int width = 120, int height = 100, int spacing = 7)
{
	std::mt19937 rng(seed);
	Feature f = emptyFeature(n, width, height);
	int placed = 0;
	while (placed < n) {
		const int x = 20 + int(rng() % uint32_t(width - 40));
		const int y = 20 + int(rng() % uint32_t(height - 40));
		bool clash = false;
		for (int i = 0; i < placed && !clash; ++i) {
			const int dx = f->keypoints[i].x - x, dy = f->keypoints[i].y - y;
			clash = dx * dx + dy * dy < spacing * spacing;
		}
		if (clash)
			continue;
		g3_keypoint &k = addKeypoint(f.get(), x, y, int(rng() % 360));
		k.response = 2000 + int(rng() % 4000);
		randomDescriptor(k.descriptor, rng);
		++placed;
	}
	return f;
}

// The probe seen after turning the finger by `degrees` about the image
// centre and moving it by (tx, ty); descriptors unchanged.
inline Feature movedCopy(const g3_feature *ref, int degrees, double tx, double ty)
{
	Feature p(g3_clone_features(ref));
	const double a = degrees * M_PI / 180.0;
	const double cx = ref->width / 2.0, cy = ref->height / 2.0;
	for (int i = 0; i < p->keypoint_count; ++i) {
		g3_keypoint &k = p->keypoints[i];
		const double ex = ref->keypoints[i].x - cx, ey = ref->keypoints[i].y - cy;
		k.x = int(std::lround(cx + ex * std::cos(a) - ey * std::sin(a) + tx));
		k.y = int(std::lround(cy + ex * std::sin(a) + ey * std::cos(a) + ty));
		if (k.angle >= 0)
			k.angle = int16_t((k.angle + degrees % 360 + 360) % 360);
	}
	return p;
}

} // namespace pairtest

#endif
