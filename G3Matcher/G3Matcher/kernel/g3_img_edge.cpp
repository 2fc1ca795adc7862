#include "g3_img_edge.h"

#include "g3_base.h"

// Not built yet.
#pragma GCC diagnostic ignored "-Wunused-parameter"

extern "C" {

void sobel_edge_detection(uint8_t *const *image, int width, int height, int16_t **edges)
{
	
}

void scharr_edge_detection(uint8_t *const *image, int width, int height, int16_t **edges)
{
	
}

void scharr_edge_detection_1d(const uint8_t *pixels, int width, int height, int16_t **edges)
{
	
}

void dilated_3x3(const uint8_t *src, uint8_t *dst, int width, int height, int threshold)
{
	
}

void erode_3x3(const uint8_t *src, uint8_t *dst, int width, int height, int threshold)
{
	
}

int connected(const uint8_t *pixels, int32_t *labels, int width, int height, int eight_neighbours, int capacity)
{
	return -1030;
}

void blob_img_filter(uint8_t *pixels, int width, int height, int min_size, uint8_t fill)
{
	
}

}
