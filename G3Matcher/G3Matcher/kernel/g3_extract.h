// The extraction pipeline: one 8-bit sensor image in, one feature record out.
// Every stage reads its tuning from the option record; nothing survives a
// call.
#ifndef G3_EXTRACT_H
#define G3_EXTRACT_H

#include <stdint.h>

#include "g3_feature.h"
#include "g3_option.h"

#ifdef __cplusplus
extern "C" {
#endif

// Size of the block-quality record the block networks fill.
#define G3_BLOCK_RECORD_BYTES 780

// One 16 x 16 block mapped into the working image (inclusive bounds).
typedef struct g3_bad_block {
	int32_t block_class; // 0 = bad
	int32_t x0;
	int32_t x1;
	int32_t y0;
	int32_t y1;
} g3_bad_block;

typedef struct g3_bad_block_list {
	int32_t count;
	g3_bad_block *blocks;
} g3_bad_block_list;

// Working size of a w x h image at scale s (1/1024), rounded half up.
int g3_scaled_length(int length, int scale);

// image: a byte image of width x height (row table, then contiguous rows).
// Its pixels may change; it is released when opt_free_source_image is set.
// 0 with a new feature in *out, or a negative code (-1002 null out or
// option, -1000 out of memory, -1001 no keypoint, -1008 unusable size, or a
// failing step's code).
int g3_extract(uint8_t **image, int width, int height, g3_feature **out, const g3_option *opt);

// Widens the image by code / 10 columns and code % 10 rows on each side with
// the boundary networks; a new byte image and the widened size, or null.
uint8_t **dl_predict_boundary_extend(uint8_t *const *image, int *width, int *height, int code);

// The mw x mh 0/1 map of flat, bright cells of the resampled image, or null.
uint8_t **GetPartialMap(uint8_t *const *resampled, int width, int height, int map_width, int map_height);

// Byte image of width x height: each block's class added over its 16 x 16
// pixels (pixels past the image are skipped). Null when out of memory.
uint8_t **set_mlqty_map(const uint8_t *record, int width, int height);

// Mode 1 of opt_block_map_mode fills *map, mode 2 fills *list; 0, or -1000.
int count_bad_block(const uint8_t *record, int width, int height, uint8_t ***map, g3_bad_block_list *list,
		    const g3_option *opt);

// Zeroes the response of keypoints within the margins of the predicted rows
// and columns (opt_boundary_code) of a width x height working image.
void g3_filter_boundary_keypoints(g3_feature *f, const g3_option *opt, int width, int height);

// Removes keypoints on bad blocks: mode 1 through the block map (map_width x
// map_height, source coordinates), mode 2 through the rectangle list.
void g3_remove_bad_area_keypoints(g3_feature *f, uint8_t *const *block_map, int map_width, int map_height,
				  const g3_bad_block_list *list, const g3_option *opt);

#ifdef __cplusplus
}
#endif

#endif
