#include "g3_learn.h"

#include "g3_base.h"

extern "C" {

int g3_learning(g3_enroll_feature *, g3_match_detail_list *list, const g3_option *) { return list ? -1030 : -1002; }
void increase_matched_ref(const g3_match_detail *) {}
int get_group_bridge_threshold(const g3_feature *, const g3_feature *, int, const g3_option *opt)
{
	return opt ? opt->opt_fusion_limit : 0;
}
int counting_merge_percentage(const g3_feature *, const g3_feature *, const g3_option *) { return 0; }
int get_features_boundary(const g3_feature *, const g3_feature *, int *, int *, int *, int *) { return 0; }
uint8_t **get_bridge_feature_img(int, int, int, int, int *, int *) { return nullptr; }
void set_feature_img_pixel_id(uint8_t **, int, int, const g3_feature *, int, int, uint8_t) {}
int counting_feature_eara(uint8_t *const *, int, int, uint8_t) { return 0; }

} // extern "C"
