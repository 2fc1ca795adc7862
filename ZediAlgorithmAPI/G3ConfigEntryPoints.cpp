/*
 * Entry points that read and change the algorithm's shared configuration through g_opt and
 * g_learning_policy, which must exist before most calls. They also hold and export the
 * fixed-pattern reference, clear the finger-off images, repack, check and measure enroll
 * templates, and match two raw images. The fixed-pattern reference is set once and must be
 * exported before it can be set again; exporting releases it and clears its enable flag. Templates
 * are unpacked into features, and the Unpacked holder frees them on every return path.
 */
#include <cstring>

#include "G3AlgoState.h"
#include "G3AlgoTrace.h"
#include "G3EnrollDb.h"
#include "G3ExtraEntryPoints.h"
#include "G3ExtraState.h"
#include "G3PixelExtract.h"
#include "G3TemplateCipher.h"
#include "g3_feature_codec.h"
#include "g3_match.h"
#include "g3_pair.h"

namespace {

// Returned when no fixed-pattern reference exists to export.
constexpr int kNoReference = -1019;
// Returned when a reference is already held and a new one is refused.
constexpr int kReferenceSet = -1004;
constexpr int kMaxProbeBytes = 40960;
// Keypoint count that makes a fully enrolled area.
constexpr int kFullArea = 2463;

// One accuracy level: the match threshold, the decision mode, and whether the verify queue is
// enabled.
struct Level {
	uint16_t threshold;
	int32_t mode;
	int32_t queue;
};

// Indexed by accuracy level 0..5; sensor type 29 has its own thresholds and type 23 lower ones.
constexpr Level kType29[6] = { { 800, 4, 1 }, { 900, 4, 1 }, { 1000, 3, 1 },
			       { 1100, 5, 0 }, { 1300, 5, 0 }, { 1800, 5, 0 } };
constexpr Level kType23[6] = { { 500, 4, 1 }, { 600, 4, 1 }, { 700, 3, 1 },
			       { 800, 5, 0 }, { 1000, 5, 0 }, { 1500, 5, 0 } };
// For other sensors, the level's offset is added to the normalise base. Example: base 1000 at
// level 3 gives 1100.
constexpr int kBaseOffsets[6] = { -200, -100, 0, 100, 200, 400 };

void setThreshold(uint16_t t)
{
	// One threshold feeds four places: policy words 0 and 4, the match threshold and the learning
	// limit.
	g_learning_policy[0] = t;
	g_learning_policy[4] = t;
	g_opt->opt_match_threshold = t;
	g_opt->opt_learning_limit = t;
}

int setAccuracyLevel(int value)
{
	// Only the low 16 bits count, so the level is never negative. It is recorded, and score
	// normalisation is set, before the range check.
	const int level = value & 0xFFFF;
	g_learning_policy[1] = uint16_t(level);
	g_opt->opt_score_normalize = 1;
	if (level > 5)
		return G3_ERR_CONFIG;
	if (g_g3_sensor_type == 29 || g_g3_sensor_type == 23) {
		const Level &l = (g_g3_sensor_type == 29 ? kType29 : kType23)[level];
		setThreshold(l.threshold);
		g_opt->opt_decision_mode = l.mode;
		// The queue flag changes only when a queue was allocated.
		if (g_verify_queue_alloc)
			g_verify_queue_enable = l.queue;
		return 0;
	}
	// The base is read as a signed 16-bit value, so 0xFFFF counts as -1.
	const int base = int16_t(uint16_t(g_opt->opt_normalize_base));
	setThreshold(uint16_t(base + kBaseOffsets[level]));
	return 0;
}

struct Unpacked {
	g3_enroll_feature *e = nullptr;
	~Unpacked() { g3_free_enroll_feature(e); }
};

int revokedCount(const g3_feature *f)
{
	int n = 0;
	for (int i = 0; i < f->keypoint_count; ++i)
		n += f->keypoints[i].angle == -1;
	return n;
}

} // namespace

extern "C" {

int g3api_set_algo_config(int key, int value)
{
	G3_TRACE("994601==>%d %d", key, value);
	if (!g_opt)
		return G3_ERR_STATE;
	switch (key) {
	case G3_CONFIG_REDESCRIBE:
		g_opt->opt_match_redescribe = value;
		break;
	case G3_CONFIG_MAX_ENROLL:
		g_init_max_enroll = value;
		break;
	case G3_CONFIG_THRESHOLD:
		setThreshold(uint16_t(value & 0xFFFF));
		break;
	case G3_CONFIG_B:
		g_opt->opt_algo_config_b = value;
		break;
	case G3_CONFIG_ENROLL_MATCH_SCORE:
		g_opt->opt_enroll_match_score = value;
		break;
	case G3_CONFIG_ACCURACY_LEVEL:
		// This case returns straight away, so the closing trace line is not written.
		return setAccuracyLevel(value);
	default:
		return G3_ERR_CONFIG;
	}
	G3_TRACE("9946FF==>");
	return 0;
}

int g3api_get_algo_config(int key, int *value)
{
	G3_TRACE("995101==>%d", key);
	if (!value)
		return G3_ERR_NULL_ARGUMENT;
	if (!g_opt)
		return G3_ERR_STATE;
	switch (key) {
	case G3_CONFIG_REDESCRIBE:
		*value = g_opt->opt_match_redescribe;
		break;
	case G3_CONFIG_MAX_ENROLL:
		*value = g_init_max_enroll;
		break;
	case G3_CONFIG_THRESHOLD:
		*value = g_learning_policy[0];
		break;
	case G3_CONFIG_B:
		*value = g_opt->opt_algo_config_b;
		break;
	case G3_CONFIG_ENROLL_MATCH_SCORE:
		*value = g_opt->opt_enroll_match_score;
		break;
	case G3_CONFIG_ACCURACY_LEVEL:
		*value = g_learning_policy[1];
		break;
	default:
		return G3_ERR_CONFIG;
	}
	G3_TRACE("9951FF==>%d", *value);
	return 0;
}

int g3api_set_fix_pattern_ref(const g3_blob *blob)
{
	if (!blob || !blob->data || blob->length <= 0)
		return G3_ERR_NULL_ARGUMENT;
	if (g_fixed_pattern_ref)
		return kReferenceSet;
	G3_TRACE("993301==>%d", blob->length);
	// The enable flag is raised before unpacking, so it stays 1 even when unpacking fails.
	g_fixed_pattern_enable = 1;
	g3_feature *probe = nullptr;
	int rc = g3_unpack_verify_template(&probe, blob->data, blob->length);
	if (rc != 0) {
		G3_FAIL("993302==>Fail %d", rc);
	} else {
		g_fixed_pattern_ref = g3_clone_features_plus(probe);
		if (!g_fixed_pattern_ref)
			rc = G3_ERR_GENERAL;
		else
			G3_TRACE("993303==>%d", g_fixed_pattern_ref->keypoint_count);
	}
	// The unpacked probe is always freed; only its clone is kept as the reference.
	g3_free_features(probe);
	G3_TRACE("9933FF==>%d", rc);
	return rc;
}

int g3api_get_fix_pattern_ref(g3_blob *blob)
{
	if (!blob)
		return G3_ERR_NULL_ARGUMENT;
	G3_TRACE("993401==>%d", g_fixed_pattern_ref ? g_fixed_pattern_ref->keypoint_count : -1);
	if (!g_fixed_pattern_ref || !g_opt)
		return kNoReference;
	G3_TRACE("994401==>");
	int rc = 0;
	uint8_t *compressed = nullptr;
	int length = 0;
	uint8_t *wrapped = nullptr;
	g3_feature *copy = g3_clone_features(g_fixed_pattern_ref);
	if (!copy || g3_compress_feature(copy, &compressed, &length, g_opt) != 0 || !compressed) {
		G3_FAIL("994402==>Fail");
		rc = G3_ERR_FORMAT;
	} else if (length < 1 || length > kMaxProbeBytes) {
		G3_FAIL("994403==>%d, Fail", length);
		rc = G3_ERR_LENGTH;
	} else {
		// The wrapper adds its head to the ciphertext.
		wrapped = static_cast<uint8_t *>(KSAlloc(size_t(length) + G3_WRAP_HEAD_BYTES + 1));
		if (wrapped)
			std::memcpy(wrapped, compressed, size_t(length));
		// Encryption works in place and updates length to the wrapped size.
		if (!wrapped || g3api_encrypt_feature(wrapped, &length, 0) != 0) {
			G3_FAIL("994404==>Fail");
			rc = G3_ERR_MEMORY;
			KSFree(wrapped);
			wrapped = nullptr;
		}
	}
	g3_free_features(copy);
	KSFree(compressed);
	if (rc != 0) {
		G3_FAIL("993402==>%d", rc);
		G3_TRACE("9934FE==>%d", rc);
		return rc;
	}
	G3_TRACE("9944FF==>");
	// On success the KSAlloc buffer passes to the caller. The reference is released, so a second
	// export returns kNoReference; on failure the reference is kept.
	blob->data = wrapped;
	blob->length = length;
	g3_free_features(g_fixed_pattern_ref);
	g_fixed_pattern_ref = nullptr;
	g_fixed_pattern_enable = 0;
	G3_TRACE("993403==>%d", length);
	G3_TRACE("9934FF==>%d", rc);
	return 0;
}

void g3api_set_finger_on(uint8_t on)
{
	G3_TRACE("993701==>%d", on);
	g_finger_on_state = on;
}

void g3api_finger_off(void)
{
	G3_TRACE("996001==>");
	G3_TRACE("995801==>");
	// Frees the kept image and its features and zeroes its size, ready for the next finger.
	G3FreeImage(g_max_img);
	g_max_img = nullptr;
	g_max_img_width = 0;
	g_max_img_height = 0;
	g3_free_features(g_max_img_feat);
	g_max_img_feat = nullptr;
	G3_TRACE("9958FF==>");
	G3_TRACE("9960FF==>");
}

int g3api_disable_easy_mode(const _verify_init_ *init)
{
	G3_TRACE("993901==>");
	if (!init || init->template_count < 0 || (init->template_count && (!init->templates || !init->template_lengths)))
		return G3_ERR_NULL_ARGUMENT;
	for (int i = 0; i < init->template_count; ++i) {
		uint8_t *templ = init->templates[i];
		const int length = init->template_lengths[i];
		// Invalid entries are logged and skipped, not treated as errors.
		if (!templ || length <= 0 || length > G3_MAX_TEMPLATE_BYTES) {
			G3_FAIL("993902==>%d,%d", i, length);
			continue;
		}
		Unpacked u;
		uint8_t counter = 0;
		int rc = g3_unpack_enroll_template(&u.e, templ, length, &counter);
		if (rc != 0) {
			G3_FAIL("993903==>Fail %d", rc);
			G3_TRACE("9939FE==>%d", rc);
			return rc;
		}
		uint8_t *packed = nullptr;
		int packedLength = 0;
		const uint8_t none = 0;
		// Repacks each template with a zero counter byte.
		rc = g3_pack_enroll_template(u.e, &packed, &packedLength, &none);
		if (rc != 0 || !packed) {
			KSFree(packed);
			rc = rc ? rc : G3_ERR_GENERAL;
			G3_FAIL("993904==>%d ,Fail", rc);
			G3_TRACE("9939FE==>%d", rc);
			// An unpack or pack failure stops the loop, so templates before it stay rewritten.
			return rc;
		}
		// The caller's buffer is only known to hold its old length.
		if (packedLength <= length) {
			std::memcpy(templ, packed, size_t(packedLength));
			init->template_lengths[i] = packedLength;
		} else {
			G3_FAIL("993902==>%d,%d", i, packedLength);
		}
		KSFree(packed);
	}
	G3_TRACE("9939FF==>");
	return 0;
}

int g3api_algo_check_enroll_template(const uint8_t *templ, int length)
{
	G3_TRACE("993001==>");
	if (!templ || length <= 0 || length > G3_MAX_TEMPLATE_BYTES) {
		G3_FAIL("993002==>%d", length);
		return G3_ERR_LENGTH;
	}
	Unpacked u;
	// The result is just whether the template unpacks; the unpacked features are freed on return.
	const int rc = g3_unpack_enroll_template(&u.e, templ, length, nullptr);
	G3_TRACE("9930FF==>%d", rc);
	return rc;
}

int g3api_evaluate_enroll_quality(const uint8_t *templ, int length, int *area, int *spread, int *enrolled_area)
{
	if (!templ || !area || !spread || !enrolled_area) {
		G3_FAIL("994501==>%d", G3_ERR_NULL_ARGUMENT);
		return G3_ERR_NULL_ARGUMENT;
	}
	Unpacked u;
	const int rc = g3_unpack_enroll_template(&u.e, templ, length, nullptr);
	if (rc != 0) {
		G3_FAIL("994502==>Fail %d", rc);
		return rc;
	}
	int sum = 0, largest = 0;
	for (int i = 0; i < u.e->feature_count; ++i) {
		const g3_feature *f = u.e->features[i];
		if (!f)
			continue;
		const int usable = f->keypoint_count - revokedCount(f);
		sum += usable;
		largest = usable > largest ? usable : largest;
	}
	*area = sum * 100 / kFullArea;
	*spread = sum > 0 ? largest * 100 / sum : largest;
	*enrolled_area = g3_enroll_area(u.e);
	G3_TRACE("994503==>%d %d %d", *area, *spread, *enrolled_area);
	G3_TRACE("9945FF==>%d", 0);
	return 0;
}

int g3api_algo_match_two_image(const uint8_t *image1, int width1, int height1, const uint8_t *image2, int width2,
			       int height2, int *score, int *shift_x, int *shift_y, int *rotation)
{
	if (!g_opt)
		return G3_ERR_STATE;
	g3_feature *reference = nullptr, *probe = nullptr;
	int rc = g3_extract_pixels(image1, width1, height1, &reference, g_opt);
	// A general failure passes through; any other failure extracting the first image gives -1, the
	// second -2, and a failed match -3.
	if (rc != 0)
		return rc == G3_ERR_GENERAL ? G3_ERR_GENERAL : -1;
	rc = g3_extract_pixels(image2, width2, height2, &probe, g_opt);
	if (rc != 0) {
		g3_free_features(reference);
		return rc == G3_ERR_GENERAL ? G3_ERR_GENERAL : -2;
	}
	g3_match_detail detail{};
	int32_t matched = 0;
	rc = g3_match(reference, probe, g_opt, &detail, &matched);
	if (rc == 0) {
		// Each output is optional and written only when the match succeeds.
		if (score)
			*score = matched;
		if (shift_x)
			*shift_x = detail.shift_x;
		if (shift_y)
			*shift_y = detail.shift_y;
		if (rotation)
			*rotation = detail.rotation;
	}
	g3_free_match_detail(&detail);
	g3_free_features(reference);
	g3_free_features(probe);
	return rc == 0 ? 0 : -3;
}

} // extern "C"
