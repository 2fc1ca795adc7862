// The enrol context handed out by enroll_init and owned by the algorithm
// until enroll_uninit, and the map-enrolment blocks it carries.
#ifndef ZEDI_G3_ENROLL_CONTEXT_H
#define ZEDI_G3_ENROLL_CONTEXT_H

#include <stdint.h>

#include "ZediAlgorithmTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

struct g3_enroll_environment;

#define G3_ENROLL_MAGIC 0x4452u // 'R', 'D' in memory order
#define G3_INIT_MAX_ENROLL 80
#define G3_MODE_FLAG_BYTES 20
#define G3_MAP_PARAM_WORDS 5
#define G3_MAP_STATUS_WORDS 11
#define G3_MAP_HISTORY 200

// Coverage map of the map enrolment: positions and two planes (the map and
// the backup a rollback restores), all in one block.
typedef struct g3_enroll_map {
	int32_t position_x;
	int32_t position_y;
	int32_t saved_position_x;
	int32_t saved_position_y;
	uint8_t *map;
	uint8_t *backup;
	int32_t width;
	int32_t height;
} g3_enroll_map;

typedef struct g3_map_state {
	uint8_t draw_size_pending;
	uint8_t lane_index;
	uint8_t first_shake;
	uint8_t redundancy_matches;
	uint8_t history_count;
	uint8_t boost;
	uint8_t skips;
	uint8_t redundancy_tests;
	int32_t status;
	int32_t lane_offsets[5];
	int32_t position_x;
	int32_t position_y;
	int32_t direction_sum_x;
	int32_t direction_sum_y;
	int32_t draw_size;
	int32_t start_samples;
	int32_t start_samples_copy;
	int32_t saved_percentage;
	int32_t saved_remaining;
	int32_t movements;
	int32_t accumulated_x;
	int32_t accumulated_y;
	int8_t history_x[G3_MAP_HISTORY];
	int8_t history_y[G3_MAP_HISTORY];
	g3_enroll_map *area;
} g3_map_state;

struct g3_enroll_context {
	uint16_t magic;
	int32_t remaining_samples;
	int32_t template_taken;
	int32_t mode;
	int32_t check_duplicates;
	int32_t redundant_accept;
	int32_t redundant_mark;
	int32_t redundant_pending;
	int32_t swipe_divisor;
	int32_t swipe_area_floor;
	struct g3_enroll_environment *environment;
	uint8_t *mode_flags;
	g3_map_state *map_state;
	int32_t *map_params;
	int32_t *map_status;
};

#ifdef __cplusplus
}
#endif

#endif
