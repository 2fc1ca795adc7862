// Weight tables of the image classification networks (see README "Network
// weight tables").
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
// tables of the same layout (VGG_WEIGHT_BLOCK_QTY_RE528_RO616,
// VGG_WEIGHT_RE528_PREDICT_BOUNDARY_7to3 in weights/WeightTables.h).

#ifdef __cplusplus
}

namespace imagedetect {
// Both candidates of each table, whichever of them the build installs under
// the names above: the benchmark sets them side by side and the tests run
// the trained ones whatever the build chose.
extern const ml_weight_table kStandInFingerBlock;
extern const ml_weight_table kStandInVdmBlock;
extern const ml_weight_table kStandInVdmCoverage;
extern const ml_weight_table kStandInRnFingerBlock;
extern const ml_weight_table kTrainedFingerBlockTable;
extern const ml_weight_table kTrainedVdmBlockTable;
extern const ml_weight_table kTrainedVdmCoverageTable;
extern const ml_weight_table kTrainedRnFingerBlockTable;
}  // namespace imagedetect
#endif
#endif
