// Earlier variants of the edge and descriptor networks and the latent-pair
// network over two rows of 400 values.
#ifndef ZEDI_VARIANTNETWORKS_H
#define ZEDI_VARIANTNETWORKS_H
#include "../layers/MLTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

// 800 values -> output 1 - output 0 in *result; ML_OK or an ML_ERR_*.
int ml_cnn_latent_2x400(const int32_t *in, const ml_weight_table *weights, int32_t *result);
// Rows of width 124 (rows 0..4 read, row 5 written from column 2); work of
// at least ML_EDGE2_WORK_VALUES values.
#define ML_EDGE2_WORK_VALUES (16 * 124 * 5 + 33 * 122 * 3 + 65 * 120)
int ml_vgg_generate_edge_2(int32_t *rows, int w, int h, const ml_weight_table *weights, int32_t *work);
// As ml_vgg_generate_edge_11to5 with the earlier layer sequence; work of at
// least 289 * w - 262 values.
int ml_vgg_generate_edge_11to5_v1(int32_t *image, int w, int h, const ml_weight_table *weights, int32_t *work);
// One-dimensional descriptor of two w x h planes (w, h even): 128 bytes at
// byte 22,592 of the 22,720-byte area.
int ml_one_dimention(const int32_t *planes, int w, int h, const ml_weight_table *weights, uint8_t *area);

#ifdef __cplusplus
}
#endif
#endif
