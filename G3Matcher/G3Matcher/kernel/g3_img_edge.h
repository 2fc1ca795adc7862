// Edge maps, 3 x 3 morphology and connected regions of two-level masks.
#ifndef G3_IMG_EDGE_H
#define G3_IMG_EDGE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct label_node {
	int32_t id;
	int32_t parent;
	int32_t label;
} label_node;

// abs(gx) + abs(gy) on the inner pixels of a 16-bit image (row tables).
void sobel_edge_detection(uint8_t *const *image, int width, int height, int16_t **edges);
void scharr_edge_detection(uint8_t *const *image, int width, int height, int16_t **edges);
void scharr_edge_detection_1d(const uint8_t *pixels, int width, int height, int16_t **edges);
void dilated_3x3(const uint8_t *src, uint8_t *dst, int width, int height, int threshold);
void erode_3x3(const uint8_t *src, uint8_t *dst, int width, int height, int threshold);
// Labels equal-valued regions 0, 1, 2, ...; the number of regions, or
// -1000 when out of memory (the labels are then undefined).
int connected(const uint8_t *pixels, int32_t *labels, int width, int height, int eight_neighbours, int capacity);
// Regions under min_size become fill.
void blob_img_filter(uint8_t *pixels, int width, int height, int min_size, uint8_t fill);

#ifdef __cplusplus
}
#endif

#endif
