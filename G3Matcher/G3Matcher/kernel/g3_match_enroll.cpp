/*
 * Matches a probe against each sub-feature of an enrolled template and sums the kept sub-scores
 * into one template score. Each sub-feature gets a fresh clone of the probe, which _g3_match
 * aligns while updating a shared byte per probe keypoint that records used pairs; a rejected
 * sub-match restores that array from a snapshot. Kept sub-matches then take the optional learned
 * correction from opt_match_predict over cell maps, have their overlap with other sub-matches
 * subtracted, and, when a list is given, hand their details and clones to it. MatchWork owns every
 * temporary, so each early return releases them.
 */
#include "g3_match.h"

#include <cstring>

#include "g3_base.h"
#include "g3_merge.h"
#include "g3_pair.h"
#include "g3_persist.h"
#include "g3_score.h"

#define MATCH_LOG(level, ...) output_log(level, ALGO_LOG_TAG, "g3_match", __func__, __LINE__, __VA_ARGS__)

namespace {

// Largest cell count allowed on either side of the prediction maps.
constexpr int kMaxMapSide = 255;

// One sub-feature's share of a template match.
struct SubMatch {
	g3_match_detail *detail;
	// Filled by the match when maps are in use; starts as all 0xFFFF.
	uint16_t **distance_map;
	g3_feature *clone;
	// Set only for sub-matches that passed the keypoint-count and floor tests; the scoring loop
	// reads only these.
	bool kept;
};

void freeDetail(g3_match_detail *d)
{
	if (!d)
		return;
	g3_free_match_detail(d);
	KSFree(d);
}

// A clone borrows the probe's pixels for the match; they are never its own.
void freeClone(g3_feature *clone)
{
	if (!clone)
		return;
	// Detaching the image first keeps g3_free_features from releasing the probe's pixels with the
	// clone.
	clone->image = nullptr;
	g3_free_features(clone);
}

// Everything one call holds; released on every way out.
struct MatchWork {
	uint8_t *work = nullptr;
	g3_extract_info *info = nullptr;
	uint16_t **response_map = nullptr;
	SubMatch *subs = nullptr;
	int count = 0;

	~MatchWork()
	{
		for (int j = 0; subs && j < count; ++j) {
			freeDetail(subs[j].detail);
			freeClone(subs[j].clone);
			G3FreeImage(subs[j].distance_map);
		}
		KSFree(subs);
		G3FreeImage(response_map);
		g3_free_extract_info(info);
		KSFree(work);
	}
};

// Drops what an earlier use of the list left in it.
void clearList(g3_match_detail_list *list)
{
	// Every slot below list->count is freed and nulled, so slots of sub-features not kept this
	// time read as null afterwards.
	for (int j = 0; j < list->count; ++j) {
		freeDetail(list->details[j]);
		list->details[j] = nullptr;
		g3_free_features(list->aligned_probes[j]);
		list->aligned_probes[j] = nullptr;
	}
}

int learnedCorrection(const g3_option &opt, g3_match_input &maps, int width, int height)
{
	// The status byte is set whenever the network ran. Mode 4 keeps only upward corrections and
	// mode 5 only downward ones; the other one becomes 0, i.e. no correction.
	int g = opt.opt_match_predict(&maps, width, height, opt.opt_match_weights);
	if (opt.opt_predict_status)
		*static_cast<uint8_t *>(opt.opt_predict_status) = 1;
	if (opt.opt_decision_mode == 4 && g < 0)
		g = 0;
	if (opt.opt_decision_mode == 5 && g > 0)
		g = 0;
	return g;
}

} // namespace

extern "C" {

int _g3_match_enroll(g3_enroll_feature *e, g3_feature *probe, g3_match_detail_list *list, const g3_option *option,
		     int quick, int predict_switch, int *score)
{
	if (!score)
		return -1002;
	*score = 0;
	if (!e || !probe || !option || e->feature_count < 0 || e->feature_count > G3_MAX_SUB_FEATURES ||
	    probe->keypoint_count < 0 || probe->keypoint_count > probe->capacity)
		return -1002;
	if (list && list->count < e->feature_count)
		return -1002;
	// Works on a local copy of the options.
	const g3_option opt = *option;
	// A probe without keypoints scores 0 with success, and the list is left as it was.
	if (probe->keypoint_count == 0)
		return 0;
	if (list)
		clearList(list);

	const int n = probe->keypoint_count;
	MatchWork w;
	// One block of three n-byte arrays: used pairs, the snapshot of used taken before each
	// sub-match, and marks of probe keypoints near a kept reference.
	w.work = static_cast<uint8_t *>(KSCAlloc(size_t(n), 3));
	if (!w.work)
		return -1000;
	uint8_t *used = w.work;
	uint8_t *saved = w.work + n;
	uint8_t *marks = w.work + 2 * n;

	// Extraction info is made only when the probe carries pixels.
	if (probe->image) {
		w.info = g3_create_extract_info(probe);
		if (!w.info)
			return -1000;
	}

	// Cell maps of the prediction network. A probe too small for one cell,
	// or with a grid larger than any map a record can carry, gets none.
	const int mapWidth = (int(probe->width) - 16) / 4;
	// E.g. a 160 x 120 probe gives 36 x 26 cells; any side under 20 pixels gives no cells and so
	// no maps.
	const int mapHeight = (int(probe->height) - 16) / 4;
	// Maps are built only when the decision mode is above 2 or a status byte is supplied.
	const bool wantMaps = opt.opt_decision_mode > 2 || opt.opt_predict_status;
	const bool withMaps = wantMaps && mapWidth > 0 && mapHeight > 0 && mapWidth <= kMaxMapSide &&
			      mapHeight <= kMaxMapSide;
	g3_match_input maps{};
	if (withMaps) {
		w.response_map = G3CAllocUShortImage(mapWidth, mapHeight);
		if (!w.response_map)
			return -1000;
		maps.response = w.response_map;
		// The probe's own maps go along only when they have the cell grid's
		// size; the network reads width x height cells of each.
		if (probe->mask_width == mapWidth && probe->mask_height == mapHeight) {
			maps.partial = probe->mask_map;
			maps.uniqueness = probe->uniqueness_map;
		}
	}

	w.count = e->feature_count;
	// At least one entry is allocated, so a template with no sub-features still gets a block.
	w.subs = static_cast<SubMatch *>(KSCAlloc(size_t(w.count ? w.count : 1), sizeof(SubMatch)));
	if (!w.subs)
		return -1000;

	for (int j = 0; j < e->feature_count; ++j) {
		SubMatch &sub = w.subs[j];
		g3_feature *reference = e->features[j];
		// A null sub-feature slot stays a zeroed SubMatch and is never kept.
		if (!reference)
			continue;
		sub.clone = g3_clone_features(probe);
		sub.detail = static_cast<g3_match_detail *>(KSAlloc(sizeof(g3_match_detail)));
		if (withMaps) {
			sub.distance_map = G3CAllocUShortImage(mapWidth, mapHeight);
			if (sub.distance_map)
				std::memset(sub.distance_map[0], 0xFF,
					    size_t(mapWidth) * size_t(mapHeight) * sizeof(uint16_t));
		}
		// A sub-feature left out for want of memory could turn a match
		// into a miss: that is an error, not a score.
		if (!sub.clone || !sub.detail || (withMaps && !sub.distance_map))
			return -1000;
		sub.clone->image = probe->image;

		// Snapshot of the used pairs, restored if this sub-match is rejected.
		std::memcpy(saved, used, size_t(n));
		maps.distance = sub.distance_map;
		int32_t s = 0;
		const int rc = _g3_match(reference, sub.clone, &opt, sub.detail, quick, used, w.info,
					 withMaps ? &maps : nullptr, &s);
		sub.clone->image = nullptr;
		if (rc != 0) {
			MATCH_LOG(ALGO_LOG_ERROR, "G300F1==>%d", rc);
			return rc;
		}
		MATCH_LOG(ALGO_LOG_TRACE, "G30001==>%d %d", s, probe->quality);

		// Kept when it has at least opt_min_keypoints pairs and reaches the sub-match floor; a
		// floor of 0 skips the score test.
		if (sub.detail->count >= opt.opt_min_keypoints &&
		    (opt.opt_submatch_floor == 0 || s >= opt.opt_submatch_floor)) {
			sub.detail->score = s;
			sub.kept = true;
			continue;
		}
		// Pairs of a rejected sub-match do not count as used.
		std::memcpy(used, saved, size_t(n));
		freeDetail(sub.detail);
		freeClone(sub.clone);
		G3FreeImage(sub.distance_map);
		// Zeroed so the destructor does not free the same pieces again.
		sub = SubMatch{};
	}

	int64_t total = 0, plain = 0;
	int32_t pairs = 0;
	for (int k = 0; k < e->feature_count; ++k) {
		SubMatch &sub = w.subs[k];
		if (!sub.kept)
			continue;
		const int f = sub.detail->score;
		int g = 0;
		// The correction applies only to sub-scores below the prediction ceiling, with a negative
		// switch, maps present and a network set.
		if (opt.opt_decision_mode > 2 && f < opt.opt_predict_ceiling && predict_switch < 0 && withMaps &&
		    opt.opt_match_predict) {
			maps.distance = sub.distance_map;
			g = learnedCorrection(opt, maps, mapWidth, mapHeight);
		}
		const int adjusted = g3_adjust_submatch_score(f, g, &opt);
		sub.detail->adjusted_score = adjusted;
		MATCH_LOG(ALGO_LOG_TRACE, "G30002==>%d %d %d", f, adjusted, g);

		// Marks accumulate over all kept sub-matches and feed area_percent.
		mark_nearby_feature(e->features[k], sub.clone, marks);
		// Overlap with other sub-matches is taken out of each term, so the total can go negative
		// and is clamped below.
		total += int64_t(adjusted) - sub.detail->overlap_score;
		plain += int64_t(f) - sub.detail->overlap_score;
		pairs += sub.detail->count - sub.detail->overlap_pairs;

		// Ownership of clone and detail moves to the list; pair_total is rewritten after each kept
		// sub-match and ends with the running pair sum.
		if (list) {
			list->aligned_probes[k] = sub.clone;
			list->details[k] = sub.detail;
			list->pair_total = pairs;
			sub.clone = nullptr;
			sub.detail = nullptr;
		}
		G3FreeImage(sub.distance_map);
		sub.distance_map = nullptr;
	}

	if (total < 0)
		total = 0;
	if (total > INT32_MAX)
		total = INT32_MAX;
	if (total > 0 && list) {
		const int whole = g3_feature_area(probe, nullptr);
		// E.g. 200 cells over the whole probe and 150 under marked keypoints give 75.
		list->area_percent = whole ? g3_feature_area(probe, marks) * 100 / whole : 0;
	}
	MATCH_LOG(ALGO_LOG_TRACE, "G300FF==>%d %d", int(plain), int(total));
	*score = int(total);
	return 0;
}

int g3_match_enroll(g3_enroll_feature *e, g3_feature *probe, g3_match_detail_list *list, const g3_option *opt,
		    int *score)
{
	// Full descriptor comparison with the learned correction enabled.
	return _g3_match_enroll(e, probe, list, opt, 0, -1, score);
}

int g3_match_enroll_quick(g3_enroll_feature *e, g3_feature *probe, g3_match_detail_list *list,
			  const g3_option *opt, int *score)
{
	return _g3_match_enroll(e, probe, list, opt, 1, -1, score);
}

int g3_match_enroll_perfect(g3_enroll_feature *e, g3_feature *probe, g3_match_detail_list *list,
			    const g3_option *opt, int predict_switch, int *score)
{
	return _g3_match_enroll(e, probe, list, opt, 0, predict_switch, score);
}

// With flag set, only b's sub-feature with the most valid keypoints is matched against a;
// otherwise every sub-feature of b is matched and the scores that reach the match threshold are
// added to *score.
int g3_compare_enroll(g3_enroll_feature *a, g3_enroll_feature *b, g3_match_detail_list *list, const g3_option *opt,
		      int *score, int flag)
{
	if (!a || !b || !opt || !score || b->feature_count < 0 || b->feature_count > G3_MAX_SUB_FEATURES)
		return -1002;
	if (flag) {
		if (a->feature_count <= 0 || b->feature_count <= 0)
			return 0;
		sort_enroll_features(b);
		int s = 0;
		const int rc = g3_match_enroll_quick(a, b->features[0], list, opt, &s);
		if (rc != 0)
			return rc;
		if (s >= opt->opt_match_threshold)
			*score = s;
		return 0;
	}
	for (int i = 0; i < b->feature_count; ++i) {
		if (!b->features[i])
			continue;
		int s = 0;
		const int rc = g3_match_enroll_quick(a, b->features[i], list, opt, &s);
		if (rc != 0)
			return rc;
		if (s >= opt->opt_match_threshold)
			*score += s;
	}
	return 0;
}

} // extern "C"
