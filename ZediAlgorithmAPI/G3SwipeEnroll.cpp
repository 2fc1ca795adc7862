#include "G3ExtraEntryPoints.h"

extern "C" {

int g3api_swipe_touch_enroll(const uint8_t *image, int width, int height, g3_enroll_context *context)
{
	(void)image;
	(void)width;
	(void)height;
	(void)context;
	return -1030;
}

}
