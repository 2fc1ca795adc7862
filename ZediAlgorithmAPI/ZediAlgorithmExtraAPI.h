// Outer names of the entry points beside enrolment and verification. Each
// forwards its arguments unchanged to the g3api_ function of the same name
// (G3ExtraEntryPoints.h); nothing in the driver calls them.
#ifndef ZEDI_ALGORITHM_EXTRA_API_H
#define ZEDI_ALGORITHM_EXTRA_API_H

#include <stdint.h>

#include "G3ExtraEntryPoints.h"

#ifdef __cplusplus
extern "C" {
#endif

int algo_wet_finger_detector(const uint8_t *image, int width, int height, int32_t *value);
int algo_count_percentage_bsd(const uint8_t *image, int width, int height, int32_t *value);
int algo_match_two_image(const uint8_t *image1, int width1, int height1, const uint8_t *image2, int width2,
			 int height2, int *score, int *shift_x, int *shift_y, int *rotation);
int algo_check_enroll_template(const uint8_t *templ, int length);
int get_fix_pattern_ref(g3_blob *blob);
int set_fix_pattern_ref(const g3_blob *blob);
void set_finger_on(uint8_t on);
int disable_easy_mode(const _verify_init_ *init);
int set_algo_config(int key, int value);
int swipe_touch_enroll(const uint8_t *image, int width, int height, g3_enroll_context *context);

#ifdef __cplusplus
}
#endif

#endif
