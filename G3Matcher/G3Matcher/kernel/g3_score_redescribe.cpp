// Re-describing probe keypoints during a comparison: the extract info that
// holds the probe's image matrices or learned-descriptor state.
#include "g3_base.h"
#include "g3_pair_match.h"

// Filled in once the descriptor stage is available.
struct g3_extract_info {
	int unused;
};

namespace g3pair {

g3_extract_info *newExtractInfo()
{
	return static_cast<g3_extract_info *>(allocZero(1, sizeof(g3_extract_info)));
}

bool prepareExtractInfo(g3_extract_info *, const g3_feature *, const g3_option *)
{
	return false;
}

bool describeAt(g3_keypoint *keypoint, g3_extract_info *, int32_t, int32_t, const g3_option *)
{
	keypoint->angle = -1;
	return false;
}

} // namespace g3pair

extern "C" void g3_free_extract_info(g3_extract_info *info)
{
	KSFree(info);
}
