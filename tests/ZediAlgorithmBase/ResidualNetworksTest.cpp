// Residual classifiers: stated weight counts, decision rules, residual adds.
#include "base/KSAlloc.h"
#include "models/DetectionModels.h"
#include "nets/ResidualNetworks.h"
#include "nets/SequenceRunner.h"
#include "PassThroughTables.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Vec = std::vector<int32_t>;

TEST(SequenceRunnerTest, ResidualAddDoublesAnIdentityPath)
{
    using nets::Op;
    // Two convolution steps of one output channel each, then a flatten. The residual add belongs
    // to the second step.
    const nets::Step steps[] = {{Op::Conv, 1}, {Op::ConvAdd, 1}, {Op::FlattenPlanar, 0}};
    Vec t(20, 0);
    // Each step takes 10 values. Setting index 4 of a step's 10 to 65536 turns that step into an
    // identity, as the doubled output below confirms.
    t[4] = 65536;       // identity
    t[10 + 4] = 65536;  // identity again, then the input is added
    const ml_weight_table table{t.data(), t.size()};
    const Vec in = {1, 2, 3, 4, 5, 6};
    Vec out(6);
    // The input is one channel of 3 x 2 values. The first step copies it, and the second copies it
    // again and adds the step's input, so 1 becomes 2 and 6 becomes 12.
    ASSERT_EQ(nets::runSequence(nets::Sequence{steps, 3}, in.data(), 1, 3, 2, &table, out.data(), -1), ML_OK);
    EXPECT_EQ(out, (Vec{2, 4, 6, 8, 10, 12}));
    // The counting function must agree with the table built by hand: 10 values per convolution
    // step and none for the flatten, 20 in all.
    EXPECT_EQ(nets::sequenceWeightCount(nets::Sequence{steps, 3}, 1, 3, 2), 20u);
}

// Table of the six-class network with the six output biases given (1/256 units).
Vec sixClassTable(const int32_t (&outputs)[6])
{
    Vec t(67294, 0);
    for (int k = 0; k < 6; ++k)
        t[t.size() - 6 + size_t(k)] = outputs[k] * 256;
    return t;
}

struct ClassCase {
    int32_t outputs[6];
    int expected;
};

TEST(ResidualNetworkTest, ImageTypeRule)
{
    // In the first row the largest output is 0, and the answer is -1. The other rows answer with
    // the lowest index holding the largest output. Ties go to the earlier class: 7 at classes 0
    // and 3 gives 0, and 3 at classes 1 and 2 gives 1.
    const ClassCase cases[] = {{{0, -1, -5, 0, -2, -3}, -1},
                               {{7, 1, 2, 7, 0, 0}, 0},
                               {{0, 3, 3, 2, 0, 0}, 1},
                               {{-4, 0, 0, 0, 0, 9}, 5}};
    std::vector<uint8_t> image(120 * 30, 128);
    for (const auto &c : cases) {
        const Vec t = sixClassTable(c.outputs);
        const ml_weight_table table{t.data(), t.size()};
        EXPECT_EQ(MLimage_type_RO616(image.data(), 120, 30, &table), c.expected);
    }
    const int32_t firstWins[6] = {1, 0, 0, 0, 0, 0};
    const Vec t = sixClassTable(firstWins);
    const ml_weight_table table{t.data(), t.size()};
    // Width 100 and a table one value short both give -1, the same answer as "no class".
    EXPECT_EQ(MLimage_type_RO616(image.data(), 100, 30, &table), -1);
    const ml_weight_table shorter{t.data(), t.size() - 1};
    EXPECT_EQ(MLimage_type_RO616(image.data(), 120, 30, &shorter), -1);
}

TEST(ResidualNetworkTest, PalmNetworksStatedCountsAndRules)
{
    // The buffer holds 108 x 21 values, so the 21-row call below reads only valid memory. That
    // call is refused with -1.
    Vec image(108 * 21, 0);
    Vec t(26010, 0);
    const ml_weight_table palm{t.data(), t.size()};
    EXPECT_EQ(ml_palm_touch_616(image.data(), 108, 20, &palm), 1);  // equal outputs
    EXPECT_EQ(ml_palm_touch_616(image.data(), 108, 21, &palm), -1);
    int32_t pct[2];
    // Equal outputs give 50 percent for class 1. The answer is 1 when that percentage is below the
    // threshold: 51 gives 1, 50 gives 0.
    EXPECT_EQ(ml_palm_touch_general(image.data(), 108, 20, &palm, pct, 51), 1);  // 50 < 51
    EXPECT_EQ(ml_palm_touch_general(image.data(), 108, 20, &palm, pct, 50), 0);
    Vec t2(17854, 0), two(2 * 108 * 20, 0);
    const ml_weight_table palm2{t2.data(), t2.size()};
    int out = -1;
    // Width and height are passed as 0 here, yet the call succeeds and reports 50 percent against
    // a threshold of 60.
    EXPECT_EQ(MLpalm_touch_general2C(two.data(), 0, 0, &palm2, &out, 60), 1);
    EXPECT_EQ(out, 50);
    Vec t1(17818, 0);
    t1.back() = 256 * 4096;  // output 1 far ahead: 100 percent
    const ml_weight_table palm1{t1.data(), t1.size()};
    std::vector<uint8_t> img(108 * 20, 9);
    // A class-1 percentage of 100 is not below 60, so the answer is 0.
    EXPECT_EQ(MLpalm_touch_general1C(img.data(), 108, 20, &palm1, &out, 60), 0);
    EXPECT_EQ(out, 100);
    Vec tz(37274, 0), z(132 * 32, 0);
    const ml_weight_table ze{tz.data(), tz.size()};
    EXPECT_EQ(MLpalm_touch_ZE617(z.data(), 132, 32, &ze, &out, 60), 1);
    // The 132 x 32 network refuses the 108 x 20 size with -1.
    EXPECT_EQ(MLpalm_touch_ZE617(z.data(), 108, 20, &ze, &out, 60), -1);
}

TEST(ResidualModelAreaTest, InitHoldsTheImageAsOneBorderedPlane)
{
    Vec image(108 * 20);
    // The values run from -120 to 130, so almost all are non-zero. Misplaced copies therefore
    // cannot pass unseen.
    for (size_t k = 0; k < image.size(); ++k)
        image[k] = int32_t(k % 251) - 120;
    ml_rn_model_area area = ml_rn_mdl_typical_init(image.data(), 108, 20);
    ASSERT_NE(area.values, nullptr);
    // 164560 bytes are 41140 values, far more than the 110 x 22 bordered plane. Every value past
    // the plane must be zero.
    ASSERT_EQ(area.count * sizeof(int32_t), 164560u);
    size_t nonZero = 0;
    for (size_t k = 0; k < area.count; ++k) {
        // Index k maps to row k / 110 and column k % 110 of a plane with a one-value zero border.
        // For example, k = 111 is (1, 1) and holds image[0].
        const size_t y = k / 110, x = k % 110;
        const bool inside = k < 110 * 22 && y >= 1 && y <= 20 && x >= 1 && x <= 108;
        const int32_t want = inside ? image[(y - 1) * 108 + x - 1] : 0;
        if (area.values[k] != want) {
            ADD_FAILURE() << "value " << k << " is " << area.values[k] << ", not " << want;
            break;
        }
        nonZero += want != 0;
    }
    // About 8 of the 2160 image values are 0. This bound keeps the loop from passing on an
    // all-zero area.
    EXPECT_GT(nonZero, 2000u);
    // uninit must leave the area empty. Repeating it, or passing null, must change nothing.
    ml_rn_mdl_typical_uninit(&area);
    EXPECT_EQ(area.values, nullptr);
    EXPECT_EQ(area.count, 0u);
    ml_rn_mdl_typical_uninit(&area);  // twice, and null: nothing happens
    ml_rn_mdl_typical_uninit(nullptr);

    struct {
        const int32_t *image;
        int w, h;
    } const refused[] = {{nullptr, 108, 20}, {image.data(), 108, 19}, {image.data(), 107, 20}, {image.data(), 0, 0}};
    for (const auto &c : refused) {
        const ml_rn_model_area none = ml_rn_mdl_typical_init(c.image, c.w, c.h);
        EXPECT_EQ(none.values, nullptr) << c.w << " x " << c.h;
        EXPECT_EQ(none.count, 0u);
    }
}

TEST(ResidualModelAreaTest, NetworksRefuseBadAreasSizesAndTables)
{
    const Vec image(108 * 20, 40);
    const int32_t firstWins[6] = {5, 0, 0, 0, 0, 0};
    const Vec six = sixClassTable(firstWins);
    const Vec palm(ML_WEIGHTS_RN_PALM_616, 0);
    const ml_weight_table sixT{six.data(), six.size()}, palmT{palm.data(), palm.size()};
    ml_rn_model_area good = ml_rn_mdl_typical_init(image.data(), 108, 20);
    ASSERT_NE(good.values, nullptr);
    // The first bias, 5, is the only output above 0, so the answer is class 0. This shows the good
    // area and tables work before the refusals are tested.
    ASSERT_EQ(ml_rn_inference_typical_six_classes_616(&good, 108, 20, &sixT), 0);

    // Areas one value short or long, or without memory.
    Vec shortBuf(ML_RN_AREA_VALUES - 1, 0), longBuf(ML_RN_AREA_VALUES + 1, 0);
    // The areas are built by hand around their own vectors, with the count one below or above
    // ML_RN_AREA_VALUES. The entry points must insist on that exact count.
    ml_rn_model_area shortArea{shortBuf.data(), shortBuf.size()}, longArea{longBuf.data(), longBuf.size()};
    ml_rn_model_area empty{nullptr, 0}, noMemory{nullptr, ML_RN_AREA_VALUES};
    const Vec sixShort(six.begin(), six.end() - 1);
    const ml_weight_table sixShortT{sixShort.data(), sixShort.size()};
    // The vector of six-class values backs a palm table whose count is one above
    // ML_WEIGHTS_RN_PALM_616. The palm calls must refuse it with ML_ERR_WEIGHTS.
    const ml_weight_table palmLongT{six.data(), ML_WEIGHTS_RN_PALM_616 + 1};
    struct {
        ml_rn_model_area *area;
        int w, h;
        bool shortTables;
        int expected;
    } const cases[] = {
        {nullptr, 108, 20, false, ML_ERR_PARAM},   {&empty, 108, 20, false, ML_ERR_PARAM},
        {&noMemory, 108, 20, false, ML_ERR_PARAM}, {&shortArea, 108, 20, false, ML_ERR_PARAM},
        {&longArea, 108, 20, false, ML_ERR_PARAM}, {&good, 108, 21, false, ML_ERR_PARAM},
        {&good, 54, 10, false, ML_ERR_PARAM},      {&good, 108, 20, true, ML_ERR_WEIGHTS},
    };
    for (const auto &c : cases) {
        const ml_weight_table *st = c.shortTables ? &sixShortT : &sixT;
        const ml_weight_table *pt = c.shortTables ? &palmLongT : &palmT;
        // The -7 sentinels show whether a refused call wrote into any of its outputs.
        int32_t out[6] = {-7, -7, -7, -7, -7, -7}, pct[2] = {-7, -7}, diff = -7;
        EXPECT_EQ(ml_rn_inference_typical_six_classes_616(c.area, c.w, c.h, st), c.expected) << c.w << " " << c.h;
        EXPECT_EQ(ml_rn_six_classes_616_outputs(c.area, c.w, c.h, st, out), c.expected);
        EXPECT_EQ(ml_rn_inference_typical_palm_616(c.area, c.w, c.h, pt, &diff), c.expected);
        EXPECT_EQ(ml_rn_inference_typical_palm_general(c.area, c.w, c.h, pt, pct, &diff), c.expected);
        EXPECT_EQ(out[0], -7);  // nothing written on refusal
        EXPECT_EQ(diff, -7);
        EXPECT_EQ(pct[1], -7);
    }
    // A null output pointer is refused with ML_ERR_PARAM, even when the other output pointer is
    // given.
    EXPECT_EQ(ml_rn_inference_typical_palm_616(&good, 108, 20, &palmT, nullptr), ML_ERR_PARAM);
    int32_t diff = 0;
    EXPECT_EQ(ml_rn_inference_typical_palm_general(&good, 108, 20, &palmT, nullptr, &diff), ML_ERR_PARAM);
    EXPECT_EQ(ml_rn_inference_typical_palm_general(&good, 108, 20, &palmT, nullptr, nullptr), ML_ERR_PARAM);
    ml_rn_mdl_typical_uninit(&good);
}

TEST(ResidualModelAreaTest, AllocationFailureMakesNoAreaAndWrappersAnswerMinusOne)
{
    const Vec image(108 * 20, 40);
    const int32_t firstWins[6] = {5, 0, 0, 0, 0, 0};
    const Vec six = sixClassTable(firstWins);
    const Vec palm(ML_WEIGHTS_RN_PALM_616, 0);  // equal outputs: palm (1)
    const ml_weight_table sixT{six.data(), six.size()}, palmT{palm.data(), palm.size()};
    int32_t pct[2] = {-7, -7};
    // The baseline before failure is class 0, palm 1 and 50 percent. The -1 answers later come
    // from the allocation failure alone.
    EXPECT_EQ(ml_image_type_six_classes_616(image.data(), 108, 20, &sixT), 0);
    EXPECT_EQ(ml_palm_touch_616(image.data(), 108, 20, &palmT), 1);
    EXPECT_EQ(ml_palm_touch_general(image.data(), 108, 20, &palmT, pct, 51), 1);
    EXPECT_EQ(pct[1], 50);

    // Allocation fails only between these two calls: across init and the three wrappers. It is
    // turned off again before any check runs.
    KSAllocFailAfter(0);
    const ml_rn_model_area none = ml_rn_mdl_typical_init(image.data(), 108, 20);
    pct[1] = -7;
    const int type = ml_image_type_six_classes_616(image.data(), 108, 20, &sixT);
    const int touch = ml_palm_touch_616(image.data(), 108, 20, &palmT);
    const int general = ml_palm_touch_general(image.data(), 108, 20, &palmT, pct, 51);
    KSAllocFailAfter(-1);
    EXPECT_EQ(none.values, nullptr);
    EXPECT_EQ(none.count, 0u);
    EXPECT_EQ(type, -1);
    EXPECT_EQ(touch, -1);
    EXPECT_EQ(general, -1);
    // On failure the general wrapper leaves pct untouched.
    EXPECT_EQ(pct[1], -7);
}

TEST(FingerBlockEntryTest, BlockValuesEnterAs2vMinus255)
{
    // Output 1 carries the first input value, max(0, 2v - 255) of the block's
    // top-left 2 x 2 mean; output 0 = 0. A block of 200 gives 145, so the
    // answer (1 when 0 < margin + 145) flips between margins -145 and -144.
    const Vec t = nettables::passThrough<13530>(
        {{1, 4, 0}, {4, 8, 0}, {8, 8, -1}, {8, 16, 0}, {16, 16, -1}, {16, 32, 0}}, {32, 128, {0}, 2, 1, {0, 0}});
    const ml_weight_table table{t.data(), t.size()};
    const Vec block(1024, 200);
    EXPECT_EQ(ml_rn_is_finger_block(block.data(), -145, &table), 0);
    EXPECT_EQ(ml_rn_is_finger_block(block.data(), -144, &table), 1);
}

using nettables::framedWindow;
using nettables::percent1;

TEST(PalmEntryTest, RO616ScalesTheCentralWindowAndKeepsTies)
{
    // Output 1 = two window samples of max(0, 20p - 2550); output 0 = 900:
    // palm (1) while 900 >= output 1, that is for p up to 150.
    const Vec t = nettables::palm616(900);
    const ml_weight_table table{t.data(), t.size()};
    struct {
        uint8_t inside, outside;
        int expected;
    } const cases[] = {{150, 150, 1}, {151, 151, 0}, {100, 255, 1}, {151, 150, 0}, {150, 151, 1}};
    for (const auto &c : cases) {
        const auto img = framedWindow(c.inside, c.outside);
        EXPECT_EQ(MLpalm_touch_RO616(img.data(), 120, 30, &table), c.expected)
            << int(c.inside) << " in " << int(c.outside);
    }
    const std::vector<uint8_t> small(107 * 30, 150);
    // A width of 107 cannot hold the 108-wide window and gives -1.
    EXPECT_EQ(MLpalm_touch_RO616(small.data(), 107, 30, &table), -1);
    const ml_weight_table shorter{t.data(), t.size() - 1};
    // A table one value short gives -1 as well.
    EXPECT_EQ(MLpalm_touch_RO616(framedWindow(150, 150).data(), 120, 30, &shorter), -1);
}

TEST(PalmEntryTest, GeneralReportsClassOnePercentageAgainstThreshold)
{
    const Vec t = nettables::palm616(900);
    const ml_weight_table table{t.data(), t.size()};
    struct {
        uint8_t p;
        int threshold, expected, percent;
    } const cases[] = {
        {150, 50, 0, 50}, {150, 51, 1, 50}, {151, 53, 0, percent1(40)}, {151, 54, 1, percent1(40)},
        {100, 1, 0, percent1(-900)},  // output 1 is 0 below grey 128
    };
    for (const auto &c : cases) {
        const auto img = framedWindow(c.p, 0);
        int out = -5;
        EXPECT_EQ(MLpalm_touch_general(img.data(), 120, 30, &table, &out, c.threshold), c.expected)
            << int(c.p) << " " << c.threshold;
        EXPECT_EQ(out, c.percent) << int(c.p);
    }
    const std::vector<uint8_t> small(108 * 19, 150);
    int out = -5;
    EXPECT_EQ(MLpalm_touch_general(small.data(), 108, 19, &table, &out, 50), -1);
    // The refused call leaves out at its sentinel.
    EXPECT_EQ(out, -5);
}

}  // namespace
