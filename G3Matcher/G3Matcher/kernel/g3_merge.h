// Merging the samples of an enrolment into a template: cross-matched
// samples united into one sub-feature around a base, fusion of overlapping
// sub-features, the final reference counts and the size limit.
#ifndef G3_MERGE_H
#define G3_MERGE_H

#include <stdint.h>

#include "g3_enroll_env.h"
#include "g3_feature.h"
#include "g3_option.h"

#ifdef __cplusplus
extern "C" {
#endif

// The final template (the caller's), or null when it ends up empty or
// cannot be trimmed. The environment is released in every case.
g3_enroll_feature *g3_enroll_final(g3_enroll_environment *env, const g3_option *opt);
// The environment's merged template, merged on first use; null when it
// cannot be allocated.
g3_enroll_feature *g3_enroll_result(g3_enroll_environment *env, const g3_option *opt);
// Merges the stored samples into env->result; 0, or -1000.
int g3_enroll_merge(g3_enroll_environment *env, const g3_option *opt);
// Index of the next base sample in the pair-count matrix, or -1. A partner
// counts when its merge level equals level.
int choose_base(uint8_t *const *matrix, const g3_enroll_environment *env, int level);
// Unites every unmerged partner of sample row into target; returns the
// (possibly reallocated) target.
g3_feature *merge_feature(g3_feature *target, int row, uint8_t **matrix, g3_enroll_environment *env, int dx,
			  int dy, int rotation, int depth, const g3_option *opt);
// Unites the aligned probe into *target: paired keypoints replace their
// partner when better, unpaired ones near a target keypoint are dropped or
// (near_replace) replace it, the rest are appended. The probe keeps only the
// appended keypoints. 0, or -1000 when the target cannot grow.
int union_feature(g3_feature **target, g3_feature *probe, const g3_match_detail *detail, int near_replace,
		  const g3_option *opt);
// Unites sub-features that match each other; the code of the last match.
int g3_enroll_fusion(g3_enroll_feature *templ, const g3_option *opt);
// Fusion of the newest sub-feature (swipe enrolment); 0, -1000 or a match's
// code.
int g3_enroll_fusion_v2(g3_enroll_feature *templ, const g3_option *opt);
// Trims low-count keypoints until the packed template fits
// opt_max_template_size; 0, or the size estimate's code.
int g3_keep_feature_size(g3_enroll_feature *templ, const g3_option *opt);
// Rotates by -angle about the whole-pixel image centre.
void g3_rotate_feature(g3_feature *feature, int angle);
// Descending signed ref_count.
void qsort_g3f(g3_keypoint **keypoints, int count);
// Descending count of non-revoked keypoints, in place.
void sort_enroll_features(g3_enroll_feature *templ);
void g3_revise_response(g3_feature *probe, const g3_option *opt);
int g3_count_enroll_feat(const g3_enroll_feature *templ, const g3_option *opt);
int g3_count_enroll_feat_by_features(const g3_feature *feature, const g3_option *opt);
// First non-revoked keypoint inside the square of half side r around (x, y).
g3_keypoint *feat_is_near(const g3_feature *feature, int x, int y, int r);
// Nearest keypoint of either feature, of the keypoint's kind, within squared
// distance 9 of it.
g3_keypoint *feat_is_near_2(const g3_feature *a, const g3_feature *b, const g3_keypoint *keypoint);

#ifdef __cplusplus
}
#endif

#endif
