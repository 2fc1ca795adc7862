// In-memory feature records: keypoints, a feature with its optional maps, an
// enrolled finger of 1..64 sub-features, and the matcher's pair lists.
#ifndef G3_FEATURE_H
#define G3_FEATURE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Room for the longest descriptor the codec stores: 61 bytes for type 3, or 16 with the ML
// descriptor.
#define G3_DESCRIPTOR_BYTES 64
// The most keypoints a serialised record may declare.
#define G3_MAX_KEYPOINTS 4096
// The most sub-features an enrolled container may hold.
#define G3_MAX_SUB_FEATURES 64

// The codec stores x and y in -2048..2047, angle in 0..359, the low 13 bits of response and one
// bit of kind.
typedef struct g3_keypoint {
	int32_t x;
	int32_t y;
	int32_t response;
	uint8_t kind;
	uint8_t ref_count;
	int16_t angle; // negative = revoked
	uint8_t uniqueness;
	uint8_t descriptor[G3_DESCRIPTOR_BYTES];
} g3_keypoint;

// keypoints points into the same allocation, right behind this header, with capacity slots. The
// mask and uniqueness maps share mask_width x mask_height.
typedef struct g3_feature {
	int32_t keypoint_count;
	uint16_t width;
	uint16_t height;
	uint8_t descriptor_type;
	uint8_t percentage;
	uint8_t quality;
	uint8_t *image;
	uint8_t **mask_map;
	uint8_t **uniqueness_map;
	int32_t mask_width;
	int32_t mask_height;
	// Keypoint slots available; keypoint_count must not exceed it for copies and encoding.
	int32_t capacity;
	g3_keypoint *keypoints;
} g3_feature;

// features points right behind this header, in the same block.
typedef struct g3_enroll_feature {
	int32_t feature_count;
	uint8_t attribute;
	g3_feature **features;
} g3_enroll_feature;

// distances and the two point arrays each have n entries from g3_alloc_match_detail; the point
// entries point into other features' keypoints.
typedef struct g3_match_detail {
	int32_t count;
	int32_t score;
	int32_t rotation;
	int32_t shift_x;
	int32_t shift_y;
	int32_t overlap_score;
	int32_t overlap_pairs;
	int32_t adjusted_score;
	int32_t *distances;
	g3_keypoint **reference_points;
	g3_keypoint **probe_points;
} g3_match_detail;

// details and aligned_probes are count-long arrays inside the list's own block; the list owns
// every entry.
typedef struct g3_match_detail_list {
	int32_t count;
	int32_t pair_total;
	int32_t area_percent;
	g3_match_detail **details;
	g3_feature **aligned_probes;
} g3_match_detail_list;

g3_feature *g3_alloc_features(int n);
void g3_free_features(g3_feature *f);
size_t g3_feature_size(const g3_feature *f);
void g3_copy_features(g3_feature *dst, const g3_feature *src);
g3_feature *g3_clone_features(const g3_feature *f);
g3_feature *g3_clone_features_plus(const g3_feature *f);
int g3_realloc_features(g3_feature **f, int n);
uint8_t *g3_clone_image(const uint8_t *image, int width, int height);
void g3_remove_revoked_feature(g3_feature *f);
int valid_feature_count(const g3_feature *f);
int get_valid_feature_list(g3_keypoint **list, const g3_feature *f);
int g3_is_valid_feature_size(uint32_t n);
int g3_is_valid_enroll_size(int32_t n);

g3_enroll_feature *g3_alloc_enroll_feature(int n);
g3_enroll_feature *g3_clone_enroll_feature(const g3_enroll_feature *e);
void g3_free_enroll_feature(g3_enroll_feature *e);

int g3_alloc_match_detail(g3_match_detail *d, int n);
void g3_free_match_detail(g3_match_detail *d);
g3_match_detail_list *g3_alloc_match_detail_list(int n);
void g3_free_match_detail_list(g3_match_detail_list *list);

#ifdef __cplusplus
}
#endif

#endif
