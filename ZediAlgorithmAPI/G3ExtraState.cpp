#include "G3ExtraState.h"

extern "C" {

g3_feature *g_fixed_pattern_ref = nullptr;
uint8_t g_finger_on_state = 0;
int32_t g_init_max_enroll = 0;
g3_feature **g_qfeat = nullptr;
struct spd_mask_info *g_spd_info = nullptr;
}
