// The working memory of the residual networks on a 108 x 20 window: one
// zero-filled block holding the input as a bordered 110 x 22 plane, then two
// activation regions (eight bordered 110 x 22 planes each) that the layers
// use in turn.
#ifndef ZEDI_RESIDUALMODELAREA_H
#define ZEDI_RESIDUALMODELAREA_H
#include "../layers/MLTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ML_RN_AREA_WIDTH 108
#define ML_RN_AREA_HEIGHT 20
#define ML_RN_AREA_INPUT_VALUES ((ML_RN_AREA_WIDTH + 2) * (ML_RN_AREA_HEIGHT + 2))
#define ML_RN_AREA_REGION_VALUES (8 * ML_RN_AREA_INPUT_VALUES)
#define ML_RN_AREA_VALUES (ML_RN_AREA_INPUT_VALUES + 2 * ML_RN_AREA_REGION_VALUES)
#define ML_RN_AREA_BYTES (ML_RN_AREA_VALUES * 4)

// Like a weight table, the area travels with its length so that a network
// refuses one of the wrong size instead of running past it.
typedef struct ml_rn_model_area {
    int32_t *values;
    size_t count;
} ml_rn_model_area;

// Each w x h plane of src into a bordered plane of dst with a frame `pad`
// values wide; the frame is left as dst has it.
void ml_rn_create_multiple_padding(const int32_t *src, int32_t *dst, int planes, int w, int h, int pad);

// A new zero-filled area with the image as its bordered input plane; an
// empty area ({NULL, 0}) when the image is missing or not 108 x 20, or
// memory runs out.
ml_rn_model_area ml_rn_mdl_typical_init(const int32_t *image, int w, int h);
// Frees the area and leaves it empty; null or empty areas are ignored.
void ml_rn_mdl_typical_uninit(ml_rn_model_area *area);

#ifdef __cplusplus
}
#endif
#endif
