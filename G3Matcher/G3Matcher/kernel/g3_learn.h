// Template learning: a probe that matched well is folded into the template,
// matched keypoints gain reference counts and sub-features the probe tied
// together are bridged into one.
#ifndef G3_LEARN_H
#define G3_LEARN_H

#include <stdint.h>

#include "g3_feature.h"
#include "g3_option.h"

#ifdef __cplusplus
extern "C" {
#endif

// 0 learned and trimmed; -1002 list null; -1003 nothing learned; or the
// trimming's code. The aligned clones that were learned are consumed.
int g3_learning(g3_enroll_feature *templ, g3_match_detail_list *list, const g3_option *opt);
// Every paired keypoint, on both sides, counts one more match (ceiling 127).
void increase_matched_ref(const g3_match_detail *detail);
// The score needed to bridge other into base.
int get_group_bridge_threshold(const g3_feature *base, const g3_feature *other, int score, const g3_option *opt);
// Share (percent) of other's 8 x 8 cells that base occupies too.
int counting_merge_percentage(const g3_feature *base, const g3_feature *other, const g3_option *opt);

// Joint keypoint bounding box of both features (either may be null); 0 when
// neither has a keypoint.
int get_features_boundary(const g3_feature *a, const g3_feature *b, int *min_x, int *min_y, int *max_x,
			  int *max_y);
// A zeroed cell grid covering the box in 8 x 8 cells, or null.
uint8_t **get_bridge_feature_img(int min_x, int min_y, int max_x, int max_y, int *cols, int *rows);
// ORs id into the cell of every keypoint.
void set_feature_img_pixel_id(uint8_t **grid, int cols, int rows, const g3_feature *feature, int min_x, int min_y,
			      uint8_t id);
// Number of cells equal to id.
int counting_feature_eara(uint8_t *const *grid, int cols, int rows, uint8_t id);

#ifdef __cplusplus
}
#endif

#endif
