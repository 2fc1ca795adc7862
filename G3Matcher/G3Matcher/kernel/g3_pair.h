// Pairing two features by their descriptors and aligning the probe onto the
// reference: distances, keypoint uniqueness, candidate pairs, rotation and
// translation votes, the relational filter and the probe transforms.
// The matcher transforms the probe in place; callers that need it unchanged
// pass a clone.
#ifndef G3_PAIR_H
#define G3_PAIR_H

#include <stdint.h>

#include "g3_feature.h"
#include "g3_option.h"

#ifdef __cplusplus
extern "C" {
#endif

struct g3_match_maps;
// The four cell maps handed to the match-prediction network.
typedef struct g3_match_maps g3_match_input;
// Probe image matrices and learned-descriptor state for re-describing probe
// keypoints; filled on first use by the matcher.
typedef struct g3_extract_info g3_extract_info;

// Bit of a pair distance that marks a pair rejected during alignment.
#define G3_PAIR_REJECTED 0x8000
#define G3_PAIR_DISTANCE_MASK 0x7FFF

// Full comparison of two features: 0, or -1000 when a list or a work buffer
// cannot be allocated. detail (optional) receives the pair list and owns its
// arrays afterwards; used_map (optional) holds one byte per probe keypoint;
// extract_info (optional) lets probe descriptors be recomputed; maps
// (optional) receives the distance and response cell maps. score is set to 0
// when the work starts. A feature without keypoints only sets detail->count.
int _g3_match(g3_feature *reference, g3_feature *probe, const g3_option *option, g3_match_detail *detail,
	      int quick, uint8_t *used_map, g3_extract_info *extract_info, g3_match_input *maps, int32_t *score);
// Full-mode match with a private extract info when the probe has an image.
int g3_match(g3_feature *reference, g3_feature *probe, const g3_option *option, g3_match_detail *detail,
	     int32_t *score);

// Angles in whole degrees.
int angle_abs_diff(int a, int b);
int angle_diff(int a, int b);
int add_rotation(int a, int b);

// Descriptor distances over 64-bit words.
int diff_feature(uint64_t w);
int count_hamming_distance(const uint8_t *a, const uint8_t *b, int words, int quick);
// Words compared by the learned descriptors.
int get_match_round_num(void);
// Words compared for a probe descriptor type (learned overrides the type).
int g3_descriptor_words(int descriptor_type, int quick, int learned);
// Largest meaningful distance: 128 for learned descriptors, else 486.
int g3_distance_scale(const g3_option *option);
// (max distance x strict scale + 512) / 1024.
int g3_strict_distance(const g3_option *option);

// Uniqueness of every keypoint among the others of its feature (1..255).
void fill_uniqueness(g3_feature *feature, int quick);
// fill_uniqueness in full mode plus the feature's uniqueness map: 0 or -1000.
int create_uniqueness_map(g3_feature *feature);
void clear_uniqueness(g3_feature *feature);
int adjust_dist_by_uniqueness(int distance, int uniqueness, const g3_option *option);

// Rotation factors (scale 1024) of a rotation by -r degrees.
void g3_rotation_factors(int r, int32_t *c, int32_t *s);
// v / 64 and v / 1024, nearest, halves away from zero.
int64_t g3_round64(int64_t v);
int64_t g3_round1024(int64_t v);
// Rotates (x, y) about (cx, cy) (1/1024 pixel) with factors of scale 1024.
void g3_rotate_kf(int32_t *x, int32_t *y, int32_t c, int32_t s, int64_t cx, int64_t cy);
// Rotates every keypoint by -r about the image centre; angles follow.
void g3_rotate_feature_new10_2(g3_feature *feature, int r);
// As above with the detail's rotation, then subtracts its shifts when shift
// is non-zero.
void g3_rotate_and_shift_feature(g3_feature *feature, const g3_match_detail *detail, int shift);
void g3_shift_feature(g3_feature *feature, int dx, int dy);

// Votes over a pair list (marked pairs take no part).
// Pair weight: (score base - distance) / k + 1, k = 2 learned, else 16.
int g3_pair_vote_weight(int distance, const g3_option *option);
// Rotation in 0..359 from the pairs' angle differences: 0 or -1000.
int choose_rotation(const g3_match_detail *list, int window, const g3_option *option, int *rotation);
// Value a pair votes with: probe minus reference x (type 0), y (type 4) or
// angle difference (type 14), as a 16-bit value.
int field_diff(const g3_keypoint *reference, const g3_keypoint *probe, int type);
// Translation vote for x (type 0, into shift_x) or y (type 4, into shift_y);
// pairs farther than tolerance from it are marked. 0 or -1000.
int filter_offset_fields(g3_match_detail *list, int type, int tolerance, const g3_option *option);
// Translation vote over per-pair values with rounded mean; marks the pairs
// farther than tolerance and counts them in *rejected. 0 or -1000.
int choose_best_offset(g3_match_detail *list, const int32_t *values, int tolerance, int vote_shift,
		       const g3_option *option, int32_t *offset, int32_t *rejected);
// Keeps the pairs supported by at least two others: 0 or -1000.
int keypoint_relational_filtering(g3_match_detail *list);

#ifdef __cplusplus
}
#endif

#endif
