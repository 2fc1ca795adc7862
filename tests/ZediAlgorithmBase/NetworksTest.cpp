// Network wiring and weight counts, proven with hand-designed weights.
#include "base/KSAlloc.h"
#include "models/DescriptorModel.h"
#include "nets/ImageUtil.h"
#include "nets/Matrix16.h"
#include "nets/NetworkDefs.h"
#include "nets/SoftmaxTables.h"
#include "base/G3Image.h"
#include "weights/WeightTables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace {

using Vec = std::vector<int32_t>;

// Runs a network on a table; returns a value the last weight influences.
using Runner = std::function<int(const ml_weight_table &, int32_t *observed)>;

// One network's table length and how to run it: the test fills a zeroed table of `count` values,
// puts `lastValue` in its final slot and expects the runner to report `expectedObserved`, which
// shows the final entry was read and reached the output.
struct CountCase {
    const char *name;
    size_t count;
    Runner run;
    int32_t lastValue;         // put into the table's last entry
    int32_t expectedObserved;  // what the network then shows
};

// Edge networks write predicted rows below the `rows` input rows, so the image gets ten spare
// rows. The observed pixel is column 3 of `outRow`, which lies inside the written rows of every
// case (row 5, rows 7..9, rows 11..15) and between their margins of 2, 2 and 3.
Runner edgeRunner(int (*net)(int32_t *, int, int, const ml_weight_table *, int32_t *), int rows, int outRow,
                  size_t workValues)
{
    // With every other weight zero the image content does not matter: the only nonzero entry,
    // 25600, is 100 in units of 1/256, so the observed pixel reads 100.
    return [=](const ml_weight_table &t, int32_t *observed) {
        const int w = 12;
        Vec image(size_t(w) * size_t(rows + 10), 0);
        Vec work(workValues, 0);
        const int rc = net(image.data(), w, rows, &t, work.data());
        *observed = image[size_t(outRow * w + 3)];
        return rc;
    };
}

// Match designs get `channels` planes of w × h, every value 7, and the runner hands the network's
// single result back as `observed`.
Runner matchRunner(int channels, int w, int h,
                   std::function<int(const int32_t *, const ml_weight_table *, int32_t *)> net)
{
    return [=](const ml_weight_table &t, int32_t *observed) {
        Vec in(size_t(channels * w * h), 7);
        return net(in.data(), &t, observed);
    };
}

std::vector<CountCase> countCases()
{
    std::vector<CountCase> c;
    c.push_back({"edge", ML_WEIGHTS_EDGE, edgeRunner(ml_vgg_generate_edge, 5, 5, 320 * 12), 25600, 100});
    c.push_back({"edge7to3", ML_WEIGHTS_EDGE_7TO3, edgeRunner(ml_vgg_generate_edge_7to3, 7, 8, 140 * 12), 25600, 100});
    c.push_back(
        {"edge11to5", ML_WEIGHTS_EDGE_11TO5, edgeRunner(ml_vgg_generate_edge_11to5, 11, 13, 509 * 12), 25600, 100});
    // The descriptor network reads its input from the start of the same byte work area it runs in.
    // Byte 127 of the output region reads 0 because the final entry, -1, is the bias of bit 127
    // (see the bit-order test below), while a zero output leaves a bit at 1. Non-negative results
    // are folded into 0 and negative error codes kept.
    c.push_back({"descriptor", ML_WEIGHTS_DESCRIPTOR,
                 [](const ml_weight_table &t, int32_t *observed) {
                     std::vector<uint8_t> work(ML_DESCRIPTOR_WORK_BYTES, 0);
                     const int rc = ml_vgg_descriptor_typical_2input_5layers(reinterpret_cast<int32_t *>(work.data()),
                                                                             18, 18, &t, work.data());
                     *observed = work[ML_DESCRIPTOR_OUT_OFFSET + 127];
                     return rc < 0 ? rc : 0;
                 },
                 -1, 0});
    // qty_16 returns a class index. The final entry is the bias of output 2, since the last layer
    // holds 3 × (32 + 1) = 99 values, so 256, one unit of 1/256, makes output 2 the largest and
    // the result 2.
    c.push_back({"qty16", ML_WEIGHTS_QTY_16,
                 [](const ml_weight_table &t, int32_t *observed) {
                     Vec block(256, 9);
                     const int rc = ml_vgg_inference_qty_16(block.data(), 16, 16, &t);
                     *observed = rc;
                     return rc < 0 ? rc : 0;
                 },
                 256, 2});
    // The final entry is the bias of output 3. A lead of 4096 units of 1/256 is the gap the
    // softmax test shows sending an output to 0, so the other three truncate to 0 and output 3
    // takes 100.
    c.push_back({"qtyRO616", ML_WEIGHTS_QTY_RO616_16,
                 [](const ml_weight_table &t, int32_t *observed) {
                     Vec plane(18 * 18, 0), work(ML_QTY_RO616_WORK_VALUES, 0);
                     int32_t pct[4] = {};
                     const int rc = ml_vgg_inference_qty_RE528_RO616_16(plane.data(), 16, 16, work.data(), &t, pct);
                     *observed = pct[3];
                     return rc;
                 },
                 4096 * 256, 100});
    // Adapts a network taking (input, w, h, table, result) to the runner's three-argument form by
    // fixing w and h.
    auto net5 = [](auto fn, int w, int h) {
        return [=](const int32_t *in, const ml_weight_table *t, int32_t *d) { return fn(in, w, h, t, d); };
    };
    // For every match design the final entry, 1280, is five units of 1/256, and the result reads
    // 5.
    c.push_back({"matchRE528", ML_WEIGHTS_MATCH_RE528_5CH,
                 matchRunner(5, 50, 10, net5(ml_inference_predict_RE528_50x10_5ch, 50, 10)), 1280, 5});
    // The RO616 and ZE617 designs take the channel count, so their table length comes from their
    // own count functions, here for 5 channels.
    c.push_back({"matchRO616", ml_inference_predict_RO616_weight_count(5),
                 matchRunner(5, 45, 8,
                             [](const int32_t *in, const ml_weight_table *t, int32_t *d) {
                                 return ml_inference_predict_RO616(in, 45, 8, 5, t, d);
                             }),
                 1280, 5});
    c.push_back({"matchZE617", ml_inference_predict_ZE617_weight_count(5),
                 matchRunner(5, 42, 9,
                             [](const int32_t *in, const ml_weight_table *t, int32_t *d) {
                                 return ml_inference_predict_ZE617(in, 42, 9, 5, t, d);
                             }),
                 1280, 5});
    c.push_back({"matchDU523", ML_WEIGHTS_MATCH_DU523_55X10,
                 matchRunner(3, 55, 10, net5(ml_inference_predict_DU523_55x10, 55, 10)), 1280, 5});
    c.push_back({"matchRA525", ML_WEIGHTS_MATCH_RA525_SCORE,
                 matchRunner(3, 50, 13, net5(ml_vgg_predict_RA525_score, 50, 13)), 1280, 5});
    c.push_back({"matchRA525_17", ML_WEIGHTS_MATCH_RA525_17X17,
                 matchRunner(3, 17, 17, net5(ml_vgg_predict_RA525_17x17, 17, 17)), 1280, 5});
    return c;
}

class WeightCountTest : public ::testing::TestWithParam<CountCase> {};

// The table is a heap block of exactly the stated length, so any read past it
// trips AddressSanitizer; the last value visibly reaches the output.
TEST_P(WeightCountTest, ConsumesExactlyItsTableAndRefusesOtherLengths)
{
    const auto &c = GetParam();
    std::vector<int32_t> values(c.count, 0);
    values.back() = c.lastValue;
    int32_t observed = -12345;
    ASSERT_EQ(c.run(ml_weight_table{values.data(), values.size()}, &observed), ML_OK);
    EXPECT_EQ(observed, c.expectedObserved);

    // A stated length one short (on the exact buffer), one long, and null data with the right
    // count must each be refused with ML_ERR_WEIGHTS.
    std::vector<int32_t> longer(c.count + 1, 0);
    EXPECT_EQ(c.run(ml_weight_table{values.data(), values.size() - 1}, &observed), ML_ERR_WEIGHTS);
    EXPECT_EQ(c.run(ml_weight_table{longer.data(), longer.size()}, &observed), ML_ERR_WEIGHTS);
    EXPECT_EQ(c.run(ml_weight_table{nullptr, c.count}, &observed), ML_ERR_WEIGHTS);
}

// Each instance is named after its case's `name`.
INSTANTIATE_TEST_SUITE_P(Networks, WeightCountTest, ::testing::ValuesIn(countCases()),
                         [](const auto &info) { return std::string(info.param.name); });

// The RO616 count grows by 36 per input channel, one 3 × 3 kernel for each of 4 first-layer
// outputs: 5 channels give 180 + 6762 = 6942. The 16 × 16 block design sums to 4563: 4 × (9 + 1) +
// 8 × (36 + 1) + 32 × (128 + 1) + 3 × (32 + 1) = 40 + 296 + 4128 + 99.
TEST(WeightCountTest, StatedCountsOfTheDesigns)
{
    EXPECT_EQ(ml_inference_predict_RO616_weight_count(5), 6942u);
    EXPECT_EQ(ml_inference_predict_ZE617_weight_count(5), 6430u);
    EXPECT_EQ(ml_inference_predict_RO616_weight_count(3), 36u * 3 + 6762);
    EXPECT_EQ(ml_vgg_inference_qty_16_weight_count(16, 16), 4563u);
}

// Match design wired to pass one input plane through to output 1: the result
// is the largest input value of one 4x4 region (two 2x2 poolings).
struct MatchWiring {
    const char *name;
    int channels, w, h;
    std::function<int(const int32_t *, const ml_weight_table *, int32_t *)> net;
};

class MatchWiringTest : public ::testing::TestWithParam<MatchWiring> {};

TEST_P(MatchWiringTest, PickOnePathFromLastPlane)
{
    const auto &m = GetParam();
    const int c = m.channels, w = m.w, h = m.h;
    // Two 2 × 2 poolings leave w/4 × h/4 cells of 8 channels. For RE528, 50 × 10 gives 12 × 2
    // cells and 192 flattened values.
    const int w4 = w / 2 / 2, h4 = h / 2 / 2, flat = w4 * h4 * 8;
    Vec t;
    // Appends a layer's oc × 9 × ic weights followed by its oc biases, all zero except output 0's
    // centre tap on input plane pickIn, set to 65536, which is 1.0 in units of 1/65536.
    auto conv = [&](int ic, int oc, int pickIn) {
        const size_t base = t.size();
        t.resize(base + size_t(oc * (9 * ic + 1)), 0);
        t[base + size_t(pickIn * 9 + 4)] = 65536;  // output 0 <- input pickIn, centre
    };
    // The first layer takes the last input plane, and every later layer carries channel 0 on
    // unchanged. Channel 0 of the last map is therefore the maximum of that plane over each 4 × 4
    // region.
    conv(c, 4, c - 1);
    conv(4, 4, 0);
    conv(4, 8, 0);
    conv(8, 8, 0);
    // Flattened index with channel fastest: (row × w4 + column) × 8 + channel. Pooled row 1,
    // column 2 covers input rows 4..7 and columns 8..11.
    const int region = (1 * w4 + 2) * 8;  // pooled (row 1, column 2), channel 0
    size_t base = t.size();
    // fc1 holds 32 × flat weights and then 32 biases. Output 1's bias is set to -50 units so that
    // the ReLU between the layers matters.
    t.resize(base + size_t(32 * (flat + 1)), 0);
    t[base + size_t(region)] = 65536;  // fc1 output 0
    t[base + size_t(32 * flat + 1)] = -50 * 256;  // fc1 output 1 is -50 until the ReLU
    base = t.size();
    // fc2 has 2 outputs of 32 weights plus 2 biases, 66 values, and index 32 starts output 1's
    // row.
    t.resize(base + 66, 0);
    t[base + 32] = 65536;       // fc2 output 1 <- fc1 output 0
    t[base + 32 + 1] = -65536;  // ... minus fc1 output 1, which the ReLU made 0

    Vec in(size_t(c * w * h), 0);
    auto at = [&](int p, int y, int x) -> int32_t & { return in[size_t(p * w * h + y * w + x)]; };
    // The background pattern stays below 40, so the region's maximum is the planted 77. The 99
    // sits in row 3, which pools into row 0. The 120 sits on a plane the first layer ignores, and
    // is left out when plane 0 is the only and picked plane.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            at(c - 1, y, x) = (y * 7 + x * 3) % 40;
    at(c - 1, 6, 9) = 77;     // inside rows 4..7, columns 8..11
    at(c - 1, 3, 9) = 99;     // just outside the region
    at(0, 5, 10) = c > 1 ? 120 : 0;  // another plane: ignored
    const ml_weight_table table{t.data(), t.size()};
    int32_t diff = 0;
    ASSERT_EQ(m.net(in.data(), &table, &diff), ML_OK);
    // Output 1 is fc1 output 0 (77) minus the rectified fc1 output 1 (0), and output 0 stays 0.
    // Without the ReLU the -50 would make it 77 + 50 = 127.
    EXPECT_EQ(diff, 77);
}

INSTANTIATE_TEST_SUITE_P(
    Designs, MatchWiringTest,
    ::testing::Values(
        MatchWiring{"RE528", 5, 50, 10,
                    [](const int32_t *i, const ml_weight_table *t, int32_t *d) {
                        return ml_inference_predict_RE528_50x10_5ch(i, 50, 10, t, d);
                    }},
        MatchWiring{"RO616_4ch", 4, 45, 8,
                    [](const int32_t *i, const ml_weight_table *t, int32_t *d) {
                        return ml_inference_predict_RO616(i, 45, 8, 4, t, d);
                    }},
        MatchWiring{"ZE617", 5, 42, 9,
                    [](const int32_t *i, const ml_weight_table *t, int32_t *d) {
                        return ml_inference_predict_ZE617(i, 42, 9, 5, t, d);
                    }},
        MatchWiring{"DU523", 3, 55, 10,
                    [](const int32_t *i, const ml_weight_table *t, int32_t *d) {
                        return ml_inference_predict_DU523_55x10(i, 55, 10, t, d);
                    }},
        MatchWiring{"RA525", 3, 50, 13,
                    [](const int32_t *i, const ml_weight_table *t, int32_t *d) {
                        return ml_vgg_predict_RA525_score(i, 50, 13, t, d);
                    }},
        MatchWiring{"RA525_17", 3, 17, 17,
                    [](const int32_t *i, const ml_weight_table *t, int32_t *d) {
                        return ml_vgg_predict_RA525_17x17(i, 17, 17, t, d);
                    }}),
    [](const auto &info) { return std::string(info.param.name); });

// A width of 51 instead of 50 is refused, and the result is set to 0 rather than left at 42.
TEST(MatchWiringTest, OtherGridSizesAreRefusedWithNeutralResult)
{
    Vec t(ML_WEIGHTS_MATCH_RE528_5CH, 0), in(5 * 51 * 10, 0);
    const ml_weight_table table{t.data(), t.size()};
    int32_t diff = 42;
    EXPECT_EQ(ml_inference_predict_RE528_50x10_5ch(in.data(), 51, 10, &table, &diff), ML_ERR_PARAM);
    EXPECT_EQ(diff, 0);
}

// The same wiring for the 16 × 16 block network: conv1 and conv2 carry the pixel on channel 0, and
// two poolings give a 4 × 4 map of 8 channels (128 values). fc1 output 0 reads pooled row 1,
// column 3, which covers block rows 4..7 and columns 12..15.
TEST(BlockQualityWiringTest, ClassFollowsOneRegion)
{
    Vec t;
    auto conv = [&](int ic, int oc) {
        const size_t base = t.size();
        t.resize(base + size_t(oc * (9 * ic + 1)), 0);
        t[base + 4] = 65536;
    };
    conv(1, 4);
    conv(4, 8);
    size_t base = t.size();
    t.resize(base + 32 * 129, 0);
    t[base + (1 * 4 + 3) * 8] = 65536;  // region row 1, column 3 of the 4x4 pooled map
    t[base + 32 * 128 + 1] = -50 * 256;  // fc1 output 1 is -50 until the ReLU
    base = t.size();
    t.resize(base + 99, 0);
    t[base + 2 * 32] = 65536;       // output 2 <- fc1 output 0
    t[base + 2 * 32 + 1] = -65536;  // ... minus fc1 output 1, which the ReLU made 0
    const ml_weight_table table{t.data(), t.size()};
    Vec block(256, 0);
    // All three outputs are 0 here and the answer is class 0, so a tie goes to the lowest index.
    EXPECT_EQ(ml_vgg_inference_qty_16(block.data(), 16, 16, &table), 0);  // all equal: class 0
    block[size_t(6 * 16 + 13)] = 50;                                     // rows 4..7, columns 12..15
    EXPECT_EQ(ml_vgg_inference_qty_16(block.data(), 16, 16, &table), 2);
    block[size_t(6 * 16 + 13)] = 0;
    // Row 9 pools into pooled row 2, outside the region, so output 2 stays 0 and the class falls
    // back to 0.
    block[size_t(9 * 16 + 13)] = 50;  // outside the region
    EXPECT_EQ(ml_vgg_inference_qty_16(block.data(), 16, 16, &table), 0);
}

TEST(BlockQualityWiringTest, FourClassPercentages)
{
    // A zero table makes all four outputs equal, so each gets 25 percent.
    Vec t(ML_WEIGHTS_QTY_RO616_16, 0), plane(18 * 18, 0), work(ML_QTY_RO616_WORK_VALUES, 0);
    const ml_weight_table table{t.data(), t.size()};
    int32_t pct[4];
    ASSERT_EQ(ml_vgg_inference_qty_RE528_RO616_16(plane.data(), 16, 16, work.data(), &table, pct), ML_OK);
    EXPECT_EQ(Vec(pct, pct + 4), (Vec{25, 25, 25, 25}));

    // Pixel (11, 13) -> conv1 channel 0 -> pooled cell (5, 6) -> conv2 channel 7
    // -> flattened (5 x 8 + 6) x 8 + 7 -> output 3.
    t[4] = 65536;
    // Table offsets: conv1 takes 4 × (9 + 1) = 40 values and conv2 8 × (36 + 1) = 296. conv2
    // output 7 starts at 40 + 7 × 36, and each fc output row spans the 8 × 8 × 8 = 512 flattened
    // values.
    t[40 + 7 * 36 + 4] = 65536;
    t[40 + 296 + 3 * 512 + (5 * 8 + 6) * 8 + 7] = 65536;
    // The plane has a one-pixel border, so block pixel (11, 13) sits at plane row 12, column 14.
    // Its value, 4096, gives output 3 enough lead for 100 percent.
    plane[size_t(12 * 18 + 14)] = 4096;
    std::fill(work.begin(), work.end(), 0);
    ASSERT_EQ(ml_vgg_inference_qty_RE528_RO616_16(plane.data(), 16, 16, work.data(), &table, pct), ML_OK);
    EXPECT_EQ(Vec(pct, pct + 4), (Vec{0, 0, 0, 100}));
}

TEST(SoftmaxTest, PercentagesTruncateAndFarOutputsVanish)
{
    int32_t pct[4];
    const int32_t equal[] = {7, 7, 7, 7};
    ml_softmax_percent(equal, 4, pct);
    EXPECT_EQ(Vec(pct, pct + 4), (Vec{25, 25, 25, 25}));
    // Outputs are in units of 1/256. A gap of 4096 below the largest drives an output to 0, the
    // two equal largest outputs get equal shares, and truncation keeps the sum at most 100.
    const int32_t far[] = {5000, 5000 - 4096, 5000 - 4095, 5000};
    ml_softmax_percent(far, 4, pct);
    EXPECT_EQ(pct[1], 0);
    EXPECT_EQ(pct[0], pct[3]);
    EXPECT_LE(pct[0] + pct[1] + pct[2] + pct[3], 100);
    // e/(e + 1) is 73.1 percent and 1/(e + 1) is 26.9 percent, which truncate to 73 and 26.
    const int32_t two[] = {256, 0};  // e^1 : 1
    ml_softmax_percent(two, 2, pct);
    EXPECT_EQ(pct[0], 73);
    EXPECT_EQ(pct[1], 26);
    EXPECT_EQ(exp_rem_1024[255], 2773);
    // exp_i64[0] is e^0 in units of 1/65536, and sigmoid_2e8[0] is 255/2 = 127.5, rounded to 128.
    EXPECT_EQ(exp_i64[0], 65536);
    EXPECT_EQ(sigmoid_2e8[0], 128);
    // Worked through the stated formula (with its rounding half) by a script.
    const int32_t close[] = {0, -25, -12, -68};
    ml_softmax_percent(close, 4, pct);
    EXPECT_EQ(Vec(pct, pct + 4), (Vec{27, 24, 26, 21}));
}

// Every entry must equal its rounded exponential: exp_rem_1024 holds 1024·e^(i/256) for fractions
// below one, exp_i64 holds 65536·e^k for whole k up to 15, and sigmoid_2e8 holds 255/(1 +
// e^(−i/256)) for 1600 steps.
TEST(SoftmaxTest, TablesAreTheRoundedExponentials)
{
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(exp_rem_1024[i], std::lround(1024.0 * std::exp(i / 256.0))) << i;
    for (int k = 0; k < 16; ++k)
        ASSERT_EQ(exp_i64[k], std::llround(65536.0 * std::exp(double(k)))) << k;
    for (int i = 0; i < 1600; ++i)
        ASSERT_EQ(sigmoid_2e8[i], std::lround(255.0 / (1.0 + std::exp(-i / 256.0)))) << i;
}

TEST(DescriptorWiringTest, BitOrderAndPickOneRegion)
{
    // Table layout: conv1 has 4 outputs of 2 × 9 weights plus biases (76 values), and conv2 has 16
    // outputs of 4 × 9 plus biases (592). They are followed by 128 bit rows over 4 × 4 × 16 = 256
    // flattened values, with the 128 biases after all rows.
    Vec t(ML_WEIGHTS_DESCRIPTOR, 0);
    t[4] = 65536;             // conv1 output 0 <- patch plane, centre
    t[76 + 4] = 65536;        // conv2 output 0 <- conv1 output 0, centre
    const size_t fc = 76 + 592;
    const int region = (2 * 4 + 1) * 16;  // pooled row 2, column 1
    t[fc + size_t(5 * 256 + region)] = -65536;  // bit 5: set only while the region is dark
    t[fc + 128 * 256 + 127] = -1;               // bit 127 always 0
    const ml_weight_table table{t.data(), t.size()};
    // The work area comes from MLdescriptor_init and goes back through MLdescriptor_uninit when
    // the pointer leaves scope.
    std::unique_ptr<uint8_t, void (*)(uint8_t *)> work(MLdescriptor_init(), MLdescriptor_uninit);
    std::vector<uint8_t> patch(18 * 18, 0);
    uint8_t d[16] = {};
    ASSERT_EQ(MLdescriptor_36(patch.data(), 18, &table, d, work.get()), 0);
    // A zero output sets its bit, so a dark patch gives all ones except bit 127, whose bias is -1.
    // Bit i sits in byte i / 8 under mask 1 << (i % 8), so bit 127 is the top bit of byte 15 and
    // leaves 0x7F.
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(d[i], 0xFF) << i;
    EXPECT_EQ(d[15], 0x7F);
    // A value of 30 at patch row 10, column 6 makes bit 5's output negative and clears it.
    patch[size_t(10 * 18 + 6)] = 30;  // patch rows 8..11, columns 4..7
    std::memset(d, 0, sizeof d);
    MLdescriptor_36(patch.data(), 18, &table, d, work.get());
    EXPECT_EQ(d[0], 0xFF & ~(1 << 5));

    // Bit 6 through the last channels: conv1 output 3, conv2 output 15,
    // pooled row 1, column 2 (patch rows 4..7, columns 8..11).
    t[3 * 18 + 4] = 65536;
    t[76 + 15 * 36 + 3 * 9 + 4] = 65536;
    t[fc + size_t(6 * 256 + (1 * 4 + 2) * 16 + 15)] = -65536;
    // t is changed in place, so this table keeps the first wiring and the earlier bright pixel
    // still clears bit 5. conv2 output 15's tap on conv1 output 3 sits at 76 + 15 × 36 + 3 × 9 +
    // 4.
    const ml_weight_table second{t.data(), t.size()};
    patch[size_t(5 * 18 + 9)] = 30;
    std::memset(d, 0, sizeof d);
    MLdescriptor_36(patch.data(), 18, &second, d, work.get());
    EXPECT_EQ(d[0], 0xFF & ~(1 << 5) & ~(1 << 6));
}

TEST(EdgeNetworkTest, NarrowRowsAreLeftAlone)
{
    // At a width of 4 the edge network's margin of 2 on each side leaves no column (2 ≤ x < 2), so
    // the rows must come back unchanged even with a nonzero final bias.
    Vec t(ML_WEIGHTS_EDGE, 0), rows(4 * 6, 3), work(320 * 4, 0);
    t.back() = 25600;
    const ml_weight_table table{t.data(), t.size()};
    EXPECT_EQ(ml_vgg_generate_edge(rows.data(), 4, 6, &table, work.data()), ML_OK);
    EXPECT_EQ(rows, Vec(24, 3));
}

// Every network's last bias alone: 300 before the limit of 255.
TEST(EdgeNetworkTest, PredictionsAreLimitedTo255AndStayInTheirColumns)
{
    // The written area is `lines` rows from `firstRow`, in the columns from `margin` up to w −
    // margin. Everything else, the input rows and one extra row below included, must keep its 7.
    const struct {
        const char *name;
        int (*net)(int32_t *, int, int, const ml_weight_table *, int32_t *);
        size_t count;
        int rows, firstRow, lines, margin;
        size_t workValues;
    } cases[] = {
        {"edge", ml_vgg_generate_edge, ML_WEIGHTS_EDGE, 5, 5, 1, 2, 320 * 12},
        {"7to3", ml_vgg_generate_edge_7to3, ML_WEIGHTS_EDGE_7TO3, 7, 7, 3, 2, 140 * 12},
        {"11to5", ml_vgg_generate_edge_11to5, ML_WEIGHTS_EDGE_11TO5, 11, 11, 5, 3, 509 * 12},
    };
    const int w = 12;
    for (const auto &c : cases) {
        Vec t(c.count, 0);
        // The final bias, 300 units of 1/256, is the whole prediction and must come out clamped to
        // 255.
        t.back() = 300 * 256;
        const ml_weight_table table{t.data(), t.size()};
        Vec image(size_t(w) * size_t(c.firstRow + c.lines + 1), 7), work(c.workValues, 0);
        ASSERT_EQ(c.net(image.data(), w, c.rows, &table, work.data()), ML_OK) << c.name;
        for (int r = 0; r < c.firstRow + c.lines + 1; ++r)
            for (int x = 0; x < w; ++x) {
                const bool written = r >= c.firstRow && r < c.firstRow + c.lines && x >= c.margin && x < w - c.margin;
                EXPECT_EQ(image[size_t(r * w + x)], written ? 255 : 7) << c.name << " row " << r << " column " << x;
            }
    }
}

// Each run clears the scratch it needs: leftovers of other values give the
// same rows as a zeroed area.
TEST(EdgeNetworkTest, LeftoversInTheWorkAreaDoNotMatter)
{
    const struct {
        const char *name;
        int (*net)(int32_t *, int, int, const ml_weight_table *, int32_t *);
        const ml_weight_table *table;
        int rows, lines;
        size_t workValues;
    } cases[] = {
        {"7to3", ml_vgg_generate_edge_7to3, &weights::kStandInEdge7to3, 7, 3, 140 * 20},
        {"11to5", ml_vgg_generate_edge_11to5, &weights::kStandInEdge11to5, 11, 5, 509 * 20},
    };
    const int w = 20;
    for (const auto &c : cases) {
        Vec image(size_t(w) * size_t(c.rows + c.lines));
        for (size_t i = 0; i < image.size(); ++i)
            image[i] = int32_t((i * 37) % 256);
        Vec clean = image, dirty = image;
        // The second work area starts filled with 200 instead of zero.
        Vec zeroWork(c.workValues, 0), usedWork(c.workValues, 200);
        ASSERT_EQ(c.net(clean.data(), w, c.rows, c.table, zeroWork.data()), ML_OK) << c.name;
        ASSERT_EQ(c.net(dirty.data(), w, c.rows, c.table, usedWork.data()), ML_OK) << c.name;
        EXPECT_EQ(dirty, clean) << c.name;
    }
}

TEST(Matrix16Test, SobelRoundsHalvesAwayFromZeroAndClampsEdges)
{
    // matrix16_create takes the width first: 5 columns and 3 rows, indexed rows[y][x].
    matrix16 *m = matrix16_create(5, 3);
    matrix16 *dx = matrix16_create(5, 3);
    matrix16 *dy = matrix16_create(5, 3);
    ASSERT_NE(m, nullptr);
    // The row-pointer table sits directly after the matrix header.
    EXPECT_EQ(reinterpret_cast<void *>(m->rows), reinterpret_cast<void *>(m + 1));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            m->rows[y][x] = 9;
    // A constant image has zero gradient in both directions, the clamped corner included.
    matrix16_sobel(m, dx, dy);
    EXPECT_EQ(dx->rows[1][2], 0);
    EXPECT_EQ(dy->rows[0][0], 0);
    const struct {
        int16_t upRight, upLeft, dx;
    } cases[] = {{4, 0, 1}, {3, 0, 0}, {0, 3, 0}, {0, 4, -1}};
    for (const auto &c : cases) {
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x)
                m->rows[y][x] = 0;
        m->rows[0][3] = c.upRight;  // u[r] of centre (1, 2)
        m->rows[0][1] = c.upLeft;   // u[l]
        // A null dy asks for dx alone.
        matrix16_sobel(m, dx, nullptr);
        EXPECT_EQ(dx->rows[1][2], c.dx) << c.upRight << " " << c.upLeft;
    }
    matrix16_free(m);
    matrix16_free(dx);
    matrix16_free(dy);
    // A single row is its own row above and below, so dy is 0 everywhere even on a ramp of 100 per
    // column.
    matrix16 *row = matrix16_create(4, 1);
    matrix16 *ry = matrix16_create(4, 1);
    for (int x = 0; x < 4; ++x)
        row->rows[0][x] = int16_t(x * 100);
    matrix16_sobel(row, nullptr, ry);
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(ry->rows[0][x], 0);
    matrix16_free(row);
    matrix16_free(ry);
    // Freeing a null matrix must be accepted.
    matrix16_free(nullptr);
}

TEST(Matrix16Test, RowsFollowTheTableAndTheTopRowClampsUpward)
{
    matrix16 *m = matrix16_create(3, 3);
    matrix16 *dy = matrix16_create(3, 3);
    ASSERT_NE(m, nullptr);
    ASSERT_NE(dy, nullptr);
    // The pixel rows follow the three row pointers, each row starting 3 values after the one
    // before.
    EXPECT_EQ(reinterpret_cast<void *>(m->rows[0]), reinterpret_cast<void *>(m->rows + 3));
    EXPECT_EQ(m->rows[1] - m->rows[0], 3);
    EXPECT_EQ(m->rows[2] - m->rows[1], 3);
    for (int x = 0; x < 3; ++x) {
        m->rows[0][x] = 0;
        m->rows[1][x] = 8;
        m->rows[2][x] = 8;
    }
    matrix16_sobel(m, nullptr, dy);
    // Top row: the row above is row 0 itself, so (8 + 16 + 8 - 0) / 8 rounded.
    EXPECT_EQ(dy->rows[0][1], 4);
    EXPECT_EQ(dy->rows[1][1], 4);  // (8 + 16 + 8 - 0 - 0 - 0 + 4) / 8
    EXPECT_EQ(dy->rows[2][1], 0);  // the row below is row 2 itself
    matrix16_free(m);
    matrix16_free(dy);
}

TEST(ImageUtilTest, CentralCropStartsOnTheLowerHalf)
{
    std::vector<uint8_t> img(5 * 4);
    for (int i = 0; i < 20; ++i)
        img[size_t(i)] = uint8_t(i);
    // The crop is copied to the front of the buffer with its own width as the row length. Starting
    // at row 1, column 1 of a 5-wide image, the first pixel is 1 × 5 + 1 = 6.
    crop_central_image8_g3(img.data(), 5, 4, 2, 1);  // row (4-1)/2 = 1, column (5-2)/2 = 1
    EXPECT_EQ(img[0], 6);
    EXPECT_EQ(img[1], 7);
    for (int i = 0; i < 20; ++i)
        img[size_t(i)] = uint8_t(i);
    crop_central_image8_g3(img.data(), 5, 4, 3, 2);  // rows 1..2, columns 1..3
    EXPECT_EQ(std::vector<uint8_t>(img.begin(), img.begin() + 6), (std::vector<uint8_t>{6, 7, 8, 11, 12, 13}));
}

TEST(ImageUtilTest, CloneCopiesEveryPixel)
{
    // A 4-wide, 3-high image whose 12 bytes run on from row 0, so copy[2][3] is pixel 2 × 4 + 3,
    // value 111.
    uint8_t **src = G3AllocByteImage(4, 3);
    ASSERT_NE(src, nullptr);
    for (int i = 0; i < 12; ++i)
        src[0][i] = uint8_t(100 + i);
    uint8_t **copy = clone_raw_image(src, 4, 3);
    ASSERT_NE(copy, nullptr);
    // The copy gets its own pixel buffer rather than sharing the source's.
    EXPECT_NE(copy[0], src[0]);
    EXPECT_EQ(copy[2][3], 111);
    EXPECT_EQ(std::memcmp(copy[0], src[0], 12), 0);
    G3FreeImage(copy);
    G3FreeImage(src);
}

}  // namespace
