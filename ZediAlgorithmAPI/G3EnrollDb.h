// The enrolled fingers loaded for verification (and for the duplicate check
// of enrolment), and the maximum image that a second verification pass
// matches.
#ifndef ZEDI_G3_ENROLL_DB_H
#define ZEDI_G3_ENROLL_DB_H

#include <stdint.h>

#include "G3AlgoState.h"
#include "G3ExtraState.h"
#include "g3_feature.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct g3_enroll_db {
	int32_t previous_count;
	int32_t count;
	g3_enroll_feature *templates[G3_MAX_TEMPLATES];
	uint8_t easy_mode[G3_MAX_TEMPLATES];
} g3_enroll_db;

extern g3_enroll_db g_g3_enroll_db;
// Every pixel the largest seen at its place since the last restart (a byte
// image), its size and its features.
extern uint8_t **g_max_img;
extern g3_feature *g_max_img_feat;
extern int32_t g_max_img_width;
extern int32_t g_max_img_height;
// The packed template handed out by get_enroll_template.
extern uint8_t *g_return_enrolltemplate;

#ifdef __cplusplus
}
#endif

#endif
