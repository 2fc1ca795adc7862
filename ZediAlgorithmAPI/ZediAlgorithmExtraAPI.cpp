/*
 * Gives the extra algorithm calls C linkage for callers outside C++. Each wrapper hands back the
 * g3api_ result code unchanged, so callers test the same numeric codes the g3api_ layer produces.
 */
#include "ZediAlgorithmExtraAPI.h"

extern "C" {

int algo_wet_finger_detector(const uint8_t *image, int width, int height, int32_t *value)
{
	return g3api_algo_wet_finger_detector(image, width, height, value);
}

int algo_count_percentage_bsd(const uint8_t *image, int width, int height, int32_t *value)
{
	return g3api_algo_count_percentage_bsd(image, width, height, value);
}

// The two images may differ in size. The score and the found shift and rotation come back only
// through the four out-pointers.
int algo_match_two_image(const uint8_t *image1, int width1, int height1, const uint8_t *image2, int width2,
			 int height2, int *score, int *shift_x, int *shift_y, int *rotation)
{
	return g3api_algo_match_two_image(image1, width1, height1, image2, width2, height2, score, shift_x, shift_y,
					  rotation);
}

int algo_check_enroll_template(const uint8_t *templ, int length)
{
	return g3api_algo_check_enroll_template(templ, length);
}

int get_fix_pattern_ref(g3_blob *blob)
{
	return g3api_get_fix_pattern_ref(blob);
}

int set_fix_pattern_ref(const g3_blob *blob)
{
	return g3api_set_fix_pattern_ref(blob);
}

// The only wrapper with no result code, so a caller cannot tell whether the flag was taken.
void set_finger_on(uint8_t on)
{
	g3api_set_finger_on(on);
}

int disable_easy_mode(const _verify_init_ *init)
{
	return g3api_disable_easy_mode(init);
}

int set_algo_config(int key, int value)
{
	return g3api_set_algo_config(key, value);
}

// The context is the same opaque handle that g3api_enroll_init hands out.
int swipe_touch_enroll(const uint8_t *image, int width, int height, g3_enroll_context *context)
{
	return g3api_swipe_touch_enroll(image, width, height, context);
}

} // extern "C"
