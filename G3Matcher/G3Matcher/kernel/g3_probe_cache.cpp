/*
 * Keeps a short list of recent probes of one finger, uniting each new probe into every cached
 * probe it matches and later learning cached probes into the template. g3_cache_add matches the
 * probe against each cached entry and unites it into those reaching opt_match_threshold; it then
 * bridges the other matched entries into the best one and sorts the entries by score. When nothing
 * matched, a clone of the probe goes to the front and entries are dropped from the back to stay
 * under limit. Every exit of g3_cache_add passes through finish, which compacts out null slots.
 */
#include "g3_probe_cache.h"

#include <cstring>

#include "g3_base.h"
#include "g3_learn.h"
#include "g3_match.h"
#include "g3_merge.h"
#include "g3_pair.h"

namespace {

struct Saved {
	int32_t x, y;
	int16_t angle;
};

// Compacts non-null entries to the front in their order and nulls the tail.
void squeeze(g3_enroll_feature *cache)
{
	int kept = 0;
	for (int i = 0; i < cache->feature_count; ++i)
		if (cache->features[i])
			cache->features[kept++] = cache->features[i];
	for (int i = kept; i < cache->feature_count; ++i)
		cache->features[i] = nullptr;
	cache->feature_count = kept;
}

// ref_count is a uint8_t used as a signed byte and capped at 127: 125 raised by 4 gives 127.
void raiseRef(g3_keypoint *k, int step)
{
	if (!k)
		return;
	int v = int8_t(k->ref_count) + step;
	if (v > 127)
		v = 127;
	k->ref_count = uint8_t(int8_t(v));
}

// A detail record whose arrays _g3_match fills; freed with freeDetail.
struct Detail {
	g3_match_detail d{};
	~Detail() { g3_free_match_detail(&d); }
};

// Quick match of cached probe i (reference) against a clone of the probe
// that borrows its pixels; unites the clone into i when it reaches the
// threshold. The match's code, with *score set.
int matchIntoCached(g3_feature **cached, const g3_feature *probe, const g3_option *opt, int32_t *score)
{
	// Matching and uniting work on a clone, so the probe's keypoints are not changed here; the
	// clone borrows probe->image, which is cleared again before the free so the probe keeps its
	// pixels.
	g3_feature *clone = g3_clone_features(probe);
	if (!clone)
		return -1000;
	clone->image = probe->image;
	Detail detail;
	*score = 0;
	const int rc = _g3_match(*cached, clone, opt, &detail.d, 1, nullptr, nullptr, nullptr, score);
	if (rc == 0 && *score >= opt->opt_match_threshold) {
		increase_matched_ref(&detail.d);
		union_feature(cached, clone, &detail.d, 1, opt);
	}
	clone->image = nullptr;
	g3_free_features(clone);
	return rc;
}

// Matches j (probe) in full against b (reference) and, when they match,
// unites j into b. 0 with *united set, or the match's code.
int bridge(g3_feature **b, g3_feature **j, const g3_option *opt, bool *united)
{
	*united = false;
	g3_feature *other = *j;
	const int n = other->keypoint_count;
	// At least one slot is allocated so an empty j still gets a buffer; the snapshot lets a failed
	// match be undone.
	auto *saved = static_cast<Saved *>(KSCAlloc(size_t(n ? n : 1), sizeof(Saved)));
	if (!saved)
		return 0; // j is left alone
	for (int i = 0; i < n; ++i)
		saved[i] = { other->keypoints[i].x, other->keypoints[i].y, other->keypoints[i].angle };
	Detail detail;
	int32_t s = 0;
	const int rc = _g3_match(*b, other, opt, &detail.d, 0, nullptr, nullptr, nullptr, &s);
	if (rc == 0 && s >= opt->opt_match_threshold) {
		for (int p = 0; p < detail.d.count; ++p) {
			raiseRef(detail.d.reference_points[p], 1);
			// Probe-side points are credited four times as much as reference-side points.
			raiseRef(detail.d.probe_points[p], 4);
		}
		union_feature(b, other, &detail.d, 1, opt);
		// j now lives on inside b; its slot is nulled and squeeze closes the gap later.
		g3_free_features(other);
		*j = nullptr;
		*united = true;
	} else {
		// The count is rechecked in case the match changed it.
		for (int i = 0; i < n && i < other->keypoint_count; ++i) {
			other->keypoints[i].x = saved[i].x;
			other->keypoints[i].y = saved[i].y;
			other->keypoints[i].angle = saved[i].angle;
		}
	}
	KSFree(saved);
	return rc;
}

// Moves, position by position, the first probe of highest remaining score
// to the front; stops where no positive score is left.
void orderByScore(g3_enroll_feature *cache, int32_t *scores)
{
	for (int pos = 0; pos < cache->feature_count; ++pos) {
		int best = pos;
		for (int i = pos + 1; i < cache->feature_count; ++i)
			if (scores[i] > scores[best])
				best = i;
		// Unmatched entries score 0 and keep their order behind the matched ones: scores [0, 50,
		// 80] end as [80, 50, 0].
		if (scores[best] <= 0)
			return;
		g3_feature *moved = cache->features[best];
		const int32_t score = scores[best];
		for (int i = best; i > pos; --i) {
			cache->features[i] = cache->features[i - 1];
			scores[i] = scores[i - 1];
		}
		cache->features[pos] = moved;
		scores[pos] = score;
	}
}

int finish(g3_enroll_feature *cache, const g3_option *opt, int rc)
{
	squeeze(cache);
	g3_keep_feature_size(cache, opt);
	return rc;
}

} // namespace

extern "C" {

int g3_cache_add(g3_enroll_feature *cache, int limit, g3_feature *probe, const g3_option *opt)
{
	if (!cache || !probe || !opt || limit < 1 || limit > G3_MAX_SUB_FEATURES || cache->feature_count < 0 ||
	    cache->feature_count > G3_MAX_SUB_FEATURES || probe->keypoint_count < 0 ||
	    probe->keypoint_count > probe->capacity)
		return -1002;
	int32_t scores[G3_MAX_SUB_FEATURES] = {};
	int best = -1;
	int united = 0;
	int rc = 0;
	for (int i = 0; i < cache->feature_count; ++i) {
		if (!cache->features[i])
			continue;
		int32_t s = 0;
		rc = matchIntoCached(&cache->features[i], probe, opt, &s);
		if (rc != 0)
			return finish(cache, opt, rc);
		if (s < opt->opt_match_threshold)
			continue;
		scores[i] = s;
		// Ties go to the later entry because of >=.
		if (best < 0 || s >= scores[best])
			best = i;
		++united;
	}

	// The probe linked at least two cached entries, so the others are joined into the best one,
	// which takes over their scores.
	if (united >= 2) {
		for (int j = 0; j < cache->feature_count; ++j) {
			if (j == best || scores[j] <= 0 || !cache->features[j])
				continue;
			bool joined = false;
			rc = bridge(&cache->features[best], &cache->features[j], opt, &joined);
			if (rc != 0)
				return finish(cache, opt, rc);
			if (joined) {
				scores[best] += scores[j];
				scores[j] = 0;
			}
		}
	}

	// A probe that matched is kept only through its unions and is not cached itself.
	if (united >= 1) {
		orderByScore(cache, scores);
		return finish(cache, opt, rc);
	}

	g3_feature *front = g3_clone_features(probe);
	if (!front)
		return finish(cache, opt, -1000);
	squeeze(cache);
	while (cache->feature_count >= limit) {
		g3_free_features(cache->features[cache->feature_count - 1]);
		cache->features[--cache->feature_count] = nullptr;
	}
	for (int i = cache->feature_count; i > 0; --i)
		cache->features[i] = cache->features[i - 1];
	cache->features[0] = front;
	++cache->feature_count;
	return finish(cache, opt, rc);
}

int g3_cache_learning(g3_enroll_feature *templ, g3_enroll_feature *cache, const g3_option *opt)
{
	if (!templ || !cache || !opt || cache->feature_count > G3_MAX_SUB_FEATURES)
		return -1002;
	// An empty or negative count is reset to 0.
	if (cache->feature_count <= 0) {
		cache->feature_count = 0;
		return -1003;
	}
	for (int c = 0; c < cache->feature_count; ++c) {
		g3_feature *probe = cache->features[c];
		if (!probe)
			continue;
		int quickScore = 0;
		// A cheaper pass filters first; only probes reaching the threshold get a detail list and
		// the full match.
		if (_g3_match_enroll(templ, probe, nullptr, opt, 1, -1, &quickScore) != 0)
			return -1000;
		if (quickScore < opt->opt_match_threshold)
			continue;
		g3_match_detail_list *list = g3_alloc_match_detail_list(templ->feature_count);
		if (!list)
			return -1000;
		int fullScore = 0;
		if (g3_match_enroll(templ, probe, list, opt, &fullScore) != 0) {
			g3_free_match_detail_list(list);
			return -1000;
		}
		const int learning = fullScore >= opt->opt_match_threshold ? g3_learning(templ, list, opt) : -1003;
		g3_free_match_detail_list(list);
		// Running out of memory is an error, not "nothing learned".
		if (learning == -1000)
			return -1000;
		// At most one probe is learned per call; it leaves the cache and templ->attribute is
		// raised by one, stopping at 255.
		if (learning == 0) {
			g3_free_features(probe);
			cache->features[c] = nullptr;
			squeeze(cache);
			if (templ->attribute != 255)
				++templ->attribute;
			return 0;
		}
	}
	squeeze(cache);
	return -1003;
}

} // extern "C"
