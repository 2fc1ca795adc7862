// Steps of the enrolment entry points shared between their files.
#ifndef ZEDI_G3_ENROLL_STEPS_H
#define ZEDI_G3_ENROLL_STEPS_H

#include <stdint.h>

#include "G3EnrollContext.h"
#include "g3_feature.h"

namespace zedi {

// Compares a sample with every loaded finger: 0, -1004 already enrolled,
// -1000 when a comparison cannot be made.
int enrollDuplicateCheck(const g3_feature *feature);

// Counting and progress of one admitted sample in enrol mode 2.
int swipeModeStep(g3_enroll_context *context, bool redundant, int *percentage);

// The map enrolment of modes 1, 3, 4 and 5; a null image finishes it.
int mapEnroll(const uint8_t *image, int width, int height, g3_enroll_context *context, int *percentage,
	      int map_width, int map_height, int *offset_x, int *offset_y, int *quick_score, int *swipe_direction,
	      int *add_result);

// Releases the map working area of the context, if any.
void releaseMapArea(g3_map_state *state);

} // namespace zedi

#endif
