/*
 * Keeps the state of one enrolment and decides where each new sample goes. g3_enroll_add_feature
 * first applies the optional last-sample redundancy check, then sends the sample to the template
 * method, the swipe method, or by default to addAlone while the sample count is small and the
 * per-sample tables have room, and to addToTemplate after that. addAlone stores a clone and runs
 * cross_test both ways against every stored sample, filling cross_pairs, cross_details and
 * cross_ref_counts at [row][col]. g3_enroll_forget_sample and the free functions release those
 * tables; result is left to the caller.
 */
#include "g3_enroll_env.h"

#include <cstring>

#include "g3_base.h"
#include "g3_chain.h"
#include "g3_pair.h"
#include "g3_score.h"
#include "g3_extract.h"
#include "g3_learn.h"
#include "g3_match.h"
#include "g3_merge.h"

namespace {

constexpr int kTemplateMethod = 8;
constexpr int kSwipeMethod = 9;
// Used as a mask on opt_enroll_method, not as a bit index.
constexpr int kExtraSamplesBit = 4;

// Frees the match detail list on every return path of the admitting function.
struct DetailList {
	g3_match_detail_list *list = nullptr;
	~DetailList() { g3_free_match_detail_list(list); }
};

// Frees what the detail holds, then the detail's own block; null is ignored.
void freeDetail(g3_match_detail *d)
{
	if (!d)
		return;
	g3_free_match_detail(d);
	KSFree(d);
}

// Sample count capped at capacity: only these slots exist in the cross tables.
int storedSlots(const g3_enroll_environment *env)
{
	return env->sample_count < env->capacity ? env->sample_count : env->capacity;
}

int appendClone(g3_enroll_feature **templ, const g3_feature *feature, bool withPictures)
{
	if (!templ || !feature)
		return -1002;
	if (!*templ) {
		*templ = g3_alloc_enroll_feature(G3_MAX_SUB_FEATURES);
		if (!*templ)
			return -1000;
	}
	g3_enroll_feature *t = *templ;
	// A full template returns 0 without adding, as does a failed clone below.
	if (t->feature_count < 0 || t->feature_count >= G3_MAX_SUB_FEATURES)
		return 0;
	g3_feature *clone = withPictures ? g3_clone_features_plus(feature) : g3_clone_features(feature);
	if (clone)
		t->features[t->feature_count++] = clone;
	return 0;
}

// Template method: every sample is matched into the template, appended and
// fused; redundant when the template already covered most of it.
int addByTemplate(g3_feature *feature, g3_enroll_environment *env, int *out, const g3_option *opt)
{
	g3_enroll_feature *templ = g3_enroll_result(env, opt);
	if (!templ)
		return -1000;
	DetailList holder;
	holder.list = g3_alloc_match_detail_list(templ->feature_count);
	if (!holder.list)
		return -1000;
	int score = 0;
	if (g3_match_enroll(templ, feature, holder.list, opt, &score) != 0)
		return -1000;
	*out = holder.list->area_percent;
	if (g3_append_feature_plus(&env->result, feature) != 0)
		return -1000;
	if (g3_enroll_fusion(env->result, opt) != 0)
		return -1000;
	// *out is the share the template already covered; at or above opt_enroll_key1232 the sample is
	// still appended and fused but reported redundant.
	return *out >= opt->opt_enroll_key1232 ? G3_ENROLL_REDUNDANT : G3_ENROLL_ACCEPTED;
}

// A late sample: matched against the merged template, learned into it or
// appended as a new sub-feature.
int addToTemplate(g3_feature *feature, g3_enroll_environment *env, const g3_option *opt, int r)
{
	const bool mapMode = opt->opt_enroll_map_mode != 0;
	const bool areaMode = opt->opt_enroll_key1231 == 2 && !mapMode;
	// Whether env->result was null before g3_enroll_result; only then is the starting area
	// recorded.
	const bool fresh = env->result == nullptr;
	g3_enroll_feature *templ = g3_enroll_result(env, opt);
	if (!templ)
		return -1000;
	if (fresh && areaMode)
		env->template_area = g3_enroll_area(templ);
	DetailList holder;
	holder.list = g3_alloc_match_detail_list(templ->feature_count);
	if (!holder.list)
		return -1000;
	int score = 0;
	const int rc = mapMode ? g3_match_enroll_quick(templ, feature, holder.list, opt, &score)
			       : g3_match_enroll(templ, feature, holder.list, opt, &score);
	if (rc != 0)
		return rc;
	// A score below opt_enroll_match_score appends the sample as its own sub-feature instead of
	// learning it into the template.
	if (score < opt->opt_enroll_match_score) {
		if (g3_append_feature(&env->result, feature) != 0)
			return -1000;
		if (areaMode)
			env->template_area = g3_enroll_area(env->result);
		return r;
	}
	const int learned = g3_learning(templ, holder.list, opt);
	// -1003 from learning falls back to appending; any other non-zero code is returned as is.
	if (learned == -1003) {
		if (g3_append_feature(&env->result, feature) != 0)
			return -1000;
	} else if (learned != 0) {
		return learned;
	}
	// Example: area 1000 before and 1030 after with opt_enroll_key1232 = 50 gives gain 30, so the
	// sample is redundant; a negative gain never is.
	if (areaMode) {
		const int area = g3_enroll_area(env->result);
		const int gain = area - env->template_area;
		env->template_area = area;
		if (gain >= 0 && gain < opt->opt_enroll_key1232)
			r = G3_ENROLL_REDUNDANT;
	}
	return r;
}

// An early sample: stored by itself and cross-matched with the others.
int addAlone(g3_feature *feature, g3_enroll_environment *env, const g3_option *opt, int r)
{
	if (!env->samples)
		return -1000;
	g3_feature *clone = g3_clone_features(feature);
	if (!clone)
		return -1000;
	// The caller routes here only while sample_count < capacity, so this slot exists. sample_count
	// rises before cross matching because cross_test checks both indices against it.
	const int added = env->sample_count;
	env->samples[added] = clone;
	env->sample_count = added + 1;
	if (opt->opt_enroll_map_mode)
		return r;
	if (!env->cross_pairs || !env->cross_details || !env->cross_ref_counts)
		return -1000;
	for (int i = 0; i < added; ++i) {
		// Each pair is matched both ways: stored sample i as reference against the new feature,
		// then the new sample against a copy of sample i.
		int rc = cross_test(env, i, added, feature, opt);
		if (rc == 0)
			rc = cross_test(env, added, i, env->samples[i], opt);
		if (rc != 0)
			return rc;
	}
	// With opt_enroll_key1231 == 2 the sample is redundant if it repeats any stored sample's
	// placement; it stays stored either way.
	if (opt->opt_enroll_key1231 == 2)
		for (int i = 0; i < added; ++i)
			if (redundant_test(env->samples[i], feature, opt) == 1)
				r = G3_ENROLL_REDUNDANT;
	return r;
}

} // namespace

extern "C" {

void *alloc_2d_ptr(int rows, int cols)
{
	if (rows < 0 || cols < 0)
		return nullptr;
	const size_t cells = size_t(rows) * size_t(cols);
	// Row pointers followed by all cells in one block, so one free releases it: 2 x 3 takes 2 + 6
	// + 1 = 9 slots, with row 0 at slot 2 and row 1 at slot 5.
	void **table = static_cast<void **>(KSCAlloc(size_t(rows) + cells + 1, sizeof(void *)));
	if (!table)
		return nullptr;
	for (int r = 0; r < rows; ++r)
		table[r] = table + rows + size_t(r) * size_t(cols);
	return table;
}

void free_2d_ptr(void *table)
{
	KSFree(table);
}

g3_enroll_environment *g3_enroll_init2(void)
{
	return static_cast<g3_enroll_environment *>(KSAlloc(sizeof(g3_enroll_environment)));
}

g3_enroll_environment *g3_enroll_init(const g3_option *opt)
{
	if (!opt)
		return nullptr;
	g3_enroll_environment *env = g3_enroll_init2();
	if (!env)
		return nullptr;
	// A negative sample count gives capacity 0; each table asks for one slot beyond capacity, so
	// capacity 0 still requests a non-empty block.
	const int cap = opt->opt_enroll_samples > 0 ? opt->opt_enroll_samples : 0;
	env->capacity = cap;
	env->merge_level = static_cast<uint8_t *>(KSCAlloc(size_t(cap) + 1, 1));
	env->cross_pairs = G3CAllocByteImage(cap, cap);
	env->samples = static_cast<g3_feature **>(KSCAlloc(size_t(cap) + 1, sizeof(g3_feature *)));
	env->cross_ref_counts = static_cast<uint8_t ***>(alloc_2d_ptr(cap, cap));
	env->sample_images = static_cast<uint8_t **>(KSCAlloc(size_t(cap) + 1, sizeof(uint8_t *)));
	env->extra_features = static_cast<g3_feature **>(KSCAlloc(size_t(cap) + 1, sizeof(g3_feature *)));
	env->cross_details = static_cast<g3_match_detail ***>(alloc_2d_ptr(cap, cap));
	// Without the 4 mask extra_samples stays null, and the free loops skip it.
	if (opt->opt_enroll_method & kExtraSamplesBit)
		env->extra_samples = static_cast<g3_feature **>(KSCAlloc(size_t(cap) + 1, sizeof(g3_feature *)));
	return env;
}

int check_redundant(const g3_match_detail *detail, int range)
{
	if (!detail || range == 0)
		return 0;
	// Example with range 5: both shifts under 20 and the rotation under 20 or over 340 degrees.
	if (G3AbsInt(detail->shift_x) >= 4 * range || G3AbsInt(detail->shift_y) >= 4 * range)
		return 0;
	return detail->rotation < 2 * range + 10 || detail->rotation > 350 - 2 * range ? 1 : 0;
}

int redundant_test(const g3_feature *reference, g3_feature *probe, const g3_option *opt)
{
	if (!reference || !probe || !opt || probe->keypoint_count < 0)
		return 0;
	const int n = probe->keypoint_count;
	// The probe's positions and angles are saved and written back after the match whatever its
	// outcome, so matching leaves it as it was.
	auto *saved = static_cast<int32_t *>(KSCAlloc(size_t(n) * 3 + 1, sizeof(int32_t)));
	if (!saved)
		return 0;
	for (int i = 0; i < n; ++i) {
		saved[3 * i] = probe->keypoints[i].x;
		saved[3 * i + 1] = probe->keypoints[i].y;
		saved[3 * i + 2] = probe->keypoints[i].angle;
	}
	g3_match_detail detail;
	std::memset(&detail, 0, sizeof(detail));
	int score = 0;
	// The matcher only reads the reference.
	const int rc = _g3_match(const_cast<g3_feature *>(reference), probe, opt, &detail, 0, nullptr, nullptr,
				 nullptr, &score);
	// Bounded by both the saved and the current keypoint count.
	for (int i = 0; i < n && i < probe->keypoint_count; ++i) {
		probe->keypoints[i].x = saved[3 * i];
		probe->keypoints[i].y = saved[3 * i + 1];
		probe->keypoints[i].angle = int16_t(saved[3 * i + 2]);
	}
	KSFree(saved);
	// Redundant only for a successful match with at least two pairs and an accepted score whose
	// shift and turn are small by opt_enroll_key1230.
	const int result = rc == 0 && detail.count >= 2 && score >= opt->opt_enroll_match_score
				   ? check_redundant(&detail, opt->opt_enroll_key1230)
				   : 0;
	g3_free_match_detail(&detail);
	return result;
}

int cross_test(g3_enroll_environment *env, int row, int col, const g3_feature *feature, const g3_option *opt)
{
	if (!env || !feature || !opt || !env->samples || !env->cross_pairs || !env->cross_details ||
	    !env->cross_ref_counts)
		return -1002;
	const int n = storedSlots(env);
	if (row < 0 || row >= n || col < 0 || col >= n || !env->samples[row] || !env->samples[col])
		return -1002;
	auto *detail = static_cast<g3_match_detail *>(KSAlloc(sizeof(g3_match_detail)));
	// The matcher gets a clone, so the caller's feature is not changed by matching.
	g3_feature *clone = g3_clone_features(feature);
	if (!detail || !clone) {
		KSFree(detail);
		g3_free_features(clone);
		return -1000;
	}
	int score = 0;
	const int rc = g3_match(env->samples[row], clone, opt, detail, &score);
	if (rc != 0) {
		freeDetail(detail);
		g3_free_features(clone);
		return rc;
	}
	detail->score = score;
	// A good match stores its pair count, capped at 255 for the byte table, else 0; the cell's
	// previous detail and counts are freed either way, so no stale data remains.
	const bool good = detail->count >= 2 && score >= opt->opt_fusion_limit;
	env->cross_pairs[row][col] = good ? uint8_t(detail->count > 255 ? 255 : detail->count) : 0;
	freeDetail(env->cross_details[row][col]);
	env->cross_details[row][col] = nullptr;
	KSFree(env->cross_ref_counts[row][col]);
	env->cross_ref_counts[row][col] = nullptr;
	if (!good) {
		freeDetail(detail);
		g3_free_features(clone);
		return 0;
	}
	increase_matched_ref(detail);
	// The detail outlives the clone: its probe side moves onto the stored
	// sample, which has the same keypoints in the same order.
	g3_feature *stored = env->samples[col];
	const size_t bytes = sizeof(g3_keypoint);
	for (int p = 0; p < detail->count; ++p) {
		const g3_keypoint *q = detail->probe_points ? detail->probe_points[p] : nullptr;
		g3_keypoint *moved = nullptr;
		// A probe point inside the clone's keypoint array maps by index to the same keypoint of
		// samples[col]; one outside it, or past the stored sample's count, becomes null.
		if (q && q >= clone->keypoints && q < clone->keypoints + clone->keypoint_count) {
			const size_t i = size_t(reinterpret_cast<const uint8_t *>(q) -
						reinterpret_cast<const uint8_t *>(clone->keypoints)) /
					 bytes;
			if (i < size_t(stored->keypoint_count))
				moved = &stored->keypoints[i];
		}
		if (detail->probe_points)
			detail->probe_points[p] = moved;
	}
	// One byte per keypoint of the clone's ref_count after matching; the extra byte keeps an empty
	// feature's request non-zero.
	auto *counts = static_cast<uint8_t *>(KSCAlloc(size_t(clone->keypoint_count) + 1, 1));
	if (!counts) {
		// Without counts the pair is dropped as not good and the cell stays empty.
		env->cross_pairs[row][col] = 0;
		freeDetail(detail);
		g3_free_features(clone);
		return -1000;
	}
	for (int i = 0; i < clone->keypoint_count; ++i)
		counts[i] = clone->keypoints[i].ref_count;
	env->cross_details[row][col] = detail;
	env->cross_ref_counts[row][col] = counts;
	g3_free_features(clone);
	return 0;
}

int g3_append_feature(g3_enroll_feature **templ, const g3_feature *feature)
{
	return appendClone(templ, feature, false);
}

int g3_append_feature_plus(g3_enroll_feature **templ, const g3_feature *feature)
{
	return appendClone(templ, feature, true);
}

int g3_enroll_add_feature(g3_feature *feature, g3_enroll_environment *env, int *out, const g3_option *opt)
{
	// out is checked first so that *out is cleared on every later return.
	if (!out)
		return -1002;
	*out = 0;
	if (!feature || !env || !opt)
		return -1002;
	if (opt->opt_enroll_method == kTemplateMethod)
		return addByTemplate(feature, env, out, opt);
	if (opt->opt_enroll_method == kSwipeMethod)
		return g3_enroll_add_feature_swipe(feature, env, out, opt);

	int r = G3_ENROLL_ACCEPTED;
	// With opt_enroll_key1231 == 1 each sample is compared with the last non-redundant one: the
	// first is only stored, a repeat is flagged, any other replaces last_sample. A flagged sample
	// is still admitted below.
	if (opt->opt_enroll_key1231 == 1 && !opt->opt_enroll_map_mode) {
		if (!env->last_sample) {
			env->last_sample = g3_clone_features(feature);
			if (!env->last_sample)
				return -1000;
		} else if (redundant_test(env->last_sample, feature, opt) == 1) {
			r = G3_ENROLL_REDUNDANT;
		} else {
			g3_feature *clone = g3_clone_features(feature);
			if (!clone)
				return -1000;
			g3_free_features(env->last_sample);
			env->last_sample = clone;
		}
	}
	// A sample beyond the tables' capacity goes to the template as well.
	if (env->sample_count > opt->opt_enroll_single_samples || env->sample_count >= env->capacity)
		return addToTemplate(feature, env, opt, r);
	return addAlone(feature, env, opt, r);
}

int g3_enroll_add_image(uint8_t **image, int width, int height, g3_enroll_environment *env, int *out,
			const g3_option *opt)
{
	if (!out)
		return -1002;
	*out = 0;
	if (!image || !image[0] || !env || !opt || width <= 0 || height <= 0)
		return -1002;
	// The copy is taken first: extraction may change the pixels or release
	// the image.
	const int slot = env->sample_count;
	uint8_t *copy = nullptr;
	// The copy is taken only for a slot that exists; beyond capacity the sample is admitted
	// without a kept image.
	if (env->sample_images && slot >= 0 && slot < env->capacity) {
		copy = g3_clone_image(image[0], width, height);
		if (!copy)
			return -1000;
	}
	g3_feature *feature = nullptr;
	const int rc = g3_extract(image, width, height, &feature, opt);
	if (rc != 0) {
		KSFree(copy);
		return rc;
	}
	env->image_width = uint32_t(width);
	env->image_height = uint32_t(height);
	if (copy) {
		// An image already in the slot is released before the copy takes its place.
		KSFree(env->sample_images[slot]);
		env->sample_images[slot] = copy;
		if (env->image_count < slot + 1)
			env->image_count = slot + 1;
	}
	const int added = g3_enroll_add_feature(feature, env, out, opt);
	// Admission clones what it keeps, so the extracted feature is freed here.
	g3_free_features(feature);
	return added;
}

g3_enroll_feature *g3_enroll_generate(g3_feature *const *features, int count, int *out, const g3_option *opt)
{
	if (!features || count < 0 || !opt)
		return nullptr;
	g3_enroll_environment *env = g3_enroll_init(opt);
	if (!env)
		return nullptr;
	int local = 0;
	for (int i = 0; i < count; ++i) {
		if (!features[i])
			continue;
		// Only -1000 aborts the run; other codes are ignored and the next feature is tried. result
		// is freed by hand since the environment free leaves it.
		if (g3_enroll_add_feature(features[i], env, out ? out : &local, opt) == -1000) {
			g3_free_enroll_feature(env->result);
			env->result = nullptr;
			g3_free_enroll_environment(env);
			return nullptr;
		}
	}
	return g3_enroll_final(env, opt);
}

void g3_enroll_forget_sample(g3_enroll_environment *env, int index)
{
	if (!env || index < 0 || index >= env->capacity)
		return;
	// Clears row index and column index of every table, the diagonal cell included.
	for (int k = 0; k < env->capacity; ++k) {
		if (env->cross_details) {
			freeDetail(env->cross_details[index][k]);
			env->cross_details[index][k] = nullptr;
			freeDetail(env->cross_details[k][index]);
			env->cross_details[k][index] = nullptr;
		}
		if (env->cross_ref_counts) {
			KSFree(env->cross_ref_counts[index][k]);
			env->cross_ref_counts[index][k] = nullptr;
			KSFree(env->cross_ref_counts[k][index]);
			env->cross_ref_counts[k][index] = nullptr;
		}
		if (env->cross_pairs) {
			env->cross_pairs[index][k] = 0;
			env->cross_pairs[k][index] = 0;
		}
	}
}

void g3_free_cross_test_data(g3_enroll_environment *env)
{
	if (!env)
		return;
	// A negative capacity frees no per-slot entries, only the tables themselves.
	const int cap = env->capacity > 0 ? env->capacity : 0;
	KSFree(env->merge_level);
	env->merge_level = nullptr;
	if (env->samples)
		for (int i = 0; i < cap; ++i)
			g3_free_features(env->samples[i]);
	KSFree(env->samples);
	env->samples = nullptr;
	if (env->cross_ref_counts)
		for (int r = 0; r < cap; ++r)
			for (int c = 0; c < cap; ++c)
				KSFree(env->cross_ref_counts[r][c]);
	free_2d_ptr(env->cross_ref_counts);
	env->cross_ref_counts = nullptr;
	if (env->cross_details)
		for (int r = 0; r < cap; ++r)
			for (int c = 0; c < cap; ++c)
				freeDetail(env->cross_details[r][c]);
	free_2d_ptr(env->cross_details);
	env->cross_details = nullptr;
	G3FreeImage(env->cross_pairs);
	env->cross_pairs = nullptr;
	env->sample_count = 0;
}

void g3_free_enroll_list(g3_enroll_environment *env)
{
	if (!env)
		return;
	const int cap = env->capacity > 0 ? env->capacity : 0;
	// image_count is the highest filled slot plus one, so every kept image within capacity is
	// freed.
	if (env->sample_images)
		for (int i = 0; i < env->image_count && i < cap; ++i) {
			KSFree(env->sample_images[i]);
			env->sample_images[i] = nullptr;
		}
	if (env->extra_features)
		for (int i = 0; i < env->extra_image_count && i < cap; ++i) {
			g3_free_features(env->extra_features[i]);
			env->extra_features[i] = nullptr;
		}
	if (env->extra_samples)
		for (int i = 0; i < env->extra_sample_count && i < cap; ++i)
			g3_free_features(env->extra_samples[i]);
	// The extra_samples array goes here; the sample_images and extra_features arrays stay until
	// the environment is freed.
	KSFree(env->extra_samples);
	env->extra_samples = nullptr;
	env->image_count = 0;
	env->extra_image_count = 0;
	env->extra_sample_count = 0;
}

void g3_free_enroll_environment(g3_enroll_environment *env)
{
	if (!env)
		return;
	// Cross data and lists go first because they read the arrays freed after them.
	g3_free_cross_test_data(env);
	g3_free_enroll_list(env);
	KSFree(env->sample_images);
	KSFree(env->extra_features);
	g3_free_enroll_feature(env->api_template);
	KSFree(env->quick_features);
	g3_free_features(env->last_sample);
	freeDetail(env->chain_detail);
	KSFree(env);
}

} // extern "C"
