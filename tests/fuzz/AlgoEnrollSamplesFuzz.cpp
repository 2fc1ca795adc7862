/* Enrolment of arbitrary samples: keypoints built from the input (revoked,
 * far outside the image, repeated descriptors so that samples match) go
 * through admission, the final merge, packing and learning. */
#include <cstdint>
#include <cstring>

#include "FuzzInput.h"
#include "g3_enroll_env.h"
#include "g3_feature_codec.h"
#include "g3_learn.h"
#include "g3_match.h"
#include "g3_merge.h"
#include "g3_option.h"

namespace {

// Six input bytes per keypoint; a remainder is dropped, so a 14-byte piece gives 2 keypoints and a
// piece under 6 bytes gives 0.
constexpr int kBytesPerKeypoint = 6;
constexpr int kMaxSamples = 8;

/* Keypoints of one piece: x, y (signed, so some lie outside), angle (some
 * negative), kind and count, response, and a descriptor seed. */
g3_feature *sampleFrom(const fuzzsupport::ExactCopy &piece)
{
	const int n = int(piece.size() / kBytesPerKeypoint);
	g3_feature *f = g3_alloc_features(n);
	if (!f)
		return nullptr;
	f->keypoint_count = n;
	f->width = 107;
	f->height = 86;
	f->descriptor_type = 3;
	for (int i = 0; i < n; ++i) {
		const unsigned char *b = piece.data() + i * kBytesPerKeypoint;
		g3_keypoint &k = f->keypoints[i];
		// Signed bytes shifted by 40 and 30 give x from -88 to 167 and y from -98 to 157, so many
		// keypoints lie outside the 107 by 86 image.
		k.x = int8_t(b[0]) + 40;
		k.y = int8_t(b[1]) + 30;
		// Angles run from -16 (byte 0) to 494 (byte 255), so some are negative and some pass 360.
		k.angle = int16_t(b[2] * 2 - 16);
		k.kind = b[3] & 1;
		k.ref_count = b[3];
		k.response = b[4] * 33;
		for (int d = 0; d < G3_DESCRIPTOR_BYTES; ++d)
			k.descriptor[d] = uint8_t(b[5] * 29 + d * (b[5] & 7));
	}
	return f;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	fuzzsupport::Splitter in(data, size);
	const uint8_t control = in.byte();
	const uint8_t tuning = in.byte();
	static const int kTypes[] = { 0, 19, 29 };
	static const int kMethods[] = { 0, 8, 9, 1, 4 };
	g3_option *opt = g3_alloc_option();
	if (!opt)
		return 0;
	// The settings share control bits: control 37 gives type 19 (37 % 3 = 1) and method 4 ((37 >>
	// 2) % 5 = 4).
	g3api_set_opt(kTypes[control % 3], opt);
	opt->opt_enroll_method = kMethods[(control >> 2) % 5];
	opt->opt_enroll_key1231 = 1 + ((control >> 5) & 1);
	opt->opt_enroll_map_mode = (control >> 6) & 1;
	opt->opt_enroll_single_samples = 1 + tuning % 4;
	opt->opt_union_distance = (tuning >> 2) & 7;
	opt->opt_response_revise = (tuning >> 5) & 1;
	if (control & 0x80)
		opt->opt_max_template_size = 600 + (tuning >> 6) * 300; // forces trimming

	g3_enroll_environment *env = g3_enroll_init(opt);
	g3_feature *last = nullptr;
	for (int i = 0; i < kMaxSamples && in.more() && env; ++i) {
		g3_feature *sample = sampleFrom(in.piece());
		if (!sample)
			break;
		int out = 0;
		const int rc = g3_enroll_add_feature(sample, env, &out, opt);
		// Only 0, 3 and -1000 are accepted from admission; any other code fails the run.
		fuzzsupport::require(rc == 0 || rc == 3 || rc == -1000);
		// Among the method choices only 4 has bit 2 set; its clones go into extra_samples while
		// there is room.
		if (opt->opt_enroll_method & 4 && env->extra_samples && env->extra_sample_count < env->capacity) {
			env->extra_samples[env->extra_sample_count++] = g3_clone_features(sample);
		}
		// Only the latest sample is kept, for the match against the final template.
		g3_free_features(last);
		last = sample;
	}
	g3_enroll_feature *templ = env ? g3_enroll_final(env, opt) : nullptr;
	if (templ) {
		fuzzsupport::require(templ->feature_count >= 1 && templ->feature_count <= G3_MAX_SUB_FEATURES);
		for (int i = 0; i < templ->feature_count; ++i)
			fuzzsupport::require(templ->features[i] && templ->features[i]->keypoint_count <= G3_MAX_KEYPOINTS);
		int length = 0;
		g3_compress_enroll_feature(templ, nullptr, &length, opt);
		if (last) {
			g3_match_detail_list *list = g3_alloc_match_detail_list(templ->feature_count);
			int score = 0;
			// Learning runs only when that match returns 0.
			if (list && g3_match_enroll(templ, last, list, opt, &score) == 0)
				g3_learning(templ, list, opt);
			g3_free_match_detail_list(list);
		}
		g3_free_enroll_feature(templ);
	}
	g3_free_features(last);
	g3_free_option(opt);
	return 0;
}
