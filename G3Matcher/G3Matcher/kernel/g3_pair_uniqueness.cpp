// How distinct each keypoint's descriptor is among the other keypoints of
// its own feature, and the distance adjustment that uses it.
#include "g3_base.h"
#include "g3_pair.h"

namespace {

// Stands for "no close neighbour" and is also the cap on distances, so every value fits in a byte.
constexpr int kFar = 255;
constexpr int kMapMargin = 8;
constexpr int kMapCell = 4;

} // namespace

extern "C" {

// For each keypoint, takes the four smallest descriptor distances to other keypoints of the same
// kind at a different position; keypoints of another kind or at the same position count as kFar.
void fill_uniqueness(g3_feature *feature, int quick)
{
	if (!feature || feature->keypoint_count <= 0)
		return;
	const int words = g3_descriptor_words(feature->descriptor_type, quick, 0);
	const int n = feature->keypoint_count;
	for (int i = 0; i < n; ++i) {
		g3_keypoint &k = feature->keypoints[i];
		int d[4] = { kFar, kFar, kFar, kFar };
		for (int j = 0; j < n; ++j) {
			if (j == i)
				continue;
			const g3_keypoint &o = feature->keypoints[j];
			int v = kFar;
			if (o.kind == k.kind && (o.x != k.x || o.y != k.y)) {
				v = count_hamming_distance(k.descriptor, o.descriptor, words, quick);
				if (v > kFar)
					v = kFar;
			}
			// Keep the four smallest, ascending.
			for (int p = 0; p < 4; ++p)
				if (v < d[p]) {
					for (int q = 3; q > p; --q)
						d[q] = d[q - 1];
					d[p] = v;
					break;
				}
		}
		// A 4:2:1:1 weighted mean, rounded: distances 20, 30, 40, 60 give (80 + 60 + 40 + 60 + 4)
		// / 8 = 30.
		int u = (4 * d[0] + 2 * d[1] + d[2] + d[3] + 4) / 8;
		// The lower clamp of 1 keeps 0 free to mean "not computed", which _g3_match checks.
		if (u < 1)
			u = 1;
		if (u > 255)
			u = 255;
		k.uniqueness = static_cast<uint8_t>(u);
	}
}

// Keeps any existing mask size; otherwise it is derived from the image minus an 8-pixel margin in
// 4-pixel cells. Each cell holds the highest uniqueness of the keypoints falling in it.
int create_uniqueness_map(g3_feature *feature)
{
	if (!feature)
		return -1002;
	fill_uniqueness(feature, 0);
	int mw = feature->mask_width, mh = feature->mask_height;
	if (mw <= 0 || mh <= 0) {
		mw = (int(feature->width) - 2 * kMapMargin) / kMapCell;
		mh = (int(feature->height) - 2 * kMapMargin) / kMapCell;
		if (mw <= 0 || mh <= 0)
			return 0; // image too small for a cell map
		feature->mask_width = mw;
		feature->mask_height = mh;
	}
	// The previous map is freed before the new one replaces it.
	G3FreeImage(feature->uniqueness_map);
	feature->uniqueness_map = G3CAllocByteImage(mw, mh);
	if (!feature->uniqueness_map)
		return -1000;
	uint8_t *cells = feature->uniqueness_map[0];
	for (int i = 0; i < feature->keypoint_count; ++i) {
		const g3_keypoint &k = feature->keypoints[i];
		// Keypoints inside the margin, or past the last cell, fall in no cell and are skipped.
		if (k.x < kMapMargin || k.y < kMapMargin)
			continue;
		const int col = (k.x - kMapMargin) / kMapCell, row = (k.y - kMapMargin) / kMapCell;
		if (col >= mw || row >= mh)
			continue;
		uint8_t &cell = cells[row * mw + col];
		if (k.uniqueness > cell)
			cell = k.uniqueness;
	}
	return 0;
}

void clear_uniqueness(g3_feature *feature)
{
	if (!feature)
		return;
	for (int i = 0; i < feature->keypoint_count; ++i)
		feature->keypoints[i].uniqueness = 0;
}

int adjust_dist_by_uniqueness(int distance, int uniqueness, const g3_option *option)
{
	// A distance is raised only when uniqueness is below margin + distance. With uniqueness 30,
	// margin 10, distance 40 and gain 8, t = -20 and the result is 40 + 10 = 50, clamped to
	// 1..scale.
	const int t = uniqueness - (option->opt_uniqueness_margin + distance);
	if (t >= 0)
		return distance;
	int d = distance - t * option->opt_uniqueness_gain / 16;
	const int scale = g3_distance_scale(option);
	if (d < 1)
		d = 1;
	if (d > scale)
		d = scale;
	return d;
}

} // extern "C"
