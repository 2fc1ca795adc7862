// The algorithm's one process-wide state. Nothing here is locked: callers
// serialise every call from initialisation to release.
#ifndef ZEDI_G3_ALGO_STATE_H
#define ZEDI_G3_ALGO_STATE_H

#include <stdint.h>

#include "g3_option.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
	G3_STATE_IDLE = 0x7fffffff,
	G3_STATE_INITIALISED = 7000,
	G3_STATE_ENROLLING = 7001,
	G3_STATE_ENROLL_COMPLETE = 7002,
	G3_STATE_VERIFYING = 7003,
};

#define G3_POLICY_WORDS 7
#define G3_MAX_TEMPLATES 5

struct g3_verify_queue;

extern int32_t g_g3_algo_api_state;
extern g3_option *g_opt;
extern int32_t g_g3_sensor_type;
extern uint16_t g_learning_policy[G3_POLICY_WORDS];
extern int32_t g_match_index_array[G3_MAX_TEMPLATES];
extern struct g3_verify_queue *g_queue_list;
extern int32_t g_verify_queue_enable;
extern int32_t g_verify_queue_alloc;
extern int32_t g_fixed_pattern_enable;
extern uint8_t g_easy_mode_count;
extern int32_t g_last_percentage;
// Sensor width and height, stretched width and height; recorded only.
extern int32_t g_sensor_geometry[4];

#ifdef __cplusplus
}
#endif

#endif
