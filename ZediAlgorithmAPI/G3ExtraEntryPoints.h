// Entry points beside enrolment and verification: configuration, the
// fixed-pattern reference, template checks, image enhancement and the
// reference-match quality, swipe enrolment, template learning, image
// selection and quality, and the spd mask store. Nothing in the driver calls
// most of them; they share the algorithm's process-wide state.
#ifndef ZEDI_G3_EXTRA_ENTRY_POINTS_H
#define ZEDI_G3_EXTRA_ENTRY_POINTS_H

#include <stdint.h>

#include "ZediAlgorithmTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

// Configuration keys.
enum {
	G3_CONFIG_REDESCRIBE = 2000,
	G3_CONFIG_MAX_ENROLL = 2001,
	G3_CONFIG_THRESHOLD = 2002,
	G3_CONFIG_B = 2003,
	G3_CONFIG_ENROLL_MATCH_SCORE = 2004,
	G3_CONFIG_ACCURACY_LEVEL = 2005,
};
#define G3_ERR_CONFIG (-1889)

typedef struct g3_blob {
	int32_t length;
	uint8_t *data;
} g3_blob;

int g3api_set_algo_config(int key, int value);
int g3api_get_algo_config(int key, int *value);
int g3api_set_fix_pattern_ref(const g3_blob *blob);
// blob->data receives a new block (KSFree) on success.
int g3api_get_fix_pattern_ref(g3_blob *blob);
void g3api_set_finger_on(uint8_t on);
void g3api_finger_off(void);
// Rewrites each template with an easy-mode count of 0; a template whose
// rewritten form would not fit its old length is left alone.
int g3api_disable_easy_mode(const _verify_init_ *init);
int g3api_algo_check_enroll_template(const uint8_t *templ, int length);
int g3api_evaluate_enroll_quality(const uint8_t *templ, int length, int *area, int *spread, int *enrolled_area);
int g3api_algo_match_two_image(const uint8_t *image1, int width1, int height1, const uint8_t *image2, int width2,
			       int height2, int *score, int *shift_x, int *shift_y, int *rotation);

// Image networks.
int g3api_wet_to_normal(const uint8_t *src, uint8_t *dst, int width, int height);
int g3api_heavy_to_light(const uint8_t *src, uint8_t *dst, int width, int height);
void g3api_wet_to_normal_init(void);
void g3api_wet_to_normal_uninit(void);
#define G3_SR_WIDTH 151
#define G3_SR_HEIGHT 38
int g3api_super_resolution_init(_extract_info *info);
int g3api_super_resolution_uninit(_extract_info *info);
// src: info->reserved_width x info->reserved_height; dst: 151 x 38.
int g3api_super_resolution(const uint8_t *src, uint8_t *dst, _extract_info *info);

// Reference-match quality against the built-in reference images.
#define G3_MLQ_REFERENCES 29
#define G3_MLQ_WIDTH 108
#define G3_MLQ_HEIGHT 21
typedef struct mlq_result {
	int32_t scores[G3_MLQ_REFERENCES];
	int32_t shift_x[G3_MLQ_REFERENCES];
	int32_t shift_y[G3_MLQ_REFERENCES];
	int32_t rotation[G3_MLQ_REFERENCES];
	int32_t ref_count;
} mlq_result;
mlq_result *g3api_mlq_init(void);
// probe: width x height bytes, which must be 108 x 21.
int g3api_match_mlq(mlq_result *result, const uint8_t *probe, int width, int height);
int g3api_mlq_uninit(mlq_result *result);
int mlq_rundb_init(void);
void mlq_rundb_uninit(void);
// Reference image i (108 x 21 bytes), or null.
const uint8_t *mlq_reference_image(int index);

// Swipe enrolment: one call per image while the finger is on, one with a
// null image when it lifts.
enum {
	G3_SWIPE_KEPT = 3001,
	G3_SWIPE_NOT_KEPT = 3002,
	G3_SWIPE_MERGED = 3003,
	G3_SWIPE_MERGED_REDUNDANT = 3004,
	G3_SWIPE_MERGED_SHORT = 3005,
};
int g3api_swipe_touch_enroll(const uint8_t *image, int width, int height, g3_enroll_context *context);

// Template learning. Templates are wrapped enrolment templates in a buffer
// of capacity bytes holding *length bytes; the rewritten template replaces
// them only when it fits.
typedef struct g3_cache_record {
	int32_t cache_length;
	int32_t cache_count;
	uint8_t *cache_data; // G3_CACHE_MAX_BYTES bytes
} g3_cache_record;
#define G3_CACHE_MAX_BYTES 286725
int g3api_try_match_learning(const uint8_t *images, int width, int height, int count, uint8_t *templ, int capacity,
			     int *length);
int g3api_append_image_into_template(const uint8_t *images, int width, int height, int count, uint8_t *templ,
				     int capacity, int *length);
int g3api_learning(_verify_info_ *info, int finger, g3_cache_record *cache, int cache_limit);
int g3api_cache_add(g3_cache_record *cache, const _verify_info_ *info, int limit);
int g3api_enroll_learning(const uint8_t *image, int width, int height, g3_enroll_context *context,
			  int *percentage, int *work);

// Image selection and quality.
int g3api_algo_get_good_img(const uint8_t *strip, int strip_width, int strip_height, int width, int height,
			    int value1, int value2, int *index);
int g3api_find_try_index(const uint8_t *images, int width, int height, int count, uint8_t *flags);
int g3api_get_img_qty(const uint8_t *image, int width, int height, int *percentage, int *quality);
int g3api_get_img_percentage_qty(const uint8_t *image, int width, int height, int *percentage, int *quality);
int g3api_wet_finger_detect(const uint8_t *image, int width, int height, int radius, int level, int limit,
			    int *percentage);

// The spd mask store.
int g3api_init_spd(int width, int height);
void g3api_uninit_spd(void);
// The mask pixels (owned by the store), or null.
uint8_t *g3api_get_spd_mask(const uint8_t *image, int width, int height, int *map_width, int *map_height);
int g3api_set_spd_mask(const uint8_t *mask, int width, int height);

// Image measures on a copy of the caller's width x height pixels: the wet
// share in percent (255 when undecided) and the finger coverage in 1/128.
// 0, -1007 null argument, -1008 bad size, -1000 no work image.
int g3api_algo_wet_finger_detector(const uint8_t *image, int width, int height, int32_t *value);
int g3api_algo_count_percentage_bsd(const uint8_t *image, int width, int height, int32_t *value);

#ifdef __cplusplus
}
#endif

#endif
