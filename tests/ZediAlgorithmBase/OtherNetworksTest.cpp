// The further networks of the family: each accepts exactly the weight count
// its layer sequence states, on its own input size.
#include "nets/OtherNetworks.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using Vec = std::vector<int32_t>;
using Net = int (*)(const int32_t *, int, int, const ml_weight_table *, int32_t *);

// One row of the parameter table: a network entry point, the channel count used only to size its
// input, the width and height passed to it, and the number of weight values it must be given.
struct StatedCase {
    const char *name;
    Net net;
    int c, w, h;
    size_t stated;
};

// Each StatedCase row becomes one instance of the test below; the lambda at the end of the
// instantiation names the instance after the row's name field.
class OtherNetworkCountTest : public ::testing::TestWithParam<StatedCase> {};

TEST_P(OtherNetworkCountTest, StatedWeightCountOnItsInput)
{
    const auto &c = GetParam();
    // The input holds c * w * h values, all 3. For VI702 that is 2 * 36 * 48 = 3456 values. With
    // an all-zero table the input value cannot reach the result.
    const Vec in(size_t(c.c * c.w * c.h), 3);
    Vec t(c.stated, 0);
    // Starting at 99 makes the check below prove that the call wrote the result.
    int32_t result = 99;
    const ml_weight_table exact{t.data(), t.size()};
    EXPECT_EQ(c.net(in.data(), c.w, c.h, &exact, &result), ML_OK);
    EXPECT_EQ(result, 0);  // zero weights: equal outputs
    // A table one value shorter must be refused with ML_ERR_WEIGHTS. Together with the exact case,
    // this pins the smallest table each network accepts on its own size.
    const ml_weight_table shorter{t.data(), t.size() - 1};
    EXPECT_EQ(c.net(in.data(), c.w, c.h, &shorter, &result), ML_ERR_WEIGHTS);
}

// Several rows share an input size but state different counts: RE528_50x9, RE528_450 and
// RE528_50x9p all run on 50 x 9. The count, not the size, separates them. For vgg6_linear the
// count is 1921 plus 8 * (w/4) * (h/4) * 8, as the 100 x 100 row here and the 8 x 8 test below
// both show.
INSTANTIATE_TEST_SUITE_P(
    Stated, OtherNetworkCountTest,
    ::testing::Values(StatedCase{"VI702", ml_vgg_predict_VI702, 2, 36, 48, 115813},
                      StatedCase{"VDM", ml_predict_VDM, 1, 56, 46, 2617},
                      StatedCase{"RE528", ml_vgg_predict_RE528, 3, 27, 6, 15956},
                      StatedCase{"RE528_50x9", ml_vgg_predict_RE528_50x9, 3, 50, 9, 13258},
                      StatedCase{"RE528_56x8", ml_vgg_predict_RE528_56x8, 3, 56, 8, 8406},
                      StatedCase{"VU713", ml_vgg_predict_VU713, 3, 48, 48, 19494},
                      StatedCase{"VU713_51p", ml_vgg_predict_VU713_51p, 3, 51, 51, 38102},
                      StatedCase{"VU713_31p_QTY", ml_vgg_predict_VU713_31p_QTY, 4, 31, 31, 13818},
                      StatedCase{"RE528_50p", ml_vgg_predict_RE528_50p, 3, 50, 50, 38102},
                      StatedCase{"RE528_450", ml_vgg_predict_RE528_450, 3, 50, 9, 7382},
                      StatedCase{"RE528_50x9p", ml_vgg_predict_RE528_50x9p, 3, 50, 9, 16682},
                      StatedCase{"VU522_18p", ml_vgg_predict_VU522_18p, 3, 18, 18, 5334},
                      StatedCase{"VU522_14p", ml_vgg_predict_VU522_14p, 3, 14, 14, 26578},
                      StatedCase{"VU713_46p", ml_vgg_predict_VU713_46p, 3, 46, 46, 32214},
                      StatedCase{"VU713_36p", ml_vgg_predict_VU713_36p, 3, 36, 36, 21974},
                      StatedCase{"VU713_35p", ml_vgg_predict_VU713_35p, 3, 35, 35, 17622},
                      StatedCase{"VU713_learning", ml_vgg_predict_VU713_learning, 2, 51, 51, 38066},
                      StatedCase{"G6_31p", ml_vgg_predict_G6_31p, 3, 31, 31, 13782},
                      StatedCase{"G6_31p_dist128", ml_vgg_predict_G6_31p_dist128, 3, 31, 31, 14618},
                      StatedCase{"VDM_crop_116", ml_vgg_predict_528_VDM_crop_116, 1, 116, 20, 1497},
                      StatedCase{"vgg6_20x12", ml_vgg6, 3, 20, 12, 1238 + 32 * 5 * 3 * 8},
                      StatedCase{"vgg6_linear_200", ml_vgg6_linear, 2, 100, 100, 1921 + 8 * 25 * 25 * 8},
                      StatedCase{"RE528_50x10", ml_inference_predict_RE528_50x10, 3, 50, 10, 7382},
                      StatedCase{"ET521_19x19", ml_inference_predict_ET521_19x19, 3, 19, 19, 5334},
                      StatedCase{"DU516_Embedded", ml_vgg_predict_DU516_Embedded, 3, 20, 16, 798},
                      StatedCase{"DU516_int16", ml_inference_predict_DU516_int16, 1, 64, 56, 117742},
                      StatedCase{"DU516_int16_2", ml_inference_predict_DU516_int16_2, 1, 56, 56, 6722},
                      StatedCase{"VDM_RE528", ml_inference_predict_VDM_RE528, 1, 120, 25, 1777}),
    [](const auto &info) { return std::string(info.param.name); });

// Both tables have a part of 36 values per input channel (5 channels, then 3) plus a fixed rest.
// The channel count is a call argument here, not part of the name.
TEST(OtherNetworkTest, ChannelArgumentAndSixteenBitPlanes)
{
    Vec t(36 * 5 + 7274, 0), in(5 * 48 * 11, 0);
    const ml_weight_table table{t.data(), t.size()};
    int32_t r = 1;
    EXPECT_EQ(ml_inference_predict_DU523_48x11(in.data(), 48, 11, 5, &table, &r), ML_OK);
    // With the same table and channel count, width 47 instead of 48 gives ML_ERR_PARAM, so this
    // entry point accepts only its 48 x 11 size.
    EXPECT_EQ(ml_inference_predict_DU523_48x11(in.data(), 47, 11, 5, &table, &r), ML_ERR_PARAM);
    Vec t16(36 * 3 + 6762, 0);
    t16.back() = 1280;  // bias of output 1: 5 after the closing shift
    const ml_weight_table table16{t16.data(), t16.size()};
    // The planes are 16-bit, three of 45 x 8, all -7. With zero weights they do not reach the
    // output, so the result comes from the last bias alone.
    std::vector<int16_t> planes(3 * 45 * 8, -7);
    EXPECT_EQ(ml_inference_predict_RO616_neon_s16(planes.data(), 45, 8, 3, &table16, &r), ML_OK);
    EXPECT_EQ(r, 5);
}

TEST(OtherNetworkTest, Fc4TakesSixInputs)
{
    // With every weight zero, the inputs 256 and 512 add nothing. The result is the last value
    // divided by 256: 10752 / 256 = 42.
    Vec t(34049, 0);
    t.back() = 256 * 42;
    const ml_weight_table table{t.data(), t.size()};
    const int32_t in[6] = {256, 512, 0, 0, 0, 0};
    int32_t r = 0;
    ASSERT_EQ(ml_fc4(in, &table, &r), ML_OK);
    EXPECT_EQ(r, 42);
}

TEST(OtherNetworkTest, LinearCompatibilityIsClampedTo768)
{
    // The table size is 1921 + 8 * 2 * 2 * 8 = 2177 for the 8 x 8 input. Only the last value is
    // set, so the output is that value divided by 256.
    Vec t(1921 + 8 * 2 * 2 * 8, 0), in(2 * 8 * 8, 0);
    int32_t r = 0;
    t.back() = 256 * 1000;
    const ml_weight_table high{t.data(), t.size()};
    ASSERT_EQ(ml_vgg6_linear(in.data(), 8, 8, &high, &r), ML_OK);
    // The output 1000 is cut down to 768.
    EXPECT_EQ(r, 768);
    t.back() = -256 * 5;
    ASSERT_EQ(ml_vgg6_linear(in.data(), 8, 8, &high, &r), ML_OK);
    // The output -5 is raised to 0, so the result stays within 0..768.
    EXPECT_EQ(r, 0);
}

// One decision case: the two output values set through the last two table entries, and the answer
// expected from them.
struct WaterCase {
    int32_t bias0, bias1;  // the outputs, in units of 1/256
    int32_t expected;
};

TEST(OtherNetworkTest, WaterDecisionRule)
{
    // The rows trace the rule. While neither output is above -65535, the answer is -1 (-65536 and
    // -65535 both still give -1). Otherwise the larger output wins: 10 against 20 gives 1, and
    // -65534 against -70000 gives 0.
    const WaterCase cases[] = {{-70000, -70000, -1}, {10, 20, 1}, {20, 10, 0}, {-70000, -65536, -1},
                               {-70000, -65535, -1}, {-65535, -70000, -1},
                               {-70000, -65534, 1},  {-65534, -70000, 0}};
    // The input is two zero planes of 108 x 20, and every weight but the last two values is zero.
    // Only those two values, the biases of outputs 0 and 1, shape each case.
    Vec t(17702, 0), in(2 * 108 * 20, 0);
    for (const auto &c : cases) {
        t[t.size() - 2] = c.bias0 * 256;
        t[t.size() - 1] = c.bias1 * 256;
        const ml_weight_table table{t.data(), t.size()};
        int32_t pct[2] = {-1, -1}, r = 7;
        ASSERT_EQ(ml_inference_water_detect(in.data(), &table, pct, &r), ML_OK);
        EXPECT_EQ(r, c.expected) << c.bias0 << " " << c.bias1;
        // The two percentages are checked only against a total of at most 100, not against exact
        // values.
        EXPECT_LE(pct[0] + pct[1], 100);
    }
    // The 617 variant uses 34214 values on two planes of 132 x 32. An all-zero table gives equal
    // outputs, which yield 50 percent for class 0 and the answer 0.
    Vec t617(34214, 0), in617(2 * 132 * 32, 0);
    const ml_weight_table table617{t617.data(), t617.size()};
    int32_t pct[2], r = 7;
    ASSERT_EQ(ml_inference_water_detect_617(in617.data(), &table617, pct, &r), ML_OK);
    EXPECT_EQ(pct[0], 50);
    EXPECT_EQ(r, 0);
}

TEST(OtherNetworkTest, SigmoidMappingOfTheLatentOutput)
{
    const struct {
        int32_t o, mapped;
    } cases[] = {{0, 128}, {-1, 127}, {1600, 255}, {-1600, 0}, {1599, 255}, {-1599, 0}, {5000, 255}};
    for (const auto &c : cases)
        EXPECT_EQ(ml_sigmoid_255(c.o), c.mapped) << c.o;
    Vec t(42497, 0);
    t.back() = 256 * 256;  // output 256: sigmoid(1) * 255
    const ml_weight_table table{t.data(), t.size()};
    // With zero weights the record values 1..12 do not affect either result.
    const int32_t record[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    int32_t r = 0;
    ASSERT_EQ(ml_fc6_latent_12(record, &table, &r), ML_OK);
    EXPECT_EQ(r, 186);  // round(255 / (1 + e^-1))
    // The three-output variant answers 1 when the output set by the last value is above 0. The
    // last value 256 gives 1, and the next call shows that 0 gives 0.
    Vec t3(833, 0);
    t3.back() = 256;
    const ml_weight_table three{t3.data(), t3.size()};
    ASSERT_EQ(ml_fc3_latent_12(record, &three, &r), ML_OK);
    EXPECT_EQ(r, 1);
    t3.back() = 0;  // an output of exactly 0 is not above 0
    ASSERT_EQ(ml_fc3_latent_12(record, &three, &r), ML_OK);
    EXPECT_EQ(r, 0);
}

}  // namespace
