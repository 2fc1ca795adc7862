/*
 * Measures how much ground a feature's keypoints cover: each keypoint claims its own 4 x 4 cell
 * and the eight cells around it, and the distinct cells are counted. mark_nearby_feature flags the
 * aligned probe keypoints that lie close to reference keypoints, and g3_feature_area given those
 * flags counts only the overlapping part. g3_enroll_area sums the unflagged area over a template's
 * sub-features.
 */
#include "g3_match.h"

#include <algorithm>
#include <cstdint>

#include "g3_base.h"

extern "C" {

int g3_feature_area(const g3_feature *f, const uint8_t *marks)
{
	if (!f || f->keypoint_count <= 0 || f->keypoint_count > f->capacity)
		return 0;
	// Grid size in 4-pixel cells; a feature narrower or shorter than 4 pixels has no cells and
	// area 0.
	const int64_t gw = f->width >> 2;
	const int64_t gh = f->height >> 2;
	if (gw <= 0 || gh <= 0)
		return 0;
	// The cells around each keypoint, listed and counted once: the work
	// follows the keypoints, not the (record-given) image size.
	auto *cells = static_cast<int64_t *>(KSCAlloc(size_t(f->keypoint_count) * 9, sizeof(int64_t)));
	if (!cells)
		return 0;
	size_t n = 0;
	for (int i = 0; i < f->keypoint_count; ++i) {
		if (marks && !marks[i])
			continue;
		const g3_keypoint &k = f->keypoints[i];
		// E.g. keypoint (10, 3) lies in cell (2, 0); on the top row only rows 0..1 and columns
		// 1..3 survive the clipping, 6 cells.
		const int64_t cx = k.x / 4;
		const int64_t cy = k.y / 4;
		// The 3 x 3 cells around the keypoint's cell, clipped to the grid.
		const int64_t x0 = std::max<int64_t>(cx - 1, 0), x1 = std::min<int64_t>(cx + 1, gw - 1);
		const int64_t y0 = std::max<int64_t>(cy - 1, 0), y1 = std::min<int64_t>(cy + 1, gh - 1);
		for (int64_t y = y0; y <= y1; ++y)
			for (int64_t x = x0; x <= x1; ++x)
				cells[n++] = y * gw + x;
	}
	// Neighbouring keypoints list overlapping 3 x 3 blocks; sorting and then unique counts each
	// cell once.
	std::sort(cells, cells + n);
	const int area = int(std::unique(cells, cells + n) - cells);
	KSFree(cells);
	return area;
}

int g3_enroll_area(const g3_enroll_feature *e)
{
	if (!e)
		return 0;
	int total = 0;
	for (int i = 0; i < e->feature_count && i < G3_MAX_SUB_FEATURES; ++i)
		total += g3_feature_area(e->features[i], nullptr);
	return total;
}

void mark_nearby_feature(const g3_feature *reference, const g3_feature *aligned, uint8_t *marks)
{
	if (!reference || !aligned || !marks || aligned->keypoint_count <= 0)
		return;
	int64_t minX = INT64_MAX, minY = INT64_MAX, maxX = INT64_MIN, maxY = INT64_MIN;
	for (int i = 0; i < aligned->keypoint_count; ++i) {
		const g3_keypoint &k = aligned->keypoints[i];
		minX = std::min<int64_t>(minX, k.x);
		maxX = std::max<int64_t>(maxX, k.x);
		minY = std::min<int64_t>(minY, k.y);
		maxY = std::max<int64_t>(maxY, k.y);
	}
	// The aligned keypoints' box widened by 3, the reach of squared distance 9, so a reference
	// keypoint outside it can pair with none and skips the inner loop.
	minX -= 3;
	minY -= 3;
	maxX += 3;
	maxY += 3;
	for (int r = 0; r < reference->keypoint_count; ++r) {
		const g3_keypoint &ref = reference->keypoints[r];
		// Revoked keypoints (negative angle) on either side never set a mark.
		if (ref.angle < 0 || ref.x < minX || ref.x > maxX || ref.y < minY || ref.y > maxY)
			continue;
		for (int i = 0; i < aligned->keypoint_count; ++i) {
			const g3_keypoint &k = aligned->keypoints[i];
			if (marks[i] || k.angle < 0)
				continue;
			const int64_t dx = int64_t(k.x) - ref.x;
			const int64_t dy = int64_t(k.y) - ref.y;
			// The dy test alone rejects most far pairs before the full squared distance is formed.
			if (dy * dy <= 9 && dx * dx + dy * dy <= 9)
				marks[i] = 1;
		}
	}
}

} // extern "C"
