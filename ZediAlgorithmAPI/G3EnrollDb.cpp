/*
 * Defines the enrolled-finger database and maximum-image globals, all empty until loaded.
 */
#include "G3EnrollDb.h"

extern "C" {

g3_enroll_db g_g3_enroll_db = {};
uint8_t **g_max_img = nullptr;
g3_feature *g_max_img_feat = nullptr;
int32_t g_max_img_width = 0;
int32_t g_max_img_height = 0;
uint8_t *g_return_enrolltemplate = nullptr;
}
