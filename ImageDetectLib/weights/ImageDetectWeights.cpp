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

} // namespace

extern "C" {

const ml_weight_table VGG_WEIGHT = { kBlock16, 292 };
const ml_weight_table VGG_WEIGHT_VO613_VDM = { kBlock16, 292 };
const ml_weight_table WGT_VDM_528 = { kVdm528, 1777 };
const ml_weight_table VGG_WEIGHT_RN_FINGER_BLOCK = { kRnBlock, ML_WEIGHTS_RN_FINGER_BLOCK };

} // extern "C"

