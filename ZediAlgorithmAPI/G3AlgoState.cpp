/*
 * Defines the algorithm's shared globals and their starting values: an idle state, no options,
 * match indices 0..4, and geometry -1 until recorded.
 */
#include "G3AlgoState.h"

extern "C" {

int32_t g_g3_algo_api_state = G3_STATE_IDLE;
g3_option *g_opt = nullptr;
int32_t g_g3_sensor_type = 0;
uint16_t g_learning_policy[G3_POLICY_WORDS] = {};
int32_t g_match_index_array[G3_MAX_TEMPLATES] = { 0, 1, 2, 3, 4 };
struct g3_verify_queue *g_queue_list = nullptr;
int32_t g_verify_queue_enable = 0;
int32_t g_verify_queue_alloc = 0;
int32_t g_fixed_pattern_enable = 0;
uint8_t g_easy_mode_count = 0;
int32_t g_last_percentage = 0;
int32_t g_sensor_geometry[4] = { -1, -1, -1, -1 };
}
