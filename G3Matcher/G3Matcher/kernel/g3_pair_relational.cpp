// Keeps the pairs whose geometry agrees with that of at least two others:
// same relative rotation, similar segment lengths and the same keypoint
// angles relative to the segment in both features.
#include "g3_base.h"
#include "g3_fixed.h"
#include "g3_pair.h"
#include "g3_pair_list.h"

namespace {

// Degrees within which rotations and segment-relative angles must agree.
constexpr int kAngleAgreement = 10;
// Segments with a squared length of 63 or less, that is under 8 pixels, are too short to give a
// reliable direction.
constexpr int64_t kMinSquaredLength = 63;

int64_t squaredLength(const g3_keypoint *a, const g3_keypoint *b)
{
	const int64_t dx = int64_t(a->x) - b->x, dy = int64_t(a->y) - b->y;
	return dx * dx + dy * dy;
}

bool lengthsAgree(int64_t g, int64_t h)
{
	// The squared lengths may differ by a factor of up to 1239/1024 either way: g = 1024 agrees
	// with h = 1239 but not with h = 1240.
	return (h >= g || h * 1239 >= g * 1024) && (g >= h || g * 1239 >= h * 1024);
}

int pairRotation(const g3_keypoint *reference, const g3_keypoint *probe)
{
	return angle_abs_diff(reference->angle, probe->angle);
}

// Direction of the segment from b to a.
int segmentAngle(const g3_keypoint *a, const g3_keypoint *b)
{
	return g3_atan2(a->y - b->y, a->x - b->x);
}

// Pairs i and j support each other when both have nearly the same rotation, their segments have
// similar lengths in the two features, and each keypoint's angle relative to its segment matches
// across features.
bool supports(const g3_match_detail *list, int i, int j)
{
	const g3_keypoint *ri = list->reference_points[i], *pi = list->probe_points[i];
	const g3_keypoint *rj = list->reference_points[j], *pj = list->probe_points[j];
	if (angle_diff(pairRotation(ri, pi), pairRotation(rj, pj)) > kAngleAgreement)
		return false;
	const int64_t g = squaredLength(ri, rj), h = squaredLength(pi, pj);
	if (g <= kMinSquaredLength || h <= kMinSquaredLength || !lengthsAgree(g, h))
		return false;
	const int sr = segmentAngle(ri, rj), sp = segmentAngle(pi, pj);
	return angle_diff(angle_abs_diff(ri->angle, sr), angle_abs_diff(pi->angle, sp)) <= kAngleAgreement &&
	       angle_diff(angle_abs_diff(rj->angle, sr), angle_abs_diff(pj->angle, sp)) <= kAngleAgreement;
}

} // namespace

extern "C" int keypoint_relational_filtering(g3_match_detail *list)
{
	if (!list || list->count <= 0)
		return 0;
	auto *support = static_cast<int32_t *>(g3pair::allocZero(size_t(list->count), sizeof(int32_t)));
	if (!support)
		return -1000;
	// Every unordered pair of entries is tested once, which costs O(n²) for n pairs.
	for (int i = 0; i < list->count; ++i)
		for (int j = i + 1; j < list->count; ++j)
			if (supports(list, i, j)) {
				++support[i];
				++support[j];
			}
	int kept = 0;
	// The pass is stable and keeps only pairs supported by at least two others; distances and
	// their marks are copied unchanged.
	for (int i = 0; i < list->count; ++i) {
		if (support[i] < 2)
			continue;
		list->distances[kept] = list->distances[i];
		list->reference_points[kept] = list->reference_points[i];
		list->probe_points[kept] = list->probe_points[i];
		++kept;
	}
	list->count = kept;
	KSFree(support);
	return 0;
}
