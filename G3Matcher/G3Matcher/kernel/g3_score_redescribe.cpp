// Re-describing probe keypoints during a comparison: the extract info holds
// the probe's image matrices (or its byte image and the learned-descriptor
// state), made once and shared by every comparison of that probe.
#include <cstring>

#include "g3_base.h"
#include "g3_conv.h"
#include "g3_descriptor.h"
#include "g3_fixed.h"
#include "g3_pair_match.h"

namespace {

void releaseParts(g3_extract_info *info)
{
	// Frees every part and zeroes the record so it can be prepared again. The record itself stays
	// allocated.
	matrix_free(info->image);
	matrix_free(info->gx);
	matrix_free(info->gy);
	G3FreeImage(info->byte_image);
	MLdescriptor_uninit(info->ml_state);
	*info = g3_extract_info{};
}

bool prepareLearned(g3_extract_info *info, const g3_feature *probe)
{
	// Parts that are already present are reused. The probe image is copied as one width × height
	// block into the byte image's first-row buffer.
	if (info->byte_image && info->ml_state)
		return true;
	info->byte_image = G3AllocByteImage(probe->width, probe->height);
	info->ml_state = MLdescriptor_init();
	if (!info->byte_image || !info->ml_state)
		return false;
	std::memcpy(info->byte_image[0], probe->image, size_t(probe->width) * probe->height);
	return true;
}

bool prepareStandard(g3_extract_info *info, const g3_feature *probe, const g3_option *option)
{
	if (info->image && info->gx && info->gy)
		return true;
	info->image = matrix_alloc(probe->width, probe->height);
	info->gx = matrix_alloc(probe->width, probe->height);
	info->gy = matrix_alloc(probe->width, probe->height);
	if (!info->image || !info->gx || !info->gy)
		return false;
	normalize_to(info->image->rows[0], probe->image, int(probe->width) * int(probe->height));
	// An opt_gradient_operator of 2 calls matrix_sobel, and any other value calls matrix_scharr.
	if (option->opt_gradient_operator == 2)
		matrix_sobel(info->image, info->gx, info->gy);
	else
		matrix_scharr(info->image, info->gx, info->gy);
	return true;
}

} // namespace

namespace g3pair {

g3_extract_info *newExtractInfo()
{
	// The record is zero-filled, so the first prepareExtractInfo sees it as empty.
	return static_cast<g3_extract_info *>(KSCAlloc(1, sizeof(g3_extract_info)));
}

bool prepareExtractInfo(g3_extract_info *info, const g3_feature *probe, const g3_option *option)
{
	if (!info || !probe || !probe->image || !probe->width || !probe->height)
		return false;
	const bool filled = info->image || info->byte_image;
	// A record made for another image is not used.
	if (filled && (info->width != probe->width || info->height != probe->height))
		return false;
	info->width = probe->width;
	info->height = probe->height;
	const bool ready = option->opt_ml_descriptor == 1 ? prepareLearned(info, probe)
							 : prepareStandard(info, probe, option);
	// A failed allocation releases every part, leaving an empty record for the next try.
	if (!ready)
		releaseParts(info);
	return ready;
}

bool describeAt(g3_keypoint *keypoint, g3_extract_info *info, int32_t x, int32_t y, const g3_option *option)
{
	// The descriptor is cleared first, so a failed call leaves it zeroed, and out-of-range
	// positions also mark the keypoint revoked. The INT16_MAX bound keeps x * 65536 within int32:
	// 32767 × 65536 = 2147418112.
	std::memset(keypoint->descriptor, 0, sizeof keypoint->descriptor);
	// Positions go to the descriptor stage in 16.16.
	if (x < 0 || y < 0 || x >= info->width || y >= info->height || x > INT16_MAX || y > INT16_MAX) {
		keypoint->angle = -1;
		return false;
	}
	const int32_t X = x * 65536, Y = y * 65536;
	if (option->opt_ml_descriptor == 1)
		get_feature_data_ML(keypoint, info, X, Y, option);
	else
		get_feature_data(keypoint, info, X, Y, option);
	// The call succeeds when the describer leaves the angle non-negative.
	return keypoint->angle >= 0;
}

} // namespace g3pair

extern "C" void g3_free_extract_info(g3_extract_info *info)
{
	if (!info)
		return;
	releaseParts(info);
	KSFree(info);
}
