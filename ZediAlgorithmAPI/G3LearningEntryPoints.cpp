/*
 * Learning entry points that refine packed enrolment templates with new fingerprints. Each call
 * unpacks a template or cache from a caller buffer, together with its counter byte. It then
 * matches probe features, extracted from images or unpacked from verify data, against it; the
 * matcher learns, merges or appends, and the result is repacked into the buffer through packInto.
 * Global state is read throughout: g_opt for thresholds and options, and the enrolment database in
 * g3api_learning. DecisionMode switches g_opt->opt_decision_mode for the length of a call. Holder
 * structs free library objects on every return path, and each entry checks g_opt before using it.
 */
#include <cstring>

#include "G3AlgoState.h"
#include "G3AlgoTrace.h"
#include "G3EnrollContext.h"
#include "G3EnrollDb.h"
#include "G3ExtraEntryPoints.h"
#include "G3PixelExtract.h"
#include "G3TemplateCipher.h"
#include "g3_enroll_env.h"
#include "g3_learn.h"
#include "g3_match.h"
#include "g3_merge.h"
#include "g3_pair.h"
#include "g3_probe_cache.h"

namespace {

// g3api_enroll_learning rejects a probe with this many keypoints or fewer as a bad image.
constexpr int kMinKeypoints = 10;
// Return codes for a missing probe, for learning that is not deferred or a limit out of range, and
// for a malformed cache record.
constexpr int kNoProbe = -1019;
constexpr int kNotDeferred = -1028;
constexpr int kBadCache = -1012;
// Highest limit g3api_cache_add accepts.
constexpr int kMaxCacheLimit = 64;
// Which learning road the decision data allows; this build keeps one.
constexpr int kNbl = 1;

// opt_decision_mode for the length of one call.
class DecisionMode {
public:
	// Requires g_opt to be non-null, so callers check it before constructing one. Copying is
	// deleted so the saved mode is restored exactly once.
	explicit DecisionMode(int mode) : saved_(g_opt->opt_decision_mode) { g_opt->opt_decision_mode = mode; }
	~DecisionMode() { g_opt->opt_decision_mode = saved_; }
	DecisionMode(const DecisionMode &) = delete;
	DecisionMode &operator=(const DecisionMode &) = delete;

private:
	int saved_;
};

// Holders that free their library object at scope end; a null member is passed to the free
// function as well.
struct Template {
	g3_enroll_feature *e = nullptr;
	~Template() { g3_free_enroll_feature(e); }
};
struct FeatureHolder {
	g3_feature *f = nullptr;
	~FeatureHolder() { g3_free_features(f); }
};
struct DetailList {
	g3_match_detail_list *l;
	// l is null when allocation fails; callers check it.
	explicit DetailList(int n) : l(g3_alloc_match_detail_list(n)) {}
	~DetailList() { g3_free_match_detail_list(l); }
};

int listSize(const g3_enroll_feature *e)
{
	// At least one entry, so an empty template still gets a usable detail list.
	return e->feature_count > 0 ? e->feature_count : 1;
}

// Packs the template over the caller's buffer; 0, the pack's code, or -1008
// when it would not fit.
int packInto(const g3_enroll_feature *e, uint8_t counter, uint8_t *buffer, int capacity, int *length)
{
	uint8_t *packed = nullptr;
	int n = 0;
	// The library allocates packed; counter is passed to the packer by address.
	int rc = g3_pack_enroll_template(e, &packed, &n, &counter);
	// On any failure the caller's buffer and *length keep their old contents.
	if (rc == 0 && (!packed || n <= 0 || n > capacity))
		rc = G3_ERR_LENGTH;
	if (rc == 0) {
		std::memcpy(buffer, packed, size_t(n));
		*length = n;
	}
	KSFree(packed);
	return rc;
}

bool imagesOk(const uint8_t *images, int width, int height, int count)
{
	// A count of 0 passes, so callers may process no images.
	return images && width > 0 && height > 0 && count >= 0;
}

const uint8_t *imageAt(const uint8_t *images, int width, int height, int i)
{
	// Images lie back to back, width*height bytes each; size_t arithmetic keeps large offsets from
	// overflowing int.
	return images + size_t(i) * size_t(width) * size_t(height);
}

// The learning steps of the accumulation loop for one extracted image P.
int accumulate(g3_enroll_feature *e, g3_feature **accumulated, g3_feature *p)
{
	g3_match_detail detail{};
	int32_t score = 0;
	// Three outcomes, in order. If P matches the running accumulated feature, it is merged into
	// it. Otherwise, if P matches the template, the template learns. Otherwise P is appended as a
	// new sub-feature while there is room.
	int rc = g3_match(*accumulated, p, g_opt, &detail, &score);
	if (rc != 0) {
		G3_FAIL("993104==>Fail %d", rc);
		g3_free_match_detail(&detail);
		return rc;
	}
	G3_TRACE("993105==>%d", score);
	if (score >= g_opt->opt_match_threshold) {
		rc = union_feature(accumulated, p, &detail, 1, g_opt);
		g3_free_match_detail(&detail);
		// Only codes below -999 from union_feature count as failure.
		if (rc < -999) {
			G3_FAIL("993106==>Fail %d", rc);
			return G3_ERR_GENERAL;
		}
		return 0;
	}
	g3_free_match_detail(&detail);
	DetailList list(listSize(e));
	if (!list.l)
		return G3_ERR_GENERAL;
	int templateScore = 0;
	rc = g3_match_enroll_quick(e, p, list.l, g_opt, &templateScore);
	if (rc != 0) {
		G3_FAIL("993107==>Fail %d", rc);
		return rc;
	}
	G3_TRACE("993108==>%d", templateScore);
	if (templateScore >= g_opt->opt_match_threshold) {
		rc = g3_learning(e, list.l, g_opt);
		// A learning failure is logged but not returned.
		if (rc != 0)
			G3_FAIL("993109==>Fail %d", rc);
		return 0;
	}
	// A full template drops P without error.
	if (e->feature_count >= G3_MAX_SUB_FEATURES)
		return 0;
	// As with the merge, only codes below -999 count as failure.
	if (g3_append_feature(&e, p) < -999) {
		G3_FAIL("993110==>Fail %d", G3_ERR_GENERAL);
		return G3_ERR_GENERAL;
	}
	rc = g3_keep_feature_size(e, g_opt);
	if (rc != 0)
		G3_FAIL("993111==>Fail %d", rc);
	return rc;
}

// Keeps the probe in the finger's cache when the cache record allows it;
// problems only log.
void learnIntoCache(g3_enroll_feature *finger, g3_cache_record *cache, int limit)
{
	// A zero count means there is nothing to learn from; the checks that follow reject a malformed
	// record, logging only.
	if (!cache || cache->cache_count == 0)
		return;
	if (cache->cache_count < 0) {
		G3_FAIL("995608==>Fail");
		return;
	}
	if (!cache->cache_data) {
		G3_FAIL("995609==>Fail");
		return;
	}
	if (cache->cache_length <= 0 || cache->cache_length > G3_CACHE_MAX_BYTES) {
		G3_FAIL("995610==>Fail");
		return;
	}
	Template c;
	uint8_t counter = 0;
	int rc = g3_unpack_enroll_template(&c.e, cache->cache_data, cache->cache_length, &counter);
	if (rc != 0) {
		G3_FAIL("995611==>Fail %d", rc);
		return;
	}
	G3_TRACE("995612==>%d %d %d %d", finger->attribute, limit, cache->cache_count, c.e->feature_count);
	// The cache is unpacked before this check, but only a finger whose attribute is below limit
	// learns from it.
	if (finger->attribute >= limit)
		return;
	g3_cache_learning(finger, c.e, g_opt);
	// An empty result leaves the record as it was.
	if (c.e->feature_count <= 0)
		return;
	int length = cache->cache_length;
	// Repacks into the same cache buffer, up to G3_CACHE_MAX_BYTES; the record's length and count
	// change only on success.
	rc = packInto(c.e, counter, cache->cache_data, G3_CACHE_MAX_BYTES, &length);
	if (rc != 0) {
		G3_FAIL("995613==>Fail %d", rc);
		return;
	}
	cache->cache_length = length;
	cache->cache_count = c.e->feature_count;
	G3_TRACE("995614==%d %d %d", rc, cache->cache_count, cache->cache_length);
}

} // namespace

extern "C" {

int g3api_try_match_learning(const uint8_t *images, int width, int height, int count, uint8_t *templ, int capacity,
			     int *length)
{
	G3_TRACE("993101==>");
	if (!templ || !length || !imagesOk(images, width, height, count))
		return G3_ERR_NULL_ARGUMENT;
	if (!g_opt)
		return G3_ERR_STATE;
	// Decision mode 1 for the whole call, restored on return.
	DecisionMode mode(1);
	Template t;
	uint8_t counter = 0;
	// templ is both input, *length bytes long, and output, up to capacity bytes.
	int rc = g3_unpack_enroll_template(&t.e, templ, *length, &counter);
	if (rc != 0) {
		G3_FAIL("993102==>Fail %d", rc);
		return rc;
	}
	for (int i = 0; i < count; ++i) {
		FeatureHolder probe;
		// Images whose extraction fails are skipped.
		if (g3_extract_pixels(imageAt(images, width, height, i), width, height, &probe.f, g_opt) != 0)
			continue;
		DetailList list(listSize(t.e));
		if (!list.l)
			return G3_ERR_GENERAL;
		int score = 0;
		rc = g3_match_enroll_quick(t.e, probe.f, list.l, g_opt, &score);
		if (rc != 0)
			return rc;
		G3_TRACE("993103==>%d", score);
		// The return value of g3_learning is ignored here.
		if (score >= g_opt->opt_match_threshold)
			g3_learning(t.e, list.l, g_opt);
	}
	// Repacked with the counter read at unpack time.
	rc = packInto(t.e, counter, templ, capacity, length);
	if (rc != 0)
		G3_FAIL("993104==>Fail %d", rc);
	else
		G3_TRACE("993105==>%d", *length);
	G3_TRACE("9931FF==>%d", rc);
	return rc;
}

int g3api_append_image_into_template(const uint8_t *images, int width, int height, int count, uint8_t *templ,
				     int capacity, int *length)
{
	if (!templ || !length || !imagesOk(images, width, height, count))
		return G3_ERR_NULL_ARGUMENT;
	if (!g_opt)
		return G3_ERR_STATE;
	DecisionMode mode(1);
	Template t;
	uint8_t counter = 0;
	int rc = g3_unpack_enroll_template(&t.e, templ, *length, &counter);
	G3_TRACE("993102==>%d", rc);
	if (rc != 0)
		return rc;
	FeatureHolder accumulated;
	int first = 0;
	// The first image that yields features seeds the accumulated feature. Earlier failures are
	// skipped, and if no image yields features the call returns G3_ERR_TEMPLATE_INVALID.
	for (; first < count && !accumulated.f; ++first)
		g3_extract_pixels(imageAt(images, width, height, first), width, height, &accumulated.f, g_opt);
	if (!accumulated.f)
		return G3_ERR_TEMPLATE_INVALID;
	// Starts at the seed image itself, so that image is extracted again and matched against its
	// own features. Past the seed, any failed extraction aborts the call and leaves the template
	// buffer unchanged.
	for (int i = first - 1; i < count; ++i) {
		FeatureHolder p;
		rc = g3_extract_pixels(imageAt(images, width, height, i), width, height, &p.f, g_opt);
		if (rc != 0 || !p.f) {
			if (rc < -999)
				G3_FAIL("993103==>Fail %d", rc);
			else
				G3_FAIL("993103x1==>Fail");
			return G3_ERR_GENERAL;
		}
		rc = accumulate(t.e, &accumulated.f, p.f);
		if (rc != 0)
			return rc;
	}
	DetailList list(listSize(t.e));
	if (!list.l)
		return G3_ERR_GENERAL;
	int score = 0;
	// The matcher moves the probe; the accumulated feature is appended as it
	// was built.
	FeatureHolder probe;
	probe.f = g3_clone_features(accumulated.f);
	if (!probe.f)
		return G3_ERR_GENERAL;
	rc = g3_match_enroll_quick(t.e, probe.f, list.l, g_opt, &score);
	if (rc < -999)
		return G3_ERR_GENERAL;
	if (rc != 0)
		return rc;
	if (score >= g_opt->opt_match_threshold)
		g3_learning(t.e, list.l, g_opt);
	// The accumulated feature is appended only while its keypoint count plus the template's
	// feature count is at most G3_MAX_SUB_FEATURES - 1; the append's result is not checked.
	if (accumulated.f->keypoint_count + t.e->feature_count <= G3_MAX_SUB_FEATURES - 1)
		g3_append_feature(&t.e, accumulated.f);
	rc = packInto(t.e, counter, templ, capacity, length);
	G3_TRACE("9931FF==>%d", rc);
	return rc;
}

int g3api_learning(_verify_info_ *info, int finger, g3_cache_record *cache, int cache_limit)
{
	G3_TRACE("995601==>");
	if (!info)
		return G3_ERR_NULL_ARGUMENT;
	// Only the value 2 lets learning run here; any other value returns kNotDeferred.
	if (info->learning_allowed != 2) {
		G3_FAIL("995602==>Fail");
		return kNotDeferred;
	}
	if (finger < 0 || finger >= G3_MAX_TEMPLATES || !g_g3_enroll_db.templates[finger] || !g_opt) {
		G3_FAIL("995603==>Fail");
		return G3_ERR_NULL_ARGUMENT;
	}
	// The template in the global enrolment database is learned in place.
	g3_enroll_feature *templ = g_g3_enroll_db.templates[finger];
	FeatureHolder probe;
	int score = 0;
	// After a second-pass match the probe is a clone of g_max_img_feat, used with the second-pass
	// score. Without that global the call returns 0 and leaves template_updated as it was.
	if (info->second_pass_matched) {
		G3_TRACE("995607a==>%d %d", info->second_pass_matched, info->second_pass_score);
		if (!g_max_img_feat)
			return 0;
		probe.f = g3_clone_features(g_max_img_feat);
		if (!probe.f)
			return G3_ERR_MEMORY;
		score = info->second_pass_score;
		G3_TRACE("995607b==>%d", score);
	} else {
		if (!info->probe || info->probe_size < 1) {
			G3_FAIL("995604==>Fail");
			return kNoProbe;
		}
		const int rc = g3_unpack_verify_template(&probe.f, info->probe, info->probe_size);
		if (rc != 0) {
			G3_FAIL("995605==>Fail %d", rc);
			return rc;
		}
		score = info->score;
		G3_TRACE("995606==>%d %d", info->probe_size, probe.f->keypoint_count);
		G3_TRACE("995607==>%d", score);
	}
	// Cleared before any gate, so every later return without a packed update reports 0.
	info->template_updated = 0;
	// The stored score and the fresh match score must both exceed g_learning_policy[4].
	if (score <= g_learning_policy[4])
		return 0;
	DetailList list(listSize(templ));
	if (!list.l)
		return G3_ERR_MEMORY;
	int matched = 0;
	if (g3_match_enroll(templ, probe.f, list.l, g_opt, &matched) != 0)
		return G3_ERR_GENERAL;
	// The fresh match must also cover less than opt_learning_area_limit percent; if learning is
	// refused or fails, the call returns 0.
	const bool allowed = (kNbl == 1 || kNbl == 3) && matched > g_learning_policy[4] &&
			     list.l->area_percent < g_opt->opt_learning_area_limit;
	if (!allowed || g3_learning(templ, list.l, g_opt) != 0)
		return 0;
	// The cache learns only after the template has.
	learnIntoCache(templ, cache, cache_limit);
	uint8_t *packed = nullptr;
	int length = 0;
	// The counter is the finger's easy_mode byte, passed to the packer by address.
	int rc = g3_pack_enroll_template(templ, &packed, &length, &g_g3_enroll_db.easy_mode[finger]);
	// updated_template must hold G3_MAX_TEMPLATE_BYTES. If packing fails, the in-memory template
	// has already learned but template_updated stays 0.
	if (rc == 0 && (!packed || !info->updated_template || length <= 0 || length > G3_MAX_TEMPLATE_BYTES))
		rc = G3_ERR_LENGTH;
	if (rc != 0) {
		KSFree(packed);
		G3_FAIL("995615==>Fail %d", rc);
		return rc;
	}
	std::memcpy(info->updated_template, packed, size_t(length));
	KSFree(packed);
	info->updated_length = length;
	info->template_updated = 1;
	G3_TRACE("995616==>%d %d", finger, length);
	G3_TRACE("9956FF==>");
	return 0;
}

int g3api_cache_add(g3_cache_record *cache, const _verify_info_ *info, int limit)
{
	if (!cache || !info) {
		G3_FAIL("995702==>Fail");
		return G3_ERR_NULL_ARGUMENT;
	}
	if (!cache->cache_data || !info->probe) {
		G3_FAIL("995703==>Fail");
		return kNoProbe;
	}
	// kBadCache covers a record longer than G3_CACHE_MAX_BYTES, a negative count and an empty
	// probe.
	if (cache->cache_length > G3_CACHE_MAX_BYTES || cache->cache_count < 0 || info->probe_size < 1) {
		G3_FAIL("995704==>Fail");
		return kBadCache;
	}
	if (limit > kMaxCacheLimit) {
		G3_FAIL("995705==>Fail");
		return kNotDeferred;
	}
	if (!g_opt)
		return G3_ERR_STATE;
	Template c;
	uint8_t counter = 0;
	int rc = 0;
	// An empty cache starts as a fresh template with room for G3_MAX_SUB_FEATURES and counter 0;
	// otherwise the cache bytes are unpacked.
	if (cache->cache_count == 0) {
		c.e = g3_alloc_enroll_feature(G3_MAX_SUB_FEATURES);
		if (!c.e) {
			G3_FAIL("995706==>Fail");
			return G3_ERR_MEMORY;
		}
	} else {
		rc = g3_unpack_enroll_template(&c.e, cache->cache_data, cache->cache_length, &counter);
		if (rc != 0) {
			G3_FAIL("995707==>Fail %d", rc);
			return rc;
		}
	}
	FeatureHolder probe;
	rc = g3_unpack_verify_template(&probe.f, info->probe, info->probe_size);
	if (rc != 0) {
		G3_FAIL("995708==>Fail %d", rc);
		return rc;
	}
	G3_TRACE("995709==>%d %d %d", limit, cache->cache_count, probe.f->keypoint_count);
	rc = g3_cache_add(c.e, limit, probe.f, g_opt);
	// A refused add is logged and returns 0, leaving the record unchanged.
	if (rc != 0) {
		G3_FAIL("995710==>Fail %d", rc);
		return 0;
	}
	int length = cache->cache_length;
	rc = packInto(c.e, counter, cache->cache_data, G3_CACHE_MAX_BYTES, &length);
	if (rc != 0) {
		G3_FAIL("995711==>Fail %d", rc);
		return rc;
	}
	cache->cache_length = length;
	// The count mirrors the cache template's feature count after the add.
	cache->cache_count = c.e->feature_count;
	G3_TRACE("995712==>%d %d", cache->cache_length, cache->cache_count);
	G3_TRACE("9957FF==>");
	return 0;
}

int g3api_enroll_learning(const uint8_t *image, int width, int height, g3_enroll_context *context,
			  int *percentage, int *work)
{
	G3_TRACE("997001==>");
	if (!image || !context || !percentage)
		return G3_ERR_NULL_ARGUMENT;
	if (context->magic != G3_ENROLL_MAGIC)
		return G3_ERR_FORMAT;
	if (!g_opt)
		return G3_ERR_STATE;
	FeatureHolder probe;
	if (g3_extract_pixels(image, width, height, &probe.f, g_opt) != 0) {
		G3_FAIL("997002==>Fail");
		return kNoProbe;
	}
	G3_TRACE("997003==>%d %d", probe.f->keypoint_count, g_opt->opt_enroll_match_score);
	// With too few keypoints the call returns -1 and sets *percentage from g_last_percentage.
	if (probe.f->keypoint_count <= kMinKeypoints) {
		G3_TRACE("997004==>bad image");
		*percentage = g_last_percentage;
		return -1;
	}
	g3_enroll_environment *env = context->environment;
	Template copy;
	// A missing environment or result leaves copy empty and reports G3_ERR_MEMORY.
	if (env && env->result)
		copy.e = g3_clone_enroll_feature(env->result);
	if (!copy.e)
		return G3_ERR_MEMORY;
	DetailList list(listSize(copy.e));
	if (!list.l)
		return G3_ERR_MEMORY;
	// The matcher moves its probe; the enrolment keeps the feature as found.
	FeatureHolder moved;
	moved.f = g3_clone_features(probe.f);
	if (!moved.f)
		return G3_ERR_MEMORY;
	int score = 0;
	const int rc = g3_match_enroll(copy.e, moved.f, list.l, g_opt, &score);
	G3_TRACE("997005==>%d %d", score, list.l->area_percent);
	// The probe is added only when matching succeeded and area_percent is above 0 and below
	// opt_enroll_key1232. Decision mode is 0 during the add.
	if (rc == 0 && list.l->area_percent != 0 && list.l->area_percent < g_opt->opt_enroll_key1232) {
		DecisionMode mode(0);
		int scratch = 0;
		// work is optional; a local scratch value is passed when it is null.
		const int added = g3_enroll_add_feature(probe.f, env, work ? work : &scratch, g_opt);
		G3_TRACE("997006==>%d", added);
		if (added < 0)
			return G3_ERR_GENERAL;
		G3_TRACE("997007==>%d %d", env->sample_count, added);
	}
	G3_TRACE("9970FF==>");
	// Returns 1 both when the probe was added and when it was not; *percentage is untouched on
	// this path.
	return 1;
}

} // extern "C"
