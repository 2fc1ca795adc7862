#include "WeightTables.h"

#include "../nets/NetworkDefs.h"
#include "TableBuilder.h"

namespace weights {
namespace {

// General boundary model: the predicted line copies the last input row.
constexpr auto buildEdge()
{
    TableBuilder<ML_WEIGHTS_EDGE> b;
    auto c1 = b.conv(1, 16);
    auto c2 = b.conv(16, 32);
    auto c3 = b.conv(32, 1);
    b.tap(c1, 0, 0, Centre, kOne);
    b.tap(c2, 0, 0, Bottom, kOne);
    b.tap(c3, 0, 0, Bottom, kOne);
    return b;
}

// 7-to-3 model: all three new rows copy the edge row (input row 6). A channel
// that is 255 inside each bordered map marks where the map ends, so the
// shifted copies can stop at the edge instead of reading the zero border.
constexpr auto buildEdge7to3()
{
    TableBuilder<ML_WEIGHTS_EDGE_7TO3> b;
    auto c1 = b.conv(1, 4);
    auto c2 = b.conv(4, 8);
    auto c3 = b.conv(8, 12);
    auto c4 = b.conv(12, 16);
    auto c5 = b.conv(16, 1);
    b.tap(c1, 0, 0, Centre, kOne);
    b.tap(c2, 0, 0, Bottom, kOne);  // row + 1
    b.bias(c2, 1, kFull);           // inside marker
    b.tap(c3, 0, 0, Bottom, kOne);  // row + 2
    b.tap(c3, 1, 1, Bottom, kOne);  // 255 while the next row is inside
    // Channel 0: the row at this position, only where the edge is reached.
    b.tap(c4, 0, 0, Centre, kOne);
    b.tap(c4, 0, 1, Bottom, -kOne);
    // Channel 1: the next row, only while it is still inside.
    b.tap(c4, 1, 0, Bottom, kOne);
    b.tap(c4, 1, 1, Bottom, kOne);
    b.bias(c4, 1, -kFull);
    b.tap(c5, 0, 0, Centre, kOne);
    b.tap(c5, 0, 0, Bottom, kOne);
    b.tap(c5, 0, 1, Bottom, kOne);
    return b;
}

// 11-to-5 model: all five new rows copy the edge row (input row 10). Pairs
// of channels (a, b) carry "shift down one row unless the map ends here";
// marker channels (255 inside a map) give the end of each bordered map.
constexpr auto buildEdge11to5()
{
    TableBuilder<ML_WEIGHTS_EDGE_11TO5> b;
    auto c1 = b.conv(1, 4);
    auto c2 = b.conv(4, 8);
    auto c3 = b.conv(8, 12);
    auto c4 = b.conv(12, 16);
    auto c5 = b.conv(16, 12);
    auto c6 = b.conv(12, 8);
    auto c7 = b.conv(8, 1);
    // c1: 0 = row, 1 = row + 1 (a plain shift, used for the first new row)
    b.tap(c1, 0, 0, Centre, kOne);
    b.tap(c1, 1, 0, Bottom, kOne);
    // c2 (valid): 0 = row + 1, 1 = shift, 2 = inside marker
    b.tap(c2, 0, 0, Bottom, kOne);
    b.tap(c2, 1, 1, Bottom, kOne);
    b.bias(c2, 2, kFull);
    // c3 (same): 0/1 = clamped shift pair, 2 = shift, 3 = "not the top row"
    b.tap(c3, 0, 0, Bottom, kOne);
    b.tap(c3, 0, 2, Bottom, kOne);
    b.bias(c3, 0, -kFull);
    b.tap(c3, 1, 0, Centre, kOne);
    b.tap(c3, 1, 2, Bottom, -kOne);
    b.tap(c3, 2, 1, Bottom, kOne);
    b.tap(c3, 3, 2, Top, kOne);
    // c4 (valid): 0 = pair summed and shifted, 1 = shift, 2 = top marker moved
    // down, 3 = inside marker
    b.tap(c4, 0, 0, Bottom, kOne);
    b.tap(c4, 0, 1, Bottom, kOne);
    b.tap(c4, 1, 2, Bottom, kOne);
    b.tap(c4, 2, 3, Top, kOne);
    b.bias(c4, 3, kFull);
    // c5 (same): 0/1 = clamped shift pair, 2 = shift, 3 = top marker moved
    // down, 4 = "the next row is inside"
    b.tap(c5, 0, 0, Bottom, kOne);
    b.tap(c5, 0, 3, Bottom, kOne);
    b.bias(c5, 0, -kFull);
    b.tap(c5, 1, 0, Centre, kOne);
    b.tap(c5, 1, 3, Bottom, -kOne);
    b.tap(c5, 2, 1, Bottom, kOne);
    b.tap(c5, 3, 2, Top, kOne);
    b.tap(c5, 4, 3, Bottom, kOne);
    // c6 (valid): 0 = edge value on the last row only, 1 = edge value from the
    // third row on, 2 = shift
    b.tap(c6, 0, 0, Bottom, kOne);
    b.tap(c6, 0, 1, Bottom, kOne);
    b.tap(c6, 0, 4, Bottom, -kOne);
    b.tap(c6, 1, 0, Bottom, kOne);
    b.tap(c6, 1, 1, Bottom, kOne);
    b.tap(c6, 1, 3, Top, kOne);
    b.bias(c6, 1, -kFull);
    b.tap(c6, 2, 2, Bottom, kOne);
    // c7 (same): exactly one of the three terms is non-zero on each row
    b.tap(c7, 0, 0, Centre, kOne);
    b.tap(c7, 0, 1, Bottom, kOne);
    b.tap(c7, 0, 2, Bottom, kOne);
    return b;
}

// Fixed pseudo-random signs (not secret: they only spread the descriptor's
// bits over the patch).
constexpr uint32_t mix(uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

// Descriptor: the patch and both signs of its Laplacian pass through the
// convolutions; each bit is the sign of a fixed +-1 projection of them.
constexpr auto buildDescriptor()
{
    TableBuilder<ML_WEIGHTS_DESCRIPTOR> b;
    auto c1 = b.conv(2, 4);
    auto c2 = b.conv(4, 16);
    auto f = b.fc(256, 128);
    b.tap(c1, 0, 0, Centre, kOne);
    b.tap(c1, 1, 1, Centre, kOne);
    b.tap(c1, 2, 1, Centre, -kOne);
    for (int c = 0; c < 3; ++c)
        b.tap(c2, c, c, Centre, kOne);
    for (int o = 0; o < 128; ++o)
        for (int j = 0; j < 256; ++j)
            if (j % 16 < 3)
                b.weight(f, o, j, (mix(uint32_t(o * 256 + j + 1)) & 1U) ? 1 : -1);
    return b;
}

// Block quality, three classes: every block is graded usable (class 2).
constexpr auto buildQty16()
{
    TableBuilder<ML_WEIGHTS_QTY_16> b;
    b.conv(1, 4);
    b.conv(4, 8);
    b.fc(128, 32);
    auto f2 = b.fc(32, 3);
    b.bias(f2, 2, kOne);
    return b;
}

// Block quality, four classes: class 2 at 100 percent for every block.
constexpr auto buildQtyRO616()
{
    TableBuilder<ML_WEIGHTS_QTY_RO616_16> b;
    b.conv(1, 4);
    b.conv(4, 8);
    auto f = b.fc(512, 4);
    b.bias(f, 2, 4096 * 256);
    return b;
}

// Match prediction: equal outputs, so the prediction never moves a score.
constexpr auto buildMatch()
{
    TableBuilder<ML_WEIGHTS_MATCH_RE528_5CH> b;
    b.conv(5, 4);
    b.conv(4, 4);
    b.conv(4, 8);
    b.conv(8, 8);
    b.fc(192, 32);
    b.fc(32, 2);
    return b;
}

#ifdef KVALG_TRAINED_BOUNDARY
// The 7-to-3 table trained on generated fingerprints (scripts/train.sh).
#include "../../training/generated/BoundaryEdge7to3Trained.inc"
static_assert(sizeof(kTrainedEdge7to3) / sizeof(kTrainedEdge7to3[0]) == ML_WEIGHTS_EDGE_7TO3);
#endif
#ifdef KVALG_TRAINED_BOUNDARY_11TO5
// The 11-to-5 table trained on generated fingerprints (scripts/train.sh).
#include "../../training/generated/BoundaryEdge11to5Trained.inc"
static_assert(sizeof(kTrainedEdge11to5) / sizeof(kTrainedEdge11to5[0]) == ML_WEIGHTS_EDGE_11TO5);
#endif
// Block-quality tables trained on labelled generated images; always built,
// so the benchmark can compare them with the stand-ins in one run.
#include "../../training/generated/BlockQtyRE528Trained.inc"
#include "../../training/generated/BlockQtyRO616Trained.inc"
#include "../../training/generated/BlockQtyCropTrained.inc"
static_assert(sizeof(kTrainedBlockQtyRE528) / sizeof(kTrainedBlockQtyRE528[0]) == ML_WEIGHTS_QTY_16);
static_assert(sizeof(kTrainedBlockQtyRO616) / sizeof(kTrainedBlockQtyRO616[0]) == ML_WEIGHTS_QTY_RO616_16);
static_assert(sizeof(kTrainedBlockQtyCrop) / sizeof(kTrainedBlockQtyCrop[0]) == ML_WEIGHTS_QTY_RO616_16);
// The descriptor trained on corresponding patches of generated impression
// pairs; always built, like the block-quality tables.
#include "../../training/generated/DescriptorTrained.inc"
static_assert(sizeof(kTrainedDescriptor) / sizeof(kTrainedDescriptor[0]) == ML_WEIGHTS_DESCRIPTOR);
#ifdef KVALG_TRAINED_MATCH_PREDICT
// The type-29 match-prediction table trained on generated fingerprints.
#include "../../training/generated/MatchPredictTrained.inc"
static_assert(sizeof(kTrainedMatchPredict) / sizeof(kTrainedMatchPredict[0]) == ML_WEIGHTS_MATCH_RE528_5CH);
#endif

constexpr auto kEdge = buildEdge();
constexpr auto kEdge7to3 = buildEdge7to3();
constexpr auto kEdge11to5 = buildEdge11to5();
constexpr auto kDescriptor = buildDescriptor();
constexpr auto kQty16 = buildQty16();
constexpr auto kQtyRO616 = buildQtyRO616();
constexpr auto kMatch = buildMatch();

// Each layout fills its table exactly, and each table has the byte size the
// model was trained with.
static_assert(kEdge.used() == ML_WEIGHTS_EDGE && ML_WEIGHTS_EDGE * 4 == 20356);
static_assert(kEdge7to3.used() == ML_WEIGHTS_EDGE_7TO3 && ML_WEIGHTS_EDGE_7TO3 * 4 == 12404);
static_assert(kEdge11to5.used() == ML_WEIGHTS_EDGE_11TO5 && ML_WEIGHTS_EDGE_11TO5 * 4 == 22564);
static_assert(kDescriptor.used() == ML_WEIGHTS_DESCRIPTOR && ML_WEIGHTS_DESCRIPTOR * 4 == 134256);
static_assert(kQty16.used() == ML_WEIGHTS_QTY_16 && ML_WEIGHTS_QTY_16 * 4 == 18252);
static_assert(kQtyRO616.used() == ML_WEIGHTS_QTY_RO616_16 && ML_WEIGHTS_QTY_RO616_16 * 4 == 9552);
static_assert(kMatch.used() == ML_WEIGHTS_MATCH_RE528_5CH && ML_WEIGHTS_MATCH_RE528_5CH * 4 == 29816);

template <typename B>
constexpr ml_weight_table handle(const B &b)
{
    return ml_weight_table{b.values().data(), b.values().size()};
}

}  // namespace

const ml_weight_table kStandInBlockQtyRE528 = handle(kQty16);
const ml_weight_table kStandInBlockQtyRO616 = handle(kQtyRO616);
const ml_weight_table kStandInBlockQtyRE528RO616 = handle(kQtyRO616);
const ml_weight_table kTrainedBlockQtyRE528Table = {kTrainedBlockQtyRE528, ML_WEIGHTS_QTY_16};
const ml_weight_table kTrainedBlockQtyRO616Table = {kTrainedBlockQtyRO616, ML_WEIGHTS_QTY_RO616_16};
const ml_weight_table kTrainedBlockQtyRE528RO616Table = {kTrainedBlockQtyCrop, ML_WEIGHTS_QTY_RO616_16};
const ml_weight_table kStandInEdge7to3 = handle(kEdge7to3);
const ml_weight_table kStandInEdge11to5 = handle(kEdge11to5);
const ml_weight_table kStandInDescriptor = handle(kDescriptor);
const ml_weight_table kTrainedDescriptorTable = {kTrainedDescriptor, ML_WEIGHTS_DESCRIPTOR};

}  // namespace weights

extern "C" {

const ml_weight_table VGG_WEIGHT_RE528_PREDICT_BOUNDARY = weights::handle(weights::kEdge);
#ifdef KVALG_TRAINED_BOUNDARY
const ml_weight_table VGG_WEIGHT_RE528_PREDICT_BOUNDARY_7to3 = {weights::kTrainedEdge7to3, ML_WEIGHTS_EDGE_7TO3};
#else
const ml_weight_table VGG_WEIGHT_RE528_PREDICT_BOUNDARY_7to3 = weights::handle(weights::kEdge7to3);
#endif
#ifdef KVALG_TRAINED_BOUNDARY_11TO5
const ml_weight_table VGG_WEIGHT_ZE617_PREDICT_BOUNDARY_11to5 = {weights::kTrainedEdge11to5, ML_WEIGHTS_EDGE_11TO5};
#else
const ml_weight_table VGG_WEIGHT_ZE617_PREDICT_BOUNDARY_11to5 = weights::handle(weights::kEdge11to5);
#endif
#ifdef KVALG_TRAINED_DESCRIPTOR
const ml_weight_table VGG_WEIGHT_RE528_PREDICT_DESCRIPTOR = {weights::kTrainedDescriptor, ML_WEIGHTS_DESCRIPTOR};
#else
const ml_weight_table VGG_WEIGHT_RE528_PREDICT_DESCRIPTOR = weights::handle(weights::kDescriptor);
#endif
#ifdef KVALG_TRAINED_QUALITY
const ml_weight_table VGG_WEIGHT_BLOCK_QTY_RE528 = {weights::kTrainedBlockQtyRE528, ML_WEIGHTS_QTY_16};
const ml_weight_table VGG_WEIGHT_BLOCK_QTY_RO616 = {weights::kTrainedBlockQtyRO616, ML_WEIGHTS_QTY_RO616_16};
// The block quality of the central crop runs the variant network with a
// table of its own, trained on central crops.
const ml_weight_table VGG_WEIGHT_BLOCK_QTY_RE528_RO616 = {weights::kTrainedBlockQtyCrop, ML_WEIGHTS_QTY_RO616_16};
#else
const ml_weight_table VGG_WEIGHT_BLOCK_QTY_RE528 = weights::handle(weights::kQty16);
const ml_weight_table VGG_WEIGHT_BLOCK_QTY_RO616 = weights::handle(weights::kQtyRO616);
// The block quality of the central crop runs the variant network with a
// table of its own; the stand-in grades like the one above.
const ml_weight_table VGG_WEIGHT_BLOCK_QTY_RE528_RO616 = weights::handle(weights::kQtyRO616);
#endif
#ifdef KVALG_TRAINED_MATCH_PREDICT
const ml_weight_table WGT_IMAGE_MATCH_PREDICT = {weights::kTrainedMatchPredict, ML_WEIGHTS_MATCH_RE528_5CH};
#else
const ml_weight_table WGT_IMAGE_MATCH_PREDICT = weights::handle(weights::kMatch);
#endif

}
