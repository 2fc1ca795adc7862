// Matching a probe against an enrolled template: per sub-feature matches,
// the learned correction of each kept sub-match, the template score, and the
// measures verification and enrolment take from it.
#ifndef G3_MATCH_H
#define G3_MATCH_H

#include <stdint.h>

#include "g3_feature.h"
#include "g3_option.h"

#ifdef __cplusplus
extern "C" {
#endif

// Matches probe against every sub-feature of the template; the template score
// goes to *score. list (may be null) must have template->feature_count
// entries; it receives the kept details and aligned probe clones. quick
// selects the shortened descriptor comparison; a switch value of 0 or more
// disables the learned correction. 0 or a negative code.
int _g3_match_enroll(g3_enroll_feature *enrolled, g3_feature *probe, g3_match_detail_list *list,
		     const g3_option *opt, int quick, int predict_switch, int *score);
int g3_match_enroll(g3_enroll_feature *enrolled, g3_feature *probe, g3_match_detail_list *list,
		    const g3_option *opt, int *score);
int g3_match_enroll_quick(g3_enroll_feature *enrolled, g3_feature *probe, g3_match_detail_list *list,
			  const g3_option *opt, int *score);
int g3_match_enroll_perfect(g3_enroll_feature *enrolled, g3_feature *probe, g3_match_detail_list *list,
			    const g3_option *opt, int predict_switch, int *score);

// Confidence 0..1000 of a prediction magnitude.
int g3_predict_confidence(int magnitude);
// Sub-match score after the learned correction g (0 = none).
int g3_adjust_submatch_score(int score, int g, const g3_option *opt);

// Marks (marks[i] = 1) every aligned probe keypoint that has a reference
// keypoint within squared distance 9.
void mark_nearby_feature(const g3_feature *reference, const g3_feature *aligned, uint8_t *marks);
// Number of 4 x 4 cells within one cell of a (marked) keypoint; marks may be
// null (every keypoint counts). 0 when the grid cannot be allocated.
int g3_feature_area(const g3_feature *feature, const uint8_t *marks);
int g3_enroll_area(const g3_enroll_feature *enrolled);

// Duplicate check between two templates (B's order may change with flag).
int g3_compare_enroll(g3_enroll_feature *a, g3_enroll_feature *b, g3_match_detail_list *list,
		      const g3_option *opt, int *score, int flag);

// Maps the band between the policy and base thresholds onto 100 points
// next to the base threshold.
int g3_normalize_score(int score, int policy_threshold, int base_threshold);
int normalize_predict_score(int score, int prediction, const g3_option *opt);
// Signed probability of a prediction in 1/1024.
int get_predict_probability(int prediction);

#ifdef __cplusplus
}
#endif

#endif
