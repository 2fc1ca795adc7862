// Process-wide state of the further entry points (configuration, fixed
// pattern, finger flags, reference-match quality, spd store). Unlocked: the
// caller serialises every call into the algorithm.
#ifndef ZEDI_G3_EXTRA_STATE_H
#define ZEDI_G3_EXTRA_STATE_H

#include <stdint.h>

#include "g3_feature.h"

#ifdef __cplusplus
extern "C" {
#endif

struct spd_mask_info;

// Reference of the fixed-pattern finder run by verification.
extern g3_feature *g_fixed_pattern_ref;
// Finger-on flag read by enrolment.
extern uint8_t g_finger_on_state;
extern int32_t g_init_max_enroll;
// Extracted reference images of the match-quality measure.
extern g3_feature **g_qfeat;
extern struct spd_mask_info *g_spd_info;

#ifdef __cplusplus
}
#endif

#endif
