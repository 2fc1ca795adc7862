// Hand-built features and templates for the entry-point tests.
#ifndef TESTS_ZEDI_EXTRA_TEST_UTIL_H
#define TESTS_ZEDI_EXTRA_TEST_UTIL_H

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "../AlgoTestKeys.h"
#include "G3AlgoState.h"
#include "G3TemplateCipher.h"
#include "g3_base.h"
#include "g3_feature.h"
#include "g3_feature_codec.h"

namespace extratest {

using algotest::Bytes;

// Lets a Feature own its g3_feature and free it through g3_free_features when the pointer is
// destroyed; EnrollDeleter does the same for enrolment records.
struct FeatureDeleter {
	void operator()(g3_feature *f) const { g3_free_features(f); }
};
using Feature = std::unique_ptr<g3_feature, FeatureDeleter>;
struct EnrollDeleter {
	void operator()(g3_enroll_feature *e) const { g3_free_enroll_feature(e); }
};
using Enroll = std::unique_ptr<g3_enroll_feature, EnrollDeleter>;

// n keypoints at least 8 pixels apart with seeded angles and descriptors,
// of the option record's descriptor type.
inline g3_feature *randomFeature(int n, uint32_t seed, int revoked = 0)
{
	// A fixed seed gives the same positions, angles, responses and descriptors on every run, so
	// templates built from the same seeds compare byte for byte.
	std::mt19937 rng(seed);
	g3_feature *f = g3_alloc_features(n);
	f->width = 120;
	f->height = 100;
	f->descriptor_type = uint8_t(g_opt ? g_opt->opt_descriptor_type : 0);
	f->percentage = 128;
	// Rejection sampling: candidates are drawn inside a 10-pixel margin (x 10..109, y 10..89 of
	// the 120 x 100 frame) until n have been accepted.
	while (f->keypoint_count < n) {
		const int x = 10 + int(rng() % 100), y = 10 + int(rng() % 80);
		bool clash = false;
		for (int i = 0; i < f->keypoint_count && !clash; ++i) {
			const int dx = f->keypoints[i].x - x, dy = f->keypoints[i].y - y;
			// A squared distance under 64 means the candidate is closer than 8 pixels to an
			// accepted keypoint, so it is dropped.
			clash = dx * dx + dy * dy < 64;
		}
		if (clash)
			continue;
		g3_keypoint &k = f->keypoints[f->keypoint_count];
		k = g3_keypoint{};
		k.x = x;
		k.y = y;
		// The first `revoked` keypoints get angle -1 and the rest get 0..359; with revoked = 2,
		// keypoints 0 and 1 are marked -1.
		k.angle = int16_t(f->keypoint_count < revoked ? -1 : int(rng() % 360));
		k.response = 2000 + int(rng() % 4000);
		// Each descriptor bit is set with even odds; the bits are OR-ed in, so the reset of k
		// above must come first.
		for (int b = 0; b < 8 * G3_DESCRIPTOR_BYTES; ++b)
			if (rng() & 1)
				k.descriptor[b / 8] |= uint8_t(1u << (b % 8));
		++f->keypoint_count;
	}
	return f;
}

// Wrapped template of the given sub-feature keypoint counts.
inline Bytes packedTemplate(const std::vector<int> &counts, uint8_t easy, const std::vector<int> &revoked = {})
{
	Enroll e(g3_alloc_enroll_feature(G3_MAX_SUB_FEATURES));
	// Sub-feature i is seeded 100 + i and takes revoked[i] when given, or 0 otherwise.
	for (size_t i = 0; i < counts.size(); ++i)
		e->features[e->feature_count++] =
			randomFeature(counts[i], uint32_t(100 + i), i < revoked.size() ? revoked[i] : 0);
	uint8_t *out = nullptr;
	int n = 0;
	EXPECT_EQ(g3_pack_enroll_template(e.get(), &out, &n, &easy), 0);
	Bytes b(out, out + n);
	KSFree(out);
	return b;
}

// Wrapped probe ('G' record under the probe key).
inline Bytes packedProbe(const g3_feature *f)
{
	uint8_t *compressed = nullptr;
	int n = 0;
	EXPECT_EQ(g3_compress_feature(f, &compressed, &n, g_opt), 0);
	Bytes b(compressed, compressed + n);
	KSFree(compressed);
	// Five spare bytes let encryption grow the record in place; n then holds the encrypted length,
	// and the buffer is trimmed to it.
	b.resize(b.size() + 5);
	EXPECT_EQ(g3api_encrypt_feature(b.data(), &n, 0), 0);
	b.resize(size_t(n));
	return b;
}

// Keys fixed and the algorithm initialised for a sensor type.
class Initialised : public algotest::AlgoFixture {
protected:
	void init(int type)
	{
		const uint8_t none[64] = {};
		// The key is 64 zero bytes.
		ASSERT_EQ(algorithm_initialization_by_sensor(none, 64, type, 0), 0);
	}
	void SetUp() override
	{
		AlgoFixture::SetUp();
		init(29);
		// Records the decision mode right after initialisation so that tests can check an entry
		// point put it back.
		decisionMode() = g_opt->opt_decision_mode;
	}

public:
	static int &decisionMode()
	{
		// A single static shared by every test, rewritten on each SetUp.
		static int mode = 0;
		return mode;
	}
};

} // namespace extratest

#endif
