// Learned match prediction over the matcher's cell maps.
#ifndef ZEDI_MATCHMODELS_H
#define ZEDI_MATCHMODELS_H
#include "../layers/MLTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

// Four image handles (row-pointer blocks); cell data starts at row pointer 0.
typedef struct g3_match_maps {
    // Cells equal to ML_MATCH_NO_PAIR have no pair; other values are scaled against 486 into plane
    // 0.
    uint16_t **distance;
    // Becomes plane 2 after a rounded division by 32.
    uint16_t **response;
    // Becomes plane 3 multiplied by 256; only the five-plane models read it.
    uint8_t **partial;
    // Becomes plane 4 unchanged; only the five-plane models read it.
    uint8_t **uniqueness;
} g3_match_maps;

// Marks a distance cell with no pair: plane 0 gets 0 and plane 1 gets -256.
#define ML_MATCH_NO_PAIR 0xFFFF

// planes 3 (distance, response) or 5 (all four maps); KSFree the result.
int32_t *MLmatch_predict_gen_checkblock(const uint16_t *distance, const uint16_t *response, const uint8_t *partial,
                                        const uint8_t *uniqueness, int width, int height, int planes);

// Each returns output 1 - output 0 of its network; 0 (neutral) when the grid,
// the table or memory does not allow a prediction.
int MLmatch_predict_RO616_45x8_ch5(const uint16_t *distance, const uint16_t *response, const uint8_t *partial,
                                   const uint8_t *uniqueness, int width, int height, const ml_weight_table *weights);
// Requires a 42 x 9 grid and five planes.
int MLmatch_predict_ZE617_42x9(const uint16_t *distance, const uint16_t *response, const uint8_t *partial,
                               const uint8_t *uniqueness, int width, int height, const ml_weight_table *weights);
// Requires a 50 x 10 grid and five planes.
int MLmatch_predict_RE528_5ch(const uint16_t *distance, const uint16_t *response, const uint8_t *partial,
                              const uint8_t *uniqueness, int width, int height, const ml_weight_table *weights);
// Requires 55 x 10 and three planes, so no partial or uniqueness maps.
int MLmatch_predict_DU523_55x10(const uint16_t *distance, const uint16_t *response, int width, int height,
                                const ml_weight_table *weights);
// Requires 50 x 13 and three planes.
int MLmatch_predict_RA525_dist486(const uint16_t *distance, const uint16_t *response, int width, int height,
                                  const ml_weight_table *weights);
// Requires 17 x 17 and three planes.
int MLmatch_predict_RA525_17x17_dist486(const uint16_t *distance, const uint16_t *response, int width, int height,
                                        const ml_weight_table *weights);

// Each reads the maps through their first row pointers and calls the wrapper above; a null maps
// pointer or handle ends in 0.
int IMLmatch_predict_RO616_45x8(const g3_match_maps *maps, int width, int height, const ml_weight_table *weights);
int IMLmatch_predict_ZE617_42x9(const g3_match_maps *maps, int width, int height, const ml_weight_table *weights);
int IMLmatch_predict_RE528_50x10(const g3_match_maps *maps, int width, int height, const ml_weight_table *weights);
int IMLmatch_predict_DU523_55x10(const g3_match_maps *maps, int width, int height, const ml_weight_table *weights);
int IMLmatch_predict_RA525_dist486(const g3_match_maps *maps, int width, int height, const ml_weight_table *weights);
int IMLmatch_predict_RA525_17x17_dist486(const g3_match_maps *maps, int width, int height,
                                         const ml_weight_table *weights);

#ifdef __cplusplus
}
#endif
#endif
