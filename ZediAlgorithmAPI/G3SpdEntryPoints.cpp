#include "G3ExtraEntryPoints.h"

extern "C" {

int g3api_init_spd(int width, int height)
{
	(void)width;
	(void)height;
	return -1030;
}

void g3api_uninit_spd(void)
{


}

uint8_t *g3api_get_spd_mask(const uint8_t *image, int width, int height, int *map_width, int *map_height)
{
	(void)image;
	(void)width;
	(void)height;
	(void)map_width;
	(void)map_height;
	return nullptr;
}

int g3api_set_spd_mask(const uint8_t *mask, int width, int height)
{
	(void)mask;
	(void)width;
	(void)height;
	return -1030;
}

}
