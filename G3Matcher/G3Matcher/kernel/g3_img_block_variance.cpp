#include "g3_img_block_variance.h"

#include "g3_base.h"

// Not built yet.
#pragma GCC diagnostic ignored "-Wunused-parameter"

extern "C" {

int check_vdm_sbsd(const uint8_t *pixels, int width, int height, uint8_t *mask, int32_t *dispersion)
{
	return -1030;
}

uint8_t * count_stddev_map(const uint8_t *pixels, int width, int height, int32_t *image_variance, int32_t *map_width, int32_t *map_height)
{
	return nullptr;
}

void draw_map_mask(uint8_t *mask, int width, int height, const uint8_t *map, int map_width, int map_height)
{
	
}

void mark_square(uint8_t *pixels, int width, int height, int x, int y, int size, uint8_t fill)
{
	
}

}
