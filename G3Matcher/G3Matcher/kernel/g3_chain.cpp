/*
 * Builds enrolment templates from swiped pieces. Both chain entry points run chainStep: the new
 * piece is matched against the previous one, and when the score reaches opt_fusion_limit its
 * alignment is composed into the running chain transform, the piece is moved into the frame of the
 * chain's first piece and united into the template's last sub-feature. A score below the limit
 * ends the chain, and the next overlapping pair opens a new sub-feature. The previous piece is
 * replaced by a clone of each new piece either way. The map functions mark covered rectangles on a
 * byte map and count coverage.
 */
#include "g3_chain.h"

#include <cstring>

#include "g3_base.h"
#include "g3_enroll_env.h"
#include "g3_fixed.h"
#include "g3_merge.h"
#include "g3_pair.h"

namespace {

// Returned when two pieces do not overlap while no chain runs.
constexpr int kNoOverlap = 5;
constexpr int kTemplateSlots = G3_MAX_SUB_FEATURES;

int wrapDegrees(int a)
{
	a %= 360;
	return a < 0 ? a + 360 : a;
}

int32_t round65536(int64_t m)
{
	// Divides by 65536, halves away from zero (arithmetic shift): 32768 gives 1, -32768 gives (-1)
	// >> 16 = -1.
	return int32_t((m + 32767 + (m > 0)) >> 16);
}

// Positions and angles of a feature's keypoints, put back after a match
// moved them.
struct Placement {
	int32_t x;
	int32_t y;
	int16_t angle;
};

Placement *savePlacement(const g3_feature *f)
{
	// At least one slot, so a feature without keypoints still gets a non-null buffer and null
	// means only out of memory.
	const size_t n = f->keypoint_count > 0 ? size_t(f->keypoint_count) : 1;
	Placement *p = static_cast<Placement *>(KSCAlloc(n, sizeof(Placement)));
	if (!p)
		return nullptr;
	for (int i = 0; i < f->keypoint_count; ++i)
		p[i] = { f->keypoints[i].x, f->keypoints[i].y, f->keypoints[i].angle };
	return p;
}

void restorePlacement(g3_feature *f, const Placement *p)
{
	for (int i = 0; i < f->keypoint_count; ++i) {
		f->keypoints[i].x = p[i].x;
		f->keypoints[i].y = p[i].y;
		f->keypoints[i].angle = p[i].angle;
	}
}

void freeDetail(g3_match_detail *d)
{
	g3_free_match_detail(d);
	KSFree(d);
}

// Replaces *slot with a clone of f; false (slot unchanged) when out of memory.
bool replaceWithClone(g3_feature **slot, const g3_feature *f)
{
	g3_feature *clone = g3_clone_features(f);
	if (!clone)
		return false;
	g3_free_features(*slot);
	*slot = clone;
	return true;
}

// One step of a chain: the shared work of both entry points. *chainStarted
// tells the caller that previous has just become a new sub-feature.
int chainStep(g3_feature *piece, g3_feature **previous, g3_enroll_feature **templ, g3_match_detail **chain,
	      const g3_option *opt, bool matchClone)
{
	g3_match_detail *detail = static_cast<g3_match_detail *>(KSAlloc(sizeof(g3_match_detail)));
	Placement *saved = savePlacement(piece);
	g3_feature *probe = matchClone ? g3_clone_features(piece) : piece;
	// All three are taken up front; any failure frees the others and returns -1000.
	if (!detail || !saved || !probe) {
		KSFree(detail);
		KSFree(saved);
		if (matchClone)
			g3_free_features(probe);
		return -1000;
	}
	int32_t score = 0;
	int rc = g3_match(*previous, probe, opt, detail, &score);
	// The match may move the probe's keypoints; dropping the clone or restoring the placement lets
	// the piece enter the steps below unmoved.
	if (matchClone)
		g3_free_features(probe);
	else
		restorePlacement(piece, saved);
	KSFree(saved);
	if (rc != 0) {
		freeDetail(detail);
		return rc;
	}

	if (score < opt->opt_fusion_limit) {
		// The pieces do not overlap: a running chain breaks.
		rc = *chain ? 0 : kNoOverlap;
		if (*chain) {
			freeDetail(*chain);
			*chain = nullptr;
		}
		if (!replaceWithClone(previous, piece))
			rc = -1000;
		freeDetail(detail);
		return rc;
	}

	if (*chain) {
		merge_match_detail(*chain, detail);
	} else {
		g3_match_detail *start = static_cast<g3_match_detail *>(KSAlloc(sizeof(g3_match_detail)));
		// A chain starts: the previous piece is appended as a new sub-feature, and the chain
		// transform begins as this first alignment.
		if (!start || g3_append_feature(templ, *previous) != 0 || !*templ || (*templ)->feature_count < 1) {
			KSFree(start);
			freeDetail(detail);
			return -1000;
		}
		start->rotation = detail->rotation;
		start->shift_x = detail->shift_x;
		start->shift_y = detail->shift_y;
		*chain = start;
	}
	freeDetail(detail);
	// previous is replaced before the piece is moved, so it keeps the piece's own frame, which the
	// next match is measured against.
	if (!replaceWithClone(previous, piece))
		return -1000;
	// Rotation, then shift, by the chain transform puts the piece in the frame of the chain's
	// first piece before it is united into the last sub-feature.
	g3_rotate_feature_new10_2(piece, (*chain)->rotation);
	g3_shift_feature(piece, (*chain)->shift_x, (*chain)->shift_y);
	g3_feature **last = &(*templ)->features[(*templ)->feature_count - 1];
	return union_feature(last, piece, *chain, 1, opt) < 0 ? -1000 : 0;
}

} // namespace

extern "C" {

int g3_enroll_chain(g3_feature *piece, g3_enroll_environment *env, const g3_option *opt)
{
	if (!piece || !env || !opt)
		return -1002;
	if (!env->result) {
		env->result = g3_alloc_enroll_feature(kTemplateSlots);
		if (!env->result)
			return -1000;
	}
	if (!env->last_sample) {
		env->last_sample = g3_clone_features(piece);
		return env->last_sample ? 0 : -1000;
	}
	const bool running = env->chain_detail != nullptr;
	const int rc = chainStep(piece, &env->last_sample, &env->result, &env->chain_detail, opt, false);
	// sample_count goes back to 1 only when this call opened a chain.
	if (!running && env->chain_detail)
		env->sample_count = 1;
	return rc;
}

int g3_enroll_chain2(g3_feature *piece, g3_feature **previous, g3_enroll_feature **templ, g3_match_detail **chain,
		     const g3_option *opt)
{
	if (!piece || !previous || !templ || !chain || !opt)
		return -1002;
	// With no previous piece nothing is matched and nothing is stored; the caller supplies
	// *previous.
	if (!*previous)
		return 0;
	return chainStep(piece, previous, templ, chain, opt, true);
}

void merge_match_detail(g3_match_detail *chain, const g3_match_detail *step)
{
	if (!chain || !step)
		return;
	// The step's shift lies in the previous piece's frame and is rotated by the chain angle into
	// the chain's frame before it is added. Example rotations: chain 350 plus step 20 wrap to 10.
	const int a = wrapDegrees(-chain->rotation);
	const int64_t kc = COS_2E16[a], ks = SIN_2E16[a];
	const int64_t sx = step->shift_x, sy = step->shift_y;
	chain->shift_x += round65536(kc * sx - ks * sy);
	chain->shift_y += round65536(kc * sy + ks * sx);
	chain->rotation = wrapDegrees(chain->rotation + step->rotation);
}

int g3_enroll_add_feature_swipe(g3_feature *feature, g3_enroll_environment *env, int *unused, const g3_option *opt)
{
	(void)unused;
	if (!feature || !env || !opt)
		return -1002;
	// A missing template is made from the environment first.
	if (!env->result)
		env->result = g3_enroll_result(env, opt);
	if (g3_append_feature_plus(&env->result, feature) != 0 || !env->result)
		return -1000;
	return g3_enroll_fusion_v2(env->result, opt) == 0 ? 0 : -1000;
}

int map_area(uint8_t *map, int width, int height, int x0, int y0, int x1, int y1)
{
	if (!map || width <= 0 || height <= 0)
		return 0;
	// Only the part of the rectangle inside the map is marked.
	const int left = x0 < 0 ? 0 : x0, right = x1 > width ? width : x1;
	const int top = y0 < 0 ? 0 : y0, bottom = y1 > height ? height : y1;
	// Example: width 10, x0 = -3, x1 = 4 marks columns 0 to 3; a rectangle fully outside leaves
	// the loops empty.
	if (x0 < x1)
		for (int y = top; y < bottom; ++y)
			for (int x = left; x < right; ++x)
				map[size_t(y) * width + x] = 255;
	int covered = 0;
	const size_t n = size_t(width) * size_t(height);
	// Counts the whole map, so earlier marks are included.
	for (size_t i = 0; i < n; ++i)
		covered += map[i] != 0;
	return covered;
}

int g3_swipe_enroll_area_v1(uint8_t *map, int width, int height, int pw, int ph, int *x, int *y)
{
	if (!x || !y)
		return map_area(map, width, height, 0, 0, 0, 0);
	// The top edge is kept inside the map; when ph exceeds height it ends at 0.
	if (*y > height - ph)
		*y = height - ph;
	if (*y < 0)
		*y = 0;
	return map_area(map, width, height, *x, *y, *x + pw, *y + ph);
}

int g3_swipe_enroll_area_v2(uint8_t *map, int width, int height, int pw, int ph, int *x, int *y)
{
	if (!x || !y)
		return map_area(map, width, height, 0, 0, 0, 0);
	// A piece larger than the map has no room to move.
	const int ex = width > pw ? (width - pw) / 2 : 0;
	const int ey = height > ph ? (height - ph) / 2 : 0;
	*x = *x > ex ? ex : (*x < -ex ? -ex : *x);
	*y = *y > ey ? ey : (*y < -ey ? -ey : *y);
	const int left = ex + *x, top = ey + *y;
	return map_area(map, width, height, left, top, left + pw, top + ph);
}

int g3_swipe_enroll_area_fill(uint8_t *map, int width, int height, int pw, int ph, int *x, int *y)
{
	if (!x || !y)
		return map_area(map, width, height, 0, 0, 0, 0);
	*y = height - ph;
	// Marks a full-height strip from *x; *y is set to height - ph.
	return map_area(map, width, height, *x, 0, *x + pw, height);
}

} // extern "C"
