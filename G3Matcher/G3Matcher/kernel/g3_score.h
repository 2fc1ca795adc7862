// Second half of a feature comparison: pairs added after alignment, the
// second-pass penalties, the cell maps of the match-prediction network, the
// de-duplication of pairs and the score.
#ifndef G3_SCORE_H
#define G3_SCORE_H

#include <stdint.h>

#include "g3_pair.h"

#ifdef __cplusplus
extern "C" {
#endif

// Position and angle of a probe keypoint before the probe was transformed.
typedef struct g3_saved_position {
	int32_t x;
	int32_t y;
	int32_t angle;
} g3_saved_position;

// Releases the matrices, image copy and model state of an extract info and
// the record itself; null is ignored.
void g3_free_extract_info(g3_extract_info *info);

// Smallest and largest x and y over all keypoints (revoked ones included):
// 0 for an empty feature, else 1.
int find_feat_near_bound(const g3_feature *feature, int32_t *min_x, int32_t *min_y, int32_t *max_x,
			 int32_t *max_y);
// The partner of a keypoint on either side of a pair, with the pair's
// distance; null when it has none.
g3_keypoint *find_matched_feat(const g3_keypoint *keypoint, const g3_match_detail *list, int32_t *distance);
// Nearest non-revoked keypoint of the same kind within squared distance r2;
// *d2 gets its squared distance (r2 when none).
g3_keypoint *feat_is_near_new(const g3_feature *feature, const g3_keypoint *keypoint, int r2, int32_t *d2);
// Index of the first pair whose reference keypoint lies less than range from
// the keypoint in both x and y, else -1.
int find_near_matched_feat(const g3_keypoint *keypoint, const g3_match_detail *list, int range);
// The weakest free probe keypoint (response below 8192) to host a virtual
// keypoint, or null.
g3_keypoint *select_low_qty(const g3_feature *probe, const g3_match_detail *list, const uint8_t *used_map);
// Maps a position of the aligned probe frame back into the unaligned frame.
void ep_to_vp(int32_t x, int32_t y, int32_t *vx, int32_t *vy, int shift_x, int shift_y, int rotation, int width,
	      int height);
// Lowers the cell of the keypoint's saved position to distance (and takes
// its response) when the distance is smaller than the cell's.
void output_p1_map(g3_match_input *maps, int width, int height, const g3_keypoint *probe_array,
		   const g3_keypoint *keypoint, const g3_saved_position *saved, int distance);
// Score of one pair at a descriptor distance.
int pair_score(int distance, const g3_option *option);

#ifdef __cplusplus
}
#endif

#endif
