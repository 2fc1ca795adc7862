// Residual classifiers on a 108 x 20 (or 132 x 32) window: image type and
// palm touch. Results follow the wrappers' rules; -1 for another size.
#ifndef ZEDI_RESIDUALNETWORKS_H
#define ZEDI_RESIDUALNETWORKS_H
#include "../layers/MLTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

// Image type 0..5, or -1 when no output is positive (or the size is wrong).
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

#ifdef __cplusplus
}
#endif
#endif
