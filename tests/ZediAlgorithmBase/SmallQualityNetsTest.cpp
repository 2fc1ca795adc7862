// Small quality networks and the 32 x 32 block graders.
#include "models/BlockQualityModels.h"
#include "nets/SmallQualityNets.h"
#include "weights/TableBuilder.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using Vec = std::vector<int32_t>;

TEST(SmallQualityNetTest, ValidConvolutionNetworksAndTheirRules)
{
    Vec plane(256, 40);
    Vec t(297, 0);
    t[297 - 3 + 2] = 256 * 7;  // bias of output 2 (separate bias array behind the weights)
    const ml_weight_table qty{t.data(), t.size()};
    int32_t o[3];
    ASSERT_EQ(ml_vgg_inference_qty(plane.data(), o, &qty), ML_OK);
    EXPECT_EQ(o[2], 7);
    EXPECT_EQ(ml_vgg_is_finger_block_three_type(plane.data(), &qty), 2);
    const ml_weight_table shorter{t.data(), 296};
    EXPECT_EQ(ml_vgg_inference_qty(plane.data(), o, &shorter), ML_ERR_WEIGHTS);

    Vec f(292, 0);
    f[290] = 256 * 10;  // output 0 = 10, output 1 = 0
    const ml_weight_table finger{f.data(), f.size()};
    int32_t two[2];
    EXPECT_EQ(mlvgg_inference(plane.data(), two, &finger), 1);
    EXPECT_EQ(MLvgg_is_finger_block(plane.data(), -10, &finger), 0);  // 0 < 10 - 10 fails
    EXPECT_EQ(MLvgg_is_finger_block(plane.data(), -9, &finger), 1);
    Vec zero(292, 0);
    const ml_weight_table equal{zero.data(), zero.size()};
    EXPECT_EQ(mlvgg_inference(plane.data(), two, &equal), 0);  // equal outputs
}

TEST(SmallQualityNetTest, ValidConvolutionReachesThePooledCentre)
{
    // Identity path through all four valid convolutions: output 0 is the
    // largest value of the plane's central 12 x 12 window, pooled twice.
    Vec t(297, 0);
    t[4] = 65536;                  // conv 1 -> 2, output 0
    t[20 + 4] = 65536;             // conv 2 -> 2
    t[20 + 38 + 4] = 65536;        // conv 2 -> 4
    t[20 + 38 + 76 + 4] = 65536;   // conv 4 -> 4
    t[282 + 0] = 65536;            // fc input 0 -> output 0 (input-major)
    const ml_weight_table table{t.data(), t.size()};
    Vec plane(256, 1);
    plane[size_t(8 * 16 + 9)] = 90;
    int32_t o[3];
    ASSERT_EQ(ml_vgg_inference_qty(plane.data(), o, &table), ML_OK);
    EXPECT_EQ(o[0], 90);
    plane[size_t(8 * 16 + 9)] = 1;
    plane[0] = 200;  // outside what the valid convolutions keep
    ml_vgg_inference_qty(plane.data(), o, &table);
    EXPECT_EQ(o[0], 1);
}

TEST(SmallQualityNetTest, TwoHeadClassAndPercentages)
{
    Vec plane(34 * 34, 0), work(ML_QTY_32_WORK_VALUES, 0);
    Vec t(5165, 0);
    const ml_weight_table zero{t.data(), t.size()};
    EXPECT_EQ(MLqty_predict_VU713_32(plane.data(), 32, 32, work.data(), &zero), 1);  // all equal
    t[40 + 2048 + 0] = 256;  // head 2, output 0 bias: output 1 < output 0
    const ml_weight_table absent{t.data(), t.size()};
    EXPECT_EQ(MLqty_predict_VU713_32(plane.data(), 32, 32, work.data(), &absent), 0);
    t[40 + 2048 + 0] = 0;
    t.back() = 256;  // head 3, output 2
    const ml_weight_table wet{t.data(), t.size()};
    EXPECT_EQ(MLqty_predict_VU713_32(plane.data(), 32, 32, work.data(), &wet), 3);

    Vec r(2132, 0), p18(18 * 18, 0), w16(ML_QTY_RE528_16_WORK_VALUES, 0);
    const ml_weight_table re{r.data(), r.size()};
    int32_t pct[4];
    ASSERT_EQ(MLqty_predict_RE528_16(p18.data(), 16, 16, w16.data(), &re, pct), ML_OK);
    EXPECT_EQ(pct[0], 25);
}

TEST(BlockGrader32Test, FourTypeScoresBorderAndInnerBlocks)
{
    std::vector<uint8_t> img(128 * 96, 50);
    Vec t(5165, 0);  // every block class 1
    const ml_weight_table table{t.data(), t.size()};
    ml_blocks_result rec;
    // 4 x 3 grid: 10 border blocks of 3, 2 inner blocks of 2.
    EXPECT_EQ(MLfinger_detect_four_type(img.data(), 128, 96, 4, 3, &table, &rec), 34);
    EXPECT_EQ(rec.count, 12);
    t.back() = 256;  // every block class 3: 10 each, limited to 250
    const ml_weight_table wet{t.data(), t.size()};
    EXPECT_EQ(MLfinger_detect_four_type(img.data(), 128, 96, 4, 3, &wet, &rec), 120);
}

TEST(BlockGrader32Test, FourTypeManyClassThreeBlocksRaiseBorderClassOne)
{
    // Class from the block value u: 30 -> 1, 100 -> 2, 200 -> 3 (outputs:
    // head 2 (10, u); head 3 (0, u - 50, 2u - 200)).
    auto b = std::make_unique<weights::TableBuilder<5165>>();
    b->tap(b->conv(1, 4), 0, 0, weights::Centre, weights::kOne);
    const auto h2 = b->fc(1024, 2);
    b->bias(h2, 0, 10 * 256);
    b->weight(h2, 1, 0, weights::kOne);
    const auto h3 = b->fc(1024, 3);
    b->weight(h3, 1, 0, weights::kOne);
    b->bias(h3, 1, -50 * 256);
    b->weight(h3, 2, 0, 2 * weights::kOne);
    b->bias(h3, 2, -200 * 256);
    ASSERT_EQ(b->used(), 5165u);
    const Vec t(b->values().begin(), b->values().end());
    const ml_weight_table table{t.data(), t.size()};
    // 4 x 3 grid: the top row class 3, the two inner blocks class 2, the rest
    // class 1. 4 class-3 blocks reach (2 x 12) / 5 = 4: border class 1 adds 5.
    std::vector<uint8_t> img(128 * 96, 30);
    for (int y = 0; y < 96; ++y)
        for (int x = 0; x < 128; ++x)
            if (y < 32)
                img[size_t(y * 128 + x)] = 200;
            else if (y < 64 && x >= 32 && x < 96)
                img[size_t(y * 128 + x)] = 100;
    ml_blocks_result rec;
    EXPECT_EQ(MLfinger_detect_four_type(img.data(), 128, 96, 4, 3, &table, &rec), 4 * 10 + 6 * 5 + 2 * 4);
    EXPECT_EQ(rec.classes[0], 3);
    EXPECT_EQ(rec.classes[5], 2);
    EXPECT_EQ(rec.classes[4], 1);
    // Three class-3 blocks are not many: border class 1 adds 3.
    for (int y = 0; y < 32; ++y)
        for (int x = 96; x < 128; ++x)
            img[size_t(y * 128 + x)] = 30;
    EXPECT_EQ(MLfinger_detect_four_type(img.data(), 128, 96, 4, 3, &table, &rec), 3 * 10 + 7 * 3 + 2 * 4);
}

TEST(BlockGrader32Test, ThreeTypeAndCircle)
{
    std::vector<uint8_t> img(128 * 128, 50);
    Vec t(297, 0);
    t.back() = 256;  // class 2 everywhere
    const ml_weight_table table{t.data(), t.size()};
    ml_blocks_result rec;
    EXPECT_EQ(MLfinger_detect_three_type(img.data(), 128, 128, 4, 4, &table, &rec), 64);
    EXPECT_EQ(rec.count, 16);
    // Radius 40 around the centre keeps the four central blocks.
    EXPECT_EQ(MLfinger_detect_three_type_circle(img.data(), 128, 128, 4, 4, 40, &table, &rec), 16);
    EXPECT_EQ(rec.count, 4);
    // 3 x 3 blocks over 96 x 96: the centres lie 0, 32 and 45.3 pixels from
    // the image centre; a radius of 32 takes only the middle block.
    std::vector<uint8_t> small(96 * 96, 50);
    EXPECT_EQ(MLfinger_detect_three_type_circle(small.data(), 96, 96, 3, 3, 32, &table, &rec), 4);
    EXPECT_EQ(rec.count, 1);
    EXPECT_EQ(rec.offsets[0], 32 * 96 + 32);
}

}  // namespace
