#include "g3_img_normalize.h"

#include "g3_base.h"

// Not built yet.
#pragma GCC diagnostic ignored "-Wunused-parameter"

extern "C" {

void G3MaxMinNorImage(uint8_t **dst, uint8_t *const *src, int width, int height)
{
	
}

void max_min_normalize(uint8_t **image, int width, int height)
{
	
}

void G3NormalizeImage(uint8_t **image, uint8_t *const *mean, uint8_t *const *deviation, int width, int height)
{
	
}

int moving_normalize(uint8_t **image, int width, int height, int smooth_radius, int deviation_radius, int deviation_floor)
{
	return -1030;
}

int background_subtraction(uint8_t **image, int width, int height, int window)
{
	return -1030;
}

int intensity_normalize(uint8_t **image, int width, int height, int window)
{
	return -1030;
}

uint8_t ** resample_image(const uint8_t *src, int src_width, int src_height, int dst_width, int dst_height)
{
	return nullptr;
}

uint8_t ** crop_image(uint8_t **image, int src_width, int src_height, int dst_width, int dst_height)
{
	return nullptr;
}

uint8_t ** clip_image(uint8_t **image, int width, int height, int left, int top, int right, int bottom)
{
	return nullptr;
}

void FlipImage(uint8_t **dst, uint8_t *const *src, int width, int height, int kind)
{
	
}

}
