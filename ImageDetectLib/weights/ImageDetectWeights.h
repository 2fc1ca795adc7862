// Weight tables of the image classification networks that no training in
// this tree has produced yet (see README "Network weight tables").
#ifndef IMAGEDETECT_IMAGEDETECTWEIGHTS_H
#define IMAGEDETECT_IMAGEDETECTWEIGHTS_H
#include "layers/MLTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

extern const ml_weight_table VGG_WEIGHT;            // 16 x 16 block network, 292 values
extern const ml_weight_table VGG_WEIGHT_VO613_VDM;  // the same network for VDM blocks
extern const ml_weight_table WGT_VDM_528;           // VDM regression network, 1777 values
extern const ml_weight_table VGG_WEIGHT_RN_FINGER_BLOCK;  // residual 32 x 32 block network, 13,530 values
// The block-quality and boundary networks run on the host algorithm's own
// tables of the same layout (VGG_WEIGHT_BLOCK_QTY_RO616,
// VGG_WEIGHT_RE528_PREDICT_BOUNDARY_7to3 in weights/WeightTables.h).

#ifdef __cplusplus
}
#endif
#endif
