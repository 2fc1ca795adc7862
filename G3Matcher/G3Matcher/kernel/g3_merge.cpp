#include "g3_merge.h"

#include "g3_base.h"

extern "C" {

g3_enroll_feature *g3_enroll_final(g3_enroll_environment *env, const g3_option *)
{
	g3_free_enroll_environment(env);
	return nullptr;
}
g3_enroll_feature *g3_enroll_result(g3_enroll_environment *, const g3_option *) { return nullptr; }
int g3_enroll_merge(g3_enroll_environment *, const g3_option *) { return -1030; }
int choose_base(uint8_t *const *, const g3_enroll_environment *, int) { return -1; }
g3_feature *merge_feature(g3_feature *target, int, uint8_t **, g3_enroll_environment *, int, int, int, int,
			  const g3_option *)
{
	return target;
}
int union_feature(g3_feature **, g3_feature *, const g3_match_detail *, int, const g3_option *) { return -1030; }
int g3_enroll_fusion(g3_enroll_feature *, const g3_option *) { return -1030; }
int g3_enroll_fusion_v2(g3_enroll_feature *, const g3_option *) { return -1030; }
int g3_keep_feature_size(g3_enroll_feature *, const g3_option *) { return -1030; }
void g3_rotate_feature(g3_feature *, int) {}
void qsort_g3f(g3_keypoint **, int) {}
void sort_enroll_features(g3_enroll_feature *) {}
void g3_revise_response(g3_feature *, const g3_option *) {}
int g3_count_enroll_feat(const g3_enroll_feature *, const g3_option *) { return 0; }
int g3_count_enroll_feat_by_features(const g3_feature *, const g3_option *) { return 0; }
g3_keypoint *feat_is_near(const g3_feature *, int, int, int) { return nullptr; }
g3_keypoint *feat_is_near_2(const g3_feature *, const g3_feature *, const g3_keypoint *) { return nullptr; }

} // extern "C"
