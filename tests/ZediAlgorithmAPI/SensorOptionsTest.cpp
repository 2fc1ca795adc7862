/*
 * Checks the option records that g3api_set_opt fills for each sensor type, the extraction
 * readiness check, sensor model names, the state gating of the algorithm entry points, table
 * loading and the version text, and the legacy accuracy-level helpers. Option records are held by
 * a unique_ptr whose deleter calls g3_free_option, and filled() allocates and fills one in a
 * single step. Lifecycle tests run under AlgoFixture and pair each
 * algorithm_initialization_by_sensor with algorithm_uninitialization, because a second
 * initialisation is refused with -1022 while one is in force. The accuracy level set by
 * set_accuracy_level persists between calls, so each legacy test sets it before checking
 * thresholds.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "AlgoTestKeys.h"
#include "G3AlgoState.h"
#include "G3SensorOptions.h"
#include "ZediG3AlgorithmAPI.h"
#include "g3_base.h"
#include "weights/WeightTables.h"

namespace {

using namespace algotest;

// Lets unique_ptr release option records through g3_free_option, so a record is freed when its
// test scope ends, including when an ASSERT returns early.
struct OptionDeleter {
	void operator()(g3_option *o) const { g3_free_option(o); }
};
using Option = std::unique_ptr<g3_option, OptionDeleter>;

// Allocates a record and fills it for one sensor type. The fill code is written to *code only when
// a pointer is given. The record is returned whatever the code, so tests can inspect what a
// refused type still received.
Option filled(int type, int *code = nullptr)
{
	Option o(g3_alloc_option());
	int c = g3api_set_opt(type, o.get());
	if (code)
		*code = c;
	return o;
}

/* Compares the whole record except the sensor type field. */
bool sameExceptType(const g3_option &a, const g3_option &b)
{
	// Works on copies so the callers' records stay untouched. Zeroing opt_sensor_type in both lets
	// an unlisted type, which keeps its own type number, compare equal to the type-0 defaults.
	g3_option x = a, y = b;
	x.opt_sensor_type = y.opt_sensor_type = 0;
	return std::memcmp(&x, &y, sizeof(x)) == 0;
}

TEST(G3SensorOptions, DefaultsForTypeZeroAndUnlistedTypes)
{
	Option zero = filled(0);
	EXPECT_EQ(zero->opt_smooth_strength, 16);
	EXPECT_EQ(zero->opt_response_threshold, 1000);
	EXPECT_EQ(zero->opt_resample_scale, 1792);
	EXPECT_EQ(zero->opt_match_threshold, 660);
	EXPECT_EQ(zero->opt_union_distance, -1);
	EXPECT_EQ(zero->opt_learning_limit, 735);
	EXPECT_EQ(zero->opt_max_template_size, 170000);
	EXPECT_EQ(zero->opt_tuning_g, 3000);
	EXPECT_EQ(zero->opt_predict_size, 0);
	EXPECT_EQ(zero->opt_match_predict, nullptr);

	// Each of these types returns -1002 yet still gets a filled record carrying its own type
	// number, including the negative -3.
	for (int type : { 2, 10, 15, 149, 157, 200, -3 }) {
		int code = 0;
		Option o = filled(type, &code);
		EXPECT_EQ(code, -1002) << type;
		EXPECT_EQ(o->opt_sensor_type, type);
		// Types 149 and 157 return -1002 but still change some fields, so they are checked field
		// by field instead of against the defaults.
		if (type == 149) {
			EXPECT_EQ(o->opt_learning_limit, 660);
			EXPECT_EQ(o->opt_pair_score_floor, 8);
		} else if (type == 157) {
			EXPECT_EQ(o->opt_type157_value, 10);
		} else {
			EXPECT_TRUE(sameExceptType(*o, *zero)) << type;
		}
	}
	// Types 31 and 32 succeed with code 0 and yet give exactly the defaults. The code starts at 1
	// so that a fill which never writes it would show.
	for (int type : { 31, 32 }) {
		int code = 1;
		Option o = filled(type, &code);
		EXPECT_EQ(code, 0);
		EXPECT_TRUE(sameExceptType(*o, *zero)) << type;
	}
}

/* Every integer field: the default, then its value for the two module
 * sensors (types 19 and 29). */
TEST(G3SensorOptions, WholeRecordForDefaultsAndModuleSensors)
{
	// Pointer-to-member entries let one loop check every listed int32_t field against the three
	// expected columns.
	const struct {
		int32_t g3_option::*field;
		int32_t defaults, type19, type29;
	} fields[] = {
		{ &g3_option::opt_sensor_type, 0, 19, 29 },
		{ &g3_option::opt_smooth_strength, 16, 15, 13 },
		{ &g3_option::opt_response_threshold, 1000, 1000, 840 },
		{ &g3_option::opt_match_redescribe, 0, 0, 2 },
		{ &g3_option::opt_descriptor_type, 3, 3, 3 },
		{ &g3_option::opt_patch_radius, 9, 9, 9 },
		{ &g3_option::opt_resample_scale, 1792, 1920, 1860 },
		{ &g3_option::opt_percentage_method, 1, 1, 1 },
		{ &g3_option::opt_contrast_method, 2, 2, 2 },
		{ &g3_option::opt_moving_norm_c, 0, 0, 0 },
		{ &g3_option::opt_smooth_method, 2, 2, 2 },
		{ &g3_option::opt_ml_descriptor, 0, 0, 0 },
		{ &g3_option::opt_gradient_operator, 1, 1, 1 },
		{ &g3_option::opt_intensity_method, 0, 0, 0 },
		{ &g3_option::opt_tuning_h, 0, 0, 0 },
		{ &g3_option::opt_orientation_min_strength, 0, 0, 400 },
		{ &g3_option::opt_dedup_pairs, 0, 0, 900 },
		{ &g3_option::opt_orientation_code, 648, 648, 648 },
		{ &g3_option::opt_boundary_code, 0, 0, 3 },
		{ &g3_option::opt_max_candidates, 512, 512, 512 },
		{ &g3_option::opt_moving_norm_a, 5, 5, 5 },
		{ &g3_option::opt_moving_norm_b, 8, 8, 8 },
		{ &g3_option::opt_candidate_spacing, 7, 7, 7 },
		{ &g3_option::opt_border, 11, 11, 9 },
		{ &g3_option::opt_bilinear_sampling, 1, 1, 1 },
		{ &g3_option::opt_free_source_image, 0, 0, 0 },
		{ &g3_option::opt_wet_dark_method, 0, 0, 0 },
		{ &g3_option::opt_block_map_mode, 0, 0, 0 },
		{ &g3_option::opt_ratio_test, 700, 720, 900 },
		{ &g3_option::opt_strict_scale, 1024, 1024, 1024 },
		{ &g3_option::opt_max_distance, 115, 115, 112 },
		{ &g3_option::opt_angle_tolerance, 7, 7, 8 },
		{ &g3_option::opt_offset_tolerance, 8, 8, 9 },
		{ &g3_option::opt_match_threshold, 660, 620, 1000 },
		{ &g3_option::opt_normalize_base, 660, 620, 1000 },
		{ &g3_option::opt_min_keypoints, 5, 5, 6 },
		{ &g3_option::opt_union_distance, -1, 7, 7 },
		{ &g3_option::opt_union_count_margin, 24, 26, 6 },
		{ &g3_option::opt_ambiguous_pairs, 0, 0, 1 },
		{ &g3_option::opt_learning_area_limit, 100, 100, 100 },
		{ &g3_option::opt_tuning_j, 990, 930, 750 },
		{ &g3_option::opt_algo_config_b, 0, 0, 0 },
		{ &g3_option::opt_decision_word5, 0, 0, 0 },
		{ &g3_option::opt_rotation_hypotheses, 0, 0, 4 },
		{ &g3_option::opt_vote_shift, 1, 1, 1 },
		{ &g3_option::opt_type157_value, 0, 0, 0 },
		{ &g3_option::opt_hypothesis_stop_pairs, 18, 18, 18 },
		{ &g3_option::opt_fix_pattern_param, 2, 2, 2 },
		{ &g3_option::opt_tuning_a, 82, 82, 82 },
		{ &g3_option::opt_decision_mode, 1, 1, 3 },
		{ &g3_option::opt_score_base, 128, 128, 128 },
		{ &g3_option::opt_predict_ceiling, 1200, 1200, 1300 },
		{ &g3_option::opt_tuning_b, 420, 420, 420 },
		{ &g3_option::opt_submatch_floor, 0, 0, 620 },
		{ &g3_option::opt_tuning_c, 0, 0, 0 },
		{ &g3_option::opt_tuning_d, 0, 0, 0 },
		{ &g3_option::opt_relational_filter, 0, 0, 1 },
		{ &g3_option::opt_score_normalize, 0, 0, 0 },
		{ &g3_option::opt_uniqueness, 0, 0, 2 },
		{ &g3_option::opt_uniqueness_gain, 16, 16, 16 },
		{ &g3_option::opt_uniqueness_margin, 28, 28, 28 },
		{ &g3_option::opt_min_area_percent, 35, 35, 35 },
		{ &g3_option::opt_enroll_single_samples, 10, 10, 4 },
		{ &g3_option::opt_enroll_samples, 20, 20, 20 },
		{ &g3_option::opt_enroll_key1230, 5, 5, 5 },
		{ &g3_option::opt_fusion_limit, 240, 240, 600 },
		{ &g3_option::opt_union_cap, 0, 0, 0 },
		{ &g3_option::opt_tuning_e, 550, 550, 550 },
		{ &g3_option::opt_tuning_f, 75, 75, 75 },
		{ &g3_option::opt_enroll_key1231, 1, 1, 1 },
		{ &g3_option::opt_enroll_key1232, 20, 20, 80 },
		{ &g3_option::opt_enroll_match_score, 240, 240, 240 },
		{ &g3_option::opt_learning_limit, 735, 670, 1000 },
		{ &g3_option::opt_max_template_size, 170000, 170000, 280000 },
		{ &g3_option::opt_enroll_method, 0, 0, 8 },
		{ &g3_option::opt_enroll_map_mode, 0, 0, 0 },
		{ &g3_option::opt_response_revise, 0, 0, 0 },
		{ &g3_option::opt_pair_score_floor, 0, 0, 0 },
		{ &g3_option::opt_predict_enable, 0, 0, 1 },
		{ &g3_option::opt_tuning_g, 3000, 3000, 800 },
		{ &g3_option::opt_saved_resample_scale, 1792, 1920, 1860 },
		{ &g3_option::opt_saved_boundary_code, 0, 0, 3 },
		{ &g3_option::opt_wet_to_normal_active, 0, 0, 0 },
		{ &g3_option::opt_predict_size, 0, 0, 50 },
	};
	Option zero = filled(0), t19 = filled(19), t29 = filled(29);
	for (const auto &f : fields) {
		// The field's distance from opt_sensor_type, counted in int32_t steps, labels each failure
		// so the failing row can be found.
		const size_t at = size_t(&(zero.get()->*(f.field)) - &zero->opt_sensor_type);
		EXPECT_EQ(zero.get()->*(f.field), f.defaults) << "field " << at;
		EXPECT_EQ(t19.get()->*(f.field), f.type19) << "field " << at;
		EXPECT_EQ(t29.get()->*(f.field), f.type29) << "field " << at;
	}
}

TEST(G3SensorOptions, TheTwoModuleSensors)
{
	Option t19 = filled(19);
	EXPECT_EQ(t19->opt_smooth_strength, 15);
	EXPECT_EQ(t19->opt_match_threshold, 620);
	EXPECT_EQ(t19->opt_normalize_base, 620);
	EXPECT_EQ(t19->opt_learning_limit, 670);
	EXPECT_EQ(t19->opt_resample_scale, 1920);
	EXPECT_EQ(t19->opt_saved_resample_scale, 1920);
	EXPECT_EQ(t19->opt_ratio_test, 720);
	EXPECT_EQ(t19->opt_union_distance, 7);
	EXPECT_EQ(t19->opt_union_count_margin, 26);
	EXPECT_EQ(t19->opt_tuning_j, 930);
	EXPECT_EQ(t19->opt_match_predict, nullptr);

	Option t29 = filled(29);
	EXPECT_EQ(t29->opt_match_threshold, 1000);
	EXPECT_EQ(t29->opt_learning_limit, 1000);
	EXPECT_EQ(t29->opt_resample_scale, 1860);
	EXPECT_EQ(t29->opt_boundary_code, 3);
	EXPECT_EQ(t29->opt_saved_boundary_code, 3);
	EXPECT_EQ(t29->opt_min_keypoints, 6);
	EXPECT_EQ(t29->opt_enroll_method, 8);
	EXPECT_EQ(t29->opt_max_template_size, 280000);
	EXPECT_EQ(t29->opt_predict_size, 50);
	EXPECT_EQ(t29->opt_tuning_g, 800);
	// Type 29 carries a match-predict function while type 19 keeps none.
	EXPECT_EQ(t29->opt_match_predict, &IMLmatch_predict_RE528_50x10);
}

TEST(G3SensorOptions, RowsBuiltOnABaseType)
{
	// Each row names a type, a field and the value it must get. Several rows check values taken
	// over from types 19 and 29, whose full records are checked above.
	const struct {
		int type;
		int32_t g3_option::*field;
		int32_t value;
	} cases[] = {
		{ 7, &g3_option::opt_learning_limit, 870 },	  /* own value */
		{ 7, &g3_option::opt_tuning_j, 930 },		  /* from type 19 */
		{ 21, &g3_option::opt_match_threshold, 900 },
		{ 21, &g3_option::opt_normalize_base, 900 },
		{ 21, &g3_option::opt_boundary_code, 3 },	  /* from type 29 */
		{ 22, &g3_option::opt_saved_boundary_code, 33 },
		{ 30, &g3_option::opt_decision_mode, 1 },
		{ 33, &g3_option::opt_max_template_size, 1200000 },
		{ 36, &g3_option::opt_ml_descriptor, 1 },
		{ 36, &g3_option::opt_enroll_samples, 15 },
		{ 147, &g3_option::opt_learning_limit, 620 },
		{ 147, &g3_option::opt_resample_scale, 1920 },
		{ 154, &g3_option::opt_pair_score_floor, 20 },
		{ 5, &g3_option::opt_learning_area_limit, 85 },
		{ 11, &g3_option::opt_resample_scale, 1024 },
		{ 23, &g3_option::opt_uniqueness_gain, 29 },
		{ 23, &g3_option::opt_uniqueness_margin, 14 },
		{ 26, &g3_option::opt_smooth_strength, 15 },	  /* from type 19 */
		{ 34, &g3_option::opt_boundary_code, 22 },
		{ 34, &g3_option::opt_saved_boundary_code, 22 },
		{ 135, &g3_option::opt_pair_score_floor, 8 },
		{ 135, &g3_option::opt_learning_limit, 620 },
	};
	for (const auto &c : cases) {
		// The code starts at 1 so a fill that leaves it unwritten fails the check for 0.
		int code = 1;
		Option o = filled(c.type, &code);
		EXPECT_EQ(code, 0) << c.type;
		EXPECT_EQ(o.get()->*(c.field), c.value) << c.type;
	}
	// Only some rows get a predict function or a descriptor function. Among types 35 and 36, only
	// 36 has a descriptor function.
	EXPECT_EQ(filled(21)->opt_match_predict, &IMLmatch_predict_DU523_55x10);
	EXPECT_EQ(filled(22)->opt_match_predict, &IMLmatch_predict_RA525_17x17_dist486);
	EXPECT_EQ(filled(28)->opt_match_predict, &IMLmatch_predict_RA525_dist486);
	EXPECT_EQ(filled(30)->opt_match_predict, nullptr);
	EXPECT_EQ(filled(36)->opt_descriptor_fn, &IMLDescriptor_ZE617_18x18);
	EXPECT_EQ(filled(35)->opt_descriptor_fn, nullptr);
}

/* A learned descriptor needs its weight table; without one extraction is
 * refused rather than run on a null table. */
TEST(G3SensorOptions, LearnedDescriptorWithoutTableRefusesExtraction)
{
	Option t36 = filled(36);
	// Type 36 has a learned descriptor function but no weight table, so readiness gives -1028. A
	// null record gives the same code.
	EXPECT_EQ(g3_option_extraction_ready(t36.get()), -1028);
	// Static storage, because the record only receives the table's address and is checked after
	// this statement.
	static const int32_t values[4] = {};
	static const ml_weight_table weights = { values, 4 };
	t36->opt_descriptor_weights = &weights;
	EXPECT_EQ(g3_option_extraction_ready(t36.get()), 0);
	EXPECT_EQ(g3_option_extraction_ready(filled(29).get()), 0);
	EXPECT_EQ(g3_option_extraction_ready(nullptr), -1028);
	const char *const names[] = {
		"Unknow", "RA300", "RI310", "DU320", "RE505", "RA510", "DU511", "DU516", "DU516M", "VU512",
		"VU519", "VI702old", "VO517", "DO518", "RE538", "SP", "DE725", "VO600", "DI601", "RO520",
		"RI727", "DU523", "VU522", "RO616", "VO613", "DU516M0", "RO520M0", "VO613Q", "RA525", "RE528",
		"RE528_G6", "VU713", "VA701", "VI702", "VO602", "ZE617", "ZE617_G6",
	};
	// Types 0 through 36 map one to one onto the names above, and type 37 gives the same text as
	// type 0.
	for (int type = 0; type < 37; ++type)
		EXPECT_STREQ(g3_sensor_model_name(type), names[type]) << type;
	EXPECT_STREQ(g3_sensor_model_name(37), "Unknow");
}

using G3Lifecycle = AlgoFixture;

TEST_F(G3Lifecycle, ModuleSensorsInitialise)
{
	const uint8_t none[64] = {};
	for (int type : { 19, 29 }) {
		ASSERT_EQ(algorithm_initialization_by_sensor(none, 64, type, 0), 0) << type;
		EXPECT_EQ(g_g3_algo_api_state, G3_STATE_INITIALISED);
		ASSERT_NE(g_opt, nullptr);
		EXPECT_EQ(g_opt->opt_sensor_type, type);
		EXPECT_EQ(g_g3_sensor_type, type);
		/* a second initialisation leaves the first in force */
		EXPECT_EQ(algorithm_initialization_by_sensor(none, 64, 19 + 29 - type, 0), -1022);
		EXPECT_EQ(g_opt->opt_sensor_type, type);
		// Uninitialisation returns the state to idle and clears g_opt, so the next loop pass can
		// initialise again.
		algorithm_uninitialization(nullptr, 0);
		EXPECT_EQ(g_g3_algo_api_state, G3_STATE_IDLE);
		EXPECT_EQ(g_opt, nullptr);
	}
	/* The geometry is recorded before the state is tested: the last,
	 * refused call was for type 19. */
	EXPECT_EQ(g_sensor_geometry[0], 57);
	EXPECT_EQ(g_sensor_geometry[3], 86);
}

/* The legacy initialisation knows no sensor type: type 0, the defaults. */
TEST_F(G3Lifecycle, LegacyInitialisationRunsTypeZero)
{
	const uint8_t none[64] = {};
	// With no type argument, the legacy entry gets type 0 and its default match threshold of 660.
	ASSERT_EQ(algorithm_initialization(none, 64, 0), 0);
	EXPECT_EQ(g_g3_sensor_type, 0);
	ASSERT_NE(g_opt, nullptr);
	EXPECT_EQ(g_opt->opt_sensor_type, 0);
	EXPECT_EQ(g_opt->opt_match_threshold, 660);
}

TEST_F(G3Lifecycle, OversizedTemplateTypeIsRefused)
{
	const uint8_t none[64] = {};
	// Type 33, whose row asks for a 1200000 maximum template size, is refused with -1023. No
	// option record is left behind and the state stays idle.
	EXPECT_EQ(algorithm_initialization_by_sensor(none, 64, 33, 0), -1023);
	EXPECT_EQ(g_opt, nullptr);
	EXPECT_EQ(g_g3_algo_api_state, G3_STATE_IDLE);
	/* an unlisted type runs on the defaults */
	EXPECT_EQ(algorithm_initialization_by_sensor(none, 64, 2, 0), 0);
	EXPECT_EQ(g_opt->opt_match_threshold, 660);
}

TEST_F(G3Lifecycle, CallsOutsideTheirStateAreRefused)
{
	int percentage = 0;
	int fake = 0;
	// Only a non-null address is needed, because every call using it is expected to be refused by
	// state.
	auto *ctx = reinterpret_cast<g3_enroll_context *>(&fake);
	_verify_info_ info{};
	uint8_t probe[8] = {};
	info.probe = probe;
	// In the idle state enroll_init gives null, and the other entry points give -1022. A null
	// argument gives -1007 even while idle, so the null check comes before the state check.
	EXPECT_EQ(enroll_init(), nullptr);
	EXPECT_EQ(enroll_uninit(ctx), -1022);
	EXPECT_EQ(enroll_ex(probe, 2, 2, ctx, &percentage, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr),
		  -1022);
	EXPECT_EQ(set_enroll_context(ctx, 1200, 0), -1022);
	EXPECT_EQ(verify(&info), -1022);
	EXPECT_EQ(verify_uninit(), -1022);
	_verify_init_ init{};
	EXPECT_EQ(verify_init(&init), -1022);
	EXPECT_EQ(enroll_uninit(nullptr), -1007);
	EXPECT_EQ(verify_init(nullptr), -1007);

	const uint8_t none[64] = {};
	ASSERT_EQ(algorithm_initialization_by_sensor(none, 64, 29, 0), 0);
	EXPECT_EQ(enroll_uninit(ctx), -1022);
	EXPECT_EQ(verify_uninit(), -1022);
	// After initialisation, enrolment and verification have not begun, so their uninit calls are
	// still refused. A count of six templates with no list gives -1024, and the state stays
	// INITIALISED.
	init.template_count = 6;
	EXPECT_EQ(verify_init(&init), -1024);
	EXPECT_EQ(get_enroll_template(ctx, &percentage), nullptr);
	EXPECT_EQ(g_g3_algo_api_state, G3_STATE_INITIALISED);
}

/* Extraction checks its record and the configuration before any work: a
 * flat image has no keypoint and fails as an extraction, with no length
 * left behind. An empty template list still loads. */
TEST_F(G3Lifecycle, ExtractionChecksRecordAndConfiguration)
{
	const uint8_t none[64] = {};
	ASSERT_EQ(algorithm_initialization_by_sensor(none, 64, 29, 0), 0);
	// An all-zero image has no keypoint, so extraction fails with -1019.
	uint8_t image[120 * 25] = {}, feature[64] = {};
	_extract_info x{};
	x.image = image;
	x.feature = feature;
	x.width = 120;
	x.height = 25;
	x.feature_capacity = sizeof(feature);
	// Preset to a nonzero length to show that a failed extraction resets it to 0.
	x.feature_length = 77;
	EXPECT_EQ(extract_feature(&x), -1019);
	EXPECT_EQ(x.feature_length, 0);
	// Bad geometry gives -1008 and a null image gives -1007, both before any work.
	x.width = 0;
	EXPECT_EQ(extract_feature(&x), -1008);
	x.width = 120;
	x.image = nullptr;
	EXPECT_EQ(extract_feature(&x), -1007);

	_verify_init_ init{};
	// An empty template list still loads and moves the state to VERIFYING. It is closed with
	// verify_uninit before uninitialising.
	EXPECT_EQ(verify_init(&init), 0);
	EXPECT_EQ(g_g3_algo_api_state, G3_STATE_VERIFYING);
	EXPECT_EQ(verify_uninit(), 0);
	algorithm_uninitialization(nullptr, 0);

	ASSERT_EQ(algorithm_initialization_by_sensor(none, 64, 36, 0), 0);
	x.image = image;
	// Type 36 has no weight table loaded, so extraction gives the same -1028 as the readiness
	// check.
	EXPECT_EQ(extract_feature(&x), -1028);
}

TEST_F(G3Lifecycle, LoadTableAndVersionText)
{
	/* shorter than the five logged words: only what it has is read */
	static const int32_t values[3] = { 1, 2, 3 };
	static const ml_weight_table weights = { values, 3 };
	const ml_weight_table *table = &weights;
	// Table loading needs an initialised record and a non-null table. Id 7 returns 0 but leaves
	// opt_match_weights unset, while id 2101 stores the table's address.
	EXPECT_EQ(g3api_load_table(2101, table), -1028); /* nothing initialised */
	const uint8_t none[64] = {};
	ASSERT_EQ(algorithm_initialization_by_sensor(none, 64, 29, 0), 0);
	EXPECT_EQ(g3api_load_table(2101, nullptr), -1028);
	EXPECT_EQ(g3api_load_table(7, table), 0);
	EXPECT_EQ(g_opt->opt_match_weights, nullptr);
	EXPECT_EQ(g3api_load_table(2101, table), 0);
	EXPECT_EQ(g_opt->opt_match_weights, table);
	/* the table the module classes hand over */
	EXPECT_EQ(g3api_load_table(2101, &WGT_IMAGE_MATCH_PREDICT), 0);
	EXPECT_EQ(g_opt->opt_match_weights, &WGT_IMAGE_MATCH_PREDICT);

	uint8_t out[90];
	// Filled with 0xCC so unwritten bytes would show. The text comes in three 30-byte slots at
	// offsets 0, 30 and 60, and out[29] being zero shows the first slot is padded to its end.
	std::memset(out, 0xCC, sizeof(out));
	EXPECT_EQ(algorithm_do_other(901, nullptr, out), 0);
	EXPECT_STREQ(reinterpret_cast<char *>(out), "RE528_1.7.21_R15.2");
	EXPECT_STREQ(reinterpret_cast<char *>(out + 30), "1.6.2.29");
	EXPECT_STREQ(reinterpret_cast<char *>(out + 60), "1.0.2.31");
	EXPECT_EQ(out[29], 0);
	algorithm_uninitialization(nullptr, 0);
	/* only types 1..9, 14, 16..30, 33 and 34 are named there (33 does not
	 * initialise) */
	const struct {
		int type;
		const char *text;
	} versions[] = {
		{ 9, "VU512_1.7.21_R15.2" },   { 10, "Unknow_1.7.21_R15.2" }, { 14, "RE538_1.7.21_R15.2" },
		{ 15, "Unknow_1.7.21_R15.2" }, { 16, "DE725_1.7.21_R15.2" },  { 30, "RE528_G6_1.7.21_R15.2" },
		{ 31, "Unknow_1.7.21_R15.2" }, { 34, "VO602_1.7.21_R15.2" },  { 35, "Unknow_1.7.21_R15.2" },
	};
	// The version prefix uses its own list of model names. Type 10 is named in the model-name
	// table but gives the unknown prefix here.
	for (const auto &v : versions) {
		ASSERT_EQ(algorithm_initialization_by_sensor(none, 64, v.type, 0), 0) << v.type;
		algorithm_do_other(901, nullptr, out);
		EXPECT_STREQ(reinterpret_cast<char *>(out), v.text);
		algorithm_uninitialization(nullptr, 0);
	}
	// Type 35 stays initialised for the pattern and queue options below.
	ASSERT_EQ(algorithm_initialization_by_sensor(none, 64, 35, 0), 0);

	const uint8_t pattern[2] = { 1, 0 };
	// Option 902 reads one byte: 1 sets g_fixed_pattern_enable and 0 clears it.
	EXPECT_EQ(algorithm_do_other(902, pattern, nullptr), 0);
	EXPECT_EQ(g_fixed_pattern_enable, 1);
	EXPECT_EQ(algorithm_do_other(902, pattern + 1, nullptr), 0);
	EXPECT_EQ(g_fixed_pattern_enable, 0);

	const uint8_t on = 1;
	// The 903 flag outlives uninitialisation, and after the next initialisation a queue list
	// exists. The final call switches the flag off again.
	EXPECT_EQ(algorithm_do_other(903, &on, nullptr), 0);
	EXPECT_EQ(g_verify_queue_alloc, 1);
	algorithm_uninitialization(nullptr, 0);
	ASSERT_EQ(algorithm_initialization_by_sensor(none, 64, 29, 0), 0);
	EXPECT_NE(g_queue_list, nullptr);
	const uint8_t off = 0;
	algorithm_do_other(903, &off, nullptr);
}

TEST(G3LegacyLayer, EachLevelsThresholds)
{
	const struct {
		int level, lower, upper;
	} levels[] = { { 0, 40, 68 }, { 1, 46, 79 }, { 2, 56, 86 }, { 3, 86, 87 } };
	// For each level, IsUnderAttack gives 0 at the lower threshold and 1 one point above it. With
	// a score of 0, dyth raises upper-1 to upper and leaves upper where it is.
	for (const auto &l : levels) {
		EXPECT_EQ(set_accuracy_level(l.level), 0);
		EXPECT_EQ(g3_accuracy_level(), l.level);
		EXPECT_EQ(IsUnderAttack(l.lower), 0) << l.level;
		EXPECT_EQ(IsUnderAttack(l.lower + 1), 1) << l.level;
		/* far below the lower threshold: the step raises the threshold,
		 * capped at the upper one */
		int flag = 1;
		EXPECT_EQ(dyth(l.upper, 0, &flag), l.upper) << l.level;
		EXPECT_EQ(dyth(l.upper - 1, 0, &flag), l.upper) << l.level;
	}
	/* an unknown level falls back to level 1 */
	EXPECT_EQ(set_accuracy_level(0), 0);
	EXPECT_EQ(set_accuracy_level(-1), 0);
	EXPECT_EQ(g3_accuracy_level(), 1);
	EXPECT_EQ(IsUnderAttack(46), 0);
}

TEST(G3LegacyLayer, AccuracyLevelsAndThresholdSteps)
{
	EXPECT_EQ(set_accuracy_level(3), 0);
	EXPECT_EQ(g3_accuracy_level(), 3);
	EXPECT_EQ(IsUnderAttack(86), 0);
	// Level 9 is out of range and also falls back to level 1, where 46 gives 0 and 47 gives 1.
	EXPECT_EQ(set_accuracy_level(9), 0);
	EXPECT_EQ(g3_accuracy_level(), 1);
	EXPECT_EQ(IsUnderAttack(46), 0);
	EXPECT_EQ(IsUnderAttack(47), 1);
	// At level 1 with a second argument of 46, the first argument is accepted only from 65 to 150
	// in these cases. A second argument of 50 is refused even with 100.
	EXPECT_EQ(can_learning(151, 46), 0);
	EXPECT_EQ(can_learning(64, 46), 0);
	EXPECT_EQ(can_learning(100, 46), 1);
	EXPECT_EQ(can_learning(100, 50), 0);
	EXPECT_EQ(can_learning(150, 46), 1);
	EXPECT_EQ(can_learning(65, 46), 1);

	/* level 1: lower 46, upper 79 */
	const struct {
		// The step is (score - threshold) / 8 with the flag set and / 16 without, and the result
		// is the threshold minus the step. A raise is capped at 6 and a drop at 12, and a nonzero
		// difference moves at least 2 (flag set) or 1. The result stays between lower 46 and upper
		// 79. For example, 60 with score 200: 140 / 8 = 17, capped to 6, giving 54.
		int threshold, score, flagIn, result, flagOut;
	} cases[] = {
		{ 60, 100, 1, 55, 1 },	/* (40)/8 = 5 */
		{ 60, 200, 1, 54, 1 },	/* clamped to 6 */
		{ 60, 100, 0, 58, 1 },	/* (40)/16 = 2, flag set */
		{ 60, 50, 1, 59, 1 },	/* below, above lower: step 1 */
		{ 60, 20, 1, 65, 0 },	/* (-40)/8 = -5, flag cleared */
		{ 78, 0, 1, 79, 0 },	/* capped at upper */
		{ 47, 100, 1, 46, 1 },	/* would drop under lower */
		{ 60, 68, 1, 58, 1 },	/* (8)/8 = 1, raised to 2 */
		{ 60, 61, 0, 59, 1 },	/* (1)/16 = 0, raised to 1 */
		{ 40, -80, 1, 52, 0 },	/* (-120)/8 = -15, clamped to -12 */
	};
	for (const auto &c : cases) {
		int flag = c.flagIn;
		EXPECT_EQ(dyth(c.threshold, c.score, &flag), c.result) << c.threshold << " " << c.score;
		// The flag ends at 1 unless the score falls below the lower threshold, which clears it, as
		// in the cases with scores 20, 0 and -80.
		EXPECT_EQ(flag, c.flagOut);
	}
}

TEST(G3ReverseColor, ComplementsEveryByte)
{
	uint8_t image[6] = { 0, 1, 128, 254, 255, 77 };
	// Each of the 3 x 2 bytes becomes 255 minus itself, for example 77 becomes 178.
	reverse_color(image, 3, 2);
	EXPECT_EQ(Bytes(image, image + 6), (Bytes{ 255, 254, 127, 1, 0, 178 }));
}

} // namespace
