// Records that carry data in and out of the algorithm's interface; built and
// freed by the caller.
#ifndef ZEDI_ALGORITHM_TYPES_H
#define ZEDI_ALGORITHM_TYPES_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _verify_init_ {
	uint8_t **templates;
	int32_t *template_lengths;
	int32_t template_count;
} _verify_init_;

typedef struct _extract_info {
	uint8_t *image;
	uint8_t *feature;
	uint8_t *max_image;
	int32_t width;
	int32_t height;
	int32_t reserved_width;
	int32_t reserved_height;
	int32_t feature_capacity;
	int32_t feature_length;
	int32_t max_image_accumulate;
	int32_t max_image_enable;
	int32_t max_feature;
	uint8_t *max_feature_out;
	int32_t max_feature_length;
} _extract_info;

typedef struct _verify_info_ {
	uint8_t *probe;
	uint8_t *updated_template;
	int32_t probe_size;
	int32_t updated_length;
	int32_t score;
	int32_t matched_finger;
	int32_t template_updated;
	int32_t caller_value;
	int32_t finger_index;
	int32_t second_pass;
	int32_t learning_allowed;
	int32_t second_pass_matched;
	int32_t second_pass_score;
	int32_t queue_finger;
} _verify_info_;

// Incomplete here, so callers only hold pointers, such as the one g3api_enroll_init returns, and
// never reach its fields.
typedef struct g3_enroll_context g3_enroll_context;

// Result codes shared by every function of the algorithm.
enum g3_error_code {
	G3_OK = 0,
	// Enrolment progress codes are small positive values, kept apart from the match answers that
	// start at 101.
	G3_ENROLL_CONTINUE = 1,
	G3_ENROLL_COMPLETE = 2,
	G3_ENROLL_REDUNDANT_CONTINUE = 4,
	G3_SAME_FINGER = 101,
	// 101 and 104 are the two non-failure answers of g3api_algo_enroll_duplicate_check.
	G3_NO_MATCH = 104,
	// Every failure code is negative, so a result below zero always means failure.
	G3_ERR_GENERAL = -1000,
	G3_ERR_TEMPLATE_INVALID = -1001,
	G3_ERR_OPTION = -1002,
	G3_ERR_NULL_ARGUMENT = -1007,
	G3_ERR_LENGTH = -1008,
	// g3api_algorithm_initialization_by_sensor returns this as a bare -1009 when the option record
	// or queue list cannot be allocated.
	G3_ERR_MEMORY = -1009,
	G3_ERR_FORMAT = -1010,
	// Returned as a bare -1022 when initialisation is called while the state word is not idle.
	G3_ERR_STATE = -1022,
	// g3_algoAPI_set_sensor_type returns -1023 when the sensor's options allow templates larger
	// than G3_MAX_TEMPLATE_BYTES.
	G3_ERR_TEMPLATE_SIZE_LIMIT = -1023,
	G3_ERR_TOO_MANY_TEMPLATES = -1024,
	G3_ERR_TEMPLATE_CHECK = -1025,
	G3_ERR_PROBE_DECOMPRESS = -1027,
	// -1028 comes from g3api_load_table for a null table or before initialisation, and from
	// g3_algoAPI_set_sensor_type without an option record.
	G3_ERR_BUFFER_OR_TABLE = -1028,
	G3_ERR_NOT_AVAILABLE = -1030,
};

// Table id of the match-prediction weights.
#define G3_TABLE_MATCH_PREDICT 2101

#ifdef __cplusplus
}
#endif

#endif
