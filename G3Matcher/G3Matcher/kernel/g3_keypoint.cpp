#include "g3_keypoint.h"

#include "g3_base.h"

extern "C" {

g3_extract_context *alloc_extract(const g3_option *)
{
	return static_cast<g3_extract_context *>(KSAlloc(sizeof(g3_extract_context)));
}

void free_extract(g3_extract_context *ctx)
{
	KSFree(ctx);
}

g3_feature *feature_detection(g3_extract_context *, const g3_option *)
{
	return nullptr;
}

int compute_feature_angle(int, int, int32_t *angle, const g3_extract_context *, int, g3_orientation_window *, int,
			  int64_t *, int, int, int)
{
	if (angle)
		*angle = -1;
	return -1;
}

} // extern "C"
