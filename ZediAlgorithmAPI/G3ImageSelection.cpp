#include "G3ExtraEntryPoints.h"

extern "C" {

int g3api_algo_get_good_img(const uint8_t *strip, int strip_width, int strip_height, int width, int height, int value1, int value2, int *index)
{
	(void)strip;
	(void)strip_width;
	(void)strip_height;
	(void)width;
	(void)height;
	(void)value1;
	(void)value2;
	(void)index;
	return -1030;
}

int g3api_find_try_index(const uint8_t *images, int width, int height, int count, uint8_t *flags)
{
	(void)images;
	(void)width;
	(void)height;
	(void)count;
	(void)flags;
	return -1030;
}

int g3api_get_img_qty(const uint8_t *image, int width, int height, int *percentage, int *quality)
{
	(void)image;
	(void)width;
	(void)height;
	(void)percentage;
	(void)quality;
	return -1030;
}

int g3api_get_img_percentage_qty(const uint8_t *image, int width, int height, int *percentage, int *quality)
{
	(void)image;
	(void)width;
	(void)height;
	(void)percentage;
	(void)quality;
	return -1030;
}

int g3api_wet_finger_detect(const uint8_t *image, int width, int height, int radius, int level, int limit, int *percentage)
{
	(void)image;
	(void)width;
	(void)height;
	(void)radius;
	(void)level;
	(void)limit;
	(void)percentage;
	return -1030;
}

}
