// Residual classifiers on a 108 x 20 (or 132 x 32) window: image type and
// palm touch. Results follow the wrappers' rules; -1 for another size. And
// the residual finger-block network on one 32 x 32 detector block.
#ifndef ZEDI_RESIDUALNETWORKS_H
#define ZEDI_RESIDUALNETWORKS_H
#include "../layers/MLTypes.h"
#include "ResidualModelArea.h"

#ifdef __cplusplus
extern "C" {
#endif

// The networks on a model area made from a 108 x 20 image (w and h must say
// so). They leave its input plane as it is and zero-fill each region before
// they use it, so one area serves any number of runs. ML_ERR_PARAM for an
// area that is empty or of another size (or another w x h), ML_ERR_WEIGHTS
// for a table of another length.
#define ML_WEIGHTS_RN_SIX_CLASSES_616 67294
#define ML_WEIGHTS_RN_PALM_616 26010
// The six outputs of the image-type network; ML_OK or ML_ERR_*.
int ml_rn_six_classes_616_outputs(ml_rn_model_area *area, int w, int h, const ml_weight_table *weights,
                                  int32_t out[6]);
// Class k of the largest positive output (ties: the lower k), -1 when none is
// positive; or ML_ERR_*.
int ml_rn_inference_typical_six_classes_616(ml_rn_model_area *area, int w, int h, const ml_weight_table *weights);
// *diff = output 0 - output 1 of the palm network; ML_OK or ML_ERR_*.
int ml_rn_inference_typical_palm_616(ml_rn_model_area *area, int w, int h, const ml_weight_table *weights,
                                     int32_t *diff);
// The same, and the two soft-max percentages.
int ml_rn_inference_typical_palm_general(ml_rn_model_area *area, int w, int h, const ml_weight_table *weights,
                                         int32_t percent[2], int32_t *diff);

// The wrappers make a model area for one call and release it. -1 for an
// image that is not 108 x 20 and whenever the network cannot run.
// Image type 0..5, or -1 when no output is positive.
int ml_image_type_six_classes_616(const int32_t *image, int w, int h, const ml_weight_table *weights);
// 1 when output 0 >= output 1, else 0.
int ml_palm_touch_616(const int32_t *image, int w, int h, const ml_weight_table *weights);
// 1 when the second class's percentage is below threshold, else 0; the two
// soft-max percentages go to percent.
int ml_palm_touch_general(const int32_t *image, int w, int h, const ml_weight_table *weights, int32_t percent[2],
                          int threshold);
int ml_palm_touch_general2C(const int32_t *planes, int w, int h, const ml_weight_table *weights, int32_t percent[2],
                            int threshold);
int ml_palm_touch_general1C(const int32_t *plane, int w, int h, const ml_weight_table *weights, int32_t percent[2],
                            int threshold);
int ml_palm_touch_ZE617(const int32_t *plane, int w, int h, const ml_weight_table *weights, int32_t percent[2],
                        int threshold);

// The finger-block network reads the block's 2 x 2 means (16 x 16, each m as
// 2m - 255), so that its strided stages run 8 x 8, 4 x 4, 2 x 2 and 1 x 1
// and its first fully connected layer gets the 32 values it is built for.
// The caller's block is left as it is.
#define ML_WEIGHTS_RN_FINGER_BLOCK 13530
// The network's two outputs; ML_OK or ML_ERR_*.
int ml_rn_finger_block_outputs(const int32_t *block, const ml_weight_table *weights, int32_t out[2]);
// 1 when output 0 < margin + output 1, else 0; ML_ERR_* when it cannot run.
int ml_rn_is_finger_block(const int32_t *block, int margin, const ml_weight_table *weights);

#ifdef __cplusplus
}
#endif
#endif
