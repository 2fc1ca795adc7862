// The model entry points with the weight tables we supply.
#include "base/G3Image.h"
#include "base/KSAlloc.h"
#include "models/BlockQualityModels.h"
#include "models/DescriptorModel.h"
#include "models/EdgeModels.h"
#include "models/MatchModels.h"
#include "nets/NetworkDefs.h"
#include "weights/TableBuilder.h"
#include "weights/WeightTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

struct Free {
    void operator()(void *p) const { KSFree(p); }
};

std::unique_ptr<int32_t, Free> workArea(size_t bytes)
{
    return std::unique_ptr<int32_t, Free>(static_cast<int32_t *>(KSCAlloc(1, bytes)));
}

Bytes texture(int w, int h, unsigned seed)
{
    std::mt19937 gen(seed);
    Bytes b(size_t(w) * size_t(h));
    for (auto &v : b)
        v = uint8_t(gen() % 256);
    return b;
}

struct EdgeCase {
    const char *name;
    int code;
    int w, h;
};

using EdgeFn = int (*)(const uint8_t *, uint8_t *, int *, int *, int, int, const ml_weight_table *, int32_t *);

class EdgeExtensionTest : public ::testing::TestWithParam<EdgeCase> {};

// With the hand-built tables every new pixel repeats the nearest real pixel
// of its line; corners repeat the nearest predicted row.
TEST_P(EdgeExtensionTest, NewLinesCopyTheNearestRealLine)
{
    const auto c = GetParam();
    const int cols = c.code / 10, rows = c.code % 10;
    EdgeFn fn = MLgenerate_edge;
    const ml_weight_table *table = &VGG_WEIGHT_RE528_PREDICT_BOUNDARY;
    size_t workBytes = ML_EDGE_WORK_BYTES;
    if (cols == 5 || rows == 5) {
        fn = MLgenerate_edge_11to5;
        table = &VGG_WEIGHT_ZE617_PREDICT_BOUNDARY_11to5;
        workBytes = ML_EDGE_11TO5_WORK_BYTES;
    } else if (cols == 3 || rows == 3) {
        fn = MLgenerate_edge_7to3;
        table = &VGG_WEIGHT_RE528_PREDICT_BOUNDARY_7to3;
    }
    const Bytes src = texture(c.w, c.h, 99);
    const int dw = c.w + 2 * cols, dh = c.h + 2 * rows;
    Bytes dst(size_t(dw) * size_t(dh), 0);
    auto work = workArea(workBytes);
    int w = c.w, h = c.h;
    ASSERT_EQ(fn(src.data(), dst.data(), &w, &h, rows, cols, table, work.get()), 0);
    EXPECT_EQ(w, dw);
    EXPECT_EQ(h, dh);
    for (int y = 0; y < dh; ++y)
        for (int x = 0; x < dw; ++x) {
            const int sy = std::min(std::max(y - rows, 0), c.h - 1);
            const int sx = std::min(std::max(x - cols, 0), c.w - 1);
            ASSERT_EQ(dst[size_t(y * dw + x)], src[size_t(sy * c.w + sx)]) << "x " << x << " y " << y;
        }
}

INSTANTIATE_TEST_SUITE_P(Codes, EdgeExtensionTest,
                         ::testing::Values(EdgeCase{"rows3_120x25", 3, 120, 25}, EdgeCase{"code33", 33, 40, 30},
                                           EdgeCase{"code55", 55, 60, 40}, EdgeCase{"code2", 2, 30, 20},
                                           EdgeCase{"code22", 22, 30, 20}, EdgeCase{"code44", 44, 24, 18}),
                         [](const auto &info) { return std::string(info.param.name); });

// Tables whose new line j (0 next to the image) repeats a line further in:
// general model: the line two further in (so from the third run on a
// predicted line); 7-to-3: inner line 4 - j; 11-to-5: inner line 7 - j
// (inner line 0 is the edge line).
std::vector<int32_t> reflectingGeneral()
{
    auto b = std::make_unique<weights::TableBuilder<ML_WEIGHTS_EDGE>>();
    b->tap(b->conv(1, 16), 0, 0, weights::Centre, weights::kOne);
    b->tap(b->conv(16, 32), 0, 0, weights::Bottom, weights::kOne);  // input row 3 of the five
    b->tap(b->conv(32, 1), 0, 0, weights::Centre, weights::kOne);
    return std::vector<int32_t>(b->values().begin(), b->values().end());
}

std::vector<int32_t> reflecting7to3()
{
    auto b = std::make_unique<weights::TableBuilder<ML_WEIGHTS_EDGE_7TO3>>();
    b->tap(b->conv(1, 4), 0, 0, weights::Centre, weights::kOne);
    b->tap(b->conv(4, 8), 0, 0, weights::Right, weights::kOne);  // valid: one row down, two columns on
    b->tap(b->conv(8, 12), 0, 0, weights::Centre, weights::kOne);
    b->tap(b->conv(12, 16), 0, 0, weights::Left, weights::kOne);  // valid: one row down
    b->tap(b->conv(16, 1), 0, 0, weights::Centre, weights::kOne);
    return std::vector<int32_t>(b->values().begin(), b->values().end());
}

std::vector<int32_t> reflecting11to5()
{
    auto b = std::make_unique<weights::TableBuilder<ML_WEIGHTS_EDGE_11TO5>>();
    const int32_t taps[7] = {weights::Centre, weights::Right, weights::Centre, weights::Centre,
                             weights::Centre, weights::Left,  weights::Centre};
    const int widths[8] = {1, 4, 8, 12, 16, 12, 8, 1};
    for (int l = 0; l < 7; ++l)
        b->tap(b->conv(widths[l], widths[l + 1]), 0, 0, taps[l], weights::kOne);
    return std::vector<int32_t>(b->values().begin(), b->values().end());
}

// The extended image by the rule: rows first (both sides), then columns over
// the new height; `from(j)` is the inner line that new line j repeats.
Bytes reflected(const Bytes &src, int w, int h, int m, int n, int (*from)(int))
{
    const int dw = w + 2 * n, dh = h + 2 * m;
    Bytes d(size_t(dw) * size_t(dh), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            d[size_t((m + y) * dw + n + x)] = src[size_t(y * w + x)];
    for (int x = n; x < n + w; ++x)
        for (int j = 0; j < m; ++j) {
            d[size_t((m - 1 - j) * dw + x)] = d[size_t((m + from(j)) * dw + x)];
            d[size_t((m + h + j) * dw + x)] = d[size_t((m + h - 1 - from(j)) * dw + x)];
        }
    for (int y = 0; y < dh; ++y)
        for (int j = 0; j < n; ++j) {
            d[size_t(y * dw + n - 1 - j)] = d[size_t(y * dw + n + from(j))];
            d[size_t(y * dw + n + w + j)] = d[size_t(y * dw + n + w - 1 - from(j))];
        }
    return d;
}

TEST(EdgeExtensionOrder, NewLinesFollowTheLinesFurtherIn)
{
    const auto general = reflectingGeneral(), seven = reflecting7to3(), eleven = reflecting11to5();
    const struct {
        const char *name;
        EdgeFn fn;
        const std::vector<int32_t> *table;
        size_t workBytes;
        int code, w, h;
        int (*from)(int);
    } cases[] = {
        {"general4", MLgenerate_edge, &general, ML_EDGE_WORK_BYTES, 4, 30, 20, [](int j) { return 1 - j; }},
        {"general33", MLgenerate_edge, &general, ML_EDGE_WORK_BYTES, 33, 30, 20, [](int j) { return 1 - j; }},
        {"7to3", MLgenerate_edge_7to3, &seven, ML_EDGE_WORK_BYTES, 33, 30, 20, [](int j) { return 4 - j; }},
        {"11to5", MLgenerate_edge_11to5, &eleven, ML_EDGE_11TO5_WORK_BYTES, 55, 30, 20, [](int j) { return 7 - j; }},
    };
    for (const auto &c : cases) {
        const int n = c.code / 10, m = c.code % 10;
        const Bytes src = texture(c.w, c.h, 17);
        Bytes dst(size_t(c.w + 2 * n) * size_t(c.h + 2 * m), 0);
        auto work = workArea(c.workBytes);
        const ml_weight_table table{c.table->data(), c.table->size()};
        int w = c.w, h = c.h;
        ASSERT_EQ(c.fn(src.data(), dst.data(), &w, &h, m, n, &table, work.get()), 0) << c.name;
        EXPECT_EQ(w, c.w + 2 * n) << c.name;
        EXPECT_EQ(h, c.h + 2 * m) << c.name;
        EXPECT_EQ(dst, reflected(src, c.w, c.h, m, n, c.from)) << c.name;
    }
}

TEST(EdgeExtensionRefusals, LongestLineTheWorkAreaHolds)
{
    // Rows only: the line is the image width. 182, 407 and 225 pixels fit the
    // 245,760- and 491,520-byte work areas; one more does not.
    const struct {
        EdgeFn fn;
        const ml_weight_table *table;
        size_t workBytes;
        int rows, longest;
    } cases[] = {
        {MLgenerate_edge, &VGG_WEIGHT_RE528_PREDICT_BOUNDARY, ML_EDGE_WORK_BYTES, 1, 182},
        {MLgenerate_edge_7to3, &VGG_WEIGHT_RE528_PREDICT_BOUNDARY_7to3, ML_EDGE_WORK_BYTES, 3, 407},
        {MLgenerate_edge_11to5, &VGG_WEIGHT_ZE617_PREDICT_BOUNDARY_11to5, ML_EDGE_11TO5_WORK_BYTES, 5, 225},
    };
    for (const auto &c : cases)
        for (int len : {c.longest, c.longest + 1}) {
            const Bytes src(size_t(len) * 12, 9);
            Bytes dst(size_t(len) * size_t(12 + 2 * c.rows), 0);
            auto work = workArea(c.workBytes);
            int w = len, h = 12;
            EXPECT_EQ(c.fn(src.data(), dst.data(), &w, &h, c.rows, 0, c.table, work.get()),
                      len == c.longest ? 0 : ML_ERR_PARAM)
                << len;
        }
    // The general model adds at most 4 lines per side.
    const Bytes src(30 * 20, 9);
    Bytes dst(40 * 30, 0);
    auto work = workArea(ML_EDGE_WORK_BYTES);
    int w = 30, h = 20;
    EXPECT_EQ(MLgenerate_edge(src.data(), dst.data(), &w, &h, 5, 0, &VGG_WEIGHT_RE528_PREDICT_BOUNDARY, work.get()),
              ML_ERR_PARAM);
    EXPECT_EQ(MLgenerate_edge(src.data(), dst.data(), &w, &h, 0, 5, &VGG_WEIGHT_RE528_PREDICT_BOUNDARY, work.get()),
              ML_ERR_PARAM);
}

TEST(EdgeExtensionRefusals, WrongTableOrCountsLeaveSizes)
{
    const Bytes src = texture(120, 25, 1);
    Bytes dst(126 * 31, 0);
    auto work = workArea(ML_EDGE_WORK_BYTES);
    int w = 120, h = 25;
    const ml_weight_table shortTable{VGG_WEIGHT_RE528_PREDICT_BOUNDARY_7to3.values, ML_WEIGHTS_EDGE_7TO3 - 1};
    EXPECT_EQ(MLgenerate_edge_7to3(src.data(), dst.data(), &w, &h, 3, 0, &shortTable, work.get()), ML_ERR_WEIGHTS);
    EXPECT_EQ(MLgenerate_edge_7to3(src.data(), dst.data(), &w, &h, 3, 0, &VGG_WEIGHT_RE528_PREDICT_BOUNDARY,
                                   work.get()),
              ML_ERR_WEIGHTS);
    EXPECT_EQ(MLgenerate_edge_7to3(src.data(), dst.data(), &w, &h, 2, 0, &VGG_WEIGHT_RE528_PREDICT_BOUNDARY_7to3,
                                   work.get()),
              ML_ERR_PARAM);
    // A line longer than the documented work area holds is refused.
    std::vector<uint8_t> wide(200 * 25, 0), wideDst(200 * 31, 0);
    int ww = 200, wh = 25;
    EXPECT_EQ(MLgenerate_edge(wide.data(), wideDst.data(), &ww, &wh, 3, 0, &VGG_WEIGHT_RE528_PREDICT_BOUNDARY,
                              work.get()),
              ML_ERR_PARAM);
    EXPECT_EQ(w, 120);
    EXPECT_EQ(h, 25);
    EXPECT_EQ(ww, 200);
}

TEST(DescriptorModelTest, BitsAreOredAndReusedAreaGivesSameResult)
{
    std::unique_ptr<uint8_t, Free> work(MLdescriptor_init());
    ASSERT_NE(work, nullptr);
    const Bytes a = texture(18, 18, 3), b = texture(18, 18, 4);
    uint8_t da[16] = {}, db[16] = {}, again[16] = {};
    ASSERT_EQ(IMLDescriptor_ZE617_18x18(a.data(), 18, &VGG_WEIGHT_RE528_PREDICT_DESCRIPTOR, da, work.get()), 0);
    ASSERT_EQ(IMLDescriptor_ZE617_18x18(b.data(), 18, &VGG_WEIGHT_RE528_PREDICT_DESCRIPTOR, db, work.get()), 0);
    ASSERT_EQ(IMLDescriptor_ZE617_18x18(a.data(), 18, &VGG_WEIGHT_RE528_PREDICT_DESCRIPTOR, again, work.get()), 0);
    EXPECT_EQ(0, std::memcmp(da, again, 16));
    EXPECT_NE(0, std::memcmp(da, db, 16));  // the projection tells textures apart
    uint8_t preset[16];
    std::memset(preset, 0xFF, 16);
    MLdescriptor_36(b.data(), 18, &VGG_WEIGHT_RE528_PREDICT_DESCRIPTOR, preset, work.get());
    for (uint8_t v : preset)
        EXPECT_EQ(v, 0xFF);
    uint8_t untouched[16] = {};
    EXPECT_EQ(MLdescriptor_36(a.data(), 16, &VGG_WEIGHT_RE528_PREDICT_DESCRIPTOR, untouched, work.get()),
              ML_ERR_PARAM);
    EXPECT_EQ(MLdescriptor_36(a.data(), 18, &WGT_IMAGE_MATCH_PREDICT, untouched, work.get()), ML_ERR_WEIGHTS);
    for (uint8_t v : untouched)
        EXPECT_EQ(v, 0);
}

TEST(DescriptorModelTest, UniformPatchLaplacian)
{
    std::unique_ptr<uint8_t, Free> work(MLdescriptor_init());
    const Bytes patch(18 * 18, 50);
    uint8_t d[16] = {};
    MLdescriptor_36(patch.data(), 18, &VGG_WEIGHT_RE528_PREDICT_DESCRIPTOR, d, work.get());
    const int32_t *plane1 = reinterpret_cast<const int32_t *>(work.get()) + 400;
    EXPECT_EQ(plane1[1 * 20 + 1], -100);   // corner
    EXPECT_EQ(plane1[1 * 20 + 5], -50);    // edge
    EXPECT_EQ(plane1[9 * 20 + 9], 0);      // inside
    EXPECT_EQ(plane1[0], 0);               // border stays 0
}

TEST(BlockQualityModelTest, HandBuiltTableGradesEveryBlockUsable)
{
    // The hand-built tables grade every block class 2, so the grader's
    // record and score can be told in advance.
    const Bytes img = texture(120, 32, 5);
    ml_blocks_result rec;
    std::memset(&rec, 0xAB, sizeof rec);
    EXPECT_EQ(MLfinger_detect_three_type_16(img.data(), 120, 32, 7, 2, &weights::kStandInBlockQtyRE528, &rec), 100);
    EXPECT_EQ(rec.count, 14);
    EXPECT_EQ(rec.percentage, 100);
    EXPECT_EQ(rec.classes[13], 2);
    EXPECT_EQ(rec.classes[14], 0);
    ml_blocks_result rec616;
    EXPECT_EQ(MLfinger_detect_three_type_616_16(img.data(), 120, 32, 120 / 16 + 1, 32 / 16 + 1,
                                                &weights::kStandInBlockQtyRO616, &rec616),
              100);
    EXPECT_EQ(rec616.count, 24);
    EXPECT_EQ(rec616.percentage, 100);
    EXPECT_EQ(rec616.offsets[1], 14);  // overlapping blocks: step 15,213 / 1024
}

TEST(BlockQualityModelTest, CentralCropTableFitsTheVariantNetwork)
{
    // The central-crop quality: a 108 x 21 crop in 7 x 2 blocks.
    const Bytes img = texture(108, 21, 9);
    ml_blocks_result rec;
    EXPECT_EQ(VGG_WEIGHT_BLOCK_QTY_RE528_RO616.count, size_t(ML_WEIGHTS_QTY_RO616_16));
    EXPECT_EQ(MLfinger_detect_three_type_616_16(img.data(), 108, 21, 7, 2, &weights::kStandInBlockQtyRE528RO616, &rec),
              100);
    EXPECT_EQ(rec.count, 14);
    EXPECT_EQ(rec.percentage, 100);
}

TEST(BlockQualityModelTest, BrightClassZeroBlocksBecomeClassFour)
{
    // An all-zero table gives equal outputs, that is class 0 for every block.
    std::vector<int32_t> zeros(ML_WEIGHTS_QTY_16, 0);
    const ml_weight_table table{zeros.data(), zeros.size()};
    Bytes img(160 * 16, 100);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x)
            img[size_t(y * 160 + x)] = 200;  // blocks 0 and 1 are bright
    ml_blocks_result rec;
    EXPECT_EQ(MLfinger_detect_three_type_16(img.data(), 160, 16, 10, 1, &table, &rec), 0);
    EXPECT_EQ(rec.classes[0], 4);
    EXPECT_EQ(rec.classes[1], 4);
    EXPECT_EQ(rec.classes[2], 0);
    EXPECT_EQ(rec.percentage, 80);
}

TEST(BlockQualityModelTest, BrightBlockBoundaryIsThirtyGreyLevelsAboveTheMean)
{
    // Two blocks of 100 and 160: the mean block sum is 33,280 and the bright
    // one is exactly 7,680 above it, so it stays class 0; one more grey level
    // in one pixel makes it class 4.
    std::vector<int32_t> zeros(ML_WEIGHTS_QTY_16, 0);
    const ml_weight_table table{zeros.data(), zeros.size()};
    Bytes img(32 * 16, 100);
    for (int y = 0; y < 16; ++y)
        for (int x = 16; x < 32; ++x)
            img[size_t(y * 32 + x)] = 160;
    ml_blocks_result rec;
    EXPECT_EQ(MLfinger_detect_three_type_16(img.data(), 32, 16, 2, 1, &table, &rec), 0);
    EXPECT_EQ(rec.classes[1], 0);
    EXPECT_EQ(rec.percentage, 100);
    img[16] = 161;
    EXPECT_EQ(MLfinger_detect_three_type_16(img.data(), 32, 16, 2, 1, &table, &rec), 0);
    EXPECT_EQ(rec.classes[1], 4);
    EXPECT_EQ(rec.percentage, 50);
}

TEST(BlockQualityModelTest, ClassFourLeavesScoreAndPercentage)
{
    // Class from the block's top-left 4 x 4 value a: 20 -> class 0,
    // 220 -> class 2, 98 -> class 1; the rest of the block sets its sum.
    auto b = std::make_unique<weights::TableBuilder<ML_WEIGHTS_QTY_16>>();
    b->tap(b->conv(1, 4), 0, 0, weights::Centre, weights::kOne);
    b->tap(b->conv(4, 8), 0, 0, weights::Centre, weights::kOne);
    b->weight(b->fc(128, 32), 0, 0, weights::kOne);
    const auto f = b->fc(32, 3);
    b->weight(f, 0, 0, -weights::kOne);  // output 0 = 100 - a
    b->bias(f, 0, 100 * 256);
    b->bias(f, 1, 5 * 256);             // output 1 = 5
    b->weight(f, 2, 0, weights::kOne);  // output 2 = a - 150
    b->bias(f, 2, -150 * 256);
    ASSERT_EQ(b->used(), size_t(ML_WEIGHTS_QTY_16));
    const std::vector<int32_t> t(b->values().begin(), b->values().end());
    const ml_weight_table table{t.data(), t.size()};
    // Blocks: bright class 0 (-> 4), bright class 2 (stays 2), class 1; twice.
    const uint8_t topLeft[6] = {20, 220, 98, 20, 220, 98}, rest[6] = {250, 250, 98, 250, 250, 98};
    Bytes img(96 * 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 96; ++x)
            img[size_t(y * 96 + x)] = (y < 4 && x % 16 < 4) ? topLeft[x / 16] : rest[x / 16];
    ml_blocks_result rec;
    // 25 x (4 + 1 + 4 + 1) / 4 blocks that are not class 4; 4 of 6 usable.
    EXPECT_EQ(MLfinger_detect_three_type_16(img.data(), 96, 16, 6, 1, &table, &rec), 62);
    EXPECT_EQ(rec.percentage, 66);
    const uint8_t classes[6] = {4, 2, 1, 4, 2, 1};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(rec.classes[i], classes[i]) << i;
}

// The four-class quality table: logit k = bias k (1/256) plus, for class 3,
// slope3 times the block's top-left pixel (carried by centre taps of 1.0).
std::vector<int32_t> qty616Logits(const int32_t (&logits)[4], int32_t slope3 = 0)
{
    auto b = std::make_unique<weights::TableBuilder<ML_WEIGHTS_QTY_RO616_16>>();
    b->tap(b->conv(1, 4), 0, 0, weights::Centre, weights::kOne);
    b->tap(b->conv(4, 8), 0, 0, weights::Centre, weights::kOne);
    const auto f = b->fc(512, 4);
    b->weight(f, 3, 0, slope3 * weights::kOne);
    for (int k = 0; k < 4; ++k)
        b->bias(f, k, logits[k] * 256);
    EXPECT_EQ(b->used(), size_t(ML_WEIGHTS_QTY_RO616_16));
    return std::vector<int32_t>(b->values().begin(), b->values().end());
}

TEST(BlockQualityModelTest, RO616LevelsFollowTheClassPercentages)
{
    // One 16 x 16 block, so the score is 25 x its level. Logits of -8192
    // leave a class 0 %; the percentages of the others follow from the
    // logit gaps (e.g. a gap of 164 gives 65.5 %, 175 gives 66.5 %).
    const int32_t off = -8192;
    struct {
        const char *what;
        int32_t logits[4];
        int cls, score, percentage;
    } const cases[] = {
        {"P1 65: level 1", {0, 164, off, off}, 1, 25, 100},
        {"P1 66: level 2", {0, 175, off, off}, 1, 50, 100},
        {"P2 60: level 3", {0, off, 109, off}, 2, 75, 100},
        {"P2 61: level 4", {0, off, 120, off}, 2, 100, 100},
        {"P1 = P2 keeps class 1", {0, 50, 50, off}, 1, 25, 100},
        {"P0 = P1 keeps class 0", {50, 50, off, off}, 0, 0, 100},
        {"P2 = P3 keeps class 2", {0, off, 50, 50}, 2, 75, 100},
        {"P3 above P2 above P0", {0, off, 50, 100}, 3, 0, 0},
        {"P3 above P0 alone", {0, off, off, 100}, 3, 0, 0},
        {"P0 alone", {100, off, off, off}, 0, 0, 100},
    };
    const Bytes img(16 * 16, 0);
    for (const auto &c : cases) {
        const auto t = qty616Logits(c.logits);
        const ml_weight_table table{t.data(), t.size()};
        ml_blocks_result rec;
        EXPECT_EQ(MLfinger_detect_three_type_616_16(img.data(), 16, 16, 1, 1, &table, &rec), c.score) << c.what;
        EXPECT_EQ(rec.classes[0], c.cls) << c.what;
        EXPECT_EQ(rec.percentage, c.percentage) << c.what;
    }
}

TEST(BlockQualityModelTest, RO616ClassThreeBlockCountsInTheDivisor)
{
    // Dark block: P1 = P3 = 50, class 1, level 1. Bright block (200): class 3
    // takes all, adds no level but still counts among the blocks.
    const int32_t logits[4] = {-8192, 0, -8192, 0};
    const auto t = qty616Logits(logits, 40);
    const ml_weight_table table{t.data(), t.size()};
    Bytes img(32 * 16, 0);
    for (int y = 0; y < 16; ++y)
        for (int x = 16; x < 32; ++x)
            img[size_t(y * 32 + x)] = 200;
    ml_blocks_result rec;
    EXPECT_EQ(MLfinger_detect_three_type_616_16(img.data(), 32, 16, 2, 1, &table, &rec), 25 * 1 / 2);
    EXPECT_EQ(rec.count, 2);
    EXPECT_EQ(rec.classes[0], 1);
    EXPECT_EQ(rec.classes[1], 3);
    EXPECT_EQ(rec.percentage, 50);
    EXPECT_EQ(rec.offsets[1], 16);
    // Without a record the score is still returned.
    EXPECT_EQ(MLfinger_detect_three_type_616_16(img.data(), 32, 16, 2, 1, &table, nullptr), 12);

    // Only block pixel (0, 2) bright: it lies outside pooled cell (0, 0), so
    // the block stays class 1.
    Bytes one(16 * 16, 0);
    one[2] = 200;
    EXPECT_EQ(MLfinger_detect_three_type_616_16(one.data(), 16, 16, 1, 1, &table, &rec), 25);
    EXPECT_EQ(rec.classes[0], 1);
}

TEST(BlockQualityModelTest, RO616ScratchIsClearedForEachBlock)
{
    // conv2 output 1 copies pooled (0, 0); output 0 reads the pooled map's
    // top border above it, which is 0 when the scratch is clear. Class 3
    // follows output 0, so every block is class 1 (P1 = P3 = 50).
    auto b = std::make_unique<weights::TableBuilder<ML_WEIGHTS_QTY_RO616_16>>();
    b->tap(b->conv(1, 4), 0, 0, weights::Centre, weights::kOne);
    const auto c2 = b->conv(4, 8);
    b->tap(c2, 0, 0, weights::Top, weights::kOne);
    b->tap(c2, 1, 0, weights::Centre, weights::kOne);
    const auto f = b->fc(512, 4);
    b->weight(f, 3, 0, 40 * weights::kOne);
    b->bias(f, 0, -8192 * 256);
    b->bias(f, 2, -8192 * 256);
    ASSERT_EQ(b->used(), size_t(ML_WEIGHTS_QTY_RO616_16));
    const std::vector<int32_t> t(b->values().begin(), b->values().end());
    const ml_weight_table table{t.data(), t.size()};
    Bytes img(32 * 16, 0);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            img[size_t(y * 32 + x)] = 200;  // the first block bright
    ml_blocks_result rec;
    EXPECT_EQ(MLfinger_detect_three_type_616_16(img.data(), 32, 16, 2, 1, &table, &rec), 25);
    EXPECT_EQ(rec.classes[0], 1);
    EXPECT_EQ(rec.classes[1], 1);
}

// The offsets of a grid of 16-pixel blocks on a blank image.
std::vector<uint16_t> blockOffsets(int width, int height, int columns, int rows)
{
    const Bytes img(size_t(width * height), 0);
    const ml_block_grid g{img.data(), width, height, columns, rows, 16};
    std::vector<uint16_t> off(size_t(columns * rows));
    ml_blocks_info(&g, off.data());
    return off;
}

TEST(BlockPlacementTest, OverlappingBlocksOn120Pixels)
{
    EXPECT_EQ(blockOffsets(120, 16, 8, 1), (std::vector<uint16_t>{0, 14, 29, 44, 59, 74, 89, 103}));
}

TEST(BlockPlacementTest, GapsBeforeBetweenAndAfterTheBlocks)
{
    // 4 blocks of 16 across 100 pixels: gap 36 x 1024 / 5 = 7,372, step
    // 23,756, so x = 7, 30, 53, 76; 2 rows across 40: gap 2,730, y = 2, 21.
    EXPECT_EQ(blockOffsets(100, 40, 4, 2),
              (std::vector<uint16_t>{207, 230, 253, 276, 2107, 2130, 2153, 2176}));
}

TEST(BlockPlacementTest, SampledBlocksAndTheWholeImageCase)
{
    Bytes img(32 * 16);
    for (size_t i = 0; i < img.size(); ++i)
        img[i] = uint8_t(i % 251);
    std::vector<int32_t> blocks(2 * 256, -1);
    uint16_t off[2] = {9, 9};
    const ml_block_grid two{img.data(), 32, 16, 2, 1, 16};
    EXPECT_EQ(ml_vgg_sample_blocks(&two, blocks.data(), off), 2);  // the side equals only the height
    EXPECT_EQ(off[1], 16);
    EXPECT_EQ(blocks[256 + 17], img[size_t(32 + 17)]);  // block 1, row 1, column 1
    const ml_block_grid whole{img.data(), 16, 16, 1, 1, 16};
    uint16_t none = 9;
    EXPECT_EQ(ml_vgg_sample_blocks(&whole, blocks.data(), &none), 1);
    EXPECT_EQ(none, 9);
    EXPECT_EQ(blocks[255], img[255]);
}

struct DistCase {
    uint16_t d;
    int32_t plane0, plane1;
};

TEST(MatchCheckBlockTest, CellScaling)
{
    const DistCase cases[] = {{0, 0, 256},     {1, 1, 256},      {243, 128, 256},   {485, 255, 256},
                              {486, 256, 256}, {1000, 256, 256}, {0xFFFE, 256, 256}, {0xFFFF, 0, -256}};
    const uint16_t responses[] = {0, 15, 16, 8191, 100, 31, 32, 47};
    const uint8_t partial[] = {0, 1, 0, 1, 0, 1, 0, 1};
    const uint8_t uniq[] = {0, 9, 200, 255, 1, 2, 3, 4};
    uint16_t dist[8];
    for (int i = 0; i < 8; ++i)
        dist[i] = cases[i].d;
    std::unique_ptr<int32_t, Free> b(MLmatch_predict_gen_checkblock(dist, responses, partial, uniq, 8, 1, 5));
    ASSERT_NE(b, nullptr);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(b.get()[i], cases[i].plane0) << cases[i].d;
        EXPECT_EQ(b.get()[8 + i], cases[i].plane1) << cases[i].d;
        EXPECT_EQ(b.get()[16 + i], (responses[i] + 16) >> 5);
        EXPECT_EQ(b.get()[24 + i], partial[i] * 256);
        EXPECT_EQ(b.get()[32 + i], uniq[i]);
    }
    for (uint32_t d = 0; d <= 486; ++d) {
        uint16_t one = uint16_t(d), v = 0;
        std::unique_ptr<int32_t, Free> p(MLmatch_predict_gen_checkblock(&one, &v, nullptr, nullptr, 1, 1, 3));
        ASSERT_EQ(p.get()[0], int32_t((256 * d + 243) / 486));
    }
}

TEST(MatchModelTest, ZeroTableIsNeutralAndWrongGridIsRefused)
{
    // The supplied table may be trained; an all-zero one is neutral.
    const std::vector<int32_t> zeros(ML_WEIGHTS_MATCH_RE528_5CH, 0);
    const ml_weight_table zeroTable{zeros.data(), zeros.size()};
    const int w = 50, h = 10;
    uint16_t **dist = G3CAllocUShortImage(w, h);
    uint16_t **resp = G3CAllocUShortImage(w, h);
    uint8_t **part = G3CAllocByteImage(w, h);
    uint8_t **uniq = G3CAllocByteImage(w, h);
    for (int i = 0; i < w * h; ++i) {
        dist[0][i] = uint16_t(i % 7 == 0 ? 0xFFFF : i % 400);
        resp[0][i] = uint16_t(i * 13);
        uniq[0][i] = uint8_t(i);
    }
    const g3_match_maps maps{dist, resp, part, uniq};
    EXPECT_EQ(IMLmatch_predict_RE528_50x10(&maps, w, h, &zeroTable), 0);
    EXPECT_EQ(IMLmatch_predict_RE528_50x10(&maps, 49, 10, &WGT_IMAGE_MATCH_PREDICT), 0);
    const g3_match_maps twoMaps{dist, resp, nullptr, nullptr};
    EXPECT_EQ(IMLmatch_predict_RE528_50x10(&twoMaps, w, h, &WGT_IMAGE_MATCH_PREDICT), 0);
    G3FreeImage(dist);
    G3FreeImage(resp);
    G3FreeImage(part);
    G3FreeImage(uniq);
}

}  // namespace
