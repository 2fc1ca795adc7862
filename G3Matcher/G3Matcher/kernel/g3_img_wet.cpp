#include "g3_img_wet.h"

#include "g3_base.h"

// Not built yet.
#pragma GCC diagnostic ignored "-Wunused-parameter"

extern "C" {

int count_dark_percentage_bias(uint8_t **mask, uint8_t *const *image, int width, int height, int radius, int level, int deviation_limit, int bias, int32_t *percent)
{
	return -1030;
}

int count_dark_percentage(uint8_t **mask, uint8_t *const *image, int width, int height, int radius, int level, int deviation_limit, uint8_t *percent)
{
	return -1030;
}

int get_wet_percentage(uint8_t *const *image, int width, int height, int32_t *percent)
{
	return -1030;
}

int32_t * FindStrength(const uint8_t *pixels, int width, int height, int mode)
{
	return nullptr;
}

int32_t * get_non_zero_hist(const int32_t *profile, int32_t *distinct, int mode, int width, int height)
{
	return nullptr;
}

int32_t get_entropy100(const int32_t *histogram, int distinct, int mode, int width, int height)
{
	return -1030;
}

int wet_finger_detector(uint8_t *const *image, int width, int height, int32_t *percent)
{
	return -1030;
}

const int32_t LOG_2e16[129] = {0};

}
