// The algorithm's second layer: the g3api_ functions that own the state
// word and the process-wide state. Enrolment, extraction and verification
// check their arguments and state and report -1030 until their pipelines
// are part of the build.
#ifndef ZEDI_G3_ALGORITHM_API_H
#define ZEDI_G3_ALGORITHM_API_H

#include <stdint.h>

#include "ZediAlgorithmTypes.h"

struct ml_weight_table;

#ifdef __cplusplus
extern "C" {
#endif

int g3api_algorithm_initialization_by_sensor(const uint8_t *decision_data, int length, int sensor_type,
					     int reserved);
void g3api_algorithm_uninitialization(uint8_t *decision_data, int length);
int g3_algoAPI_set_sensor_type(int sensor_type);
// Hands a weight table to the option record (id 2101: match prediction).
int g3api_load_table(int table_id, const struct ml_weight_table *table);
int g3api_set_accuracy_level(void);
// Operation 901 writes three 30-byte text fields: out must hold 90 bytes.
int g3api_algorithm_do_other(int operation, const uint8_t *in, uint8_t *out);

g3_enroll_context *g3api_enroll_init(void);
int g3api_set_enroll_context(g3_enroll_context *context, int key, int value);
int g3api_enroll_ex(const uint8_t *image, int width, int height, g3_enroll_context *context, int *percentage,
		    int map_width, int map_height, int *offset_x, int *offset_y, int *quick_score,
		    int *swipe_direction, int *add_result);
uint8_t *g3api_get_enroll_template(g3_enroll_context *context, int *length);
int g3api_enroll_uninit(g3_enroll_context *context);

int g3api_verify_init(const _verify_init_ *init);
int g3api_extract_feature(_extract_info *info);
int g3api_verify(_verify_info_ *info);
int g3api_verify_uninit(void);

#ifdef __cplusplus
}
#endif

#endif
