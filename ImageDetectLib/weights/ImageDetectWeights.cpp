#include "ImageDetectWeights.h"

#include "nets/ResidualNetworks.h"

namespace {

// All-zero stand-ins: every output is 0, so the block network accepts no
// block (output 1 < output 0 + 0 never holds) and the regression reports 0.
const int32_t kBlock16[292] = {};
const int32_t kVdm528[1777] = {};
// The residual finger-block network: both outputs 0, so a block counts as
// finger only under a positive margin.
const int32_t kRnBlock[ML_WEIGHTS_RN_FINGER_BLOCK] = {};

// Tables trained on labelled generated images (scripts/train.sh quality).
#include "../../training/generated/FingerBlockTrained.inc"
#include "../../training/generated/VdmBlockTrained.inc"
#include "../../training/generated/VdmCoverageTrained.inc"
#include "../../training/generated/RnFingerBlockTrained.inc"
static_assert(sizeof(kTrainedFingerBlock) == sizeof(kBlock16), "finger block layout");
static_assert(sizeof(kTrainedVdmBlock) == sizeof(kBlock16), "VDM block layout");
static_assert(sizeof(kTrainedVdmCoverage) == sizeof(kVdm528), "VDM regression layout");
static_assert(sizeof(kTrainedRnFingerBlock) == sizeof(kRnBlock), "residual finger block layout");

} // namespace

namespace imagedetect {

const ml_weight_table kStandInFingerBlock = { kBlock16, 292 };
const ml_weight_table kStandInVdmBlock = { kBlock16, 292 };
const ml_weight_table kStandInVdmCoverage = { kVdm528, 1777 };
const ml_weight_table kStandInRnFingerBlock = { kRnBlock, ML_WEIGHTS_RN_FINGER_BLOCK };
const ml_weight_table kTrainedFingerBlockTable = { kTrainedFingerBlock, 292 };
const ml_weight_table kTrainedVdmBlockTable = { kTrainedVdmBlock, 292 };
const ml_weight_table kTrainedVdmCoverageTable = { kTrainedVdmCoverage, 1777 };
const ml_weight_table kTrainedRnFingerBlockTable = { kTrainedRnFingerBlock, ML_WEIGHTS_RN_FINGER_BLOCK };

} // namespace imagedetect

extern "C" {

#ifdef KVALG_TRAINED_DETECT
const ml_weight_table VGG_WEIGHT = { kTrainedFingerBlock, 292 };
const ml_weight_table VGG_WEIGHT_VO613_VDM = { kTrainedVdmBlock, 292 };
const ml_weight_table WGT_VDM_528 = { kTrainedVdmCoverage, 1777 };
const ml_weight_table VGG_WEIGHT_RN_FINGER_BLOCK = { kTrainedRnFingerBlock, ML_WEIGHTS_RN_FINGER_BLOCK };
#else
const ml_weight_table VGG_WEIGHT = { kBlock16, 292 };
const ml_weight_table VGG_WEIGHT_VO613_VDM = { kBlock16, 292 };
const ml_weight_table WGT_VDM_528 = { kVdm528, 1777 };
const ml_weight_table VGG_WEIGHT_RN_FINGER_BLOCK = { kRnBlock, ML_WEIGHTS_RN_FINGER_BLOCK };
#endif

} // extern "C"
