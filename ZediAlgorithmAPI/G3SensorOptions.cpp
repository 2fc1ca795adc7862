// Per-sensor tuning: the defaults, the two base configurations (types 19
// and 29) and every other accepted type as its differences from a base.
#include "G3SensorOptions.h"

#include <iterator>

#include "g3_base.h"

namespace {

// One field assignment: a pointer to an int32_t member of g3_option and the value to store there.
struct Setting {
	int32_t g3_option::*field;
	int32_t value;
};

// The configuration a row builds on. Defaults adds nothing here, because kDefaults is already
// applied for every type.
enum class Base { Defaults, Type19, Type29 };

// A row either leaves a function pointer as its base has it or sets it.
struct PredictChoice {
	// Separates leaving the predictor alone from storing null; set(nullptr) clears the predictor a
	// Type29 base installs.
	bool set;
	g3_match_predict_fn fn;
};
// The same choice for the descriptor function. Only row 36 sets one, so every other type ends with
// opt_descriptor_fn null.
struct DescriptorChoice {
	bool set;
	g3_descriptor_fn fn;
};
// These leave the pointer exactly as applyBase left it.
constexpr PredictChoice kKeep{ false, nullptr };
constexpr DescriptorChoice kKeepFn{ false, nullptr };
constexpr PredictChoice set(g3_match_predict_fn fn)
{
	return { true, fn };
}
constexpr PredictChoice set(std::nullptr_t)
{
	return { true, nullptr };
}
constexpr DescriptorChoice setFn(g3_descriptor_fn fn)
{
	return { true, fn };
}

// A row with null settings and count 0 uses its base unchanged.
struct SensorRow {
	int type;
	Base base;
	const Setting *settings;
	size_t count;
	PredictChoice predict;
	DescriptorChoice descriptor;
};

// Applied first on every call, refused types included, so each listed field gets a known value and
// nothing carries over from a previously configured type. The sensor type entry is overwritten
// with the requested type right after. Normalize base and the saved copies are recomputed at the
// end of g3api_set_opt whatever these entries say.
const Setting kDefaults[] = {
	{ &g3_option::opt_sensor_type, 0 },
	{ &g3_option::opt_smooth_strength, 16 },
	{ &g3_option::opt_response_threshold, 1000 },
	{ &g3_option::opt_match_redescribe, 0 },
	{ &g3_option::opt_descriptor_type, 3 },
	{ &g3_option::opt_patch_radius, 9 },
	{ &g3_option::opt_resample_scale, 1792 },
	{ &g3_option::opt_percentage_method, 1 },
	{ &g3_option::opt_contrast_method, 2 },
	{ &g3_option::opt_moving_norm_c, 0 },
	{ &g3_option::opt_smooth_method, 2 },
	{ &g3_option::opt_ml_descriptor, 0 },
	{ &g3_option::opt_gradient_operator, 1 },
	{ &g3_option::opt_intensity_method, 0 },
	{ &g3_option::opt_tuning_h, 0 },
	{ &g3_option::opt_orientation_min_strength, 0 },
	{ &g3_option::opt_dedup_pairs, 0 },
	{ &g3_option::opt_orientation_code, 648 },
	{ &g3_option::opt_boundary_code, 0 },
	{ &g3_option::opt_max_candidates, 512 },
	{ &g3_option::opt_moving_norm_a, 5 },
	{ &g3_option::opt_moving_norm_b, 8 },
	{ &g3_option::opt_candidate_spacing, 7 },
	{ &g3_option::opt_border, 11 },
	{ &g3_option::opt_bilinear_sampling, 1 },
	{ &g3_option::opt_free_source_image, 0 },
	{ &g3_option::opt_wet_dark_method, 0 },
	{ &g3_option::opt_block_map_mode, 0 },
	{ &g3_option::opt_ratio_test, 700 },
	{ &g3_option::opt_strict_scale, 1024 },
	{ &g3_option::opt_max_distance, 115 },
	{ &g3_option::opt_angle_tolerance, 7 },
	{ &g3_option::opt_offset_tolerance, 8 },
	{ &g3_option::opt_match_threshold, 660 },
	{ &g3_option::opt_normalize_base, 660 },
	{ &g3_option::opt_min_keypoints, 5 },
	{ &g3_option::opt_union_distance, -1 },
	{ &g3_option::opt_union_count_margin, 24 },
	{ &g3_option::opt_ambiguous_pairs, 0 },
	{ &g3_option::opt_learning_area_limit, 100 },
	{ &g3_option::opt_tuning_j, 990 },
	{ &g3_option::opt_algo_config_b, 0 },
	{ &g3_option::opt_decision_word5, 0 },
	{ &g3_option::opt_rotation_hypotheses, 0 },
	{ &g3_option::opt_vote_shift, 1 },
	{ &g3_option::opt_type157_value, 0 },
	{ &g3_option::opt_hypothesis_stop_pairs, 18 },
	{ &g3_option::opt_fix_pattern_param, 2 },
	{ &g3_option::opt_tuning_a, 82 },
	{ &g3_option::opt_decision_mode, 1 },
	{ &g3_option::opt_score_base, 128 },
	{ &g3_option::opt_predict_ceiling, 1200 },
	{ &g3_option::opt_tuning_b, 420 },
	{ &g3_option::opt_submatch_floor, 0 },
	{ &g3_option::opt_tuning_c, 0 },
	{ &g3_option::opt_tuning_d, 0 },
	{ &g3_option::opt_relational_filter, 0 },
	{ &g3_option::opt_score_normalize, 0 },
	{ &g3_option::opt_uniqueness, 0 },
	{ &g3_option::opt_uniqueness_gain, 16 },
	{ &g3_option::opt_uniqueness_margin, 28 },
	{ &g3_option::opt_min_area_percent, 35 },
	{ &g3_option::opt_enroll_single_samples, 10 },
	{ &g3_option::opt_enroll_samples, 20 },
	{ &g3_option::opt_enroll_key1230, 5 },
	{ &g3_option::opt_fusion_limit, 240 },
	{ &g3_option::opt_union_cap, 0 },
	{ &g3_option::opt_tuning_e, 550 },
	{ &g3_option::opt_tuning_f, 75 },
	{ &g3_option::opt_enroll_key1231, 1 },
	{ &g3_option::opt_enroll_key1232, 20 },
	{ &g3_option::opt_enroll_match_score, 240 },
	{ &g3_option::opt_learning_limit, 735 },
	{ &g3_option::opt_max_template_size, 170000 },
	{ &g3_option::opt_enroll_method, 0 },
	{ &g3_option::opt_enroll_map_mode, 0 },
	{ &g3_option::opt_response_revise, 0 },
	{ &g3_option::opt_pair_score_floor, 0 },
	{ &g3_option::opt_predict_enable, 0 },
	{ &g3_option::opt_tuning_g, 3000 },
	{ &g3_option::opt_saved_resample_scale, 1792 },
	{ &g3_option::opt_saved_boundary_code, 0 },
	{ &g3_option::opt_wet_to_normal_active, 0 },
	{ &g3_option::opt_predict_size, 0 },
};
// Base for types 19, 7, 14, 26, 34, 135, 147 and 154, changing ten fields from the defaults. Type
// 19 uses it unchanged.
const Setting kType19[] = {
	{ &g3_option::opt_smooth_strength, 15 },
	{ &g3_option::opt_resample_scale, 1920 },
	{ &g3_option::opt_ratio_test, 720 },
	{ &g3_option::opt_match_threshold, 620 },
	{ &g3_option::opt_normalize_base, 620 },
	{ &g3_option::opt_union_distance, 7 },
	{ &g3_option::opt_union_count_margin, 26 },
	{ &g3_option::opt_tuning_j, 930 },
	{ &g3_option::opt_learning_limit, 670 },
	{ &g3_option::opt_saved_resample_scale, 1920 },
};
// Base for types 29, 21, 22, 23, 24, 28, 30, 33, 35 and 36. applyBase also installs a predictor
// with it, which a row's null choice removes and a row's own predictor replaces.
const Setting kType29[] = {
	{ &g3_option::opt_smooth_strength, 13 },
	{ &g3_option::opt_response_threshold, 840 },
	{ &g3_option::opt_match_redescribe, 2 },
	{ &g3_option::opt_resample_scale, 1860 },
	{ &g3_option::opt_orientation_min_strength, 400 },
	{ &g3_option::opt_dedup_pairs, 900 },
	{ &g3_option::opt_boundary_code, 3 },
	{ &g3_option::opt_border, 9 },
	{ &g3_option::opt_ratio_test, 900 },
	{ &g3_option::opt_max_distance, 112 },
	{ &g3_option::opt_angle_tolerance, 8 },
	{ &g3_option::opt_offset_tolerance, 9 },
	{ &g3_option::opt_match_threshold, 1000 },
	{ &g3_option::opt_normalize_base, 1000 },
	{ &g3_option::opt_min_keypoints, 6 },
	{ &g3_option::opt_union_distance, 7 },
	{ &g3_option::opt_union_count_margin, 6 },
	{ &g3_option::opt_ambiguous_pairs, 1 },
	{ &g3_option::opt_tuning_j, 750 },
	{ &g3_option::opt_rotation_hypotheses, 4 },
	{ &g3_option::opt_decision_mode, 3 },
	{ &g3_option::opt_predict_ceiling, 1300 },
	{ &g3_option::opt_submatch_floor, 620 },
	{ &g3_option::opt_relational_filter, 1 },
	{ &g3_option::opt_uniqueness, 2 },
	{ &g3_option::opt_enroll_single_samples, 4 },
	{ &g3_option::opt_fusion_limit, 600 },
	{ &g3_option::opt_enroll_key1232, 80 },
	{ &g3_option::opt_learning_limit, 1000 },
	{ &g3_option::opt_max_template_size, 280000 },
	{ &g3_option::opt_enroll_method, 8 },
	{ &g3_option::opt_predict_enable, 1 },
	{ &g3_option::opt_tuning_g, 800 },
	{ &g3_option::opt_saved_resample_scale, 1860 },
	{ &g3_option::opt_saved_boundary_code, 3 },
	{ &g3_option::opt_predict_size, 50 },
};
// Type 5 is the defaults with only the learning area limit lowered.
const Setting kType5[] = {
	{ &g3_option::opt_learning_area_limit, 85 },
};
// Built on Type19, so its smoothing and resample entries write the default values back over the
// base's 15 and 1920. Example: type 7 ends with opt_smooth_strength 16, opt_resample_scale 1792
// and opt_learning_limit 870 instead of the base's 670.
const Setting kType7[] = {
	{ &g3_option::opt_smooth_strength, 16 },
	{ &g3_option::opt_response_threshold, 1200 },
	{ &g3_option::opt_resample_scale, 1792 },
	{ &g3_option::opt_union_distance, 8 },
	{ &g3_option::opt_union_count_margin, 28 },
	{ &g3_option::opt_learning_limit, 870 },
	{ &g3_option::opt_saved_resample_scale, 1792 },
};
// On the defaults; kType136 sets the same fields to the same values except the learning limit and
// pair score floor.
const Setting kType8[] = {
	{ &g3_option::opt_intensity_method, 1 },
	{ &g3_option::opt_ratio_test, 900 },
	{ &g3_option::opt_min_keypoints, 7 },
	{ &g3_option::opt_union_distance, 6 },
	{ &g3_option::opt_union_count_margin, 36 },
	{ &g3_option::opt_ambiguous_pairs, 1 },
	{ &g3_option::opt_learning_limit, 1100 },
	{ &g3_option::opt_pair_score_floor, 32 },
};
// On the defaults; kType137 matches it except the learning limit and pair score floor.
const Setting kType9[] = {
	{ &g3_option::opt_orientation_code, 604 },
	{ &g3_option::opt_ratio_test, 720 },
	{ &g3_option::opt_union_distance, 7 },
	{ &g3_option::opt_union_count_margin, 26 },
	{ &g3_option::opt_learning_limit, 965 },
	{ &g3_option::opt_pair_score_floor, 12 },
};
// Only the resample scale differs from the defaults.
const Setting kType11[] = {
	{ &g3_option::opt_resample_scale, 1024 },
	{ &g3_option::opt_saved_resample_scale, 1024 },
};
// Same fields and values as kType7 except opt_learning_limit, which here equals the default 735
// and so overrides the Type19 base's 670.
const Setting kType14[] = {
	{ &g3_option::opt_smooth_strength, 16 },
	{ &g3_option::opt_response_threshold, 1200 },
	{ &g3_option::opt_resample_scale, 1792 },
	{ &g3_option::opt_union_distance, 8 },
	{ &g3_option::opt_union_count_margin, 28 },
	{ &g3_option::opt_learning_limit, 735 },
	{ &g3_option::opt_saved_resample_scale, 1792 },
};
// kType20's settings plus opt_match_redescribe and opt_tuning_h set to 1; both build on the
// defaults.
const Setting kType16[] = {
	{ &g3_option::opt_response_threshold, 1205 },
	{ &g3_option::opt_match_redescribe, 1 },
	{ &g3_option::opt_resample_scale, 1127 },
	{ &g3_option::opt_tuning_h, 1 },
	{ &g3_option::opt_ratio_test, 938 },
	{ &g3_option::opt_max_distance, 127 },
	{ &g3_option::opt_angle_tolerance, 8 },
	{ &g3_option::opt_offset_tolerance, 7 },
	{ &g3_option::opt_saved_resample_scale, 1127 },
};
// Only the resample scale differs from the defaults.
const Setting kType17[] = {
	{ &g3_option::opt_resample_scale, 1280 },
	{ &g3_option::opt_saved_resample_scale, 1280 },
};
// On the defaults, changing detector, matching and union fields together.
const Setting kType18[] = {
	{ &g3_option::opt_response_threshold, 1255 },
	{ &g3_option::opt_resample_scale, 1280 },
	{ &g3_option::opt_ratio_test, 872 },
	{ &g3_option::opt_max_distance, 123 },
	{ &g3_option::opt_angle_tolerance, 9 },
	{ &g3_option::opt_offset_tolerance, 6 },
	{ &g3_option::opt_union_distance, 7 },
	{ &g3_option::opt_union_count_margin, 32 },
	{ &g3_option::opt_saved_resample_scale, 1280 },
};
const Setting kType20[] = {
	{ &g3_option::opt_response_threshold, 1205 },
	{ &g3_option::opt_resample_scale, 1127 },
	{ &g3_option::opt_ratio_test, 938 },
	{ &g3_option::opt_max_distance, 127 },
	{ &g3_option::opt_angle_tolerance, 8 },
	{ &g3_option::opt_offset_tolerance, 7 },
	{ &g3_option::opt_saved_resample_scale, 1127 },
};
// Identical to kType24 and paired with the same predictor, so types 21 and 24 get the same options
// apart from opt_sensor_type. Several entries return Type29 values to the default values, such as
// relational filter and uniqueness to 0.
const Setting kType21[] = {
	{ &g3_option::opt_dedup_pairs, 1000 },
	{ &g3_option::opt_ratio_test, 800 },
	{ &g3_option::opt_match_threshold, 900 },
	{ &g3_option::opt_normalize_base, 900 },
	{ &g3_option::opt_min_keypoints, 5 },
	{ &g3_option::opt_predict_ceiling, 1100 },
	{ &g3_option::opt_relational_filter, 0 },
	{ &g3_option::opt_uniqueness, 0 },
	{ &g3_option::opt_learning_limit, 900 },
	{ &g3_option::opt_predict_size, 0 },
};
// On Type29 with a predictor of its own. Its boundary code 33 also reaches opt_saved_boundary_code
// through the copy at the end of g3api_set_opt.
const Setting kType22[] = {
	{ &g3_option::opt_response_threshold, 800 },
	{ &g3_option::opt_dedup_pairs, 950 },
	{ &g3_option::opt_boundary_code, 33 },
	{ &g3_option::opt_ratio_test, 850 },
	{ &g3_option::opt_max_distance, 116 },
	{ &g3_option::opt_match_threshold, 700 },
	{ &g3_option::opt_normalize_base, 700 },
	{ &g3_option::opt_min_keypoints, 5 },
	{ &g3_option::opt_predict_ceiling, 950 },
	{ &g3_option::opt_submatch_floor, 520 },
	{ &g3_option::opt_uniqueness, 0 },
	{ &g3_option::opt_learning_limit, 700 },
	{ &g3_option::opt_saved_boundary_code, 33 },
	{ &g3_option::opt_predict_size, 45 },
};
// On Type29 with its own predictor. Unlike kType22 and kType28 it keeps the base's predict
// ceiling, relational filter and uniqueness, and it sets a union cap and the uniqueness gain and
// margin.
const Setting kType23[] = {
	{ &g3_option::opt_response_threshold, 800 },
	{ &g3_option::opt_moving_norm_c, 18 },
	{ &g3_option::opt_dedup_pairs, 950 },
	{ &g3_option::opt_ratio_test, 850 },
	{ &g3_option::opt_max_distance, 116 },
	{ &g3_option::opt_match_threshold, 700 },
	{ &g3_option::opt_normalize_base, 700 },
	{ &g3_option::opt_min_keypoints, 5 },
	{ &g3_option::opt_union_count_margin, 9 },
	{ &g3_option::opt_submatch_floor, 520 },
	{ &g3_option::opt_uniqueness_gain, 29 },
	{ &g3_option::opt_uniqueness_margin, 14 },
	{ &g3_option::opt_union_cap, 10000 },
	{ &g3_option::opt_learning_limit, 700 },
	{ &g3_option::opt_predict_size, 45 },
};
const Setting kType24[] = {
	{ &g3_option::opt_dedup_pairs, 1000 },
	{ &g3_option::opt_ratio_test, 800 },
	{ &g3_option::opt_match_threshold, 900 },
	{ &g3_option::opt_normalize_base, 900 },
	{ &g3_option::opt_min_keypoints, 5 },
	{ &g3_option::opt_predict_ceiling, 1100 },
	{ &g3_option::opt_relational_filter, 0 },
	{ &g3_option::opt_uniqueness, 0 },
	{ &g3_option::opt_learning_limit, 900 },
	{ &g3_option::opt_predict_size, 0 },
};
// On the defaults; kType153 matches it except the learning limit and pair score floor.
const Setting kType25[] = {
	{ &g3_option::opt_intensity_method, 1 },
	{ &g3_option::opt_ratio_test, 900 },
	{ &g3_option::opt_max_distance, 116 },
	{ &g3_option::opt_offset_tolerance, 7 },
	{ &g3_option::opt_match_threshold, 580 },
	{ &g3_option::opt_normalize_base, 580 },
	{ &g3_option::opt_min_keypoints, 7 },
	{ &g3_option::opt_union_distance, 16 },
	{ &g3_option::opt_union_count_margin, 34 },
	{ &g3_option::opt_ambiguous_pairs, 1 },
	{ &g3_option::opt_tuning_j, 870 },
	{ &g3_option::opt_learning_limit, 700 },
	{ &g3_option::opt_pair_score_floor, 8 },
};
// On Type19; kType154 matches it except the learning limit and pair score floor.
const Setting kType26[] = {
	{ &g3_option::opt_resample_scale, 2048 },
	{ &g3_option::opt_orientation_min_strength, 400 },
	{ &g3_option::opt_dedup_pairs, 800 },
	{ &g3_option::opt_ratio_test, 650 },
	{ &g3_option::opt_max_distance, 108 },
	{ &g3_option::opt_angle_tolerance, 6 },
	{ &g3_option::opt_offset_tolerance, 12 },
	{ &g3_option::opt_match_threshold, 550 },
	{ &g3_option::opt_normalize_base, 550 },
	{ &g3_option::opt_union_distance, 6 },
	{ &g3_option::opt_union_count_margin, 20 },
	{ &g3_option::opt_tuning_j, 900 },
	{ &g3_option::opt_learning_limit, 600 },
	{ &g3_option::opt_pair_score_floor, 12 },
	{ &g3_option::opt_saved_resample_scale, 2048 },
};
// On the defaults; it is the only table besides kDefaults that sets opt_algo_config_b.
const Setting kType27[] = {
	{ &g3_option::opt_response_threshold, 800 },
	{ &g3_option::opt_resample_scale, 2048 },
	{ &g3_option::opt_orientation_min_strength, 400 },
	{ &g3_option::opt_max_distance, 117 },
	{ &g3_option::opt_match_threshold, 500 },
	{ &g3_option::opt_normalize_base, 500 },
	{ &g3_option::opt_min_keypoints, 7 },
	{ &g3_option::opt_union_distance, 6 },
	{ &g3_option::opt_union_count_margin, 20 },
	{ &g3_option::opt_ambiguous_pairs, 1 },
	{ &g3_option::opt_learning_area_limit, 85 },
	{ &g3_option::opt_tuning_j, 750 },
	{ &g3_option::opt_algo_config_b, 6 },
	{ &g3_option::opt_learning_limit, 550 },
	{ &g3_option::opt_max_template_size, 240000 },
	{ &g3_option::opt_predict_enable, 1 },
	{ &g3_option::opt_saved_resample_scale, 2048 },
};
// On Type29 with its own predictor. It matches kType22 without the boundary entries, so the base's
// boundary code 3 remains, and it has a higher predict ceiling.
const Setting kType28[] = {
	{ &g3_option::opt_response_threshold, 800 },
	{ &g3_option::opt_dedup_pairs, 950 },
	{ &g3_option::opt_ratio_test, 850 },
	{ &g3_option::opt_max_distance, 116 },
	{ &g3_option::opt_match_threshold, 700 },
	{ &g3_option::opt_normalize_base, 700 },
	{ &g3_option::opt_min_keypoints, 5 },
	{ &g3_option::opt_predict_ceiling, 1350 },
	{ &g3_option::opt_submatch_floor, 520 },
	{ &g3_option::opt_uniqueness, 0 },
	{ &g3_option::opt_learning_limit, 700 },
	{ &g3_option::opt_predict_size, 45 },
};
// On Type29, but it clears the predictor and returns many base values to the defaults, such as
// decision mode 1, submatch floor 0 and enroll method 0. It turns the learned descriptor on, so
// g3_option_extraction_ready fails for it until a descriptor function and weights are stored.
const Setting kType30[] = {
	{ &g3_option::opt_smooth_strength, 11 },
	{ &g3_option::opt_response_threshold, 400 },
	{ &g3_option::opt_patch_radius, 8 },
	{ &g3_option::opt_resample_scale, 1654 },
	{ &g3_option::opt_ml_descriptor, 1 },
	{ &g3_option::opt_dedup_pairs, 1000 },
	{ &g3_option::opt_boundary_code, 2 },
	{ &g3_option::opt_border, 11 },
	{ &g3_option::opt_ratio_test, 820 },
	{ &g3_option::opt_max_distance, 45 },
	{ &g3_option::opt_angle_tolerance, 9 },
	{ &g3_option::opt_offset_tolerance, 5 },
	{ &g3_option::opt_match_threshold, 650 },
	{ &g3_option::opt_normalize_base, 650 },
	{ &g3_option::opt_union_distance, 9 },
	{ &g3_option::opt_union_count_margin, 12 },
	{ &g3_option::opt_learning_area_limit, 85 },
	{ &g3_option::opt_decision_mode, 1 },
	{ &g3_option::opt_score_base, 65 },
	{ &g3_option::opt_predict_ceiling, 1200 },
	{ &g3_option::opt_submatch_floor, 0 },
	{ &g3_option::opt_relational_filter, 0 },
	{ &g3_option::opt_uniqueness, 0 },
	{ &g3_option::opt_enroll_single_samples, 14 },
	{ &g3_option::opt_fusion_limit, 420 },
	{ &g3_option::opt_enroll_key1232, 20 },
	{ &g3_option::opt_learning_limit, 850 },
	{ &g3_option::opt_enroll_method, 0 },
	{ &g3_option::opt_tuning_g, 3000 },
	{ &g3_option::opt_saved_resample_scale, 1654 },
	{ &g3_option::opt_saved_boundary_code, 2 },
	{ &g3_option::opt_predict_size, 0 },
};
// On Type29 with the predictor cleared, resetting most base fields to the defaults. It is the only
// table with opt_decision_mode 0, and it has the largest template size and fusion limit here.
const Setting kType33[] = {
	{ &g3_option::opt_smooth_strength, 16 },
	{ &g3_option::opt_response_threshold, 1205 },
	{ &g3_option::opt_match_redescribe, 1 },
	{ &g3_option::opt_resample_scale, 1127 },
	{ &g3_option::opt_percentage_method, 0 },
	{ &g3_option::opt_tuning_h, 1 },
	{ &g3_option::opt_orientation_min_strength, 0 },
	{ &g3_option::opt_dedup_pairs, 0 },
	{ &g3_option::opt_boundary_code, 0 },
	{ &g3_option::opt_max_candidates, 1024 },
	{ &g3_option::opt_border, 11 },
	{ &g3_option::opt_ratio_test, 1000 },
	{ &g3_option::opt_max_distance, 123 },
	{ &g3_option::opt_match_threshold, 710 },
	{ &g3_option::opt_normalize_base, 710 },
	{ &g3_option::opt_min_keypoints, 4 },
	{ &g3_option::opt_union_distance, -1 },
	{ &g3_option::opt_union_count_margin, 24 },
	{ &g3_option::opt_tuning_j, 1090 },
	{ &g3_option::opt_rotation_hypotheses, 2 },
	{ &g3_option::opt_decision_mode, 0 },
	{ &g3_option::opt_predict_ceiling, 1200 },
	{ &g3_option::opt_submatch_floor, 0 },
	{ &g3_option::opt_relational_filter, 0 },
	{ &g3_option::opt_uniqueness, 0 },
	{ &g3_option::opt_enroll_single_samples, 10 },
	{ &g3_option::opt_fusion_limit, 32767 },
	{ &g3_option::opt_enroll_key1231, 3 },
	{ &g3_option::opt_enroll_key1232, 8000 },
	{ &g3_option::opt_enroll_match_score, 650 },
	{ &g3_option::opt_learning_limit, 800 },
	{ &g3_option::opt_max_template_size, 1200000 },
	{ &g3_option::opt_enroll_method, 0 },
	{ &g3_option::opt_predict_enable, 0 },
	{ &g3_option::opt_tuning_g, 3000 },
	{ &g3_option::opt_saved_resample_scale, 1127 },
	{ &g3_option::opt_saved_boundary_code, 0 },
	{ &g3_option::opt_predict_size, 0 },
};
// On Type19: boundary code 22 with its saved copy and a lower learning limit.
const Setting kType34[] = {
	{ &g3_option::opt_boundary_code, 22 },
	{ &g3_option::opt_learning_limit, 620 },
	{ &g3_option::opt_saved_boundary_code, 22 },
};
// On Type29 with its own predictor. It lowers opt_enroll_samples to 15, which map enrolment uses
// for its sample share: 6 samples taken give 40 percent.
const Setting kType35[] = {
	{ &g3_option::opt_response_threshold, 800 },
	{ &g3_option::opt_resample_scale, 1328 },
	{ &g3_option::opt_moving_norm_c, 18 },
	{ &g3_option::opt_dedup_pairs, 990 },
	{ &g3_option::opt_boundary_code, 55 },
	{ &g3_option::opt_ratio_test, 850 },
	{ &g3_option::opt_max_distance, 115 },
	{ &g3_option::opt_match_threshold, 700 },
	{ &g3_option::opt_normalize_base, 700 },
	{ &g3_option::opt_min_keypoints, 5 },
	{ &g3_option::opt_union_count_margin, 9 },
	{ &g3_option::opt_submatch_floor, 520 },
	{ &g3_option::opt_uniqueness_gain, 29 },
	{ &g3_option::opt_uniqueness_margin, 14 },
	{ &g3_option::opt_enroll_samples, 15 },
	{ &g3_option::opt_union_cap, 10000 },
	{ &g3_option::opt_learning_limit, 700 },
	{ &g3_option::opt_saved_resample_scale, 1328 },
	{ &g3_option::opt_saved_boundary_code, 55 },
	{ &g3_option::opt_predict_size, 45 },
};
// Uses kType35's predictor and adds the only descriptor function in the rows, with the learned
// descriptor on. It also sets decision mode 1 and score base 85 over the values Type29 would
// leave.
const Setting kType36[] = {
	{ &g3_option::opt_response_threshold, 800 },
	{ &g3_option::opt_resample_scale, 1328 },
	{ &g3_option::opt_moving_norm_c, 18 },
	{ &g3_option::opt_ml_descriptor, 1 },
	{ &g3_option::opt_dedup_pairs, 990 },
	{ &g3_option::opt_boundary_code, 55 },
	{ &g3_option::opt_ratio_test, 920 },
	{ &g3_option::opt_max_distance, 43 },
	{ &g3_option::opt_match_threshold, 600 },
	{ &g3_option::opt_normalize_base, 600 },
	{ &g3_option::opt_min_keypoints, 5 },
	{ &g3_option::opt_union_count_margin, 9 },
	{ &g3_option::opt_decision_mode, 1 },
	{ &g3_option::opt_score_base, 85 },
	{ &g3_option::opt_submatch_floor, 500 },
	{ &g3_option::opt_uniqueness_gain, 29 },
	{ &g3_option::opt_uniqueness_margin, 14 },
	{ &g3_option::opt_enroll_samples, 15 },
	{ &g3_option::opt_fusion_limit, 580 },
	{ &g3_option::opt_union_cap, 10000 },
	{ &g3_option::opt_learning_limit, 600 },
	{ &g3_option::opt_saved_resample_scale, 1328 },
	{ &g3_option::opt_saved_boundary_code, 55 },
	{ &g3_option::opt_predict_size, 45 },
};
// On Type19: kType7's fields with a lower learning limit, plus a pair score floor.
const Setting kType135[] = {
	{ &g3_option::opt_smooth_strength, 16 },
	{ &g3_option::opt_response_threshold, 1200 },
	{ &g3_option::opt_resample_scale, 1792 },
	{ &g3_option::opt_union_distance, 8 },
	{ &g3_option::opt_union_count_margin, 28 },
	{ &g3_option::opt_learning_limit, 620 },
	{ &g3_option::opt_pair_score_floor, 8 },
	{ &g3_option::opt_saved_resample_scale, 1792 },
};
const Setting kType136[] = {
	{ &g3_option::opt_intensity_method, 1 },
	{ &g3_option::opt_ratio_test, 900 },
	{ &g3_option::opt_min_keypoints, 7 },
	{ &g3_option::opt_union_distance, 6 },
	{ &g3_option::opt_union_count_margin, 36 },
	{ &g3_option::opt_ambiguous_pairs, 1 },
	{ &g3_option::opt_learning_limit, 660 },
	{ &g3_option::opt_pair_score_floor, 40 },
};
const Setting kType137[] = {
	{ &g3_option::opt_orientation_code, 604 },
	{ &g3_option::opt_ratio_test, 720 },
	{ &g3_option::opt_union_distance, 7 },
	{ &g3_option::opt_union_count_margin, 26 },
	{ &g3_option::opt_learning_limit, 660 },
	{ &g3_option::opt_pair_score_floor, 20 },
};
// On Type19, changing only the learning limit and pair score floor.
const Setting kType147[] = {
	{ &g3_option::opt_learning_limit, 620 },
	{ &g3_option::opt_pair_score_floor, 8 },
};
const Setting kType153[] = {
	{ &g3_option::opt_intensity_method, 1 },
	{ &g3_option::opt_ratio_test, 900 },
	{ &g3_option::opt_max_distance, 116 },
	{ &g3_option::opt_offset_tolerance, 7 },
	{ &g3_option::opt_match_threshold, 580 },
	{ &g3_option::opt_normalize_base, 580 },
	{ &g3_option::opt_min_keypoints, 7 },
	{ &g3_option::opt_union_distance, 16 },
	{ &g3_option::opt_union_count_margin, 34 },
	{ &g3_option::opt_ambiguous_pairs, 1 },
	{ &g3_option::opt_tuning_j, 870 },
	{ &g3_option::opt_learning_limit, 580 },
	{ &g3_option::opt_pair_score_floor, 16 },
};
const Setting kType154[] = {
	{ &g3_option::opt_resample_scale, 2048 },
	{ &g3_option::opt_orientation_min_strength, 400 },
	{ &g3_option::opt_dedup_pairs, 800 },
	{ &g3_option::opt_ratio_test, 650 },
	{ &g3_option::opt_max_distance, 108 },
	{ &g3_option::opt_angle_tolerance, 6 },
	{ &g3_option::opt_offset_tolerance, 12 },
	{ &g3_option::opt_match_threshold, 550 },
	{ &g3_option::opt_normalize_base, 550 },
	{ &g3_option::opt_union_distance, 6 },
	{ &g3_option::opt_union_count_margin, 20 },
	{ &g3_option::opt_tuning_j, 900 },
	{ &g3_option::opt_learning_limit, 550 },
	{ &g3_option::opt_pair_score_floor, 20 },
	{ &g3_option::opt_saved_resample_scale, 2048 },
};

// One row per accepted type, and the types are unique, so a lookup finds at most one row. Types 31
// and 32 get the plain defaults. Any type not listed is refused.
const SensorRow kRows[] = {
	{ 19, Base::Type19, nullptr, 0, kKeep, kKeepFn },
	{ 29, Base::Type29, nullptr, 0, kKeep, kKeepFn },
	{ 5, Base::Defaults, kType5, std::size(kType5), kKeep, kKeepFn },
	{ 7, Base::Type19, kType7, std::size(kType7), kKeep, kKeepFn },
	{ 8, Base::Defaults, kType8, std::size(kType8), kKeep, kKeepFn },
	{ 9, Base::Defaults, kType9, std::size(kType9), kKeep, kKeepFn },
	{ 11, Base::Defaults, kType11, std::size(kType11), kKeep, kKeepFn },
	{ 14, Base::Type19, kType14, std::size(kType14), kKeep, kKeepFn },
	{ 16, Base::Defaults, kType16, std::size(kType16), kKeep, kKeepFn },
	{ 17, Base::Defaults, kType17, std::size(kType17), kKeep, kKeepFn },
	{ 18, Base::Defaults, kType18, std::size(kType18), kKeep, kKeepFn },
	{ 20, Base::Defaults, kType20, std::size(kType20), kKeep, kKeepFn },
	{ 21, Base::Type29, kType21, std::size(kType21), set(IMLmatch_predict_DU523_55x10), kKeepFn },
	{ 22, Base::Type29, kType22, std::size(kType22), set(IMLmatch_predict_RA525_17x17_dist486), kKeepFn },
	{ 23, Base::Type29, kType23, std::size(kType23), set(IMLmatch_predict_RO616_45x8), kKeepFn },
	{ 24, Base::Type29, kType24, std::size(kType24), set(IMLmatch_predict_DU523_55x10), kKeepFn },
	{ 25, Base::Defaults, kType25, std::size(kType25), kKeep, kKeepFn },
	{ 26, Base::Type19, kType26, std::size(kType26), kKeep, kKeepFn },
	{ 27, Base::Defaults, kType27, std::size(kType27), kKeep, kKeepFn },
	{ 28, Base::Type29, kType28, std::size(kType28), set(IMLmatch_predict_RA525_dist486), kKeepFn },
	{ 30, Base::Type29, kType30, std::size(kType30), set(nullptr), kKeepFn },
	{ 31, Base::Defaults, nullptr, 0, kKeep, kKeepFn },
	{ 32, Base::Defaults, nullptr, 0, kKeep, kKeepFn },
	{ 33, Base::Type29, kType33, std::size(kType33), set(nullptr), kKeepFn },
	{ 34, Base::Type19, kType34, std::size(kType34), kKeep, kKeepFn },
	{ 35, Base::Type29, kType35, std::size(kType35), set(IMLmatch_predict_ZE617_42x9), kKeepFn },
	{ 36, Base::Type29, kType36, std::size(kType36), set(IMLmatch_predict_ZE617_42x9), setFn(IMLDescriptor_ZE617_18x18) },
	{ 135, Base::Type19, kType135, std::size(kType135), kKeep, kKeepFn },
	{ 136, Base::Defaults, kType136, std::size(kType136), kKeep, kKeepFn },
	{ 137, Base::Defaults, kType137, std::size(kType137), kKeep, kKeepFn },
	{ 147, Base::Type19, kType147, std::size(kType147), kKeep, kKeepFn },
	{ 153, Base::Defaults, kType153, std::size(kType153), kKeep, kKeepFn },
	{ 154, Base::Type19, kType154, std::size(kType154), kKeep, kKeepFn },
};

// Writes each value through its member pointer in order. Calling it for defaults, then base, then
// row gives the row precedence.
void apply(g3_option *opt, const Setting *settings, size_t count)
{
	for (size_t i = 0; i < count; ++i)
		opt->*(settings[i].field) = settings[i].value;
}

// Defaults applies nothing here because g3api_set_opt has already applied kDefaults.
void applyBase(g3_option *opt, Base base)
{
	if (base == Base::Type19) {
		apply(opt, kType19, std::size(kType19));
	} else if (base == Base::Type29) {
		apply(opt, kType29, std::size(kType29));
		// The predictor is set after the table; a row's own choice is applied later and can
		// replace or clear it.
		opt->opt_match_predict = IMLmatch_predict_RE528_50x10;
	}
}

// Indexed directly by sensor type: 37 names for types 0 to 36.
const char *const kModelNames[] = {
	"Unknow", "RA300", "RI310", "DU320", "RE505", "RA510", "DU511", "DU516", "DU516M", "VU512",
	"VU519", "VI702old", "VO517", "DO518", "RE538", "SP", "DE725", "VO600", "DI601", "RO520",
	"RI727", "DU523", "VU522", "RO616", "VO613", "DU516M0", "RO520M0", "VO613Q", "RA525", "RE528",
	"RE528_G6", "VU713", "VA701", "VI702", "VO602", "ZE617", "ZE617_G6",
};

} // namespace

// Rebuilds the whole option set for a type in a fixed order: pointers cleared, defaults, base, row
// settings, pointer choices, derived copies. Returns 0 for an accepted type. Otherwise it returns
// -1002 and opt holds the defaults with opt_sensor_type set to the refused type.
extern "C" int g3api_set_opt(int type, g3_option *opt)
{
	// The pointers are cleared first so none survive from an earlier type. The descriptor weights
	// stay null for every type.
	opt->opt_descriptor_weights = nullptr;
	opt->opt_match_weights = nullptr;
	opt->opt_descriptor_fn = nullptr;
	opt->opt_match_predict = nullptr;
	opt->opt_predict_status = nullptr;
	apply(opt, kDefaults, std::size(kDefaults));
	// The type is recorded before the lookup, so a refused call still leaves it in
	// opt_sensor_type.
	opt->opt_sensor_type = type;

	const SensorRow *row = nullptr;
	// No break is needed, since the types are unique and a match is the only one.
	for (const SensorRow &r : kRows)
		if (r.type == type)
			row = &r;
	if (!row) {
		// Refused; two of the refused variants still leave a trace.
		if (type == 149) {
			opt->opt_learning_limit = 660;
			opt->opt_pair_score_floor = 8;
		} else if (type == 157) {
			opt->opt_type157_value = 10;
		}
		return -1002;
	}
	// The base is applied first, then the row, so row values override base values.
	applyBase(opt, row->base);
	apply(opt, row->settings, row->count);
	// kKeep leaves whatever applyBase left: the Type29 predictor or null.
	if (row->predict.set)
		opt->opt_match_predict = row->predict.fn;
	if (row->descriptor.set)
		opt->opt_descriptor_fn = row->descriptor.fn;
	// These copies follow the final values whatever the tables hold, so opt_normalize_base always
	// equals opt_match_threshold for an accepted type. Example: type 22 ends with threshold 700
	// and boundary 33, so normalize base is 700 and saved boundary is 33.
	opt->opt_normalize_base = opt->opt_match_threshold;
	opt->opt_saved_resample_scale = opt->opt_resample_scale;
	opt->opt_saved_boundary_code = opt->opt_boundary_code;
	return 0;
}

const char *g3_sensor_model_name(int type)
{
	// Negative types and types past the table, such as 135 and above, get entry 0.
	if (type < 0 || type >= static_cast<int>(std::size(kModelNames)))
		return kModelNames[0];
	return kModelNames[type];
}

int g3_option_extraction_ready(const g3_option *opt)
{
	// Because g3api_set_opt leaves the weights null, types 30 and 36, which turn the learned
	// descriptor on, return -1028 until those are stored.
	if (!opt)
		return -1028;
	// Learned descriptors need both their function and its weight table.
	if (opt->opt_ml_descriptor && (!opt->opt_descriptor_fn || !opt->opt_descriptor_weights))
		return -1028;
	return 0;
}
