// Small quality and finger-presence networks on 16 x 16 and 32 x 32 blocks.
#ifndef ZEDI_SMALLQUALITYNETS_H
#define ZEDI_SMALLQUALITYNETS_H
#include "../layers/MLTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

// Valid (unpadded) convolutions on a 16 x 16 plane; outputs[3] or [2].
// Return 0 (ml_vgg_inference_qty) or the class rule (mlvgg_inference), or
// an ML_ERR_*.
int ml_vgg_inference_qty(const int32_t *plane, int32_t outputs[3], const ml_weight_table *weights);
int mlvgg_inference(const int32_t *plane, int32_t outputs[2], const ml_weight_table *weights);
#define ML_WEIGHTS_VGG_FINGER_BLOCK 292  // mlvgg_inference's table
// Bordered 34 x 34 plane; work of at least 5,920 values. Class 0..3.
#define ML_QTY_32_WORK_VALUES 5920
int ml_vgg_inference_qty_32(const int32_t *plane, int w, int h, int32_t *work, const ml_weight_table *weights);
// Bordered 18 x 18 plane; work of at least 3,392 values.
#define ML_QTY_RE528_16_WORK_VALUES 3392
int ml_vgg_inference_qty_RE528_16(const int32_t *plane, int w, int h, int32_t *work, const ml_weight_table *weights,
                                  int32_t percent[4]);

#ifdef __cplusplus
}
#endif
#endif
