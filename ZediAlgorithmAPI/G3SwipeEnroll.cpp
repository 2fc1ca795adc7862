// Enrol mode 5: images kept while the finger slides, merged when it lifts;
// the percentage grows with the distance travelled in each touch.
#include <cstring>

#include "G3AlgoState.h"
#include "G3AlgoTrace.h"
#include "G3EnrollContext.h"
#include "G3EnrollSteps.h"
#include "G3ExtraEntryPoints.h"
#include "G3PixelExtract.h"
#include "G3TemplateCipher.h"
#include "g3_enroll_env.h"
#include "g3_img_normalize.h"
#include "g3_match.h"
#include "g3_merge.h"
#include "g3_quick.h"

namespace {

// map_params
enum { kStillScore, kStillOffset, kPhaseCapacity, kTravelSpan, kShortPhase };
// map_status
enum {
	// Indices into context->map_status. kBasePercent is the percentage when the current touch
	// began, kPercent is the latest one, kPhaseImages counts images kept in this touch, and
	// kTravelX/kTravelY hold its accumulated travel.
	kDx,
	kDy,
	kTravelX,
	kTravelY,
	kLastScore,
	kBasePercent,
	kPercent,
	kPhaseImages,
	kTotalImages,
	kRedundancy,
};

// A 10-bit fixed-point factor of 1434/1024, about 1.4; a 100-pixel side becomes (143400+512)>>10 =
// 140.
constexpr int kSwipeScale = 1434;
// Extractions with this many keypoints or fewer are dropped as unusable.
constexpr int kMinKeypoints = 10;
// A phase whose redundancy score exceeds this is reported as redundant.
constexpr int kRedundantAbove = 19;
// Percentage points that a touch travelling the whole span adds.
constexpr int kPhaseGain = 34;
constexpr int kDuplicateEvery = 5;

int absInt(int v)
{
	return v < 0 ? -v : v;
}

// Overrides g_opt->opt_decision_mode for one scope and restores the saved value on every exit
// path, including early returns; g_opt must be non-null at construction.
class DecisionMode {
public:
	explicit DecisionMode(int mode) : saved_(g_opt->opt_decision_mode) { g_opt->opt_decision_mode = mode; }
	~DecisionMode() { g_opt->opt_decision_mode = saved_; }
	DecisionMode(const DecisionMode &) = delete;
	DecisionMode &operator=(const DecisionMode &) = delete;

private:
	int saved_;
};

// Frees its feature when the scope ends, so each continue or return in the loops releases the
// current extraction.
struct FeatureHolder {
	g3_feature *f = nullptr;
	~FeatureHolder() { g3_free_features(f); }
};

// The duplicate test of map enrolment: every fifth sample of a context that
// asks for it is compared with the loaded fingers.
int duplicateCheck(const g3_enroll_context *context, int index, const g3_feature *f)
{
	// Samples 0, 5, 10 and so on are checked, with decision mode 1 held only for the check.
	if (!context->check_duplicates || index % kDuplicateEvery != 0)
		return 0;
	DecisionMode mode(1);
	return zedi::enrollDuplicateCheck(f);
}

// Extracts kept image i: 0 with *out set (null for an image too poor to
// use), or a failure code.
int keptFeature(const g3_enroll_environment *env, int i, g3_feature **out, const char *badCode)
{
	*out = nullptr;
	const int rc = g3_extract_pixels(env->sample_images[i], int(env->image_width), int(env->image_height), out,
					 g_opt);
	// A general error with no feature and a success with no feature both become a memory failure;
	// any other nonzero code becomes -1019.
	if (rc == G3_ERR_GENERAL && !*out)
		return G3_ERR_MEMORY;
	if (rc != 0)
		return -1019;
	if (!*out)
		return G3_ERR_MEMORY;
	if ((*out)->keypoint_count <= kMinKeypoints) {
		G3_TRACE("%s==>bad image", badCode);
		g3_free_features(*out);
		*out = nullptr;
	}
	return 0;
}

int32_t *params(g3_enroll_context *c)
{
	return c->map_params;
}
int32_t *status(g3_enroll_context *c)
{
	return c->map_status;
}

// Clears the per-touch counters and drops the previous touch's quick features, so the first image
// of the next touch becomes the new reference.
void resetSwipePhaseData(g3_enroll_context *context)
{
	G3_TRACE("997601==>");
	int32_t *s = status(context);
	s[kPhaseImages] = 0;
	s[kTravelX] = 0;
	s[kTravelY] = 0;
	KSFree(context->environment->quick_features);
	context->environment->quick_features = nullptr;
	G3_TRACE("9976FF==>");
}

void calculateOffset(g3_enroll_context *context)
{
	const int32_t *p = params(context);
	int32_t *s = status(context);
	// Example of a strong match with dx=-20, dy=8: travelY gains 8, travelX gains 20/4=5, and kDy
	// becomes 20/2=10 because 8 < 20.
	if (s[kLastScore] < p[kStillScore]) {
		// A weak match: the finger moved by an unknown, fair amount.
		s[kTravelX] += 5;
		s[kTravelY] += 5;
		s[kDy] = 12;
		return;
	}
	const int ax = absInt(s[kDx]), ay = absInt(s[kDy]);
	s[kTravelY] += ay;
	s[kTravelX] += ax / 4;
	s[kDy] = ay < ax ? ax / 2 : ay;
}

// Capacity is not checked here; phaseImage checks image_count against capacity first. The recorded
// size is the size of the latest image.
int appendImage(g3_enroll_context *context, const uint8_t *image, int width, int height)
{
	G3_TRACE("997201==>");
	g3_enroll_environment *env = context->environment;
	uint8_t *copy = static_cast<uint8_t *>(KSAlloc(size_t(width) * size_t(height)));
	if (!copy)
		return G3_ERR_MEMORY;
	std::memcpy(copy, image, size_t(width) * size_t(height));
	env->sample_images[env->image_count++] = copy;
	env->image_width = uint32_t(width);
	env->image_height = uint32_t(height);
	G3_TRACE("9972FF==>%d", env->image_count);
	return 0;
}

// The quick features of the normalised, enlarged image.
int quickFeatures(const uint8_t *image, int width, int height, qm_feature_set *set)
{
	// The +512 rounds to nearest before the shift.
	const int rw = (width * kSwipeScale + 512) >> 10, rh = (height * kSwipeScale + 512) >> 10;
	uint8_t **resampled = resample_image(image, width, height, rw, rh);
	if (!resampled)
		return G3_ERR_MEMORY;
	G3_TRACE("997702==>%d %d %d %d", width, height, rw, rh);
	int rc = moving_normalize(resampled, rw, rh, g_opt->opt_moving_norm_a, g_opt->opt_moving_norm_b,
				  g_opt->opt_moving_norm_c);
	if (rc == 0) {
		G3_TRACE("997703==>%d %d %d %d", G3_SWIPE_KEPT, g_opt->opt_moving_norm_a, g_opt->opt_moving_norm_b,
			 g_opt->opt_moving_norm_c);
		qm_option *opt = qm_alloc_option();
		if (!opt) {
			rc = G3_ERR_MEMORY;
		} else {
			opt->smoothing = 1;
			// A negative result from extraction is reported as a memory failure.
			if (qm_extract(resampled[0], rw, rh, set, opt) < 0)
				rc = G3_ERR_MEMORY;
			qm_free_option(opt);
		}
	}
	// The resampled image is freed on every path, including a failed normalisation.
	G3FreeImage(resampled);
	return rc;
}

int phaseImage(const uint8_t *image, int width, int height, g3_enroll_context *context)
{
	const int32_t *p = params(context);
	int32_t *s = status(context);
	g3_enroll_environment *env = context->environment;
	G3_TRACE("997701==>%d %d %d %d", width, height, s[kPhaseImages], s[kPercent]);
	// When the touch or the environment is full, the image is not kept, and this is not an error.
	if (s[kPhaseImages] >= p[kPhaseCapacity] || env->image_count >= env->capacity)
		return G3_SWIPE_NOT_KEPT;
	// Every kept image must match the size of the first one.
	if (env->image_count > 0 && (uint32_t(width) != env->image_width || uint32_t(height) != env->image_height))
		return G3_ERR_LENGTH;
	G3_TRACE("997701a==>%u", hash_value(image, uint32_t(width) * uint32_t(height)));
	qm_feature_set *set = static_cast<qm_feature_set *>(KSAlloc(sizeof(qm_feature_set)));
	if (!set)
		return G3_ERR_MEMORY;
	int rc = quickFeatures(image, width, height, set);
	if (rc != 0) {
		KSFree(set);
		return rc;
	}
	// With a reference present, the new set is matched against the last kept image. A score above
	// kStillScore with both offsets within kStillOffset means the finger has not moved, so the
	// image is discarded.
	if (env->quick_features) {
		G3_TRACE("997704==>");
		qm_match_detail detail{};
		s[kLastScore] = qm_match(set, env->quick_features, &detail, nullptr);
		s[kDx] = detail.dx;
		s[kDy] = detail.dy;
		G3_TRACE("997705==>%d %d %d %d %d", s[kLastScore], s[kDx], s[kDy], set->count,
			 env->quick_features->count);
		if (s[kLastScore] > p[kStillScore] && absInt(s[kDx]) <= p[kStillOffset] &&
		    absInt(s[kDy]) <= p[kStillOffset]) {
			G3_TRACE("997706==>non add");
			KSFree(set);
			return G3_SWIPE_NOT_KEPT;
		}
		rc = appendImage(context, image, width, height);
		if (rc != 0) {
			KSFree(set);
			return rc;
		}
		// The reference becomes the newest kept image and the temporary set is freed; in the
		// first-image branch, the set itself becomes the reference instead.
		qm_copy_features(env->quick_features, set);
		KSFree(set);
		++s[kPhaseImages];
		// Travel is accumulated from the score and offsets just stored by this match.
		calculateOffset(context);
	} else {
		G3_TRACE("997707==>");
		rc = appendImage(context, image, width, height);
		if (rc != 0) {
			KSFree(set);
			return rc;
		}
		env->quick_features = set;
		++s[kPhaseImages];
	}
	G3_TRACE("997708==>%d %d %d", s[kPhaseImages], s[kTravelX], s[kTravelY]);
	return G3_SWIPE_KEPT;
}

// The score of the container's first sub-feature against the template,
// per keypoint, less a penalty for very large features.
int compareEnrollRedundant(g3_enroll_feature *templ, g3_enroll_feature *phase, int *scoreOut, int *keypointsOut)
{
	// Examples: s=3000, k=1500 gives c=2 (below 5, no penalty); s=12000, k=2000 gives 6-2=4;
	// s=70000, k=7000 gives 10-5=5. A score below the match threshold counts as 0.
	int s = 0, k = 0;
	if (phase->feature_count > 0 && templ->feature_count > 0) {
		// The sort decides which sub-feature sits at features[0], and only that one is scored.
		sort_enroll_features(phase);
		k = phase->features[0]->keypoint_count;
		FeatureHolder probe;
		probe.f = g3_clone_features(phase->features[0]);
		g3_match_detail_list *list = g3_alloc_match_detail_list(templ->feature_count);
		int score = 0;
		if (probe.f && list && g3_match_enroll(templ, probe.f, list, g_opt, &score) == 0 &&
		    score >= g_opt->opt_match_threshold)
			s = score;
		g3_free_match_detail_list(list);
	}
	if (scoreOut)
		*scoreOut = s;
	if (keypointsOut)
		*keypointsOut = k;
	if (k < 1)
		return 0;
	const int c = s / k;
	if (k >= 1001 && c >= 5)
		return k < 6000 ? c - k / 1000 : c - 5;
	return c;
}

// Builds the first template while there is no result yet. Any extraction failure aborts the whole
// phase. A duplicate returns -1004, and any other duplicate-check failure returns a general error.
int enrollFirstPhase(g3_enroll_context *context)
{
	g3_enroll_environment *env = context->environment;
	G3_TRACE("997301==>%d", env->image_count);
	for (int i = 0; i < env->image_count; ++i) {
		FeatureHolder f;
		int rc = keptFeature(env, i, &f.f, "997305");
		if (rc != 0)
			return rc;
		if (!f.f)
			continue;
		rc = duplicateCheck(context, i, f.f);
		if (rc != 0)
			return rc == -1004 ? -1004 : G3_ERR_GENERAL;
		DecisionMode mode(0);
		int out = 0;
		rc = g3_enroll_add_feature(f.f, env, &out, g_opt);
		G3_TRACE("997306==>%d %d %d", i, rc, out);
		// Only a negative add result aborts; any other outcome still counts as merged.
		if (rc < 0)
			return rc;
	}
	G3_TRACE("9973FF==>");
	return G3_SWIPE_MERGED;
}

// On later touches, the kept images are fused into a temporary phase container, scored for
// redundancy against the existing template, and then appended one sub-feature at a time to the
// result.
int enrollPhase(g3_enroll_context *context, int *redundancy)
{
	g3_enroll_environment *env = context->environment;
	G3_TRACE("997401==>%d %d", env->image_count, env->result ? env->result->feature_count : 0);
	*redundancy = 0;
	if (!env->result) {
		const int rc = enrollFirstPhase(context);
		G3_TRACE("997402==>%d", rc);
		return rc;
	}
	g3_enroll_feature *phase = g3_alloc_enroll_feature(G3_MAX_SUB_FEATURES);
	if (!phase) {
		G3_FAIL("997403==>");
		return G3_ERR_MEMORY;
	}
	int rc = 0;
	// Setting rc inside the body ends the loop at the next check, so a continue after a failure
	// stops processing rather than skipping one image.
	for (int i = 0; i < env->image_count && rc == 0; ++i) {
		G3_TRACE("997404==>%d %d", i, env->image_count);
		FeatureHolder f;
		rc = keptFeature(env, i, &f.f, "997408");
		if (rc != 0 || !f.f)
			continue;
		rc = duplicateCheck(context, i, f.f);
		if (rc != 0) {
			rc = rc == -1004 ? -1004 : G3_ERR_GENERAL;
			continue;
		}
		if (g3_append_feature_plus(&phase, f.f) != 0) {
			G3_FAIL("997410==>");
			rc = G3_ERR_GENERAL;
		} else if (g3_enroll_fusion_v2(phase, g_opt) != 0) {
			G3_FAIL("997409==>");
			rc = G3_ERR_GENERAL;
		}
	}
	// Redundancy is measured before the phase is merged into the result; measuring after would
	// compare the template partly with itself.
	if (rc == 0) {
		{
			DecisionMode mode(0);
			*redundancy = compareEnrollRedundant(env->result, phase, nullptr, nullptr);
		}
		G3_TRACE("997411==>%d", *redundancy);
		for (int j = 0; j < phase->feature_count && rc == 0; ++j) {
			if (g3_append_feature(&env->result, phase->features[j]) != 0) {
				G3_FAIL("997413==>");
				rc = G3_ERR_GENERAL;
			} else if (g3_enroll_fusion_v2(env->result, g_opt) != 0) {
				G3_FAIL("997412==>");
				rc = G3_ERR_GENERAL;
			}
		}
	}
	g3_free_enroll_feature(phase);
	if (rc != 0)
		return rc;
	const int result = *redundancy > kRedundantAbove ? G3_SWIPE_MERGED_REDUNDANT : G3_SWIPE_MERGED;
	G3_TRACE("9974FF==>%d", result);
	return result;
}

// Example: span 200, travel 40/150 gives m=150 and gain=150*34/200=25, so a base of 30 becomes 55.
// With redundancy 40, the gain shrinks to 25*60/100=15, giving 45. A single-image touch adds only
// 4. A short touch keeps u+gain but reports MERGED_SHORT.
int phaseEnd(g3_enroll_context *context)
{
	const int32_t *p = params(context);
	int32_t *s = status(context);
	G3_TRACE("997709==>finger off");
	const int tx = absInt(s[kTravelX]), ty = absInt(s[kTravelY]);
	const int travel = ty > tx ? ty : tx;
	const int m = p[kTravelSpan] < travel ? p[kTravelSpan] : travel;
	G3_TRACE("997710==>%d %d %d", s[kTravelX], s[kTravelY], m);
	int redundancy = 0;
	const int r = enrollPhase(context, &redundancy);
	s[kRedundancy] = redundancy;
	G3_TRACE("997711==>%d %d", r, redundancy);
	int result = r;
	if (r >= 0) {
		const int n = s[kPhaseImages], u = s[kBasePercent];
		// Without a span to measure against, travel earns nothing.
		const int gain = p[kTravelSpan] > 0 ? m * kPhaseGain / p[kTravelSpan] : 0;
		int t = u + gain;
		if (n >= 2 && n <= p[kShortPhase]) {
			result = G3_SWIPE_MERGED_SHORT;
		} else if (n == 1) {
			t = u + 4;
		} else if (r == G3_SWIPE_MERGED_REDUNDANT) {
			t = u + gain * (100 - redundancy) / 100;
		}
		G3_TRACE("997712==>%d %d %d", n, u, t);
		s[kPercent] = t;
		// Any value above 99 is reported as 100 and ends enrolment.
		if (s[kPercent] > 99) {
			s[kPercent] = 100;
			result = G3_ENROLL_COMPLETE;
		}
		G3_TRACE("997713==>%d %d %d", result, s[kPercent], s[kTotalImages]);
		// Totals, base and phase data advance only when merging succeeded; the environment's list
		// is freed on both paths.
		s[kTotalImages] += s[kPhaseImages];
		s[kBasePercent] = s[kPercent];
		resetSwipePhaseData(context);
	}
	g3_free_enroll_list(context->environment);
	G3_TRACE("9977FF==>%d %d", result, s[kTotalImages]);
	return result;
}

} // namespace

extern "C" {

// A non-null image adds to the current touch, and a null image marks the finger lifting and merges
// the touch. A complete result moves the global state out of enrolling.
int g3api_swipe_touch_enroll(const uint8_t *image, int width, int height, g3_enroll_context *context)
{
	G3_TRACE("997901==>%d %d", width, height);
	if (!context)
		return G3_ERR_NULL_ARGUMENT;
	if (g_g3_algo_api_state != G3_STATE_ENROLLING)
		return G3_ERR_STATE;
	if (context->magic != G3_ENROLL_MAGIC || !context->environment || !context->map_params ||
	    !context->map_status || !context->environment->sample_images || !g_opt)
		return G3_ERR_FORMAT;
	G3_TRACE("997902==>");
	int rc;
	if (image) {
		if (width <= 0 || height <= 0)
			return G3_ERR_LENGTH;
		rc = phaseImage(image, width, height, context);
	} else {
		rc = phaseEnd(context);
	}
	G3_TRACE("997903==>%d", context->map_status[kPercent]);
	if (rc == G3_ENROLL_COMPLETE) {
		g_g3_algo_api_state = G3_STATE_ENROLL_COMPLETE;
		G3_TRACE("997904==>");
	}
	G3_TRACE("9979FF==>%d", rc);
	return rc;
}

} // extern "C"
