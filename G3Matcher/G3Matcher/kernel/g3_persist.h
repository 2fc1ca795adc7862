// The matcher's remaining pieces: the fixed-pattern finder (keypoints that
// stay put between probes are sensor marks), keypoint box measures, the
// record-based persistence state of sensor edges, and the byte forms of
// match details, detail lists and the enrolment environment.
#ifndef G3_PERSIST_H
#define G3_PERSIST_H

#include <stddef.h>
#include <stdint.h>

#include "g3_feature.h"
#include "g3_option.h"

#ifdef __cplusplus
extern "C" {
#endif

struct g3_extract_info;
struct g3_enroll_environment;

// Revokes keypoints of current that repeat a same-kind keypoint of previous
// (position within opt_fix_pattern_param, descriptor distance at most
// opt_max_distance); *revoked_share = revoked x 128 / keypoint count.
void g3_fix_pattern_finder(const g3_feature *previous, g3_feature *current, const g3_option *opt,
			   int *revoked_share);
// Extent of the keypoints; -2048 for both of an empty feature.
void g3_feature_area_length(const g3_feature *feature, int *width, int *height);
// A zeroed extract info when the feature carries an image, else null.
struct g3_extract_info *g3_create_extract_info(const g3_feature *feature);

// Mean of the first longest run of ascending values spanning at most
// tolerance; 0 for n < 1.
int choose_average(const int16_t *values, int n, int tolerance);
// Inserts value into the ascending array of n entries (room for n + 1).
void sort_insert(int16_t *values, int n, int16_t value);
// Field codes of the pair differences.
#define G3_FIELD_X 0
#define G3_FIELD_Y 4
#define G3_FIELD_ANGLE 14
// Writes, ascending, probe minus reference of the field for every pair
// (values has room for detail->count entries); the number written.
int move_field_to_sorted_array(const g3_match_detail *detail, int16_t *values, int field);
// Rotates by minus the angle into the bounding box of the rotated canvas,
// which grows to hold it; angles turn with it.
void g3_rotate_feature_new10(g3_feature *feature, int angle);

// Persistence state of sensor edges over successive prepared images.
typedef struct g3_spd_info {
	uint8_t **avg_image;
	uint8_t **cur_image;
	int32_t width;
	int32_t height;
	uint8_t frame_count;
	int32_t crop_x;
	int32_t crop_y;
	uint8_t **counter_map;
	int32_t map_width; // counter map: the resampled, extended size
	int32_t map_height;
	int32_t image_width; // prepared images: the resampled raw size
	int32_t image_height;
	int32_t ready;
	int32_t revoked_percent;
} g3_spd_info;

void calc_extend_width_height(int width, int height, int *out_width, int *out_height, const g3_option *opt);
void calc_resample_width_height(int width, int height, int *out_width, int *out_height, const g3_option *opt);
// 0, -1000 (allocation) or -1002 (argument).
int g3_spd_info_init(g3_spd_info *state, int width, int height, const g3_option *opt);
void g3_spd_info_uninit(g3_spd_info *state);
// Takes over state->cur_image (width x height raw pixels) and prepares it.
int g3_spd_begin(g3_spd_info *state, const g3_option *opt);
int g3_spd_end(g3_spd_info *state);
// 1 updated, 0 without images, -1 when a work image cannot be allocated.
int g3_spd_finder(g3_spd_info *state, const g3_option *opt);
// Raises counters under set pixels of the mask (map-sized), lowers others.
void add_to_spd_map(g3_spd_info *state, uint8_t *const *mask, int width, int height);
int g3_spd_revoke(g3_spd_info *state, g3_feature *feature, const g3_option *opt);

// Match details: count x 8 + 18 bytes. Indices refer to the keypoint arrays
// of reference and probe.
size_t g3_match_detail_length(const g3_match_detail *detail);
int g3_compress_match_detail_to_buffer(const g3_match_detail *detail, const g3_feature *reference,
				       const g3_feature *probe, uint8_t *buffer, size_t capacity);
int g3_compress_match_detail(const g3_match_detail *detail, const g3_feature *reference,
			     const g3_feature *probe, uint8_t **buffer, int *length);
// Returns the bytes consumed or a negative code.
int g3_decompress_match_detail(g3_match_detail *detail, const uint8_t *bytes, size_t length,
			       g3_feature *reference, g3_feature *probe);

// Detail lists: counts, the aligned probes as 'G' records, then the details
// (each pairing a template sub-feature with its aligned probe).
int g3_compress_match_detail_list_to_buffer(const g3_match_detail_list *list, const g3_enroll_feature *enrolled,
					    uint8_t *buffer, size_t capacity, const g3_option *opt);
int g3_compress_match_detail_list(const g3_match_detail_list *list, const g3_enroll_feature *enrolled,
				  uint8_t **buffer, int *length, const g3_option *opt);
int g3_decompress_match_detail_list(g3_match_detail_list **list, const uint8_t *bytes, size_t length,
				    g3_enroll_feature *enrolled, const g3_option *opt);

// Whole enrolment environment.
int g3_compress_enroll_environment(const struct g3_enroll_environment *env, uint8_t **buffer, int *length,
				   const g3_option *opt);
int g3_decompress_enroll_environment(struct g3_enroll_environment **env, const uint8_t *bytes, size_t length,
				     const g3_option *opt);

#ifdef __cplusplus
}
#endif

#endif
