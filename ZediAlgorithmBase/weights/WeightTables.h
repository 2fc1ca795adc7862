// The weight tables we supply, each with its length (see README for what
// they hold and where their values come from).
#ifndef ZEDI_WEIGHTTABLES_H
#define ZEDI_WEIGHTTABLES_H
#include "../layers/MLTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

extern const ml_weight_table VGG_WEIGHT_RE528_PREDICT_BOUNDARY;
extern const ml_weight_table VGG_WEIGHT_RE528_PREDICT_BOUNDARY_7to3;
extern const ml_weight_table VGG_WEIGHT_ZE617_PREDICT_BOUNDARY_11to5;
extern const ml_weight_table VGG_WEIGHT_RE528_PREDICT_DESCRIPTOR;
extern const ml_weight_table VGG_WEIGHT_BLOCK_QTY_RE528;
extern const ml_weight_table VGG_WEIGHT_BLOCK_QTY_RO616;
extern const ml_weight_table VGG_WEIGHT_BLOCK_QTY_RE528_RO616;
extern const ml_weight_table WGT_IMAGE_MATCH_PREDICT;

#ifdef __cplusplus
}

namespace weights {
// Both candidates of the block-quality tables, whichever of them the build
// installs under the names above: the benchmark sets them side by side and
// the tests run the trained ones whatever the build chose.
extern const ml_weight_table kStandInBlockQtyRE528;
extern const ml_weight_table kStandInBlockQtyRO616;
extern const ml_weight_table kStandInBlockQtyRE528RO616;
extern const ml_weight_table kTrainedBlockQtyRE528Table;
extern const ml_weight_table kTrainedBlockQtyRO616Table;
extern const ml_weight_table kTrainedBlockQtyRE528RO616Table;
// The hand-built boundary tables (each new line repeats the edge line),
// whichever tables the build installs.
extern const ml_weight_table kStandInEdge7to3;
extern const ml_weight_table kStandInEdge11to5;
// The same for the learned descriptor.
extern const ml_weight_table kStandInDescriptor;
extern const ml_weight_table kTrainedDescriptorTable;
}  // namespace weights
#endif
#endif
