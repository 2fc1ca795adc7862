/*
 * Updates an enrolled template from a verified match. Every matched keypoint's ref_count is
 * raised, and sufficiently scored aligned probes are merged into their sub-features. Sub-features
 * are then bridged onto the first one with more than three matches. Bridging uses g3_match, then a
 * threshold that depends on how far the two keypoint sets overlap on an 8-pixel grid. United
 * sub-features are freed and the list is compacted before the size limit is applied.
 */
#include "g3_learn.h"

#include <cstring>
#include <initializer_list>

#include "g3_base.h"
#include "g3_pair.h"
#include "g3_score.h"
#include "g3_merge.h"

namespace {

constexpr int kCell = 8;
constexpr uint8_t kBase = 1;
constexpr uint8_t kOther = 2;

void countUp(uint8_t &ref)
{
	// Saturates at 127.
	if (ref != 127)
		ref = uint8_t(ref + 1);
}

// The other side of a bridge counts four matches at once, up to 127.
void countUpBy4(uint8_t &ref)
{
	const int v = static_cast<int8_t>(ref);
	// The byte is read as signed: 125 becomes 127, 100 becomes 104, and a negative count moves up
	// by 4.
	ref = static_cast<uint8_t>(static_cast<int8_t>(v >= 123 ? 127 : v + 4));
}

struct SavedPlaces {
	int32_t *values = nullptr;
	int count = 0;
	~SavedPlaces() { KSFree(values); }

	bool save(const g3_feature *f)
	{
		count = f->keypoint_count > 0 ? f->keypoint_count : 0;
		// The extra element keeps the allocation non-empty when there are no keypoints.
		values = static_cast<int32_t *>(KSCAlloc(size_t(count) * 3 + 1, sizeof(int32_t)));
		if (!values)
			return false;
		for (int i = 0; i < count; ++i) {
			values[3 * i] = f->keypoints[i].x;
			values[3 * i + 1] = f->keypoints[i].y;
			values[3 * i + 2] = f->keypoints[i].angle;
		}
		return true;
	}

	// Puts back each keypoint's position and angle, so a rejected bridge leaves other as it was
	// before g3_match.
	void restore(g3_feature *f) const
	{
		for (int i = 0; i < count && i < f->keypoint_count; ++i) {
			f->keypoints[i].x = values[3 * i];
			f->keypoints[i].y = values[3 * i + 1];
			f->keypoints[i].angle = int16_t(values[3 * i + 2]);
		}
	}
};

// Removes null sub-features, keeping order, and nulls the freed tail slots.
void squeeze(g3_enroll_feature *templ)
{
	int kept = 0;
	for (int i = 0; i < templ->feature_count; ++i)
		if (templ->features[i])
			templ->features[kept++] = templ->features[i];
	for (int i = kept; i < templ->feature_count; ++i)
		templ->features[i] = nullptr;
	templ->feature_count = kept;
}

// Tries to bridge sub-feature k onto the base j; true when k was united and
// freed.
bool bridge(g3_enroll_feature *templ, int j, int k, const g3_option *opt)
{
	g3_feature *other = templ->features[k];
	SavedPlaces saved;
	if (!saved.save(other))
		return false;
	g3_match_detail detail;
	// Zeroed so that g3_free_match_detail is valid even when g3_match fails.
	std::memset(&detail, 0, sizeof(detail));
	int score = 0;
	bool united = false;
	if (g3_match(templ->features[j], other, opt, &detail, &score) == 0) {
		const int needed = get_group_bridge_threshold(templ->features[j], other, score, opt);
		if (score < needed) {
			saved.restore(other);
		} else {
			// Base keypoints gain 1 and the bridged feature's keypoints gain 4 per matched pair.
			for (int p = 0; p < detail.count && detail.reference_points && detail.probe_points; ++p) {
				if (detail.reference_points[p])
					countUp(detail.reference_points[p]->ref_count);
				if (detail.probe_points[p])
					countUpBy4(detail.probe_points[p]->ref_count);
			}
			// other is freed only when union succeeds; otherwise it stays in its slot.
			if (union_feature(&templ->features[j], other, &detail, 1, opt) == 0) {
				g3_free_features(other);
				templ->features[k] = nullptr;
				united = true;
			}
		}
	}
	g3_free_match_detail(&detail);
	return united;
}

} // namespace

extern "C" {

void increase_matched_ref(const g3_match_detail *detail)
{
	if (!detail || !detail->reference_points || !detail->probe_points)
		return;
	for (int p = 0; p < detail->count; ++p) {
		if (detail->reference_points[p])
			countUp(detail->reference_points[p]->ref_count);
		if (detail->probe_points[p])
			countUp(detail->probe_points[p]->ref_count);
	}
}

int get_features_boundary(const g3_feature *a, const g3_feature *b, int *min_x, int *min_y, int *max_x,
			  int *max_y)
{
	// The sentinels are returned unchanged, with result 0, when neither feature has a keypoint.
	int x0 = 1 << 30, y0 = 1 << 30, x1 = -(1 << 30), y1 = -(1 << 30);
	bool any = false;
	for (const g3_feature *f : { a, b }) {
		if (!f)
			continue;
		for (int i = 0; i < f->keypoint_count; ++i) {
			const g3_keypoint &k = f->keypoints[i];
			x0 = k.x < x0 ? k.x : x0;
			y0 = k.y < y0 ? k.y : y0;
			x1 = k.x > x1 ? k.x : x1;
			y1 = k.y > y1 ? k.y : y1;
			any = true;
		}
	}
	if (min_x)
		*min_x = x0;
	if (min_y)
		*min_y = y0;
	if (max_x)
		*max_x = x1;
	if (max_y)
		*max_y = y1;
	return any ? 1 : 0;
}

uint8_t **get_bridge_feature_img(int min_x, int min_y, int max_x, int max_y, int *cols, int *rows)
{
	if (!cols || !rows || max_x < min_x || max_y < min_y)
		return nullptr;
	// 8-pixel cells, e.g. x from 0 to 17 gives 17/8 + 1 = 3 columns.
	const int64_t c = (int64_t(max_x) - min_x) / kCell + 1;
	const int64_t r = (int64_t(max_y) - min_y) / kCell + 1;
	// Keypoints of a template lie within a few thousand pixels.
	if (c > 4096 || r > 4096)
		return nullptr;
	*cols = int(c);
	*rows = int(r);
	return G3CAllocByteImage(*cols, *rows);
}

void set_feature_img_pixel_id(uint8_t **grid, int cols, int rows, const g3_feature *feature, int min_x, int min_y,
			      uint8_t id)
{
	if (!grid || !feature)
		return;
	for (int i = 0; i < feature->keypoint_count; ++i) {
		const g3_keypoint &k = feature->keypoints[i];
		const int64_t c = (int64_t(k.x) - min_x) / kCell;
		const int64_t r = (int64_t(k.y) - min_y) / kCell;
		if (c >= 0 && c < cols && r >= 0 && r < rows)
			grid[r][c] |= id;
	}
}

int counting_feature_eara(uint8_t *const *grid, int cols, int rows, uint8_t id)
{
	if (!grid)
		return 0;
	int n = 0;
	for (int r = 0; r < rows; ++r)
		for (int c = 0; c < cols; ++c)
			n += grid[r][c] == id;
	return n;
}

int counting_merge_percentage(const g3_feature *base, const g3_feature *other, const g3_option *)
{
	int x0 = 0, y0 = 0, x1 = 0, y1 = 0, cols = 0, rows = 0;
	if (!get_features_boundary(base, other, &x0, &y0, &x1, &y1))
		return 0;
	uint8_t **grid = get_bridge_feature_img(x0, y0, x1, y1, &cols, &rows);
	if (!grid)
		return 0;
	set_feature_img_pixel_id(grid, cols, rows, base, x0, y0, kBase);
	set_feature_img_pixel_id(grid, cols, rows, other, x0, y0, kOther);
	const int onlyOther = counting_feature_eara(grid, cols, rows, kOther);
	const int both = counting_feature_eara(grid, cols, rows, kBase | kOther);
	G3FreeImage(grid);
	// Without a keypoint of the other feature there is no share to measure.
	if (onlyOther + both == 0)
		return 0;
	// The share of the other feature's cells also covered by base; for example, 3 other-only and 9
	// shared cells give 100 - 300/12 = 75.
	return 100 - onlyOther * 100 / (onlyOther + both);
}

int get_group_bridge_threshold(const g3_feature *base, const g3_feature *other, int, const g3_option *opt)
{
	if (!opt)
		return 0;
	const int t = opt->opt_fusion_limit;
	const int u = opt->opt_union_cap;
	// When the fusion limit is at least the union cap, the fusion limit is used unchanged.
	if (t >= u)
		return t;
	if (base && base->keypoint_count > opt->opt_tuning_e)
		return u;
	// Here t < u, so a large base or a high overlap requires the higher threshold u.
	return counting_merge_percentage(base, other, opt) < opt->opt_tuning_f ? t : u;
}

int g3_learning(g3_enroll_feature *templ, g3_match_detail_list *list, const g3_option *opt)
{
	if (!list || !opt)
		return -1002;
	if (!templ || !templ->features || templ->feature_count <= 0 || templ->feature_count > G3_MAX_SUB_FEATURES)
		return -1003;
	// Only indices present in both the template and the detail list are used.
	const int n = templ->feature_count < list->count ? templ->feature_count : list->count;

	for (int j = 0; j < n; ++j)
		if (templ->features[j])
			increase_matched_ref(list->details[j]);

	int learned = 0;
	for (int j = 0; j < n; ++j) {
		const g3_match_detail *d = list->details[j];
		g3_feature *clone = list->aligned_probes[j];
		if (!templ->features[j] || !d || !clone || d->adjusted_score < opt->opt_learning_limit)
			continue;
		// The aligned probe is consumed: it is freed and its slot nulled whatever union_feature
		// returns.
		union_feature(&templ->features[j], clone, d, 1, opt);
		g3_free_features(clone);
		list->aligned_probes[j] = nullptr;
		++learned;
	}
	// The reference counts raised above stay raised even when nothing was learned.
	if (!learned)
		return -1003;

	int base = -1;
	for (int j = 0; j < n && base < 0; ++j)
		if (templ->features[j] && list->details[j] && list->details[j]->count > 3)
			base = j;
	// Bridging needs more than one detail; every other non-null sub-feature with a detail is tried
	// against the base.
	if (base >= 0 && list->count > 1) {
		for (int k = 0; k < n; ++k)
			if (k != base && templ->features[k] && list->details[k])
				bridge(templ, base, k, opt);
		squeeze(templ);
	}
	return g3_keep_feature_size(templ, opt);
}

} // extern "C"
