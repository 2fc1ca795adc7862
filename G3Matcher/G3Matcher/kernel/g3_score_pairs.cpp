// Lookups over pairs and keypoints used after alignment, the cell maps of
// the match-prediction network, de-duplication and the score.
#include <climits>

#include "g3_base.h"
#include "g3_pair_match.h"

namespace {

// The cell maps start 8 pixels in and use 4-pixel cells. select_low_qty only takes keypoints with
// a response under 8192.
constexpr int kMapMargin = 8;
constexpr int kMapCell = 4;
constexpr int kMaxResponse = 8192;

int64_t squaredDistance(const g3_keypoint &a, const g3_keypoint &b)
{
	// The differences are taken in 64 bits so squaring cannot overflow.
	const int64_t dx = int64_t(a.x) - b.x, dy = int64_t(a.y) - b.y;
	return dx * dx + dy * dy;
}

// Cell index along one axis, or -1 outside the map.
int cellOf(int32_t v, int cells)
{
	// Division truncates toward zero, so offsets -3 to -1 join cell 0: v = 5 gives cell 0 and v =
	// 4 gives -1. Offsets of cells × 4 or more fall outside.
	const int64_t off = int64_t(v) - kMapMargin;
	if (off < -3)
		return -1;
	const int64_t c = off / kMapCell;
	return c < cells ? static_cast<int>(c) : -1;
}

} // namespace

namespace g3pair {

g3_keypoint *nearestKeypoint(const g3_feature *feature, const g3_keypoint *keypoint, int r2, bool sameKind,
			     int32_t *d2)
{
	g3_keypoint *found = nullptr;
	// The radius is inclusive, so a keypoint at exactly r2 is accepted. Among equal distances the
	// smaller angle difference wins, and on a further tie the later keypoint wins. *d2 gets r2
	// when nothing is found.
	int64_t best = r2;
	int bestTurn = INT_MAX;
	for (int i = 0; feature && i < feature->keypoint_count; ++i) {
		g3_keypoint &k = feature->keypoints[i];
		if (k.angle < 0 || (sameKind && k.kind != keypoint->kind))
			continue;
		const int64_t d = squaredDistance(k, *keypoint);
		if (d > best)
			continue;
		const int turn = angle_diff(k.angle, keypoint->angle);
		if (found && d == best && turn > bestTurn)
			continue;
		found = &k;
		best = d;
		bestTurn = turn;
	}
	if (d2)
		*d2 = static_cast<int32_t>(found ? best : r2);
	return found;
}

int dedupPairs(MatchCall &call)
{
	g3_match_detail &d = call.main.d;
	int kept = 0;
	// Compacts the pairs in place and drops pairs missing either side. For each kept pair, every
	// later pair whose reference keypoint has the same x and y loses its probe side. So the first
	// pair at a position wins, and order is kept.
	for (int i = 0; i < d.count; ++i) {
		if (!d.reference_points[i] || !d.probe_points[i])
			continue;
		const g3_keypoint *R = d.reference_points[i];
		for (int j = i + 1; j < d.count; ++j)
			if (d.reference_points[j] && d.reference_points[j]->x == R->x && d.reference_points[j]->y == R->y)
				d.probe_points[j] = nullptr;
		d.distances[kept] = d.distances[i];
		d.reference_points[kept] = d.reference_points[i];
		d.probe_points[kept] = d.probe_points[i];
		++kept;
	}
	d.count = kept;
	return 0;
}

int32_t scorePairs(MatchCall &call, int32_t penalty)
{
	g3_match_detail &d = call.main.d;
	const g3_option &opt = *call.option;
	int64_t total = penalty;
	// Overlap is counted only when a used map exists and there are at least opt_min_keypoints
	// pairs. A probe keypoint already marked as used adds its score to the overlap totals, and
	// otherwise it gets marked.
	const bool account = call.usedMap && d.count >= opt.opt_min_keypoints;
	for (int i = 0; i < d.count; ++i) {
		const int s = pair_score(d.distances[i] & G3_PAIR_DISTANCE_MASK, &opt);
		total += s;
		if (!account)
			continue;
		uint8_t &used = call.usedMap[d.probe_points[i] - call.probe->keypoints];
		if (used == 1) {
			d.overlap_score += s;
			d.overlap_pairs += 1;
		} else {
			used = 1;
		}
	}
	// A total of 0 or less scores 0 and clears the overlap totals. Large totals are clamped to
	// INT32_MAX.
	if (total <= 0) {
		d.overlap_score = 0;
		d.overlap_pairs = 0;
		return 0;
	}
	return total > INT32_MAX ? INT32_MAX : static_cast<int32_t>(total);
}

} // namespace g3pair

extern "C" {

int find_feat_near_bound(const g3_feature *feature, int32_t *min_x, int32_t *min_y, int32_t *max_x,
			 int32_t *max_y)
{
	*min_x = *min_y = 1 << 30;
	*max_x = *max_y = -(1 << 30);
	// A null or empty feature returns 0 and leaves the ±2^30 sentinels in the outputs.
	if (!feature || feature->keypoint_count <= 0)
		return 0;
	for (int i = 0; i < feature->keypoint_count; ++i) {
		const g3_keypoint &k = feature->keypoints[i];
		*min_x = k.x < *min_x ? k.x : *min_x;
		*min_y = k.y < *min_y ? k.y : *min_y;
		*max_x = k.x > *max_x ? k.x : *max_x;
		*max_y = k.y > *max_y ? k.y : *max_y;
	}
	return 1;
}

g3_keypoint *find_matched_feat(const g3_keypoint *keypoint, const g3_match_detail *list, int32_t *distance)
{
	for (int i = 0; list && i < list->count; ++i) {
		g3_keypoint *other = nullptr;
		// Keypoints are matched by address, not by position, and the first pair holding the
		// keypoint on either side wins.
		if (list->reference_points[i] == keypoint)
			other = list->probe_points[i];
		else if (list->probe_points[i] == keypoint)
			other = list->reference_points[i];
		else
			continue;
		if (distance)
			*distance = list->distances[i] & G3_PAIR_DISTANCE_MASK;
		return other;
	}
	return nullptr;
}

g3_keypoint *feat_is_near_new(const g3_feature *feature, const g3_keypoint *keypoint, int r2, int32_t *d2)
{
	return g3pair::nearestKeypoint(feature, keypoint, r2, true, d2);
}

int find_near_matched_feat(const g3_keypoint *keypoint, const g3_match_detail *list, int range)
{
	for (int i = 0; list && i < list->count; ++i) {
		const g3_keypoint *R = list->reference_points[i];
		if (!R)
			continue;
		const int64_t dx = int64_t(R->x) - keypoint->x, dy = int64_t(R->y) - keypoint->y;
		// Both bounds are strict: with range 10, dx = 9 matches and dx = 10 does not.
		if (dx < range && dx > -range && dy < range && dy > -range)
			return i;
	}
	return -1;
}

g3_keypoint *select_low_qty(const g3_feature *probe, const g3_match_detail *list, const uint8_t *used_map)
{
	g3_keypoint *found = nullptr;
	for (int i = 0; probe && i < probe->keypoint_count; ++i) {
		g3_keypoint &k = probe->keypoints[i];
		// Revoked keypoints, strong ones with a response of 8192 or more and used ones are
		// skipped. Among the rest, the lowest response that is not already in a pair wins, and the
		// first one wins a tie.
		if (k.angle < 0 || k.response >= kMaxResponse || (used_map && used_map[i]))
			continue;
		if (found && k.response >= found->response)
			continue;
		bool paired = false;
		for (int p = 0; list && p < list->count && !paired; ++p)
			paired = list->probe_points[p] == &k;
		if (!paired)
			found = &k;
	}
	return found;
}

void output_p1_map(g3_match_input *maps, int width, int height, const g3_keypoint *probe_array,
		   const g3_keypoint *keypoint, const g3_saved_position *saved, int distance)
{
	if (!maps || !maps->distance || !maps->response || !probe_array || !keypoint || !saved || width <= 0 ||
	    height <= 0)
		return;
	// saved runs in step with probe_array, so the keypoint's array index picks its pre-transform
	// position.
	const g3_saved_position &at = saved[keypoint - probe_array];
	const int col = cellOf(at.x, width), row = cellOf(at.y, height);
	if (col < 0 || row < 0)
		return;
	const size_t cell = size_t(row) * size_t(width) + size_t(col);
	// The maps are read as flat width × height arrays through their first row.
	uint16_t &value = maps->distance[0][cell];
	// A cell only ever goes down: negative distances and distances not below the stored value are
	// ignored.
	if (distance < 0 || distance >= value)
		return;
	value = static_cast<uint16_t>(distance);
	maps->response[0][cell] = static_cast<uint16_t>(keypoint->response & 0xFFFF);
}

int pair_score(int distance, const g3_option *option)
{
	const int base = option->opt_score_base, floor = option->opt_pair_score_floor;
	// Distances at or beyond the base score the floor, and at least 1. Below the base the score is
	// base - distance + 1, and low scores are pulled toward the floor. With base 40 and floor 10,
	// distance 30 gives 11, which is under 20, so it becomes 11 / 2 + 10 = 15. Distance 10 gives
	// 31, unchanged.
	if (distance >= base)
		return floor >= 1 ? floor : 1;
	int v = base - distance + 1;
	if (floor > 0 && v < 2 * floor)
		v = v / 2 + floor;
	return v;
}

} // extern "C"
