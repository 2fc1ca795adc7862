#include "g3_img_coverage.h"

#include "g3_base.h"

// Not built yet.
#pragma GCC diagnostic ignored "-Wunused-parameter"

extern "C" {

int count_percentage_bsd_opt2(uint8_t *const *image, int width, int height, uint8_t **mask, int mode, int scale, int bright_test, int32_t *coverage)
{
	return -1030;
}

int count_percentage_bsd_opt(uint8_t *const *image, int width, int height, uint8_t **mask, int mode, int scale, int32_t *coverage)
{
	return -1030;
}

int count_percentage_bsd(uint8_t *const *image, int width, int height, uint8_t **mask, int32_t *coverage)
{
	return -1030;
}

int count_percentage(uint8_t *const *image, int width, int height, uint8_t **mask, int32_t *coverage)
{
	return -1030;
}

int get_partial_mask(uint8_t **mask, uint8_t *const *image, int width, int height, int radius, int mean_min, int deviation_limit)
{
	return -1030;
}

}
