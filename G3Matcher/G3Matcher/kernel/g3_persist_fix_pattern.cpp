/*
 * Compares keypoint sets and reduces pair differences. The fixed-pattern finder checks each live
 * keypoint of the previous feature against every live keypoint of the current one: same kind, both
 * coordinates within a square tolerance, and a small enough descriptor Hamming distance. Each
 * match is revoked by setting its angle to -1. The remaining functions measure keypoint extent and
 * build sorted arrays of pair differences, from which choose_average takes the mean of the densest
 * run.
 */
#include "g3_persist.h"

#include <climits>
#include <cstring>

#include "g3_base.h"

namespace {

// 64-bit descriptor words compared for a descriptor type (full mode).
int fullWords(int descriptor_type)
{
	// Type 2 compares 6 words, type 3 compares 8, and any other type 3.
	switch (descriptor_type) {
	case 2:
		return 6;
	case 3:
		return 8;
	default:
		return 3;
	}
}

int hamming(const g3_keypoint &a, const g3_keypoint &b, int words)
{
	int bits = 0;
	// Compares words x 8 descriptor entries; for example, 3 words XOR and bit-count 24 entries.
	for (int i = 0; i < words * 8; ++i)
		bits += __builtin_popcount(unsigned(a.descriptor[i] ^ b.descriptor[i]));
	return bits;
}

int64_t absDiff(int32_t a, int32_t b)
{
	// The difference is taken in 64 bits, so extreme coordinates cannot overflow.
	const int64_t d = int64_t(a) - b;
	return d < 0 ? -d : d;
}

} // namespace

extern "C" {

void g3_fix_pattern_finder(const g3_feature *previous, g3_feature *current, const g3_option *opt, int *share)
{
	if (!previous || !current || !opt || !share)
		return;
	if (current->keypoint_count <= 0 || current->keypoint_count > current->capacity) {
		*share = 0;
		return;
	}
	const int words = fullWords(current->descriptor_type);
	const int tolerance = opt->opt_fix_pattern_param;
	int revoked = 0;
	for (int p = 0; p < previous->keypoint_count && p < previous->capacity; ++p) {
		const g3_keypoint &a = previous->keypoints[p];
		if (a.angle < 0)
			continue;
		for (int q = 0; q < current->keypoint_count; ++q) {
			g3_keypoint &b = current->keypoints[q];
			// Keypoints already revoked are skipped, so each current keypoint is revoked and
			// counted at most once.
			if (b.angle < 0 || b.kind != a.kind || absDiff(a.x, b.x) > tolerance ||
			    absDiff(a.y, b.y) > tolerance)
				continue;
			// The share is scaled to 128; for example, 5 revoked of 40 keypoints gives 5 x 128 /
			// 40 = 16.
			if (hamming(a, b, words) <= opt->opt_max_distance) {
				b.angle = -1;
				++revoked;
			}
		}
	}
	*share = revoked * 128 / current->keypoint_count;
}

void g3_feature_area_length(const g3_feature *f, int *width, int *height)
{
	if (!width || !height)
		return;
	// An empty feature keeps the untouched extremes (1024 and -1024).
	*width = *height = -2048;
	if (!f || f->keypoint_count <= 0 || f->keypoint_count > f->capacity)
		return;
	int minX = INT_MAX, minY = INT_MAX, maxX = INT_MIN, maxY = INT_MIN;
	for (int i = 0; i < f->keypoint_count; ++i) {
		const g3_keypoint &k = f->keypoints[i];
		minX = k.x < minX ? k.x : minX;
		maxX = k.x > maxX ? k.x : maxX;
		minY = k.y < minY ? k.y : minY;
		maxY = k.y > maxY ? k.y : maxY;
	}
	*width = int(int64_t(maxX) - minX > INT_MAX ? INT_MAX : int64_t(maxX) - minX);
	*height = int(int64_t(maxY) - minY > INT_MAX ? INT_MAX : int64_t(maxY) - minY);
}

int choose_average(const int16_t *values, int n, int tolerance)
{
	if (!values || n < 1)
		return 0;
	if (tolerance < 0)
		tolerance = 0;
	int bestStart = 0, bestLength = 0;
	int start = 0;
	// A sliding window in which start moves forward until the span is at most tolerance; ties keep
	// the earlier run. For 1, 2, 3, 10, 11 with tolerance 2, the run 1..3 wins and the mean is 2.
	for (int end = 0; end < n; ++end) {
		while (start < end && int(values[end]) - values[start] > tolerance)
			++start;
		if (end - start + 1 > bestLength) {
			bestLength = end - start + 1;
			bestStart = start;
		}
	}
	int64_t sum = 0;
	for (int i = bestStart; i < bestStart + bestLength; ++i)
		sum += values[i];
	// Integer division truncates toward zero.
	return int(sum / bestLength);
}

void sort_insert(int16_t *values, int n, int16_t value)
{
	if (!values || n < 0)
		return;
	int i = n;
	// Only strictly larger entries shift, so the new value goes after any entries equal to it.
	while (i > 0 && values[i - 1] > value) {
		values[i] = values[i - 1];
		--i;
	}
	values[i] = value;
}

int move_field_to_sorted_array(const g3_match_detail *d, int16_t *values, int field)
{
	if (!d || !values || d->count <= 0 || !d->reference_points || !d->probe_points)
		return 0;
	int n = 0;
	for (int i = 0; i < d->count; ++i) {
		const g3_keypoint *r = d->reference_points[i];
		const g3_keypoint *p = d->probe_points[i];
		if (!r || !p)
			continue;
		int v = 0;
		// An unknown field code returns 0 at once, even after some values were written.
		if (field == G3_FIELD_X)
			v = p->x - r->x;
		else if (field == G3_FIELD_Y)
			v = p->y - r->y;
		else if (field == G3_FIELD_ANGLE)
			v = p->angle - r->angle;
		else
			return 0;
		// Differences outside the int16 range are truncated when stored.
		sort_insert(values, n++, int16_t(v));
	}
	return n;
}

} // extern "C"
