/*
 * Manages feature records in memory: allocation, copying, cloning and freeing, plus the enrolled
 * container and the matcher's pair lists. A feature and its keypoint array share one allocation,
 * so one free releases both. The image, mask map and uniqueness map are separate buffers that the
 * feature owns. A keypoint with a negative angle counts as revoked: the count and list helpers
 * skip it, and g3_remove_revoked_feature drops it. The enroll container and the detail list
 * likewise keep their pointer arrays right behind their headers.
 */
#include "g3_feature.h"

#include <cstring>

#include "g3_base.h"

namespace {

// Cell count shared by the mask and uniqueness maps; 0 when either side is not positive, so
// callers skip the copy.
size_t mapCells(const g3_feature *f)
{
	if (f->mask_width <= 0 || f->mask_height <= 0)
		return 0;
	return size_t(f->mask_width) * size_t(f->mask_height);
}

// Width and height are 16-bit, so the product is computed in size_t and cannot overflow.
size_t imageBytes(const g3_feature *f)
{
	return size_t(f->width) * size_t(f->height);
}

// Copies every cell in one block starting at map[0], so the rows must lie contiguously behind the
// first row pointer.
uint8_t **cloneMap(uint8_t **map, const g3_feature *f)
{
	if (!map || !mapCells(f))
		return nullptr;
	uint8_t **copy = G3AllocByteImage(f->mask_width, f->mask_height);
	if (copy)
		std::memcpy(copy[0], map[0], mapCells(f));
	return copy;
}

} // namespace

extern "C" {

// Allows up to 64 times G3_MAX_KEYPOINTS slots. The keypoints sit right after the header in the
// same block, so KSFree of the feature releases them too. keypoint_count is not set here.
g3_feature *g3_alloc_features(int n)
{
	if (n < 0 || n > G3_MAX_KEYPOINTS * 64)
		return nullptr;
	auto *f = static_cast<g3_feature *>(KSAlloc(sizeof(g3_feature) + sizeof(g3_keypoint) * size_t(n)));
	if (!f)
		return nullptr;
	f->capacity = n;
	f->keypoints = reinterpret_cast<g3_keypoint *>(f + 1);
	return f;
}

// Releases the owned image and maps before the block that also holds the keypoints.
void g3_free_features(g3_feature *f)
{
	if (!f)
		return;
	KSFree(f->image);
	G3FreeImage(f->mask_map);
	G3FreeImage(f->uniqueness_map);
	KSFree(f);
}

// Counts the used keypoints, not the capacity: 100 keypoints gives sizeof(g3_feature) plus 100
// keypoint sizes.
size_t g3_feature_size(const g3_feature *f)
{
	if (!f || f->keypoint_count < 0)
		return 0;
	return sizeof(g3_feature) + sizeof(g3_keypoint) * size_t(f->keypoint_count);
}

// Copies nothing when src holds more keypoints than dst can take. dst keeps its own capacity and
// buffer pointers. The image and maps are copied only into buffers dst already has, sized by src's
// dimensions.
void g3_copy_features(g3_feature *dst, const g3_feature *src)
{
	if (!dst || !src || src->keypoint_count < 0 || src->keypoint_count > dst->capacity)
		return;
	dst->keypoint_count = src->keypoint_count;
	dst->width = src->width;
	dst->height = src->height;
	dst->descriptor_type = src->descriptor_type;
	dst->percentage = src->percentage;
	dst->quality = src->quality;
	dst->mask_width = src->mask_width;
	dst->mask_height = src->mask_height;
	if (dst->image && src->image && imageBytes(src))
		std::memcpy(dst->image, src->image, imageBytes(src));
	if (dst->mask_map && src->mask_map && mapCells(src))
		std::memcpy(dst->mask_map[0], src->mask_map[0], mapCells(src));
	if (dst->uniqueness_map && src->uniqueness_map && mapCells(src))
		std::memcpy(dst->uniqueness_map[0], src->uniqueness_map[0], mapCells(src));
	if (src->keypoint_count)
		std::memcpy(dst->keypoints, src->keypoints, sizeof(g3_keypoint) * size_t(src->keypoint_count));
}

// The clone's capacity equals the source's keypoint count, so it has no spare slots.
g3_feature *g3_clone_features(const g3_feature *f)
{
	if (!f || f->keypoint_count < 0)
		return nullptr;
	g3_feature *c = g3_alloc_features(f->keypoint_count);
	if (c)
		g3_copy_features(c, f);
	return c;
}

// Gives the clone its own copies of the image and maps; each stays null when the source has none
// or its allocation fails.
g3_feature *g3_clone_features_plus(const g3_feature *f)
{
	g3_feature *c = g3_clone_features(f);
	if (!c)
		return nullptr;
	if (f->image)
		c->image = g3_clone_image(f->image, f->width, f->height);
	c->mask_map = cloneMap(f->mask_map, f);
	c->uniqueness_map = cloneMap(f->uniqueness_map, f);
	return c;
}

// n must be at least the current keypoint count. On success the old block is freed, with its image
// and maps, and *f points to the new one. On failure *f is left unchanged.
int g3_realloc_features(g3_feature **f, int n)
{
	if (!f || !*f || n < (*f)->keypoint_count)
		return -1000;
	if (n == (*f)->capacity)
		return 0;
	g3_feature *grown = g3_alloc_features(n);
	if (!grown)
		return -1000;
	g3_copy_features(grown, *f);
	g3_free_features(*f);
	*f = grown;
	return 0;
}

// A zero-sized image still gets a 1-byte block, so a null result always means bad input or no
// memory.
uint8_t *g3_clone_image(const uint8_t *image, int width, int height)
{
	if (!image || width < 0 || height < 0)
		return nullptr;
	const size_t n = size_t(width) * size_t(height);
	auto *copy = static_cast<uint8_t *>(KSAlloc(n ? n : 1));
	if (copy && n)
		std::memcpy(copy, image, n);
	return copy;
}

// Compacts in place and keeps the order of the kept keypoints: angles 10, -1, 20 become 10, 20
// with a count of 2. The capacity is unchanged.
void g3_remove_revoked_feature(g3_feature *f)
{
	if (!f)
		return;
	int kept = 0;
	for (int i = 0; i < f->keypoint_count; ++i)
		if (f->keypoints[i].angle >= 0) {
			if (kept != i)
				f->keypoints[kept] = f->keypoints[i];
			++kept;
		}
	f->keypoint_count = kept;
}

int valid_feature_count(const g3_feature *f)
{
	if (!f)
		return 0;
	int n = 0;
	for (int i = 0; i < f->keypoint_count; ++i)
		n += f->keypoints[i].angle >= 0;
	return n;
}

// list must have room for keypoint_count pointers. The pointers go into f->keypoints, so they go
// stale after a realloc or a compaction.
int get_valid_feature_list(g3_keypoint **list, const g3_feature *f)
{
	if (!list || !f)
		return 0;
	int n = 0;
	for (int i = 0; i < f->keypoint_count; ++i)
		if (f->keypoints[i].angle >= 0)
			list[n++] = &f->keypoints[i];
	return n;
}

int g3_is_valid_feature_size(uint32_t n)
{
	return n <= G3_MAX_KEYPOINTS;
}

// An enrolled container holds 1 to 64 sub-features; 0 is rejected.
int g3_is_valid_enroll_size(int32_t n)
{
	return n >= 1 && n <= G3_MAX_SUB_FEATURES;
}

// The pointer array sits right behind the header. feature_count and attribute are left for the
// caller to fill.
g3_enroll_feature *g3_alloc_enroll_feature(int n)
{
	if (n < 0 || n > G3_MAX_SUB_FEATURES)
		return nullptr;
	auto *e = static_cast<g3_enroll_feature *>(
		KSAlloc(sizeof(g3_enroll_feature) + sizeof(g3_feature *) * size_t(n)));
	if (e)
		e->features = reinterpret_cast<g3_feature **>(e + 1);
	return e;
}

// Each sub-feature goes through g3_clone_features, so the copies carry the keypoints and scalar
// fields but no image or maps.
g3_enroll_feature *g3_clone_enroll_feature(const g3_enroll_feature *e)
{
	if (!e || e->feature_count < 0 || e->feature_count > G3_MAX_SUB_FEATURES)
		return nullptr;
	g3_enroll_feature *c = g3_alloc_enroll_feature(e->feature_count);
	if (!c)
		return nullptr;
	for (int i = 0; i < e->feature_count; ++i)
		c->features[i] = g3_clone_features(e->features[i]);
	c->feature_count = e->feature_count;
	return c;
}

// Frees at most G3_MAX_SUB_FEATURES entries, whatever feature_count claims.
void g3_free_enroll_feature(g3_enroll_feature *e)
{
	if (!e)
		return;
	for (int i = 0; i < e->feature_count && i < G3_MAX_SUB_FEATURES; ++i)
		g3_free_features(e->features[i]);
	KSFree(e);
}

// Every field is reset before n is checked, so the pointers are null even when a negative n fails.
// If any of the three arrays fails to allocate, the others are freed too.
int g3_alloc_match_detail(g3_match_detail *d, int n)
{
	if (!d)
		return -1000;
	d->count = d->score = d->rotation = d->shift_x = d->shift_y = 0;
	d->overlap_score = d->overlap_pairs = d->adjusted_score = 0;
	d->distances = nullptr;
	d->reference_points = nullptr;
	d->probe_points = nullptr;
	if (n < 0)
		return -1000;
	d->distances = static_cast<int32_t *>(KSCAlloc(size_t(n), sizeof(int32_t)));
	d->reference_points = static_cast<g3_keypoint **>(KSCAlloc(size_t(n), sizeof(g3_keypoint *)));
	d->probe_points = static_cast<g3_keypoint **>(KSCAlloc(size_t(n), sizeof(g3_keypoint *)));
	if (!d->distances || !d->reference_points || !d->probe_points) {
		g3_free_match_detail(d);
		return -1000;
	}
	return 0;
}

// Frees only the three arrays and nulls them; the struct itself stays with the caller.
void g3_free_match_detail(g3_match_detail *d)
{
	if (!d)
		return;
	KSFree(d->distances);
	KSFree(d->reference_points);
	KSFree(d->probe_points);
	d->distances = nullptr;
	d->reference_points = nullptr;
	d->probe_points = nullptr;
}

// One block holds the header, then n detail pointers, then n aligned-probe pointers; n is capped
// at 65536.
g3_match_detail_list *g3_alloc_match_detail_list(int n)
{
	if (n < 0 || n > 1 << 16)
		return nullptr;
	const size_t head = sizeof(g3_match_detail_list);
	auto *list = static_cast<g3_match_detail_list *>(KSAlloc(head + 2 * sizeof(void *) * size_t(n)));
	if (!list)
		return nullptr;
	list->count = n;
	list->details = reinterpret_cast<g3_match_detail **>(list + 1);
	list->aligned_probes = reinterpret_cast<g3_feature **>(list->details + n);
	return list;
}

// Each entry is either null or owned by the list: the probe feature, the detail's arrays and the
// detail struct are all freed here.
void g3_free_match_detail_list(g3_match_detail_list *list)
{
	if (!list)
		return;
	for (int i = 0; i < list->count; ++i) {
		g3_free_features(list->aligned_probes[i]);
		if (list->details[i]) {
			g3_free_match_detail(list->details[i]);
			KSFree(list->details[i]);
		}
	}
	KSFree(list);
}

} // extern "C"
