// The enrolment environment: the samples of one enrolment, their cross
// matches and the template merged from them, and the admission of each new
// sample (stored alone, matched into the template, or refused as redundant).
#ifndef G3_ENROLL_ENV_H
#define G3_ENROLL_ENV_H

#include <stdint.h>

#include "g3_feature.h"
#include "g3_option.h"

#ifdef __cplusplus
extern "C" {
#endif

struct qm_feature_set;

typedef struct g3_enroll_environment {
	int32_t sample_count;
	uint32_t image_width;
	uint32_t image_height;
	int32_t capacity; // slots of every per-sample table
	int32_t template_area;
	int32_t swipe_baseline;
	int32_t image_count;
	int32_t extra_image_count;
	uint8_t *merge_level;
	uint8_t **cross_pairs; // byte image capacity x capacity
	g3_feature **samples;
	uint8_t ***cross_ref_counts; // [row][col]: ref_count per keypoint of sample col
	uint8_t **sample_images; // flat copies, KSFree
	g3_feature *last_sample;
	g3_feature **extra_features;
	struct qm_feature_set *quick_features; // one block, KSFree
	g3_enroll_feature *result; // not released with the environment
	g3_enroll_feature *api_template;
	g3_match_detail ***cross_details; // [row][col], each KSAlloc'd
	g3_match_detail *chain_detail;
	int32_t extra_sample_count;
	g3_feature **extra_samples;
} g3_enroll_environment;

// Results of admitting a sample.
#define G3_ENROLL_ACCEPTED 0
#define G3_ENROLL_REDUNDANT 3

// A new environment with capacity opt_enroll_samples, or null. A table that
// cannot be allocated stays null (admission then fails with -1000).
g3_enroll_environment *g3_enroll_init(const g3_option *opt);
// A zero-filled environment without tables, or null.
g3_enroll_environment *g3_enroll_init2(void);

// 0 accepted, 3 redundant, or a negative code. *out receives the area share
// of the template method (0 otherwise).
int g3_enroll_add_feature(g3_feature *feature, g3_enroll_environment *env, int *out, const g3_option *opt);
// Extracts the byte image (row table, then rows) and admits its feature;
// a copy of the pixels is kept in sample_images.
int g3_enroll_add_image(uint8_t **image, int width, int height, g3_enroll_environment *env, int *out,
			const g3_option *opt);
// Admits every feature of the list and returns the final template (null on
// failure); the features stay the caller's.
g3_enroll_feature *g3_enroll_generate(g3_feature *const *features, int count, int *out, const g3_option *opt);

// Appends a clone (without image and maps) as a new sub-feature; a null
// *templ becomes a 64-slot template. 0, or -1000 when that cannot be made.
// A full template or a failed clone leaves it unchanged.
int g3_append_feature(g3_enroll_feature **templ, const g3_feature *feature);
// The same, carrying the image and maps.
int g3_append_feature_plus(g3_enroll_feature **templ, const g3_feature *feature);

// Matches sample row (reference) with feature (a stand-in for sample col)
// and keeps the detail of a good match. 0, -1000, or the match's code.
int cross_test(g3_enroll_environment *env, int row, int col, const g3_feature *feature, const g3_option *opt);
// 1 when the probe repeats the reference's placement; the probe is left as
// it was.
int redundant_test(const g3_feature *reference, g3_feature *probe, const g3_option *opt);
// 1 when the detail's shift is below 4t on both axes and its rotation lies
// within 2t + 10 degrees of 0; 0 for t = 0.
int check_redundant(const g3_match_detail *detail, int range);

// One zero-filled block: rows pointers, then rows x cols pointer slots.
void *alloc_2d_ptr(int rows, int cols);
void free_2d_ptr(void *table);

// Drops the cross details, reference counts and pair counts of sample
// index in both directions, for a sample that leaves the environment (the
// sample itself stays the caller's): no detail may point into it after.
void g3_enroll_forget_sample(g3_enroll_environment *env, int index);

void g3_free_cross_test_data(g3_enroll_environment *env);
void g3_free_enroll_list(g3_enroll_environment *env);
// Releases everything but result; null is ignored.
void g3_free_enroll_environment(g3_enroll_environment *env);

#ifdef __cplusplus
}
#endif

#endif
