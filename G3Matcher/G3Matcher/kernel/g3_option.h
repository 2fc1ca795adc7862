// The process-wide tuning record of the host algorithm, filled per sensor
// type at initialisation and read by every stage.
#ifndef G3_OPTION_H
#define G3_OPTION_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Declared only by name so that the two callback types below can take pointers to them without
// their definitions.
struct g3_match_maps;
struct ml_weight_table;

// Learned match prediction: confidence, positive for a genuine match.
typedef int (*g3_match_predict_fn)(const struct g3_match_maps *maps, int width, int height,
				   const struct ml_weight_table *weights);
// Learned 128-bit descriptor of a square patch.
typedef int (*g3_descriptor_fn)(const uint8_t *patch, int side, const struct ml_weight_table *weights,
				uint8_t *out, uint8_t *work);

// Flat record of 32-bit tuning values, then the learned-model tables and the hooks that use them;
// g3_alloc_option starts it from the type-0 defaults and g3api_set_opt overwrites it for a sensor
// type.
typedef struct g3_option {
	int32_t opt_sensor_type;
	int32_t opt_smooth_strength;
	int32_t opt_response_threshold;
	int32_t opt_match_redescribe;
	int32_t opt_descriptor_type;
	int32_t opt_patch_radius;
	int32_t opt_resample_scale;
	int32_t opt_percentage_method;
	int32_t opt_contrast_method;
	int32_t opt_moving_norm_c;
	int32_t opt_smooth_method;
	int32_t opt_ml_descriptor;
	int32_t opt_gradient_operator;
	int32_t opt_intensity_method;
	int32_t opt_tuning_h;
	int32_t opt_orientation_min_strength;
	int32_t opt_dedup_pairs;
	int32_t opt_orientation_code;
	int32_t opt_boundary_code;
	int32_t opt_max_candidates;
	int32_t opt_moving_norm_a;
	int32_t opt_moving_norm_b;
	int32_t opt_candidate_spacing;
	int32_t opt_border;
	int32_t opt_bilinear_sampling;
	int32_t opt_free_source_image;
	int32_t opt_wet_dark_method;
	int32_t opt_block_map_mode;
	int32_t opt_ratio_test;
	// Scaled by 1024 against opt_max_distance in g3_strict_distance: a max distance of 200 with
	// scale 512 gives (102400 + 512) / 1024 = 100.
	int32_t opt_strict_scale;
	int32_t opt_max_distance;
	int32_t opt_angle_tolerance;
	int32_t opt_offset_tolerance;
	int32_t opt_match_threshold;
	int32_t opt_normalize_base;
	int32_t opt_min_keypoints;
	int32_t opt_union_distance;
	int32_t opt_union_count_margin;
	int32_t opt_ambiguous_pairs;
	int32_t opt_learning_area_limit;
	int32_t opt_tuning_j;
	int32_t opt_algo_config_b;
	int32_t opt_decision_word5;
	int32_t opt_rotation_hypotheses;
	int32_t opt_vote_shift;
	int32_t opt_type157_value;
	int32_t opt_hypothesis_stop_pairs;
	int32_t opt_fix_pattern_param;
	int32_t opt_tuning_a;
	int32_t opt_decision_mode;
	// Starting point of the pair vote weight: with base 300 and a distance of 140, a non-learned
	// pair weighs 160 / 16 + 1 = 11.
	int32_t opt_score_base;
	int32_t opt_predict_ceiling;
	int32_t opt_tuning_b;
	int32_t opt_submatch_floor;
	int32_t opt_tuning_c;
	int32_t opt_tuning_d;
	int32_t opt_relational_filter;
	int32_t opt_score_normalize;
	int32_t opt_uniqueness;
	int32_t opt_uniqueness_gain;
	int32_t opt_uniqueness_margin;
	int32_t opt_min_area_percent;
	int32_t opt_enroll_single_samples;
	int32_t opt_enroll_samples;
	int32_t opt_enroll_key1230;
	int32_t opt_fusion_limit;
	int32_t opt_union_cap;
	int32_t opt_tuning_e;
	int32_t opt_tuning_f;
	int32_t opt_enroll_key1231;
	int32_t opt_enroll_key1232;
	int32_t opt_enroll_match_score;
	int32_t opt_learning_limit;
	// Byte limit that g3_keep_feature_size reaches by dropping low-count keypoints from the packed
	// enrolment template.
	int32_t opt_max_template_size;
	int32_t opt_enroll_method;
	int32_t opt_enroll_map_mode;
	int32_t opt_response_revise;
	int32_t opt_pair_score_floor;
	int32_t opt_predict_enable;
	int32_t opt_tuning_g;
	int32_t opt_saved_resample_scale;
	int32_t opt_saved_boundary_code;
	int32_t opt_wet_to_normal_active;
	int32_t opt_predict_size;
	// Passed as the weights argument to opt_descriptor_fn; opt_match_weights plays the same part
	// for opt_match_predict.
	const struct ml_weight_table *opt_descriptor_weights;
	const struct ml_weight_table *opt_match_weights;
	g3_descriptor_fn opt_descriptor_fn;
	g3_match_predict_fn opt_match_predict;
	void *opt_predict_status;
} g3_option;

// Largest compressed template the interface carries.
#define G3_MAX_TEMPLATE_BYTES 0x46000

// Fills the record for a sensor type: 0, or -1002 for a refused type (which
// keeps the defaults).
int g3api_set_opt(int type, g3_option *opt);
// A new record holding the defaults (type 0), or null.
g3_option *g3_alloc_option(void);
// Releases only the record itself from g3_alloc_option; the tables and status it points to are
// left alone.
void g3_free_option(g3_option *opt);

#ifdef __cplusplus
}
#endif

#endif
