#include "g3_img_histogram.h"

#include "g3_base.h"

// Not built yet.
#pragma GCC diagnostic ignored "-Wunused-parameter"

extern "C" {

uint8_t otsu_info_all(const uint8_t *pixels, int count, uint8_t *upper_mean, uint8_t *lower_mean, int skip)
{
	return 0;
}

int auto_gap(uint8_t *pixels, int count, int span, int base, int skip)
{
	return -1030;
}

int auto_gap_by_otsu(uint8_t *pixels, int width, int height, int span, int base)
{
	return -1030;
}

int get_threshold_value_Otsu(const uint8_t *pixels, int count)
{
	return -1030;
}

int get_threshold_value_ROI_Otsu(uint8_t *const *image, int width, int height, g3_roi roi)
{
	return -1030;
}

int get_threshold_value_histo(int region_width, int region_height, const int32_t *histogram, int bins, int percent)
{
	return -1030;
}

void get_image_histo(const uint8_t *pixels, int width, int height, int32_t *histogram)
{
	
}

void get_image_histo_roi(const uint8_t *pixels, int stride, int height, int32_t *histogram, g3_roi roi)
{
	
}

void binarize_image_th(uint8_t *pixels, int width, int height, int threshold, int low, int high)
{
	
}

void binarize_image_th_roi(uint8_t *pixels, int stride, int height, int threshold, int low, int high, g3_roi roi)
{
	
}

void normalize(int16_t *const *edges, int width, int height, uint8_t **out)
{
	
}

void normalize_roi(int16_t *const *edges, int width, int height, uint8_t **out, g3_roi roi)
{
	
}

void image_subtract(uint8_t *const *a, uint8_t *const *b, int width, int height, uint8_t **out, g3_roi roi)
{
	
}

}
