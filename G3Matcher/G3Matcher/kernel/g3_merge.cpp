/*
 * Builds and trims enrolment templates from keypoint features. unionInto folds a matched probe
 * into a target sub-feature, replacing paired keypoints by stronger ones, revoking weaker
 * neighbours and appending unmatched ones; g3_enroll_merge and merge_feature use it to grow one
 * sub-feature from each sample a chosen base sample matched, and the fusion routines unite
 * sub-features of one template that match each other. g3_keep_feature_size ages crowded keypoints
 * until the compressed template fits the size limit. g3_enroll_final runs the steps in order:
 * merge result, optional fusion, extra samples, reference-count scaling, then trimming. A negative
 * keypoint angle means revoked throughout; compaction drops such keypoints.
 */
#include "g3_merge.h"

#include <cstdint>
#include <cstring>

#include "g3_base.h"
#include "g3_pair.h"
#include "g3_score.h"
#include "g3_feature_codec.h"
#include "g3_fixed.h"
#include "g3_learn.h"

namespace {

// Response that marks a keypoint held fixed while opt_response_revise is on; g3_revise_response
// moves probe keypoints off it.
constexpr int kFullResponse = 8191;

int sref(const g3_keypoint &k)
{
	// Stored as an unsigned byte, read as a signed count -128..127.
	return static_cast<int8_t>(k.ref_count);
}

void setRef(g3_keypoint &k, int v)
{
	if (v < -128)
		v = -128;
	if (v > 127)
		v = 127;
	k.ref_count = static_cast<uint8_t>(static_cast<int8_t>(v));
}

// Index of p in the keypoint array of f, or -1 when it points elsewhere.
int indexIn(const g3_feature *f, const g3_keypoint *p)
{
	if (!f || !p || f->keypoint_count <= 0)
		return -1;
	const auto base = reinterpret_cast<uintptr_t>(f->keypoints);
	const auto at = reinterpret_cast<uintptr_t>(p);
	// The pointer must fall on an element boundary inside the first keypoint_count entries.
	if (at < base || (at - base) % sizeof(g3_keypoint))
		return -1;
	const uintptr_t i = (at - base) / sizeof(g3_keypoint);
	return i < uintptr_t(f->keypoint_count) ? int(i) : -1;
}

int64_t dist2(const g3_keypoint &a, const g3_keypoint &b)
{
	const int64_t dx = int64_t(a.x) - b.x;
	const int64_t dy = int64_t(a.y) - b.y;
	return dx * dx + dy * dy;
}

int64_t round65536(int64_t m)
{
	// Divides by 65536, rounding to nearest with halves away from zero.
	return (m + 32767 + (m > 0)) >> 16;
}

void shiftFeature(g3_feature *f, int dx, int dy)
{
	if (!f || (!dx && !dy))
		return;
	for (int i = 0; i < f->keypoint_count; ++i) {
		f->keypoints[i].x -= dx;
		f->keypoints[i].y -= dy;
	}
}

// Frees the image and both maps and nulls them; the keypoints stay.
void releasePictures(g3_feature *f)
{
	KSFree(f->image);
	f->image = nullptr;
	G3FreeImage(f->mask_map);
	f->mask_map = nullptr;
	G3FreeImage(f->uniqueness_map);
	f->uniqueness_map = nullptr;
}

// Removes revoked keypoints (order kept); remap, when given, receives the new
// index of every old one (-1 for a removed one).
void compactTarget(g3_feature *f, int32_t *remap)
{
	int kept = 0;
	for (int i = 0; i < f->keypoint_count; ++i) {
		if (f->keypoints[i].angle < 0) {
			if (remap)
				remap[i] = -1;
			continue;
		}
		if (kept != i)
			f->keypoints[kept] = f->keypoints[i];
		if (remap)
			remap[i] = kept;
		++kept;
	}
	f->keypoint_count = kept;
}

struct Scratch {
	void *block = nullptr;
	~Scratch() { KSFree(block); }
};

// Returns 0 or -1000. The probe is rewritten to hold only the keypoints that were appended, and
// remap describes the target's compaction, which happens before appending.
int unionInto(g3_feature **target, g3_feature *probe, const g3_match_detail *detail, int nearReplace,
	      const g3_option *opt, int32_t *remap)
{
	g3_feature *t = *target;
	const int n = probe->keypoint_count > 0 ? probe->keypoint_count : 0;
	const int targetCount = t->keypoint_count > 0 ? t->keypoint_count : 0;
	Scratch partnerBlock, keepBlock, pairedBlock;
	// One extra entry keeps each allocation non-empty when a count is zero.
	auto **partner = static_cast<g3_keypoint **>(KSCAlloc(size_t(n) + 1, sizeof(g3_keypoint *)));
	partnerBlock.block = partner;
	auto *keep = static_cast<uint8_t *>(KSCAlloc(size_t(n) + 1, 1));
	keepBlock.block = keep;
	auto *paired = static_cast<uint8_t *>(KSCAlloc(size_t(targetCount) + 1, 1));
	pairedBlock.block = paired;
	if (!partner || !keep || !paired)
		return -1000;

	// Pairs whose pointers do not lie in the two arrays are ignored.
	if (detail && detail->reference_points && detail->probe_points)
		for (int p = 0; p < detail->count; ++p) {
			const int qi = indexIn(probe, detail->probe_points[p]);
			const int ti = indexIn(t, detail->reference_points[p]);
			if (qi >= 0 && ti >= 0) {
				partner[qi] = &t->keypoints[ti];
				paired[ti] = 1;
			}
		}

	const bool revise = opt->opt_response_revise != 0;
	const int reach = opt->opt_union_distance;
	const int margin = opt->opt_union_count_margin;
	for (int i = 0; i < n; ++i) {
		const g3_keypoint q = probe->keypoints[i];
		if (q.angle < 0)
			continue;
		// A fixed-response probe keypoint is always appended and never replaces anything.
		if (revise && q.response == kFullResponse) {
			keep[i] = 1;
			continue;
		}
		if (g3_keypoint *m = partner[i]) {
			// A higher signed ref count wins, ties go to the higher response; a fixed target
			// keypoint is never replaced, and with opt_boundary_code a zero-response target
			// keypoint yields to a non-zero one.
			bool better = sref(q) > sref(*m) || (sref(q) == sref(*m) && q.response > m->response);
			if (better && revise && m->response == kFullResponse)
				better = false;
			if (!better && opt->opt_boundary_code && m->response == 0 && q.response != 0)
				better = true;
			if (better)
				*m = q;
			// Unpaired target keypoints closer than reach on both axes are revoked when their ref
			// count is more than margin below the partner's; e.g. partner 10, margin 3: 6 is
			// revoked, 7 stays.
			if (reach > 0)
				for (int k = 0; k < t->keypoint_count; ++k) {
					g3_keypoint &o = t->keypoints[k];
					// A keypoint this match paired has just been confirmed.
					if (&o == m || o.angle < 0 || paired[k])
						continue;
					if (G3AbsInt(o.x - m->x) >= reach || G3AbsInt(o.y - m->y) >= reach)
						continue;
					if (revise && o.response == kFullResponse)
						continue;
					if (sref(o) < sref(*m) - margin)
						o.angle = -1;
				}
			continue;
		}
		int32_t d2 = 0;
		// An unpaired probe keypoint with no target keypoint near it, under the limit 9 given to
		// feat_is_near_new, is appended.
		g3_keypoint *near = feat_is_near_new(t, &q, 9, &d2);
		if (!near) {
			keep[i] = 1;
			continue;
		}
		// Without nearReplace a probe keypoint close to an existing one is dropped.
		if (!nearReplace)
			continue;
		// With opt_union_cap of 1 or more, a zero response on either side drops the probe
		// keypoint.
		if (opt->opt_union_cap >= 1 && (q.response == 0 || near->response == 0))
			continue;
		if (sref(*near) >= 0 && sref(*near) < sref(q)) {
			*near = q;
			continue;
		}
		// A stronger response wears the near keypoint down by one; e.g. at -3 it drops to -4 and
		// is replaced.
		if (near->response < q.response) {
			setRef(*near, sref(*near) - 1);
			if (sref(*near) < -3)
				*near = q;
		}
	}

	int kept = 0;
	for (int i = 0; i < n; ++i)
		if (keep[i])
			probe->keypoints[kept++] = probe->keypoints[i];
	probe->keypoint_count = kept;

	// The target's pictures are freed and its revoked keypoints removed before the probe's
	// survivors are appended.
	releasePictures(t);
	compactTarget(t, remap);
	int add = kept;
	// Appending stops at G3_MAX_KEYPOINTS; probe keypoints past the room are left out in order.
	if (add > G3_MAX_KEYPOINTS - t->keypoint_count)
		add = G3_MAX_KEYPOINTS - t->keypoint_count;
	if (add <= 0)
		return 0;
	if (t->capacity < t->keypoint_count + add) {
		// Reallocation may move the feature, so *target and t are refreshed.
		if (g3_realloc_features(target, t->keypoint_count + add) != 0)
			return -1000;
		t = *target;
	}
	std::memcpy(t->keypoints + t->keypoint_count, probe->keypoints, sizeof(g3_keypoint) * size_t(add));
	t->keypoint_count += add;
	return 0;
}

// Removes null slots while keeping the order of the rest.
void squeeze(g3_enroll_feature *templ)
{
	int kept = 0;
	for (int i = 0; i < templ->feature_count; ++i)
		if (templ->features[i])
			templ->features[kept++] = templ->features[i];
	for (int i = kept; i < templ->feature_count; ++i)
		templ->features[i] = nullptr;
	templ->feature_count = kept;
}

bool validTemplate(const g3_enroll_feature *templ)
{
	return templ && templ->features && templ->feature_count >= 0 && templ->feature_count <= G3_MAX_SUB_FEATURES;
}

// Matches a clone of sub-feature i (with pictures) against sub-feature j and
// unites it into j when the score reaches the fusion limit. 0 or the
// match's code; *united is set when the union happened.
int fuseInto(g3_enroll_feature *templ, int i, int j, const g3_option *opt, bool *united)
{
	*united = false;
	g3_feature *clone = g3_clone_features_plus(templ->features[i]);
	if (!clone)
		return -1000;
	g3_match_detail detail;
	std::memset(&detail, 0, sizeof(detail));
	int score = 0;
	const int rc = g3_match(templ->features[j], clone, opt, &detail, &score);
	if (rc == 0 && score >= opt->opt_fusion_limit) {
		// The matched keypoints' ref counts rise before the union, so its comparisons include this
		// match.
		increase_matched_ref(&detail);
		*united = union_feature(&templ->features[j], clone, &detail, 1, opt) == 0;
	}
	g3_free_match_detail(&detail);
	g3_free_features(clone);
	return rc;
}

bool sameFirstKeypoint(const g3_keypoint &a, const g3_keypoint &b)
{
	return a.x == b.x && a.y == b.y && a.response == b.response && a.kind == b.kind &&
	       a.ref_count == b.ref_count && a.angle == b.angle && a.uniqueness == b.uniqueness &&
	       std::memcmp(a.descriptor, b.descriptor, sizeof(a.descriptor)) == 0;
}

// A sub-feature counts as the same when its keypoint count and first keypoint equal f's; two empty
// features always count as the same.
bool holdsSame(const g3_enroll_feature *templ, const g3_feature *f)
{
	for (int i = 0; i < templ->feature_count; ++i) {
		const g3_feature *s = templ->features[i];
		if (!s || s->keypoint_count != f->keypoint_count)
			continue;
		if (f->keypoint_count == 0 || sameFirstKeypoint(s->keypoints[0], f->keypoints[0]))
			return true;
	}
	return false;
}

// Smallest squared distance of two non-revoked keypoints within one
// sub-feature, or -1 when no sub-feature has two.
int64_t closestPair(const g3_enroll_feature *templ)
{
	int64_t best = -1;
	for (int s = 0; s < templ->feature_count; ++s) {
		const g3_feature *f = templ->features[s];
		if (!f)
			continue;
		for (int a = 0; a < f->keypoint_count; ++a) {
			if (f->keypoints[a].angle < 0)
				continue;
			for (int b = a + 1; b < f->keypoint_count; ++b) {
				if (f->keypoints[b].angle < 0)
					continue;
				const int64_t d = dist2(f->keypoints[a], f->keypoints[b]);
				if (best < 0 || d < best)
					best = d;
			}
		}
	}
	return best;
}

// Hoare partition ordering keypoints by descending signed ref count.
void sortRange(g3_keypoint **a, int lo, int hi)
{
	while (lo < hi) {
		const int pivot = sref(*a[lo + (hi - lo) / 2]);
		int i = lo, j = hi;
		while (i <= j) {
			while (sref(*a[i]) > pivot)
				++i;
			while (sref(*a[j]) < pivot)
				--j;
			if (i <= j) {
				g3_keypoint *tmp = a[i];
				a[i] = a[j];
				a[j] = tmp;
				++i;
				--j;
			}
		}
		// Recurse into the smaller side so the depth stays logarithmic.
		if (j - lo < hi - i) {
			sortRange(a, lo, j);
			lo = i;
		} else {
			sortRange(a, i, hi);
			hi = j;
		}
	}
}

} // namespace

extern "C" {

int union_feature(g3_feature **target, g3_feature *probe, const g3_match_detail *detail, int near_replace,
		  const g3_option *opt)
{
	if (!target || !*target || !probe || !opt)
		return -1002;
	return unionInto(target, probe, detail, near_replace, opt, nullptr);
}

void g3_rotate_feature(g3_feature *feature, int angle)
{
	if (!feature)
		return;
	angle %= 360;
	if (angle < 0)
		angle += 360;
	if (angle == 0)
		return;
	const int index = 360 - angle; // the table entry of -angle
	const int64_t kc = COS_2E16[index];
	const int64_t ks = SIN_2E16[index];
	const int cx = feature->width / 2;
	const int cy = feature->height / 2;
	for (int i = 0; i < feature->keypoint_count; ++i) {
		g3_keypoint &k = feature->keypoints[i];
		const int64_t u = int64_t(k.x) - cx;
		const int64_t v = int64_t(k.y) - cy;
		// Rotates about the feature centre with the table values taken as 1/65536 fixed point; a
		// kept keypoint's angle drops by angle modulo 360, e.g. 30 rotated by 90 becomes 300.
		k.x = int32_t(cx + round65536(u * kc - v * ks));
		k.y = int32_t(cy + round65536(v * kc + u * ks));
		// A revoked keypoint stays revoked.
		if (k.angle >= 0)
			k.angle = int16_t((k.angle - angle + 360) % 360);
	}
}

void qsort_g3f(g3_keypoint **keypoints, int count)
{
	if (keypoints && count > 1)
		sortRange(keypoints, 0, count - 1);
}

void sort_enroll_features(g3_enroll_feature *templ)
{
	if (!validTemplate(templ))
		return;
	// Puts sub-features in descending order of valid keypoint count; equal counts need not keep
	// their order.
	for (int p = 0; p < templ->feature_count; ++p)
		for (int q = p + 1; q < templ->feature_count; ++q)
			if (valid_feature_count(templ->features[q]) > valid_feature_count(templ->features[p])) {
				g3_feature *tmp = templ->features[p];
				templ->features[p] = templ->features[q];
				templ->features[q] = tmp;
			}
}

void g3_revise_response(g3_feature *probe, const g3_option *opt)
{
	if (!probe || !opt || !opt->opt_response_revise)
		return;
	for (int i = 0; i < probe->keypoint_count; ++i)
		if (probe->keypoints[i].response == kFullResponse)
			probe->keypoints[i].response = kFullResponse - 1;
}

int g3_count_enroll_feat_by_features(const g3_feature *feature, const g3_option *opt)
{
	if (!feature || !opt || !opt->opt_response_revise)
		return 0;
	int n = 0;
	for (int i = 0; i < feature->keypoint_count; ++i)
		n += feature->keypoints[i].response == kFullResponse;
	return n;
}

int g3_count_enroll_feat(const g3_enroll_feature *templ, const g3_option *opt)
{
	if (!validTemplate(templ))
		return 0;
	int n = 0;
	for (int i = 0; i < templ->feature_count; ++i)
		n += g3_count_enroll_feat_by_features(templ->features[i], opt);
	return n;
}

// Returns the first non-revoked keypoint within r on both axes, not the nearest one.
g3_keypoint *feat_is_near(const g3_feature *feature, int x, int y, int r)
{
	if (!feature)
		return nullptr;
	for (int i = 0; i < feature->keypoint_count; ++i) {
		g3_keypoint &k = feature->keypoints[i];
		if (k.angle >= 0 && G3AbsInt(k.x - x) <= r && G3AbsInt(k.y - y) <= r)
			return &k;
	}
	return nullptr;
}

g3_keypoint *feat_is_near_2(const g3_feature *a, const g3_feature *b, const g3_keypoint *keypoint)
{
	if (!keypoint)
		return nullptr;
	int32_t da = 0, db = 0;
	g3_keypoint *ka = a ? feat_is_near_new(a, keypoint, 9, &da) : nullptr;
	g3_keypoint *kb = b ? feat_is_near_new(b, keypoint, 9, &db) : nullptr;
	// The closer of the two wins; equal distances go to a.
	if (ka && kb)
		return db < da ? kb : ka;
	return ka ? ka : kb;
}

// Picks the sample at the given level with the most partners at that level in the matrix; ties go
// to the earliest, and fewer than 2 partners (under 6 samples) or 3 partners gives -1.
int choose_base(uint8_t *const *matrix, const g3_enroll_environment *env, int level)
{
	if (!matrix || !env || !env->merge_level || !env->samples)
		return -1;
	const int n = env->sample_count < env->capacity ? env->sample_count : env->capacity;
	int best = -1, bestCount = 0;
	for (int i = 0; i < n; ++i) {
		// A sample already merged, or moved away, is no base.
		if (!env->samples[i] || env->merge_level[i] != level)
			continue;
		int partners = 0;
		for (int k = 0; k < n; ++k)
			partners += k != i && env->samples[k] && env->merge_level[k] == level && matrix[i][k] != 0;
		if (partners > bestCount) {
			best = i;
			bestCount = partners;
		}
	}
	return bestCount >= (n < 6 ? 2 : 3) ? best : -1;
}

g3_feature *merge_feature(g3_feature *target, int row, uint8_t **matrix, g3_enroll_environment *env, int dx,
			  int dy, int rotation, int depth, const g3_option *opt)
{
	if (!target || !matrix || !env || !opt || !env->samples || !env->merge_level || !env->cross_details ||
	    row < 0 || row >= env->capacity || !env->samples[row])
		return target;
	const g3_feature *base = env->samples[row];
	// The cross details pair the stored base sample; its keypoints are
	// followed into the target as the unions compact it.
	Scratch baseBlock;
	// baseAt maps each base keypoint to its index in the target, starting as identity for the
	// indices the target holds.
	auto *baseAt = static_cast<int32_t *>(KSCAlloc(size_t(base->keypoint_count) + 1, sizeof(int32_t)));
	baseBlock.block = baseAt;
	if (!baseAt)
		return target;
	for (int k = 0; k < base->keypoint_count; ++k)
		baseAt[k] = k < target->keypoint_count ? k : -1;

	const int n = env->sample_count < env->capacity ? env->sample_count : env->capacity;
	for (int i = 0; i < n; ++i) {
		g3_feature *sample = env->samples[i];
		// Only samples not yet merged (level 0) that the matrix pairs with the base are folded in.
		if (i == row || !sample || env->merge_level[i] != 0 || matrix[row][i] == 0)
			continue;
		const g3_match_detail *d = env->cross_details[row][i];
		if (!d)
			continue;
		// The sample is moved into the base's frame by the cross detail's rotation and shift, its
		// ref counts restored, then moved again by the caller's rotation and shift.
		g3_rotate_feature(sample, d->rotation);
		shiftFeature(sample, d->shift_x, d->shift_y);
		if (env->cross_ref_counts && env->cross_ref_counts[row][i])
			for (int k = 0; k < sample->keypoint_count; ++k)
				sample->keypoints[k].ref_count = env->cross_ref_counts[row][i][k];
		g3_rotate_feature(sample, rotation);
		shiftFeature(sample, dx, dy);

		const int pairs = d->count > 0 ? d->count : 0;
		auto **refs = static_cast<g3_keypoint **>(KSCAlloc(size_t(pairs) + 1, sizeof(g3_keypoint *)));
		auto *remap = static_cast<int32_t *>(KSCAlloc(size_t(target->keypoint_count) + 1, sizeof(int32_t)));
		int rc = -1000;
		if (refs && remap) {
			for (int p = 0; p < pairs && d->reference_points; ++p) {
				const int k = indexIn(base, d->reference_points[p]);
				// Pairs are re-pointed into the current target, which earlier unions compacted; a
				// base keypoint no longer in it becomes a null pair that unionInto ignores.
				refs[p] = k >= 0 && baseAt[k] >= 0 ? &target->keypoints[baseAt[k]] : nullptr;
			}
			g3_match_detail rebased = *d;
			rebased.reference_points = refs;
			rc = unionInto(&target, sample, &rebased, 0, opt, remap);
			if (rc == 0)
				for (int k = 0; k < base->keypoint_count; ++k)
					if (baseAt[k] >= 0)
						baseAt[k] = remap[baseAt[k]];
		}
		KSFree(refs);
		KSFree(remap);
		// The sample is consumed either way; neither its slot nor a detail
		// pairing it may dangle.
		g3_enroll_forget_sample(env, i);
		g3_free_features(sample);
		env->samples[i] = nullptr;
		if (rc == 0) {
			// A merged sample takes level depth + 1 and its matrix row and column are cleared, so
			// choose_base no longer counts it.
			env->merge_level[i] = uint8_t(depth + 1);
			for (int k = 0; k < env->capacity; ++k) {
				matrix[i][k] = 0;
				matrix[k][i] = 0;
			}
		}
	}
	return target;
}

// Repeatedly picks a base from a copy of cross_pairs, grows a clone of it with every sample it
// matched, and adds the clone as a sub-feature; the loop ends when no base qualifies or a merge
// gained no keypoints. Samples left at level 0 then join as sub-features of their own while room
// remains.
int g3_enroll_merge(g3_enroll_environment *env, const g3_option *opt)
{
	if (!env || !opt || !env->result)
		return -1002;
	if (!env->samples || !env->merge_level || env->capacity <= 0)
		return 0;
	const int cap = env->capacity;
	uint8_t **copy = G3CAllocByteImage(cap, cap);
	if (!copy)
		return -1000;
	if (env->cross_pairs)
		std::memcpy(copy[0], env->cross_pairs[0], size_t(cap) * size_t(cap));
	std::memset(env->merge_level, 0, size_t(cap));

	g3_enroll_feature *templ = env->result;
	int rc = 0;
	for (;;) {
		const int b = choose_base(copy, env, 0);
		if (b < 0)
			break;
		g3_feature *clone = g3_clone_features(env->samples[b]);
		if (!clone) {
			rc = -1000;
			break;
		}
		// Level 1 takes the base out of later choose_base calls; the base sample itself stays in
		// the environment.
		env->merge_level[b] = 1;
		const int before = env->samples[b]->keypoint_count;
		clone = merge_feature(clone, b, copy, env, 0, 0, 0, 1, opt);
		const bool grew = clone->keypoint_count > before;
		if (templ->feature_count < G3_MAX_SUB_FEATURES)
			templ->features[templ->feature_count++] = clone;
		else
			g3_free_features(clone);
		if (!grew)
			break;
	}
	const int n = env->sample_count < cap ? env->sample_count : cap;
	for (int i = 0; i < n && templ->feature_count < G3_MAX_SUB_FEATURES; ++i)
		if (env->samples[i] && env->merge_level[i] == 0) {
			// The template may change or free it from here on.
			g3_enroll_forget_sample(env, i);
			templ->features[templ->feature_count++] = env->samples[i];
			env->samples[i] = nullptr;
		}
	G3FreeImage(copy);
	return rc;
}

g3_enroll_feature *g3_enroll_result(g3_enroll_environment *env, const g3_option *opt)
{
	if (!env || !opt)
		return nullptr;
	if (env->result)
		return env->result;
	// Created once; later calls return the same template without merging again.
	env->result = g3_alloc_enroll_feature(G3_MAX_SUB_FEATURES);
	if (env->result)
		g3_enroll_merge(env, opt); // a partial merge still leaves a usable template
	return env->result;
}

int g3_enroll_fusion(g3_enroll_feature *templ, const g3_option *opt)
{
	if (!validTemplate(templ) || !opt)
		return -1002;
	int last = 0;
	// From the last sub-feature down, each is matched against every other and freed once it united
	// into any of them; a failing match ends that inner loop, and the last fuseInto code is
	// returned.
	for (int i = templ->feature_count - 1; i >= 0; --i) {
		if (!templ->features[i])
			continue;
		bool any = false;
		for (int j = 0; j < templ->feature_count; ++j) {
			if (j == i || !templ->features[j])
				continue;
			bool united = false;
			last = fuseInto(templ, i, j, opt, &united);
			if (last != 0)
				break;
			any = any || united;
		}
		if (any) {
			g3_free_features(templ->features[i]);
			templ->features[i] = nullptr;
		}
	}
	squeeze(templ);
	return last;
}

int g3_enroll_fusion_v2(g3_enroll_feature *templ, const g3_option *opt)
{
	if (!validTemplate(templ) || !opt)
		return -1002;
	if (templ->feature_count <= 1)
		return 0;
	// Only the last sub-feature is tried against the others; if it joined two or more, those are
	// then fused among themselves in reverse order.
	const int last = templ->feature_count - 1;
	Scratch indexBlock;
	auto *hit = static_cast<int32_t *>(KSCAlloc(size_t(templ->feature_count), sizeof(int32_t)));
	indexBlock.block = hit;
	if (!hit)
		return -1000;
	int hits = 0, rc = 0;
	if (templ->features[last]) {
		for (int j = 0; j < last && rc == 0; ++j) {
			if (!templ->features[j])
				continue;
			bool united = false;
			rc = fuseInto(templ, last, j, opt, &united);
			if (united)
				hit[hits++] = j;
		}
		if (hits) {
			g3_free_features(templ->features[last]);
			templ->features[last] = nullptr;
		}
	}
	if (hits >= 2)
		for (int a = hits - 1; a >= 0 && rc == 0; --a) {
			const int i = hit[a];
			if (!templ->features[i])
				continue;
			bool any = false;
			for (int b = 0; b < hits && rc == 0; ++b) {
				const int j = hit[b];
				if (b == a || !templ->features[j])
					continue;
				bool united = false;
				rc = fuseInto(templ, i, j, opt, &united);
				any = any || united;
			}
			if (any) {
				g3_free_features(templ->features[i]);
				templ->features[i] = nullptr;
			}
		}
	squeeze(templ);
	return rc;
}

int g3_keep_feature_size(g3_enroll_feature *templ, const g3_option *opt)
{
	if (!validTemplate(templ) || !opt)
		return -1002;
	squeeze(templ);
	if (templ->feature_count == 0)
		return 0;
	const int perKeypoint =
		opt->opt_ml_descriptor ? 24 : g3_descriptor_length(opt, templ->features[0]->descriptor_type) + 8;
	int size = 0;
	const int rc = g3_compress_enroll_feature(templ, nullptr, &size, opt);
	if (rc != 0)
		return rc;
	int64_t remaining = size;
	const int64_t limit = opt->opt_max_template_size;
	if (remaining <= limit)
		return 0;

	int longest = 0;
	for (int s = 0; s < templ->feature_count; ++s)
		if (templ->features[s]->keypoint_count > longest)
			longest = templ->features[s]->keypoint_count;
	Scratch listBlock, takenBlock;
	auto **list = static_cast<g3_keypoint **>(KSCAlloc(size_t(longest) + 1, sizeof(g3_keypoint *)));
	listBlock.block = list;
	auto *taken = static_cast<uint8_t *>(KSCAlloc(size_t(longest) + 1, 1));
	takenBlock.block = taken;
	if (!list || !taken)
		return -1000;

	sort_enroll_features(templ);
	// Squared distance, starting at 9 (3 pixels); it widens after each pass that leaves the
	// template too large.
	int64_t radius = 9;
	bool fits = false;
	while (!fits) {
		bool changed = false;
		// Sub-features are visited from the fewest valid keypoints up, and the size test after
		// each one can end trimming partway through a pass.
		for (int s = templ->feature_count - 1; s >= 0 && !fits; --s) {
			const int n = get_valid_feature_list(list, templ->features[s]);
			qsort_g3f(list, n);
			std::memset(taken, 0, size_t(n));
			// Keypoints come sorted by descending ref count; each later one within radius of a
			// kept one loses one count, at most once per pass, and is revoked once below -3.
			for (int a = 0; a < n; ++a) {
				if (taken[a])
					continue;
				for (int b = a + 1; b < n; ++b) {
					if (taken[b] || dist2(*list[a], *list[b]) > radius)
						continue;
					taken[b] = 1;
					changed = true;
					setRef(*list[b], sref(*list[b]) - 1);
					if (sref(*list[b]) < -3) {
						list[b]->angle = -1;
						remaining -= perKeypoint;
					}
				}
			}
			fits = remaining <= limit;
		}
		if (fits)
			break;
		if (changed) {
			radius += 2;
			continue;
		}
		// Nothing lies within reach: widen straight to the first radius that
		// touches a pair (the skipped passes would change nothing), or stop
		// when no sub-feature has two keypoints left.
		const int64_t closest = closestPair(templ);
		if (closest < 0)
			break;
		// E.g. radius 9 and closest pair 20: 9 + 12 = 21 is the first even step that reaches it.
		radius += closest > radius ? (closest - radius + 1) / 2 * 2 : 2;
	}

	int kept = 0;
	for (int s = 0; s < templ->feature_count; ++s) {
		g3_feature *f = templ->features[s];
		// Revoked keypoints are removed, and sub-features left below opt_min_keypoints are freed.
		g3_remove_revoked_feature(f);
		if (f->keypoint_count < opt->opt_min_keypoints) {
			g3_free_features(f);
			continue;
		}
		templ->features[kept++] = f;
	}
	for (int s = kept; s < templ->feature_count; ++s)
		templ->features[s] = nullptr;
	templ->feature_count = kept;
	return 0;
}

g3_enroll_feature *g3_enroll_final(g3_enroll_environment *env, const g3_option *opt)
{
	if (!env)
		return nullptr;
	// The environment is freed on every path out, null options included.
	if (!opt) {
		g3_free_enroll_environment(env);
		return nullptr;
	}
	g3_enroll_feature *templ = g3_enroll_result(env, opt);
	env->result = nullptr; // the caller's from here on
	const int method = opt->opt_enroll_method;
	// Methods 8 and 9 fuse the sub-features and then drop their pictures.
	if (templ && (method == 8 || method == 9)) {
		g3_enroll_fusion(templ, opt);
		for (int i = 0; i < templ->feature_count; ++i)
			releasePictures(templ->features[i]);
	}
	if (env->extra_sample_count > 0 && env->extra_samples) {
		if (!templ)
			templ = g3_alloc_enroll_feature(G3_MAX_SUB_FEATURES);
		for (int i = 0; templ && i < env->extra_sample_count && i < env->capacity; ++i) {
			g3_feature *extra = env->extra_samples[i];
			if (templ->feature_count >= G3_MAX_SUB_FEATURES)
				break;
			// A repeat stays in the environment and goes with it.
			if (extra && !holdsSame(templ, extra)) {
				templ->features[templ->feature_count++] = extra;
				env->extra_samples[i] = nullptr;
			}
		}
	}
	g3_free_enroll_environment(env);
	if (!templ)
		return nullptr;

	for (int s = 0; s < templ->feature_count; ++s) {
		g3_feature *f = templ->features[s];
		for (int i = 0; i < f->keypoint_count; ++i) {
			g3_keypoint &k = f->keypoints[i];
			// Either low method bit sets every count to 251 (-5 read signed); otherwise counts are
			// multiplied by 4, and above 31 saturate at 127, e.g. 10 becomes 40.
			if (method & 3)
				k.ref_count = 251;
			else if (sref(k) > 31)
				setRef(k, 127);
			else
				setRef(k, sref(k) * 4);
			if (opt->opt_response_revise)
				k.response = kFullResponse;
		}
	}
	// An empty template, a failed trim or one that trimmed to nothing is freed, and null is
	// returned.
	if (templ->feature_count == 0 || g3_keep_feature_size(templ, opt) != 0 || templ->feature_count == 0) {
		g3_free_enroll_feature(templ);
		return nullptr;
	}
	templ->attribute = 0;
	return templ;
}

} // extern "C"
