// Image translation, presence, fake-finger, water, latent and other-sensor
// match models, with hand-designed tables.
#include "models/DetectionModels.h"
#include "models/MatchModels.h"
#include "PassThroughTables.h"
#include "base/G3Image.h"
#include "weights/TableBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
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
    // 25 pixels at 2 %: (50 + 50) / 100 = 1 pixel clipped at each end, so
    // low 0 and high 24.
    Bytes few(25);
    for (int i = 0; i < 25; ++i)
        few[size_t(i)] = uint8_t(i);
    MLcontrast_stretching(few.data(), 25, 1, 2);
    EXPECT_EQ(few[12], (12 * 255) / 24);
    EXPECT_EQ(few[24], 255);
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

TEST(WindowModelTest, ImageTypeScalesTheCentralWindow)
{
    // Output 2 = max(0, 2p - 255) of the window's first pixel, output 0 = 100:
    // p = 178 gives 101, class 2; p = 177 gives 99, class 0.
    const Vec t = nettables::sixClasses(100);
    const ml_weight_table table{t.data(), t.size()};
    EXPECT_EQ(MLimage_type_RO616(nettables::framedWindow(178, 0).data(), 120, 30, &table), 2);
    EXPECT_EQ(MLimage_type_RO616(nettables::framedWindow(177, 0).data(), 120, 30, &table), 0);
    // 121 x 31: the window starts at column (121 - 108) / 2 = 6, row 5.
    Bytes odd(121 * 31, 0);
    odd[5 * 121 + 6] = 200;
    EXPECT_EQ(MLimage_type_RO616(odd.data(), 121, 31, &table), 2);
    odd[5 * 121 + 6] = 0;
    odd[5 * 121 + 7] = 200;  // the window's second pixel
    EXPECT_EQ(MLimage_type_RO616(odd.data(), 121, 31, &table), 0);
}

TEST(WindowModelTest, OneChannelPalmScalesBy20)
{
    // Output 1 = max(0, 20 x 150 - 2550) = 450, output 0 = 900.
    const Vec t = nettables::palmPacked<17818>(900);
    const ml_weight_table table{t.data(), t.size()};
    int out = -1;
    EXPECT_EQ(MLpalm_touch_general1C(nettables::framedWindow(150, 0).data(), 120, 30, &table, &out, 100), 1);
    EXPECT_EQ(out, nettables::percent1(450 - 900));
}

TEST(PresenceModelTest, VdmCropScalesPixelsBy255Over64)
{
    // Output = the largest scaled pixel of the crop's top-left 4 x 4.
    const Vec t = nettables::passThrough<1497>({{1, 4, 0}, {4, 8, 0}}, {1160, 0, {0}, 1, 0, {0}});
    const ml_weight_table table{t.data(), t.size()};
    Bytes crop(116 * 20, 0);
    crop[0] = 100;  // (255 x 100) >> 6 = 398
    EXPECT_EQ(MLvdm_528_check_crop_116(crop.data(), 116, 20, &table), 39);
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

TEST(FakeFingerModelTest, SecondInt16ModelCropsFromColumnSeven)
{
    // Output 0 = the largest value of the crop's top-left 16 x 16. Column 6
    // (rows 1..16) is 250: the 2 x 2 median carries it into column 7, the
    // crop's first; stretching (low 0, high 200) makes it 255.
    const auto t = nettables::passThrough<6722>({{1, 4, 0}, {4, 8, 0}, {8, 16, 0}, {16, 32, 0}},
                                                {288, 0, {0}, 2, 0, {0, 0}});
    const ml_weight_table table{t.data(), t.size()};
    Bytes img(70 * 57, 0);
    for (int y = 0; y < 57; ++y)
        for (int x = 35; x < 70; ++x)
            img[size_t(y * 70 + x)] = 200;
    for (int y = 1; y <= 16; ++y)
        img[size_t(y * 70 + 6)] = 250;
    EXPECT_EQ(MLfake_fingerprint_test_516_int16_2(img.data(), 70, 57, &table), 255);
}

TEST(LatentModelTest, LatentInputsAreTheValuesTimes256)
{
    // Input 0 passes every layer unchanged: the result is a x 256.
    auto b = std::make_unique<weights::TableBuilder<34049>>();
    const int widths[5] = {6, 128, 128, 128, 1};
    for (int l = 0; l < 4; ++l)
        b->weight(b->fc(widths[l], widths[l + 1]), 0, 0, weights::kOne);
    ASSERT_EQ(b->used(), 34049u);
    const Vec t(b->values().begin(), b->values().end());
    const ml_weight_table table{t.data(), t.size()};
    EXPECT_EQ(MLlatent_predict(3, 9, 9, 9, 9, 9, &table), 768);
}

// The latent 2 x 400 network reduced to one picked input: layer 1 kernel 0
// tap 0 keeps input 40j, layer 2 output 0 tap 0 keeps windows 0..9 and
// output 1 tap 1 windows 10..19; `pick` chooses one flattened value.
Vec latentPick(int pick)
{
    Vec t(13050, 0);
    t[0] = 65536;
    t[328 + 0] = 65536;
    t[328 + 16 + 1] = 65536;
    t[600 + size_t(pick)] = 65536;
    t[10904] = 65536;
    t[12984 + 32] = 65536;
    return t;
}

TEST(LatentModelTest, DiagonalsOfBothMapsInOrder)
{
    // Inputs 0, 200, 400 and 600 are A's main and anti-diagonal and B's main
    // and anti-diagonal at t = 0: A[0], A[199], B[0], B[199]. Each value v
    // enters as v x 256 and leaves as v + 127.
    std::vector<uint16_t> a(200 * 200, 0), b(200 * 200, 0);
    a[0] = 10;
    a[199] = 20;
    b[0] = 30;
    b[199] = 40;
    const struct {
        int pick;  // flattened index (j x 16 + output) of the wanted input
        int expected;
    } cases[] = {{0, 137}, {5 * 16, 147}, {1, 157}, {5 * 16 + 1, 167}};
    for (const auto &c : cases) {
        const Vec t = latentPick(c.pick);
        const ml_weight_table table{t.data(), t.size()};
        EXPECT_EQ(MLlatent_predict_G5_diagonal_pixels(a.data(), b.data(), 200, 200, 0, 1, &table), c.expected)
            << c.pick;
    }
}

TEST(LatentModelTest, CompatibilityWindowAndScaling)
{
    // Output = plane 0's largest value in the window's top-left 4 x 4: the
    // window starts at column and row 50 of a 200 x 200 map, and the value
    // 1000 enters as ((1000 + 16) >> 3) / 4 = 31.
    const auto t = nettables::passThrough<41921>({{2, 8, 0}, {8, 8, 0}, {8, 8, 0}, {8, 8, 0}},
                                                 {5000, 8, {0}, 1, 0, {0}});
    const ml_weight_table table{t.data(), t.size()};
    std::vector<uint16_t> a(200 * 200, 0), b(200 * 200, 0);
    a[51 * 200 + 52] = 1000;
    EXPECT_EQ(MLbds_compatibility(a.data(), b.data(), 200, 200, 4, &table), 31);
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
    EXPECT_EQ(ML_detect_water(in.data(), 107, 20, &table, pct), ML_ERR_PARAM);
}

// The 132 x 32 water network: output 1 = plane 1's value at (0,0), output
// 0 = out0; both shifted by `both` (1/256).
Vec water617(int32_t out0, int32_t both)
{
    return nettables::passThrough<34214>({{2, 4, 1}, {4, 8, 0}}, {2112, 16, {0}, 2, 1, {out0 + both, both}});
}

TEST(WaterModelTest, Detect617ClassesAndPercentages)
{
    struct {
        int32_t plane0, plane1, out0, both;
        int expected;
        int32_t pct0, pct1;
    } const cases[] = {
        {0, 512, 0, 0, 1, 11, 88},          // output 1 ahead
        {900, 0, 0, 0, 0, 50, 50},          // plane 0 is not the one read; a tie is class 0
        {0, 0, 256, 0, 0, 73, 26},          // output 0 ahead
        {0, 0, 0, -70000, -1, 50, 50},      // both at or below -65,535
        {0, 0, 5000, -70000, 0, 100, 0},    // output 0 alone above the floor
    };
    for (const auto &c : cases) {
        Vec in(2 * 132 * 32, 0);
        in[0] = c.plane0;
        in[132 * 32] = c.plane1;
        const Vec t = water617(c.out0, c.both);
        const ml_weight_table table{t.data(), t.size()};
        int32_t pct[2] = {-1, -1};
        EXPECT_EQ(ML_detect_water_617(in.data(), 132, 32, &table, pct), c.expected) << c.out0 << " " << c.plane1;
        EXPECT_EQ(pct[0], c.pct0) << c.out0 << " " << c.plane1;
        EXPECT_EQ(pct[1], c.pct1) << c.out0 << " " << c.plane1;
    }
    {
        // Hidden unit 1 is -50 and counts against output 1: the ReLU makes it
        // 0, so equal outputs stay a tie (class 0).
        Vec t = water617(0, 0);
        t[372 + 16 * 2112 + 1] = -50 * 256;
        t[372 + 16 * 2112 + 16 + 16 + 1] = -65536;
        const ml_weight_table table{t.data(), t.size()};
        const Vec in(2 * 132 * 32, 0);
        int32_t pct[2];
        EXPECT_EQ(ML_detect_water_617(in.data(), 132, 32, &table, pct), 0);
        EXPECT_EQ(pct[1], 50);
    }
    // Refusals are errors, with the percentages untouched.
    const Vec t = water617(0, 0);
    const Vec in(2 * 132 * 32, 0);
    for (size_t n : {t.size() - 1, t.size() + 1}) {
        Vec other(n, 0);
        const ml_weight_table wrong{other.data(), other.size()};
        int32_t pct[2] = {-1, -1};
        EXPECT_EQ(ML_detect_water_617(in.data(), 132, 32, &wrong, pct), ML_ERR_WEIGHTS) << n;
        EXPECT_EQ(pct[0], -1);
    }
    const ml_weight_table table{t.data(), t.size()};
    int32_t pct[2] = {-1, -1};
    EXPECT_EQ(ML_detect_water_617(in.data(), 108, 20, &table, pct), ML_ERR_PARAM);
    EXPECT_EQ(ML_detect_water(in.data(), 108, 20, &table, pct), ML_ERR_WEIGHTS);  // the 617 table
    EXPECT_EQ(pct[1], -1);
}

TEST(TranslationModelTest, SuperResolutionRectifiesAndClampsPerPixel)
{
    // 5x5 kernels: centre 1.0, centre 1.0, then 2.0 with bias -50, so each
    // pixel x becomes max(0, 2x - 50), written as 255 from 256 on.
    auto b = std::make_unique<weights::TableBuilder<1113>>();
    b->tap(b->conv(1, 4, 25), 0, 0, 12, weights::kOne);
    b->tap(b->conv(4, 8, 25), 0, 0, 12, weights::kOne);
    const auto last = b->conv(8, 1, 25);
    b->tap(last, 0, 0, 12, 2 * weights::kOne);
    b->bias(last, 0, -50 * 256);
    ASSERT_EQ(b->used(), 1113u);
    const Vec t(b->values().begin(), b->values().end());
    const ml_weight_table table{t.data(), t.size()};
    const Bytes src = {10, 25, 30, 100, 152, 153, 200, 255, 0, 26};
    const Bytes want = {0, 0, 10, 150, 254, 255, 255, 255, 0, 2};
    Bytes dst(src.size(), 7);
    ASSERT_EQ(MLgenerate_SuperResolution(src.data(), dst.data(), 5, 2, &table), 0);
    EXPECT_EQ(dst, want);
    Bytes untouched(src.size(), 7);
    const ml_weight_table shorter{t.data(), t.size() - 1};
    EXPECT_EQ(MLgenerate_SuperResolution(src.data(), untouched.data(), 5, 2, &shorter), ML_ERR_WEIGHTS);
    EXPECT_EQ(MLgenerate_SuperResolution(nullptr, untouched.data(), 5, 2, &table), ML_ERR_PARAM);
    EXPECT_EQ(MLgenerate_SuperResolution(src.data(), untouched.data(), 0, 2, &table), ML_ERR_PARAM);
    EXPECT_EQ(untouched, Bytes(src.size(), 7));
}

TEST(PresenceModelTest, VdmRE528ReadsOnePooledRegion)
{
    // Flattened index (y x 30 + x) x 8 is channel 0 of pooled cell (x, y):
    // input columns 4x..4x+3, rows 4y..4y+3; row 24 falls out of the
    // first (rounding down) pooling.
    struct {
        int cellX, cellY, px, py;
        int32_t expected;
    } const cases[] = {
        {2, 1, 9, 5, 700}, {2, 1, 12, 5, 100}, {2, 5, 9, 23, 700}, {2, 5, 9, 24, 100}, {29, 5, 119, 23, 700},
    };
    for (const auto &c : cases) {
        const int pick = (c.cellY * 30 + c.cellX) * 8;
        const Vec t = nettables::passThrough<1777>({{1, 4, 0}, {4, 8, 0}}, {1440, 0, {pick}, 1, 0, {0}});
        const ml_weight_table table{t.data(), t.size()};
        Vec in(120 * 25, 100);
        in[size_t(c.py * 120 + c.px)] = 700;
        EXPECT_EQ(MLvgg_inference_predict_VDM_RE528(in.data(), 120, 25, &table), c.expected)
            << c.cellX << "," << c.cellY << " " << c.px << "," << c.py;
    }
    const Vec t = nettables::passThrough<1777>({{1, 4, 0}, {4, 8, 0}}, {1440, 0, {0}, 1, 0, {0}});
    const ml_weight_table table{t.data(), t.size()};
    const Vec in(120 * 25, 100);
    EXPECT_EQ(MLvgg_inference_predict_VDM_RE528(in.data(), 120, 25, &table), 100);
    EXPECT_EQ(MLvgg_inference_predict_VDM_RE528(in.data(), 120, 24, &table), 0);  // not its size
    const ml_weight_table shorter{t.data(), t.size() - 1};
    EXPECT_EQ(MLvgg_inference_predict_VDM_RE528(in.data(), 120, 25, &shorter), 0);
}

// 0..255 of an output o (1/256) through the logistic curve.
int sigmoid255(double o)
{
    if (o >= 1600)
        return 255;
    if (o <= -1600)
        return 0;
    const double v = 255.0 / (1.0 + std::exp(-std::fabs(o) / 256.0));
    return o >= 0 ? int(std::lround(v)) : 255 - int(std::lround(v));
}

TEST(LatentModelTest, PairPredictsFromFieldDifferences)
{
    // Input 4 (field 4 - field 0, times 256) reaches the output unchanged:
    // the first layer lifts it by 4000 so the ReLUs keep it, the last one
    // takes the 4000 off again.
    auto b = std::make_unique<weights::TableBuilder<42497>>();
    const int widths[6] = {8, 128, 128, 128, 64, 1};
    for (int l = 0; l < 5; ++l) {
        const auto f = b->fc(widths[l], widths[l + 1]);
        b->weight(f, 0, l == 0 ? 4 : 0, weights::kOne);
        if (l == 0)
            b->bias(f, 0, 4000 * 256);
        if (l == 4)
            b->bias(f, 0, -4000 * 256);
    }
    ASSERT_EQ(b->used(), 42497u);
    const Vec t(b->values().begin(), b->values().end());
    const ml_weight_table table{t.data(), t.size()};
    for (int d : {0, 1, 6, 7, -1, -6, -7, 100}) {
        int32_t record[12] = {1000, 3, -9, 44, 1000 + d, 70000, -70000, 5, 8, 9, 10, 11};
        int32_t copy[12];
        std::memcpy(copy, record, sizeof copy);
        EXPECT_EQ(MLlatent_predict_G5_pair(record, &table), sigmoid255(256.0 * d)) << d;
        EXPECT_EQ(std::memcmp(copy, record, sizeof copy), 0);
    }
    const int32_t record[12] = {};
    const ml_weight_table shorter{t.data(), t.size() - 1};
    EXPECT_EQ(MLlatent_predict_G5_pair(record, &shorter), 128);
    EXPECT_EQ(MLlatent_predict_G5_pair(nullptr, &table), 128);
}

// A table for a plain sequence of 3x3 convolutions ('c', to the next of
// `widths`) and rounding-down poolings ('p'), then fully connected layers
// flat -> hidden -> 2: each convolution copies input `plane` (later channel
// 0) to its output 0, so output 1 is the largest value of that plane in the
// input region that pools into cell (1, 2) (rows 4..7, columns 8..11 after
// two poolings; rows 2..3, columns 4..5 after one).
Vec regionPickTable(int channels, int w, int h, int plane = 0, const std::string &layers = "ccpccp",
                    const std::vector<int> &widths = {4, 4, 8, 8}, int hidden = 32)
{
    Vec t;
    int c = channels, pw = w, ph = h;
    size_t k = 0;
    for (char l : layers) {
        if (l == 'p') {
            pw /= 2;
            ph /= 2;
            continue;
        }
        const int oc = widths[k++];
        const size_t base = t.size();
        t.resize(base + size_t(oc * (9 * c + 1)), 0);
        t[base + size_t((k == 1 ? plane : 0) * 9 + 4)] = 65536;
        c = oc;
    }
    const int flat = pw * ph * c;
    size_t base = t.size();
    t.resize(base + size_t(hidden * (flat + 1)), 0);
    t[base + size_t((1 * pw + 2) * c)] = 65536;
    base = t.size();
    t.resize(base + size_t(2 * hidden + 2), 0);
    t[base + size_t(hidden)] = 65536;
    return t;
}

struct ScaleCase {
    const char *name;
    int (*model)(const uint16_t *, const uint16_t *, int, int, const ml_weight_table *);
    int w, h;
    bool dist128;
    std::string layers = "ccpccp";
    std::vector<int> widths = {4, 4, 8, 8};
    int hidden = 32;
};

class OtherSensorMatchTest : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(OtherSensorMatchTest, DistanceScaleAndGrid)
{
    const auto &c = GetParam();
    const Vec t = regionPickTable(3, c.w, c.h, 0, c.layers, c.widths, c.hidden);
    const ml_weight_table table{t.data(), t.size()};
    const int pools = int(std::count(c.layers.begin(), c.layers.end(), 'p'));
    const int y = (1 << pools) + 1, x = 2 * (1 << pools) + 1;  // inside the picked region
    // Distance 100 and 300: 200 and 256 on the 128 scale, 53 and 158 on 486.
    const struct {
        uint16_t d;
        int32_t on128, on486;
    } distances[] = {{100, 200, 53}, {300, 256, 158}};
    for (const auto &d : distances) {
        std::vector<uint16_t> dist(size_t(c.w * c.h), 0xFFFF), resp(size_t(c.w * c.h), 0);
        dist[size_t(y * c.w + x)] = d.d;
        EXPECT_EQ(c.model(dist.data(), resp.data(), c.w, c.h, &table), c.dist128 ? d.on128 : d.on486) << d.d;
        EXPECT_EQ(c.model(dist.data(), resp.data(), c.w + 2, c.h, &table), 0);
        if (c.w != c.h) {
            EXPECT_EQ(c.model(dist.data(), resp.data(), c.h, c.w, &table), 0);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Models, OtherSensorMatchTest,
    ::testing::Values(ScaleCase{"G6_31p_N", MLmatch_predict_G6_31p_dist128_N, 31, 31, true},
                      ScaleCase{"G6_31p_Nm", MLmatch_predict_G6_31p_dist128_Nm, 31, 31, true, "ccpccp", {8, 8, 8, 8}},
                      ScaleCase{"VU713_51p", MLmatch_predict_VU713_51p_dist128, 51, 51, true},
                      ScaleCase{"VU713_46p", MLmatch_predict_VU713_46p, 46, 46, false},
                      ScaleCase{"VU713_36p", MLmatch_predict_VU713_36p, 36, 36, false},
                      ScaleCase{"VU522_18p", MLmatch_predict_VU522_18p, 18, 18, false},
                      ScaleCase{"VU522_14p", MLmatch_predict_VU522_14p, 14, 14, false, "ccp", {8, 16}},
                      ScaleCase{"DU516_Embedded", MLmatch_predict_DU516_Embedded, 20, 16, false, "cpcp", {2, 4}, 8},
                      ScaleCase{"ET521", MLmatch_predict_ET521_19x19, 19, 19, false},
                      ScaleCase{"RE528_50x10", MLmatch_predict_RE528_50x10, 50, 10, false},
                      ScaleCase{"RO616_3ch", MLmatch_predict_RO616_45x8, 45, 8, false}),
    [](const auto &info) { return std::string(info.param.name); });

// The forwarders of the matcher's options: each reaches its own entry point
// on its own grid with the maps in their places. Cell (5, 9) holds distance
// 300, response 8191, partial flag 1 and uniqueness 77: planes 158, 256,
// 256, 256 and 77 there; elsewhere no pair (planes 0, -256, 0, 0, 0).
struct ForwarderCase {
    const char *name;
    int (*forwarder)(const g3_match_maps *, int, int, const ml_weight_table *);
    int w, h, planes, plane;
    int32_t expected;
};

TEST(MatchForwarderTest, EachReachesItsModelWithTheMapsInPlace)
{
    const ForwarderCase cases[] = {
        {"RO616", IMLmatch_predict_RO616_45x8, 45, 8, 5, 4, 77},
        {"ZE617", IMLmatch_predict_ZE617_42x9, 42, 9, 5, 3, 256},
        {"RE528", IMLmatch_predict_RE528_50x10, 50, 10, 5, 4, 77},
        {"DU523", IMLmatch_predict_DU523_55x10, 55, 10, 3, 0, 158},
        {"RA525", IMLmatch_predict_RA525_dist486, 50, 13, 3, 2, 256},
        {"RA525_17x17", IMLmatch_predict_RA525_17x17_dist486, 17, 17, 3, 1, 256},
        {"ET521", IMLmatch_predict_ET521_19x19, 19, 19, 3, 0, 158},
    };
    for (const auto &c : cases) {
        const Vec t = regionPickTable(c.planes, c.w, c.h, c.plane);
        const ml_weight_table table{t.data(), t.size()};
        uint16_t **dist = G3CAllocUShortImage(c.w, c.h);
        uint16_t **resp = G3CAllocUShortImage(c.w, c.h);
        uint8_t **part = G3CAllocByteImage(c.w, c.h);
        uint8_t **uniq = G3CAllocByteImage(c.w, c.h);
        for (int i = 0; i < c.w * c.h; ++i)
            dist[0][i] = 0xFFFF;
        dist[5][9] = 300;
        resp[5][9] = 8191;
        part[5][9] = 1;
        uniq[5][9] = 77;
        const g3_match_maps maps{dist, resp, part, uniq};
        EXPECT_EQ(c.forwarder(&maps, c.w, c.h, &table), c.expected) << c.name;
        EXPECT_EQ(c.forwarder(&maps, c.w, c.h + 1, &table), 0) << c.name;
        G3FreeImage(dist);
        G3FreeImage(resp);
        G3FreeImage(part);
        G3FreeImage(uniq);
    }
    // The unreached five-plane entry of DU523 48 x 11: uniqueness is plane 4.
    const Vec t48 = regionPickTable(5, 48, 11, 4);
    const ml_weight_table table48{t48.data(), t48.size()};
    std::vector<uint16_t> d48(48 * 11, 0xFFFF), r48(48 * 11, 0);
    Bytes p48(48 * 11, 0), u48(48 * 11, 0);
    u48[5 * 48 + 9] = 77;
    EXPECT_EQ(MLmatch_predict_DU523_48x11_ch5(d48.data(), r48.data(), p48.data(), u48.data(), 48, 11, &table48), 77);
}

TEST(OtherSensorMatchTest, FourthPlaneIsTheByteMapTimes256)
{
    const Vec t = regionPickTable(4, 45, 8, 3);  // conv1 output 0 <- plane 3
    const ml_weight_table table{t.data(), t.size()};
    std::vector<uint16_t> dist(45 * 8, 0xFFFF), resp(45 * 8, 0);
    Bytes map(45 * 8, 0);
    map[5 * 45 + 9] = 1;
    EXPECT_EQ(MLmatch_predict_RO616_45x8_ch4(dist.data(), resp.data(), map.data(), 45, 8, &table), 256);
}

}  // namespace
