// Chain enrolment: consecutive overlapping pieces of a swiped finger are
// aligned onto each other and united, in the frame of the chain's first
// piece, into one growing sub-feature; a coverage map counts the area seen.
#ifndef G3_CHAIN_H
#define G3_CHAIN_H

#include <stdint.h>

#include "g3_feature.h"
#include "g3_option.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct g3_enroll_environment g3_enroll_environment;

// 0; 5 when two consecutive pieces do not overlap and no chain is running;
// -1000 on allocation failure; a failing match's code.
int g3_enroll_chain(g3_feature *piece, g3_enroll_environment *env, const g3_option *opt);
// The same with explicit state; *previous and *chain are replaced as the
// chain moves on (both owned by the caller). 0 without a previous piece.
int g3_enroll_chain2(g3_feature *piece, g3_feature **previous, g3_enroll_feature **templ, g3_match_detail **chain,
		     const g3_option *opt);
// Composes the alignment of a new step into the chain transform.
void merge_match_detail(g3_match_detail *chain, const g3_match_detail *step);
// Appends the feature (with image and maps) to the template and fuses it.
int g3_enroll_add_feature_swipe(g3_feature *feature, g3_enroll_environment *env, int *unused,
				const g3_option *opt);

// Coverage maps of width x height bytes, 0 free, 255 covered. Each returns
// the number of covered bytes of the whole map.
int map_area(uint8_t *map, int width, int height, int x0, int y0, int x1, int y1);
int g3_swipe_enroll_area_v1(uint8_t *map, int width, int height, int pw, int ph, int *x, int *y);
int g3_swipe_enroll_area_v2(uint8_t *map, int width, int height, int pw, int ph, int *x, int *y);
int g3_swipe_enroll_area_fill(uint8_t *map, int width, int height, int pw, int ph, int *x, int *y);

#ifdef __cplusplus
}
#endif

#endif
