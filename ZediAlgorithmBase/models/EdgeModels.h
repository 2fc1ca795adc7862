// Boundary extension of 8-bit images: predicts rows (then columns) beyond
// each edge with a boundary network.
#ifndef ZEDI_EDGEMODELS_H
#define ZEDI_EDGEMODELS_H
#include "../layers/MLTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

// Work areas the caller allocates; lines that do not fit are refused.
#define ML_EDGE_WORK_BYTES 245760
#define ML_EDGE_11TO5_WORK_BYTES 491520

// Return 0 with *width, *height widened, or an ML_ERR_* with them untouched.
int MLgenerate_edge(const uint8_t *src, uint8_t *dst, int *width, int *height, int rows, int cols,
                    const ml_weight_table *weights, int32_t *work);
int MLgenerate_edge_7to3(const uint8_t *src, uint8_t *dst, int *width, int *height, int rows, int cols,
                         const ml_weight_table *weights, int32_t *work);
int MLgenerate_edge_11to5(const uint8_t *src, uint8_t *dst, int *width, int *height, int rows, int cols,
                          const ml_weight_table *weights, int32_t *work);

#ifdef __cplusplus
}
#endif
#endif
