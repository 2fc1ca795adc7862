#include "g3_img_filter.h"

#include "g3_base.h"

// Not built yet.
#pragma GCC diagnostic ignored "-Wunused-parameter"

extern "C" {

int G3SmoothImage(uint8_t **dst, uint8_t *const *src, int width, int height, int radius)
{
	return -1030;
}

int block_avg(int width, int height, uint8_t **image, int level, int radius)
{
	return -1030;
}

int G3GetVarImage(uint8_t **dst, uint8_t *const *src, uint8_t *const *mean, int width, int height, int radius, int floor_value)
{
	return -1030;
}

int32_t variations(uint8_t *const *image, int width, int height)
{
	return -1030;
}

int medium_filter(uint8_t *pixels, int width, int height)
{
	return -1030;
}

int G3MedianImage(uint8_t **dst, uint8_t *const *src, int width, int height, int radius)
{
	return -1030;
}

uint8_t QuickSelect(uint8_t *values, int count, int k)
{
	return 0;
}

int PixelCmp(const void *a, const void *b)
{
	return -1030;
}

}
