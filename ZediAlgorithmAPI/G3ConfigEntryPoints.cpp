#include "G3ExtraEntryPoints.h"

extern "C" {

int g3api_set_algo_config(int key, int value)
{
	(void)key;
	(void)value;
	return -1030;
}

int g3api_get_algo_config(int key, int *value)
{
	(void)key;
	(void)value;
	return -1030;
}

int g3api_set_fix_pattern_ref(const g3_blob *blob)
{
	(void)blob;
	return -1030;
}

int g3api_get_fix_pattern_ref(g3_blob *blob)
{
	(void)blob;
	return -1030;
}

void g3api_set_finger_on(uint8_t on)
{
	(void)on;

}

void g3api_finger_off(void)
{


}

int g3api_disable_easy_mode(const _verify_init_ *init)
{
	(void)init;
	return -1030;
}

int g3api_algo_check_enroll_template(const uint8_t *templ, int length)
{
	(void)templ;
	(void)length;
	return -1030;
}

int g3api_evaluate_enroll_quality(const uint8_t *templ, int length, int *area, int *spread, int *enrolled_area)
{
	(void)templ;
	(void)length;
	(void)area;
	(void)spread;
	(void)enrolled_area;
	return -1030;
}

int g3api_algo_match_two_image(const uint8_t *image1, int width1, int height1, const uint8_t *image2, int width2, int height2, int *score, int *shift_x, int *shift_y, int *rotation)
{
	(void)image1;
	(void)width1;
	(void)height1;
	(void)image2;
	(void)width2;
	(void)height2;
	(void)score;
	(void)shift_x;
	(void)shift_y;
	(void)rotation;
	return -1030;
}

}
