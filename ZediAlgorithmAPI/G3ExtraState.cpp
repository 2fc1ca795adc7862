/*
 * Defines the further entry points' shared globals; the enrol limit starts at G3_INIT_MAX_ENROLL.
 */
#include "G3ExtraState.h"

#include "G3EnrollContext.h"

extern "C" {

g3_feature *g_fixed_pattern_ref = nullptr;
uint8_t g_finger_on_state = 0;
int32_t g_init_max_enroll = G3_INIT_MAX_ENROLL;
g3_feature **g_qfeat = nullptr;
struct spd_mask_info *g_spd_info = nullptr;
}
