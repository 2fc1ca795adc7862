// Image translation, presence, fake-finger, water, latent and other-sensor
// match models, with hand-designed tables.
#include "models/DetectionModels.h"
#include "models/MatchModels.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using Vec = std::vector<int32_t>;
using Bytes = std::vector<uint8_t>;

// A table whose only non-zero value is its last one: the closing bias.
Vec lastBias(size_t count, int32_t outputValue)
{
    Vec t(count, 0);
    t.back() = outputValue * 256;
    return t;
}

TEST(ImageFilterTest, MedianTwoByTwoKeepsSecondLargest)
{
    Bytes img = {10, 20, 30, 40};
    EXPECT_EQ(MLimage_median_filter_2x2(img.data(), 2, 2), 0);
    EXPECT_EQ(img, (Bytes{10, 20, 30, 30}));
}

TEST(ImageFilterTest, ContrastStretching)
{
    Bytes img(1000);
    for (size_t i = 0; i < img.size(); ++i)
        img[i] = uint8_t(i % 256);
    Bytes zero = img;
    MLcontrast_stretching(zero.data(), 1000, 1, 0);
    EXPECT_EQ(zero[0], 0);
    EXPECT_EQ(zero[255], 254);
    // 100 rows of 0..99: 2 % = 2 pixels at each end, low 0, high 99.
    Bytes ramp(100);
    for (int i = 0; i < 100; ++i)
        ramp[size_t(i)] = uint8_t(i);
    MLcontrast_stretching(ramp.data(), 100, 1, 2);
    EXPECT_EQ(ramp[0], 0);    // low = 1, so 0 is clipped
    EXPECT_EQ(ramp[1], 0);
    EXPECT_EQ(ramp[50], (49 * 255) / 97);
    EXPECT_EQ(ramp[99], 255);  // high = 98, so 99 is clipped
    Bytes flat(50, 7);
    MLcontrast_stretching(flat.data(), 50, 1, 2);
    EXPECT_EQ(flat[3], 7);
}

TEST(ImageFilterTest, HistogramEqualizeAndVersion)
{
    Bytes img = {0, 0, 100, 200};
    histogram_equalize(img.data(), 2, 2);
    EXPECT_EQ(img, (Bytes{uint8_t((255 * 2 + 2) / 4), uint8_t((255 * 2 + 2) / 4), uint8_t((255 * 3 + 2) / 4), 255}));
    char v[16];
    std::memset(v, 'x', sizeof v);
    get_ML_lib_version(v);
    EXPECT_EQ(std::memcmp(v, "1.0.2.31\0x", 10), 0);
}

TEST(TranslationModelTest, FiveByFiveShiftWiring)
{
    // 1 -> 4 -> 8 -> 1, 5x5 kernels: centre, centre, right neighbour.
    Vec t(1113, 0);
    t[12] = 65536;
    t[104 + 12] = 65536;
    t[104 + 808 + 13] = 65536;
    const ml_weight_table table{t.data(), t.size()};
    Bytes src(7 * 4), dst(7 * 4, 1);
    for (size_t i = 0; i < src.size(); ++i)
        src[i] = uint8_t(i * 9);
    ASSERT_EQ(IMLgenerate_SuperResolution(src.data(), dst.data(), 7, 4, &table), 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 7; ++x)
            EXPECT_EQ(dst[size_t(y * 7 + x)], x < 6 ? src[size_t(y * 7 + x + 1)] : 0) << x << "," << y;
    const Vec big = lastBias(1113, 400);
    const ml_weight_table clamp{big.data(), big.size()};
    ASSERT_EQ(IMLgenerate_WettoNormal(src.data(), dst.data(), 7, 4, &clamp), 0);
    EXPECT_EQ(dst[0], 255);
    const ml_weight_table shortT{t.data(), 1112};
    EXPECT_EQ(MLgenerate_WettoNormal(src.data(), dst.data(), 7, 4, &shortT), ML_ERR_WEIGHTS);
}

struct ClampCase {
    int32_t network, expected;
};

TEST(PresenceModelTest, VdmChecksLimitTheNetworkValue)
{
    const Bytes img(57 * 46, 100);
    for (const auto &c : {ClampCase{-3, 0}, ClampCase{128, 50}, ClampCase{256, 100}, ClampCase{900, 100}}) {
        const Vec t = lastBias(2617, c.network);
        const ml_weight_table table{t.data(), t.size()};
        EXPECT_EQ(MLvdm_check(img.data(), 0, 0, &table), c.expected) << c.network;
    }
    const Bytes crop(116 * 20, 3);
    for (const auto &c : {ClampCase{-3, 0}, ClampCase{555, 55}, ClampCase{1000, 100}, ClampCase{5000, 100}}) {
        const Vec t = lastBias(1497, c.network);
        const ml_weight_table table{t.data(), t.size()};
        EXPECT_EQ(MLvdm_528_check_crop_116(crop.data(), 116, 20, &table), c.expected) << c.network;
    }
    const Vec t = lastBias(1497, 555);
    const ml_weight_table table{t.data(), t.size()};
    EXPECT_EQ(MLvdm_528_check_crop_116(crop.data(), 100, 20, &table), 0);  // not its size
}

TEST(FakeFingerModelTest, CropsToTheNetworkSizeAndReportsItsResult)
{
    const Bytes img(70 * 57, 120);
    const Vec t16 = lastBias(117742, 5);
    const ml_weight_table table16{t16.data(), t16.size()};
    EXPECT_EQ(MLfake_fingerprint_test_516_int16(img.data(), 70, 57, &table16), 5);
    EXPECT_EQ(MLfake_fingerprint_test_516_int16(img.data(), 71, 57, &table16), 0);
    const Vec t2 = lastBias(6722, 5);
    const ml_weight_table table2{t2.data(), t2.size()};
    EXPECT_EQ(MLfake_fingerprint_test_516_int16_2(img.data(), 70, 57, &table2), -5);  // output 0 minus output 1
}

TEST(LatentModelTest, LatentAndCompatibility)
{
    const Vec t = lastBias(34049, 77);
    const ml_weight_table table{t.data(), t.size()};
    EXPECT_EQ(MLlatent_predict(1, 2, 3, 4, 5, 6, &table), 77);
    std::vector<uint16_t> a(200 * 200, 1000), b(200 * 200, 2000);
    const Vec c = lastBias(1921 + 8 * 25 * 25 * 8, 5000);
    const ml_weight_table compat{c.data(), c.size()};
    EXPECT_EQ(MLbds_compatibility(a.data(), b.data(), 200, 200, 4, &compat), 768);
    EXPECT_EQ(MLbds_compatibility(a.data(), b.data(), 200, 200, 0, &compat), 0);
    EXPECT_EQ(MLbds_compatibility(a.data(), b.data(), 100, 400, 4, &compat), 0);
}

TEST(WaterModelTest, EntryPointsCheckTheirSize)
{
    Vec in(2 * 108 * 20, 0);
    Vec t = lastBias(17702, 10);
    const ml_weight_table table{t.data(), t.size()};
    int32_t pct[2];
    EXPECT_EQ(ML_detect_water(in.data(), 108, 20, &table, pct), 1);
    EXPECT_EQ(ML_detect_water(in.data(), 107, 20, &table, pct), 0);
}

// Match design on 31 x 31 that returns the largest distance-plane value of
// one 4 x 4 region; tells the 128 and 486 distance scales apart.
Vec regionPickTable(int channels, int w, int h)
{
    const int w4 = w / 4, h4 = h / 4, flat = w4 * h4 * 8;
    Vec t;
    auto conv = [&](int ic, int oc) {
        const size_t base = t.size();
        t.resize(base + size_t(oc * (9 * ic + 1)), 0);
        t[base + 4] = 65536;
    };
    conv(channels, 4);
    conv(4, 4);
    conv(4, 8);
    conv(8, 8);
    size_t base = t.size();
    t.resize(base + size_t(32 * (flat + 1)), 0);
    t[base + size_t((1 * w4 + 2) * 8)] = 65536;
    base = t.size();
    t.resize(base + 66, 0);
    t[base + 32] = 65536;
    return t;
}

struct ScaleCase {
    const char *name;
    int (*model)(const uint16_t *, const uint16_t *, int, int, const ml_weight_table *);
    int w, h;
    int32_t expected;  // distance 100 in the region
};

class OtherSensorMatchTest : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(OtherSensorMatchTest, DistanceScaleAndGrid)
{
    const auto &c = GetParam();
    const Vec t = regionPickTable(3, c.w, c.h);
    const ml_weight_table table{t.data(), t.size()};
    std::vector<uint16_t> dist(size_t(c.w * c.h), 0xFFFF), resp(size_t(c.w * c.h), 0);
    dist[size_t(5 * c.w + 9)] = 100;  // rows 4..7, columns 8..11
    EXPECT_EQ(c.model(dist.data(), resp.data(), c.w, c.h, &table), c.expected);
    EXPECT_EQ(c.model(dist.data(), resp.data(), c.w + 2, c.h, &table), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Models, OtherSensorMatchTest,
    ::testing::Values(ScaleCase{"G6_31p_N", MLmatch_predict_G6_31p_dist128_N, 31, 31, 200},
                      ScaleCase{"VU713_51p", MLmatch_predict_VU713_51p_dist128, 51, 51, 200},
                      ScaleCase{"VU713_36p", MLmatch_predict_VU713_36p, 36, 36, (25600 + 243) / 486},
                      ScaleCase{"VU522_18p", MLmatch_predict_VU522_18p, 18, 18, (25600 + 243) / 486},
                      ScaleCase{"ET521", MLmatch_predict_ET521_19x19, 19, 19, (25600 + 243) / 486},
                      ScaleCase{"RE528_50x10", MLmatch_predict_RE528_50x10, 50, 10, (25600 + 243) / 486},
                      ScaleCase{"RO616_3ch", MLmatch_predict_RO616_45x8, 45, 8, (25600 + 243) / 486}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(OtherSensorMatchTest, FourthPlaneIsTheByteMapTimes256)
{
    Vec t = regionPickTable(4, 45, 8);
    t[4] = 0;
    t[3 * 9 + 4] = 65536;  // conv1 output 0 <- plane 3
    const ml_weight_table table{t.data(), t.size()};
    std::vector<uint16_t> dist(45 * 8, 0xFFFF), resp(45 * 8, 0);
    Bytes map(45 * 8, 0);
    map[5 * 45 + 9] = 1;
    EXPECT_EQ(MLmatch_predict_RO616_45x8_ch4(dist.data(), resp.data(), map.data(), 45, 8, &table), 256);
}

}  // namespace
