// The algorithm's second layer: the g3api_ functions that own the state
// word and the process-wide state.
#ifndef ZEDI_G3_ALGORITHM_API_H
#define ZEDI_G3_ALGORITHM_API_H

#include <stdint.h>

#include "ZediAlgorithmTypes.h"

struct ml_weight_table;
struct g3_feature;
struct g3_enroll_feature;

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
int g3api_get_enroll_context(g3_enroll_context *context, int key, int *result);
// Images are width x height bytes, row by row.
int g3api_enroll(const uint8_t *image, int width, int height, g3_enroll_context *context, int *percentage,
		 int *add_result);
int g3api_enroll_practice(const uint8_t *image, int width, int height, g3_enroll_context *context, int ignored,
			  int *add_result);
int g3api_enroll_append_img(const uint8_t *image, int width, int height, int *add_result,
			    g3_enroll_context *context);
// 101 same finger, 104 different, or a failure; threshold null = policy word 0.
int g3api_algo_enroll_duplicate_check(const uint8_t *template1, const uint8_t *template2, int length1,
				      int length2, const int *threshold);
int g3api_algo_enroll_setDB(g3_enroll_context *context, const _verify_init_ *init);

int g3api_verify_init(const _verify_init_ *init);
int g3api_extract_feature(_extract_info *info);
int g3api_verify(_verify_info_ *info);
int g3api_verify_uninit(void);
void g3api_clear_enroll_db(void);
// Compares the probe with one unpacked template and may let the template
// learn from it; 0 or the failing step's code.
int g3_verify_one_finger(struct g3_feature *probe, struct g3_enroll_feature *enrolled, int *learned,
			 int learning_allowed, int *score);

#ifdef __cplusplus
}
#endif

#endif
