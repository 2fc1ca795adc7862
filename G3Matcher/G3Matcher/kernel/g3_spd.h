// The spd mask: pixels where edges persist from image to image (marks on
// the sensor rather than ridges). A running average of recent images is
// kept; per-cell counters rise where the new image and the average both show
// an edge and decay elsewhere.
#ifndef G3_SPD_H
#define G3_SPD_H

#include <stdint.h>

#include "g3_feature.h"
#include "g3_option.h"

#ifdef __cplusplus
extern "C" {
#endif

#define SPD_MAX_COUNTER 5
#define SPD_MAX_IMAGES 5

typedef struct spd_mask_info {
	uint8_t *avg_image;
	uint8_t *cur_image;
	int32_t width;
	int32_t height;
	int32_t image_count;
	int32_t border_cols;
	int32_t border_rows;
	uint8_t *counter_map;
	int32_t map_width;
	int32_t map_height;
	uint8_t **mask_image;
	int32_t ready;
	// The caller's raw image is borrowed until preparation replaces it.
	int32_t cur_owned;
} spd_mask_info;

int spd_mask_info_init(spd_mask_info *info, int width, int height, const g3_option *opt);
void spd_mask_info_uninit(spd_mask_info *info);
int spd_mask_begin(spd_mask_info *info, const g3_option *opt);
int spd_mask_finder(spd_mask_info *info, const g3_option *opt);
void spd_mask_end(spd_mask_info *info);
// *out receives a new block (KSFree) unless out is null; *length its size.
int pack_spd_mask_info(const spd_mask_info *info, uint8_t **out, int *length);
// length bounds the read; a record that runs past it is refused with 3.
int unpack_spd_mask_info(const uint8_t *packed, int length, spd_mask_info *info);
// Revokes keypoints on a non-zero mask pixel (mask: width x height byte
// image); keypoints outside the mask are left alone. Percentage revoked.
int g3_revoke_features_by_spd_mask(uint8_t *const *mask, int width, int height, g3_feature *f);

#ifdef __cplusplus
}
#endif

#endif
