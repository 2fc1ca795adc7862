// The host algorithm's outer interface, used by the match-on-host module
// classes: initialise for a sensor with stored decision data, enrol, verify,
// release writing the decision data back. Each entry forwards to its g3api_
// function; no exception leaves these functions.
#ifndef ZEDI_ALGORITHM_API_H
#define ZEDI_ALGORITHM_API_H

#include <stdint.h>

#include "ZediAlgorithmTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

int algorithm_initialization_by_sensor(const uint8_t *decision_data, int length, int sensor_type, int reserved);
int algorithm_initialization(const uint8_t *decision_data, int length, int reserved);
void algorithm_uninitialization(uint8_t *decision_data, int length);
int algorithm_do_other(int operation, const uint8_t *in, uint8_t *out);

g3_enroll_context *enroll_init(void);
int set_enroll_context(g3_enroll_context *context, int key, int value);
int enroll_ex(const uint8_t *image, int width, int height, g3_enroll_context *context, int *percentage,
	      int map_width, int map_height, int *offset_x, int *offset_y, int *quick_score, int *swipe_direction,
	      int *add_result);
uint8_t *get_enroll_template(g3_enroll_context *context, int *length);
int enroll_uninit(g3_enroll_context *context);
int get_enroll_context(g3_enroll_context *context, int key, int *result);
int enroll(const uint8_t *image, int width, int height, g3_enroll_context *context, int *percentage,
	   int *add_result);
// The fifth argument is not read.
int enroll_practice(const uint8_t *image, int width, int height, g3_enroll_context *context, int ignored,
		    int *add_result);
int enroll_setDB(g3_enroll_context *context, const _verify_init_ *init);
int algo_enroll_setDB(g3_enroll_context *context, const _verify_init_ *init);
int enroll_duplicate_check(const uint8_t *template1, const uint8_t *template2, int length1, int length2,
			   const int *threshold);
int algo_enroll_duplicate_check(const uint8_t *template1, const uint8_t *template2, int length1, int length2,
				const int *threshold);

int verify_init(const _verify_init_ *init);
int extract_feature(_extract_info *info);
int verify(_verify_info_ *info);
int verify_uninit(void);
void clear_enroll_db(void);

int encrypt_feature(uint8_t *buffer, int *length, int key_selector);
int decrypt_feature(uint8_t *buffer, int *length, int key_selector);

void cleanup_enrolltemp(void);
void clear_verify_data(void);
void reverse_color(uint8_t *image, int width, int height);

// Legacy threshold layer; keeps its own state and leaves the option record
// alone (except algoAPI_set_sensor_type).
int algoAPI_set_sensor_type(int sensor_type);
int set_accuracy_level(int level);
int IsUnderAttack(int threshold);
int can_learning(int score, int threshold);
int dyth(int threshold, int score, int *flag);
// Accuracy level in force.
int g3_accuracy_level(void);

#ifdef __cplusplus
}
#endif

#endif
