// Verification: loading the enrolled templates, making the encrypted probe,
// the decision over the loaded fingers and the learning of the matched one.
#include <cstring>

#include "G3AlgoState.h"
#include "G3AlgoTrace.h"
#include "G3DecisionData.h"
#include "G3EnrollDb.h"
#include "G3SensorOptions.h"
#include "G3EntryServices.h"
#include "G3TemplateCipher.h"
#include "ZediG3AlgorithmAPI.h"
#include "g3_extract.h"
#include "g3_feature_codec.h"
#include "g3_match.h"
#include "g3_merge.h"
#include "g3_persist.h"
#include "g3_spd.h"

namespace {

// Sets the limit on each image side: extraction rejects a width or height outside 1..1024 with
// -1008.
constexpr int kMaxImageSide = 1024;
constexpr int kMaxProbeBytes = 40960;
// Templates at most this long are loaded.
constexpr int kMaxTemplateBytes = 0x46000;
// Covers the wrapper's 4-byte head plus the marker byte, the same n + 5 that g3api_encrypt_feature
// produces.
constexpr int kWrapExtraBytes = 5;

// Learning switches of the verification (fixed in this build).
constexpr int kLearning = 2;
constexpr int kLearningKind = 1;

using zedi::copyImage;
using zedi::entryServices;
using zedi::extractFromPixels;

// With the constants above this is always true, so learning is gated only by the checks in
// g3_verify_one_finger.
bool learningEnabled()
{
	return kLearning > 0 && (kLearningKind == 1 || kLearningKind == 3);
}

// The template, compressed, stays below the sensor type's size limit.
bool templateFits(const g3_enroll_feature *enrolled)
{
	// Asks the compressor only for the length, passing no output container. A template exactly at
	// opt_max_template_size does not fit.
	int length = 0;
	if (g3_compress_enroll_feature(enrolled, nullptr, &length, g_opt) != 0)
		return false;
	return length < g_opt->opt_max_template_size;
}

// Compresses the feature and wraps it with the probe key into out (capacity
// bytes). 0 with *length set, or the failing step's code.
int wrapProbe(const g3_feature *feature, uint8_t *out, int capacity, int *length, const char *codes[4])
{
	*length = 0;
	// codes[0..3] name the trace for a compression, capacity, size or wrap failure, in that order.
	// Every path, whether it succeeds or fails, zeroes and frees compressed at the end.
	uint8_t *compressed = nullptr;
	int n = 0;
	if (g3_compress_feature(feature, &compressed, &n, g_opt) != 0 || !compressed) {
		KSFree(compressed);
		G3_FAIL("%s==>Fail", codes[0]);
		return -1010;
	}
	int rc = 0;
	// The comparison is made in 64 bits so that n + 5 cannot overflow. For example, capacity 1000
	// admits compressed probes of at most 995 bytes.
	if (int64_t(capacity) < int64_t(n) + kWrapExtraBytes) {
		G3_FAIL("%s=>Fail!", codes[1]);
		rc = -1028;
	} else if (n < 1 || n > kMaxProbeBytes) {
		G3_FAIL("%s==>Fail", codes[2]);
		rc = -1008;
	} else {
		// Wrapped in place in a buffer with room for the wrapper's head.
		auto *buffer = static_cast<uint8_t *>(KSAlloc(size_t(n) + kWrapExtraBytes));
		int wrapped = n;
		if (!buffer) {
			rc = -1009;
		} else {
			std::memcpy(buffer, compressed, size_t(n));
			if (g3api_encrypt_feature(buffer, &wrapped, 0) != 0 || wrapped > capacity) {
				rc = -1009;
			} else {
				std::memcpy(out, buffer, size_t(wrapped));
				*length = wrapped;
			}
			std::memset(buffer, 0, size_t(n) + kWrapExtraBytes);
			KSFree(buffer);
		}
		if (rc != 0)
			G3_FAIL("%s==>Fail", codes[3]);
	}
	std::memset(compressed, 0, size_t(n));
	KSFree(compressed);
	return rc;
}

// Resets all four maximum-image globals together, so later code that tests g_max_img sees neither
// an image nor a stale feature.
void releaseMaxImage()
{
	G3FreeImage(g_max_img);
	g_max_img = nullptr;
	g_max_img_width = 0;
	g_max_img_height = 0;
	g3_free_features(g_max_img_feat);
	g_max_img_feat = nullptr;
}

// Folds the image into the maximum image, or restarts it from the image.
int maintainMaxImage(const _extract_info *info)
{
	// In accumulate mode with no image yet, only the stale feature is dropped. Nothing is started,
	// so no maximum feature is produced.
	if (info->max_image_accumulate) {
		if (!g_max_img) {
			g3_free_features(g_max_img_feat);
			g_max_img_feat = nullptr;
			return 0;
		}
		// Only an image of the size that started it can be folded in.
		if (g_max_img_width != info->width || g_max_img_height != info->height)
			return -1008;
		// Takes the maximum of each pixel: a stored 80 and a new 120 become 120. Features are then
		// extracted again from the merged pixels.
		const size_t n = size_t(info->width) * size_t(info->height);
		uint8_t *dst = g_max_img[0];
		for (size_t i = 0; i < n; ++i)
			if (info->image[i] > dst[i])
				dst[i] = info->image[i];
		g3_free_features(g_max_img_feat);
		g_max_img_feat = nullptr;
		if (extractFromPixels(dst, info->width, info->height, &g_max_img_feat) != 0) {
			G3_FAIL("992309==>Fail");
			return -1019;
		}
		G3_TRACE("9923A02==>%d %d", g_max_img_feat->keypoint_count, g_max_img_feat->quality);
		return 0;
	}
	// A restart stores a copy of the image but leaves g_max_img_feat null until a later
	// accumulating call extracts one. Until then the second pass in g3api_verify is skipped.
	releaseMaxImage();
	g_max_img = copyImage(info->image, info->width, info->height);
	if (!g_max_img)
		return -1019;
	g_max_img_width = info->width;
	g_max_img_height = info->height;
	return 0;
}

// Optional probe filters: keypoints that repeat the previous probe, and
// keypoints on persistent sensor edges. Both are off unless configured.
void filterProbe(const g3_feature *probe)
{
	// The clone is taken before filtering, so the next call compares against this probe as it
	// arrived. The reference is replaced only when the clone succeeds, and on the first call
	// nothing is filtered.
	if (g_fixed_pattern_enable) {
		g3_feature *copy = g3_clone_features(probe);
		if (g_fixed_pattern_ref && copy) {
			int share = 0;
			g3_fix_pattern_finder(g_fixed_pattern_ref, const_cast<g3_feature *>(probe), g_opt, &share);
		}
		if (copy) {
			g3_free_features(g_fixed_pattern_ref);
			g_fixed_pattern_ref = copy;
		}
	}
	// Runs only when the persistent-defect record is ready and carries a mask; the mask's map size
	// is passed along with it.
	if (g_spd_info && g_spd_info->ready && g_spd_info->mask_image)
		g3_revoke_features_by_spd_mask(g_spd_info->mask_image, g_spd_info->map_width, g_spd_info->map_height,
					       const_cast<g3_feature *>(probe));
}

void noMatchOutputs(_verify_info_ *info)
{
	info->updated_length = 0;
	info->score = 0;
	info->matched_finger = -1;
	info->template_updated = 0;
}

} // namespace

extern "C" {

// previous_count is left alone, so the match order in g_match_index_array survives a clear.
void g3api_clear_enroll_db(void)
{
	// Entries past the count are empty; every entry is released all the same.
	for (int i = 0; i < G3_MAX_TEMPLATES; ++i) {
		g3_free_enroll_feature(g_g3_enroll_db.templates[i]);
		g_g3_enroll_db.templates[i] = nullptr;
		g_g3_enroll_db.easy_mode[i] = 0;
	}
	g_g3_enroll_db.count = 0;
}

int g3api_verify_init(const _verify_init_ *init)
{
	G3_TRACE("991801==>");
	if (!init)
		return -1007;
	// Requires the initialised state, so calling this again without g3api_verify_uninit returns
	// -1022.
	if (g_g3_algo_api_state != G3_STATE_INITIALISED)
		return -1022;
	if (init->template_count > G3_MAX_TEMPLATES || init->template_count < 0)
		return -1024;
	if (init->template_count > 0 && (!init->templates || !init->template_lengths))
		return -1007;
	g3api_clear_enroll_db();
	// The match order is reset to 0, 1, 2 … only when the template count differs from the last
	// load. Loading the same count keeps the order that earlier matches built.
	if (init->template_count != g_g3_enroll_db.previous_count) {
		g_g3_enroll_db.previous_count = init->template_count;
		for (int i = 0; i < G3_MAX_TEMPLATES; ++i)
			g_match_index_array[i] = i;
	}
	for (int i = 0; i < init->template_count; ++i) {
		const uint8_t *wrapped = init->templates[i];
		const int length = init->template_lengths[i];
		// A bad slot stays null but is still counted, so every finger keeps its slot number.
		// g3api_verify skips null slots.
		if (!wrapped || length <= 0 || length > kMaxTemplateBytes) {
			G3_TRACE("991802==>%d,%d", i, length);
			continue;
		}
		g3_enroll_feature *entry = nullptr;
		const int rc = g3_unpack_enroll_template(&entry, wrapped, length, &g_g3_enroll_db.easy_mode[i]);
		// Memory running out fails the load; any other failure only empties
		// the entry.
		if (rc == -1009 || rc == -1000) {
			g3_free_enroll_feature(entry);
			G3_FAIL("991803==>Fail %d", rc);
			g3api_clear_enroll_db();
			G3_FAIL("9918FE==>%d", rc);
			return -1009;
		}
		if (rc != 0) {
			g3_free_enroll_feature(entry);
			g_g3_enroll_db.easy_mode[i] = 0;
			G3_TRACE("991802==>%d,%d", i, rc);
			continue;
		}
		g_g3_enroll_db.templates[i] = entry;
	}
	g_g3_enroll_db.count = init->template_count;
	g_g3_algo_api_state = G3_STATE_VERIFYING;
	G3_TRACE("9918FF==>%d", init->template_count);
	return 0;
}

int g3api_verify_uninit(void)
{
	if (g_g3_algo_api_state != G3_STATE_VERIFYING)
		return -1022;
	g3api_clear_enroll_db();
	g_g3_algo_api_state = G3_STATE_INITIALISED;
	return 0;
}

int g3api_extract_feature(_extract_info *info)
{
	if (!info)
		return -1007;
	// Cleared first, so every later error return reports zero feature bytes.
	info->feature_length = 0;
	if (!info->image || !info->feature)
		return -1007;
	// Before initialisation there is no option record to extract with.
	if (!g_opt)
		return -1022;
	if (info->width <= 0 || info->height <= 0 || info->width > kMaxImageSide || info->height > kMaxImageSide)
		return -1008;
	if (info->feature_capacity <= 0)
		return -1028;
	const int ready = g3_option_extraction_ready(g_opt);
	if (ready != 0)
		return ready;
	G3_TRACE("992301s1==>%d %d %d %d", info->width, info->height, g_opt->opt_resample_scale,
		 g_opt->opt_boundary_code);
	if (g_opt->opt_sensor_type == 23 && g_opt->opt_resample_scale == 1330 && g_opt->opt_boundary_code == 0 &&
	    (info->width != 151 || info->height != 38)) {
		G3_FAIL("992301s2==>SRZ para setting error");
		return -1028;
	}
	g3_feature *feature = nullptr;
	const int extracted = extractFromPixels(info->image, info->width, info->height, &feature);
	if (extracted != 0) {
		G3_FAIL("992302==>Fail");
		return extracted;
	}
	G3_TRACE("992303==>%d %d", feature->keypoint_count, feature->quality);
	if (zedi::fingerAbsent(feature, g_opt)) {
		G3_FAIL("992302==>no finger %d", feature->percentage);
		g3_free_features(feature);
		return -1019;
	}
	static const char *probeCodes[4] = { "992304", "992306", "992307", "992308" };
	int rc = wrapProbe(feature, info->feature, info->feature_capacity, &info->feature_length, probeCodes);
	g3_free_features(feature);
	if (rc != 0)
		return rc;
	// The maximum-image work runs only when max_image_enable is exactly 1. By this point the probe
	// is already written to info->feature.
	if (info->max_image_enable != 1)
		return 0;
	rc = maintainMaxImage(info);
	if (rc != 0)
		return rc;
	if (g_max_img && info->max_image)
		std::memcpy(info->max_image, g_max_img[0], size_t(info->width) * size_t(info->height));
	if (info->max_feature && g_max_img_feat && info->max_feature_out) {
		static const char *maxCodes[4] = { "992310", "992311", "992312", "992313" };
		// Uses the same capacity and probe key as the main feature. A failure here returns an
		// error even though info->feature is already filled.
		rc = wrapProbe(g_max_img_feat, info->max_feature_out, info->feature_capacity, &info->max_feature_length,
			       maxCodes);
		if (rc != 0)
			return rc;
	}
	G3_TRACE("9923FF==>%d", info->feature_length);
	return 0;
}

int g3_verify_one_finger(g3_feature *probe, g3_enroll_feature *enrolled, int *learned, int learning_allowed,
			 int *score)
{
	if (!probe || !enrolled || !learned || !score)
		return -1007;
	*learned = 0;
	*score = 0;
	g3_match_detail_list *list = g3_alloc_match_detail_list(enrolled->feature_count);
	if (!list)
		return -1009;
	int s = 0;
	int rc = entryServices().matchEnroll(enrolled, probe, list, g_opt, &s);
	if (rc != 0) {
		G3_FAIL("9919FE==>Failed");
		g3_free_match_detail_list(list);
		return rc;
	}
	// Under either of these options, a match whose area_percent is below opt_min_area_percent
	// scores 0.
	if ((g_opt->opt_wet_to_normal_active == 1 || g_opt->opt_resample_scale == 1330) &&
	    list->area_percent < g_opt->opt_min_area_percent)
		s = 0;
	if (g_opt->opt_score_normalize == 1)
		s = g3_normalize_score(s, g_learning_policy[0], g_opt->opt_normalize_base);
	*score = s;
	// Learning requires all of the following: learning is on, area_percent is under
	// opt_learning_area_limit, learning_allowed is exactly 1, the score exceeds
	// g_learning_policy[4] and the compressed template still fits.
	if (learningEnabled() && list->area_percent < g_opt->opt_learning_area_limit && learning_allowed == 1 &&
	    int(g_learning_policy[4]) < s && templateFits(enrolled)) {
		const int learnt = entryServices().learning(enrolled, list, g_opt);
		if (learnt == 0) {
			*learned = 1;
		} else if (learnt != -1003) {
			// A learning that failed part-way is an error; nothing learned
			// (-1003) leaves the comparison as it was.
			G3_FAIL("991906==>%d ,Fail", learnt);
			rc = learnt;
		} else {
			G3_TRACE("991906==>%d ,Fail", learnt);
		}
	}
	g3_free_match_detail_list(list);
	G3_TRACE("9919FF==>%d", s);
	return rc;
}

// Returns 0 on a match. It returns 104 when no finger matches or when the probe pointer or finger
// index is unusable; unpack and matching errors return their own codes.
int g3api_verify(_verify_info_ *info)
{
	G3_TRACE("992001==>");
	if (!info)
		return -1007;
	if (g_g3_algo_api_state != G3_STATE_VERIFYING)
		return -1022;
	// These are reset before the input checks, so early returns never carry a previous call's
	// second-pass flag or queue finger.
	info->second_pass_matched = 0;
	info->queue_finger = -1;
	if (!info->probe) {
		G3_FAIL("992002==>NULL");
		noMatchOutputs(info);
		return 104;
	}
	if (info->finger_index < -1 || info->finger_index >= G3_MAX_TEMPLATES) {
		G3_FAIL("992003==>%d", info->finger_index);
		noMatchOutputs(info);
		return 104;
	}
	g3_feature *probe = nullptr;
	int rc = info->probe_size > 0 ? g3_unpack_verify_template(&probe, info->probe, info->probe_size) : -1008;
	if (rc != 0 || !probe) {
		g3_free_features(probe);
		rc = rc != 0 ? rc : -1027;
		G3_FAIL("992004==>%d, Fail", rc);
		noMatchOutputs(info);
		return rc;
	}
	filterProbe(probe);
	g_opt->opt_decision_word5 = g_learning_policy[5];
	g3_revise_response(probe, g_opt);

	// The same g_learning_policy[0] is passed to score normalisation in g3_verify_one_finger.
	const int threshold = g_learning_policy[0];
	const int count = g_g3_enroll_db.count;
	bool learnedFinger[G3_MAX_TEMPLATES] = {};
	int bestScore[2] = { 0, 0 };
	int matched = -1;
	int queueFinger = -1;
	int queueScore = 0;
	// Pass 0 matches the probe. Pass 1 matches the maximum-image feature instead, and runs only
	// when pass 0 found no match, second_pass is at least 1 and that feature exists.
	for (int pass = 0; pass < 2 && matched < 0; ++pass) {
		g3_feature *passProbe = probe;
		if (pass == 1) {
			if (info->second_pass < 1)
				break;
			if (!g_max_img_feat) {
				G3_TRACE("992009a==>");
				break;
			}
			passProbe = g_max_img_feat;
		}
		int best = -1;
		for (int i = 0; i < count && i < G3_MAX_TEMPLATES; ++i) {
			// Fingers are tried in the order held in g_match_index_array, not by slot number.
			// finger_index -1 tries every finger; any other value tries only that slot.
			const int f = g_match_index_array[i];
			if (f < 0 || f >= G3_MAX_TEMPLATES || !g_g3_enroll_db.templates[f]) {
				G3_TRACE("992010==>Fail");
				continue;
			}
			if (info->finger_index != -1 && f != info->finger_index) {
				G3_TRACE("992011==>%d %d", f, info->finger_index);
				continue;
			}
			int s = 0;
			int learned = 0;
			rc = g3_verify_one_finger(passProbe, g_g3_enroll_db.templates[f], &learned,
						  info->learning_allowed, &s);
			// Any matching or learning error ends the whole verification, not just the scan of
			// this finger.
			if (rc != 0) {
				G3_FAIL("9920FE==>%d", rc);
				noMatchOutputs(info);
				g3_free_features(probe);
				return rc;
			}
			// Learning can change the in-memory template of any finger scanned, matched or not.
			// Only the matched finger's template is packed below.
			if (learned)
				learnedFinger[f] = true;
			// The first finger reaching the highest qualifying score wins.
			if (s >= threshold && s > bestScore[pass])
				best = f;
			if (s > bestScore[pass])
				bestScore[pass] = s;
			// A score of at least three times opt_match_threshold stops the scan early; with a
			// threshold of 50, a score of 150 ends it.
			if (int64_t(s) >= 3 * int64_t(g_opt->opt_match_threshold))
				break;
		}
		if (best >= 0) {
			if (g_verify_queue_enable && g_queue_list)
				add_queue(&g_queue_list[best], passProbe);
			// The winner is passed to SortMatchingIndex, which updates the match order used by
			// later calls.
			SortMatchingIndex(g_match_index_array, count, best);
			matched = best;
			if (pass == 1)
				info->second_pass_matched = 1;
			break;
		}
		// Without a match, the probe queue is consulted when second_pass is at least 1. A queue
		// hit is recorded and the probe joins that finger's queue, but the decision stays 104.
		if (g_verify_queue_enable && g_queue_list && info->second_pass >= 1) {
			int32_t qf = -1;
			int32_t qs = 0;
			if (queue_match(passProbe, &qf, &qs) == 0 && qf >= 0 && qf < G3_MAX_TEMPLATES) {
				queueFinger = qf;
				queueScore = qs;
				add_queue(&g_queue_list[qf], passProbe);
			}
		}
	}
	info->second_pass_score = bestScore[1];
	info->queue_finger = queueFinger;
	int decision = 104;
	if (matched >= 0) {
		info->template_updated = learnedFinger[matched] ? 1 : 0;
		info->matched_finger = matched;
		// The reported score is the best from pass 0 even when pass 1 matched; the best from pass
		// 1 goes to second_pass_score.
		info->score = bestScore[0];
		decision = 0;
	} else {
		// No template is handed out without a match.
		info->template_updated = 0;
		info->matched_finger = queueFinger;
		// A queue hit reports its finger with a shifted score: threshold 500 and queue score 300
		// give 500 + 300 - 400 = 400.
		info->score = queueFinger < 0 ? bestScore[0] : g_opt->opt_match_threshold + queueScore - 400;
	}
	G3_TRACE("992016==>%d %d %d %d %d", decision, info->matched_finger, info->score, info->template_updated,
		 info->second_pass_score);
	g3_free_features(probe);
	info->updated_length = 0;
	if (decision == 0 && info->template_updated) {
		uint8_t *packed = nullptr;
		int length = 0;
		const int packedRc = g3_pack_enroll_template(g_g3_enroll_db.templates[matched], &packed, &length,
							     &g_g3_enroll_db.easy_mode[matched]);
		// info->updated_template must hold up to kMaxTemplateBytes. A longer packed template is
		// not copied, and the match still stands.
		if (packedRc == 0 && packed && info->updated_template && length > 0 && length <= kMaxTemplateBytes) {
			std::memcpy(info->updated_template, packed, size_t(length));
			info->updated_length = length;
			G3_TRACE("992019==>%d", length);
		} else {
			// The match stands; only the template update is dropped.
			G3_FAIL("992018==>%d ,Fail", packedRc);
			info->template_updated = 0;
		}
		// packed is null here when packing failed, because *out is set only on success.
		KSFree(packed);
	}
	return decision;
}

} // extern "C"
