#include "g3_descriptor.h"

extern "C" {

void get_feature_data(g3_keypoint *kp, const g3_extract_info *, int32_t, int32_t, const g3_option *)
{
	if (kp)
		kp->angle = -1;
}

void get_feature_data_ML(g3_keypoint *kp, const g3_extract_info *, int32_t, int32_t, const g3_option *)
{
	if (kp)
		kp->angle = -1;
}

int bilinear_3int_value(int32_t *, const g3_extract_info *, int, int, int32_t, int32_t)
{
	return 0;
}

int acquire_values_in_matrix(int32_t *, const g3_extract_info *, int, int)
{
	return 0;
}

} // extern "C"
