// Map enrolment (modes 1, 3, 4 and 5) for small or swiped sensors.
#include "G3AlgoState.h"
#include "G3AlgoTrace.h"
#include "G3EnrollSteps.h"
#include "g3_base.h"

namespace zedi {

void releaseMapArea(g3_map_state *state)
{
	if (!state || !state->area)
		return;
	KSFree(state->area);
	state->area = nullptr;
}

int mapEnroll(const uint8_t *image, int width, int height, g3_enroll_context *context, int *percentage,
	      int map_width, int map_height, int *offset_x, int *offset_y, int *quick_score, int *swipe_direction,
	      int *add_result)
{
	(void)image, (void)width, (void)height, (void)context, (void)percentage, (void)map_width, (void)map_height;
	(void)offset_x, (void)offset_y, (void)quick_score, (void)swipe_direction, (void)add_result;
	return -1030;
}

} // namespace zedi
