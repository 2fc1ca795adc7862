// Every layer family against a slow reference written from the layer rules,
// with seeded random weights large enough to wrap the 32-bit sums.
#include "layers/ConvBordered.h"
#include "layers/ConvPadded.h"
#include "layers/FullyConnected.h"
#include "layers/MLTypes.h"
#include "layers/Padding.h"
#include "layers/Pooling.h"
#include "base/KSAlloc.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

using Vec = std::vector<int32_t>;

Vec randomValues(size_t n, unsigned seed, int32_t lo, int32_t hi)
{
    std::mt19937 gen(seed);
    std::uniform_int_distribution<int32_t> d(lo, hi);
    Vec v(n);
    for (auto &x : v)
        x = d(gen);
    return v;
}

int32_t refShift(int64_t wrappedSum)
{
    const int32_t s = int32_t(uint32_t(uint64_t(wrappedSum)));
    if (s <= 0)
        return 0;
    return int32_t(uint32_t(s) + 32768u) >> 16;
}

// Reference 3x3 same-padding convolution on packed planes.
Vec refConv(const Vec &in, int w, int h, const Vec &wt, int ic, int oc, int d)
{
    const int ow = (w + d - 1) / d, oh = (h + d - 1) / d;
    Vec out(size_t(oc) * ow * oh);
    for (int o = 0; o < oc; ++o)
        for (int y = 0; y < oh; ++y)
            for (int x = 0; x < ow; ++x) {
                uint32_t s = uint32_t(wt[size_t(9 * oc * ic + o)]) << 8;
                for (int i = 0; i < ic; ++i)
                    for (int r = 0; r < 3; ++r)
                        for (int c = 0; c < 3; ++c) {
                            const int yy = y * d + r - 1, xx = x * d + c - 1;
                            if (yy < 0 || yy >= h || xx < 0 || xx >= w)
                                continue;
                            s += uint32_t(in[size_t(i * w * h + yy * w + xx)]) * uint32_t(wt[size_t((o * ic + i) * 9 + r * 3 + c)]);
                        }
                out[size_t(o * ow * oh + y * ow + x)] = refShift(int32_t(s));
            }
    return out;
}

Vec toBordered(const Vec &packed, int planes, int w, int h)
{
    Vec b(size_t(planes) * (w + 2) * (h + 2), 0);
    for (int p = 0; p < planes; ++p)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                b[size_t(p * (w + 2) * (h + 2) + (y + 1) * (w + 2) + x + 1)] = packed[size_t(p * w * h + y * w + x)];
    return b;
}

Vec interiors(const Vec &bordered, int planes, int w, int h)
{
    Vec v;
    for (int p = 0; p < planes; ++p)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                v.push_back(bordered[size_t(p * (w + 2) * (h + 2) + (y + 1) * (w + 2) + x + 1)]);
    return v;
}

struct ConvCase {
    int w, h, ic, oc, stride;
    int32_t weightRange;
};

class PaddedConvTest : public ::testing::TestWithParam<ConvCase> {};

TEST_P(PaddedConvTest, MatchesReferenceAndLeavesInput)
{
    const auto c = GetParam();
    const Vec in = randomValues(size_t(c.ic * c.w * c.h), 11, 0, 1 << 14);
    const Vec wt = randomValues(size_t(c.oc * (9 * c.ic + 1)), 23, -c.weightRange, c.weightRange);
    const int ow = (c.w + c.stride - 1) / c.stride, oh = (c.h + c.stride - 1) / c.stride;
    Vec out(size_t(c.oc * ow * oh), -1);
    Vec inCopy = in;
    EXPECT_EQ(dl_rn_forward_propagations(inCopy.data(), c.w, c.h, out.data(), wt.data(), c.ic, c.oc, c.stride),
              c.oc + 9 * c.oc * c.ic);
    EXPECT_EQ(out, refConv(in, c.w, c.h, wt, c.ic, c.oc, c.stride));
    EXPECT_EQ(inCopy, in);
}

INSTANTIATE_TEST_SUITE_P(Shapes, PaddedConvTest,
                         ::testing::Values(ConvCase{1, 1, 1, 1, 1, 70000}, ConvCase{5, 3, 1, 2, 2, 70000},
                                           ConvCase{7, 6, 3, 4, 1, 70000}, ConvCase{9, 5, 2, 3, 2, 70000},
                                           ConvCase{6, 4, 4, 2, 1, 2000000000}));  // products wrap

TEST(PaddedConvEdges, OneByOneUsesTheCentreWeight)
{
    const int32_t in[1] = {300};
    int32_t wt[10] = {9, 9, 9, 9, 65536, 9, 9, 9, 9, 1};
    int32_t out[1];
    dl_rn_forward_propagations(in, 1, 1, out, wt, 1, 1, 1);
    EXPECT_EQ(out[0], (256 + 300 * 65536 + 32768) >> 16);
}

TEST(PaddedConvEdges, RoundingShiftWithRectifier)
{
    const struct {
        int32_t sum, out;
    } cases[] = {{0, 0}, {-5, 0}, {32767, 0}, {32768, 1}, {98303, 1}, {98304, 2},
                   {INT32_MAX, -32768}};  // the rounding add wraps in 32 bits too
    for (const auto &c : cases)
        EXPECT_EQ(ml_round_relu(c.sum), c.out) << c.sum;
}

TEST(PaddedConvEdges, StrideTwoCentresOnEvenColumnsAndRows)
{
    // 5 x 3 input, stride 2 -> 3 x 2; a centre-only kernel picks (2y', 2x').
    Vec in(15);
    for (int i = 0; i < 15; ++i)
        in[size_t(i)] = i + 1;
    Vec wt(10, 0);
    wt[4] = 65536;
    Vec out(6);
    dl_rn_forward_propagations(in.data(), 5, 3, out.data(), wt.data(), 1, 1, 2);
    EXPECT_EQ(out, (Vec{1, 3, 5, 11, 13, 15}));
}

TEST(BorderedConvTest, SamePaddingMatchesReference)
{
    const int w = 4, h = 3, ic = 3, oc = 2;
    const Vec packed = randomValues(size_t(ic * w * h), 5, 0, 20000);
    const Vec wt = randomValues(size_t(oc * (9 * ic + 1)), 6, -2000000000, 2000000000);
    const Vec in = toBordered(packed, ic, w, h);
    int32_t off[9];
    dl_fill_neighbour_offsets(off, w + 2);
    Vec out(size_t(oc * w * h), -1);
    EXPECT_EQ(dl_rn_layer_convolution_same_padding(in.data(), out.data(), wt.data(), ic, oc, w + 2, h + 2, off),
              oc + 9 * oc * ic);
    EXPECT_EQ(out, refConv(packed, w, h, wt, ic, oc, 1));
}

TEST(BorderedConvTest, ValidPaddingPackedOrInsideBorder)
{
    const int w = 5, h = 4, ic = 2, oc = 2;
    const Vec in = randomValues(size_t(ic * w * h), 8, 0, 20000);
    const Vec wt = randomValues(size_t(oc * (9 * ic + 1)), 9, -100000, 100000);
    // Reference: the same-padding result of the interior centres.
    Vec ref;
    const Vec full = refConv(in, w, h, wt, ic, oc, 1);
    for (int o = 0; o < oc; ++o)
        for (int y = 1; y < h - 1; ++y)
            for (int x = 1; x < w - 1; ++x)
                ref.push_back(full[size_t(o * w * h + y * w + x)]);
    int32_t off[9];
    dl_fill_neighbour_offsets(off, w);
    Vec packed(size_t(oc * 3 * 2), -1);
    dl_rn_layer_convolution_valid_padding(in.data(), packed.data(), wt.data(), ic, oc, w, h, off, 0);
    EXPECT_EQ(packed, ref);

    Vec bordered(size_t(oc * w * h), -7);
    dl_rn_layer_convolution_valid_padding(in.data(), bordered.data(), wt.data(), ic, oc, w, h, off, 1);
    EXPECT_EQ(interiors(bordered, oc, w - 2, h - 2), ref);
    int untouched = 0;
    for (int32_t v : bordered)
        untouched += v == -7;
    EXPECT_EQ(untouched, oc * 14);
}

struct TypicalCase {
    int n, ic, oc;
};

class TypicalConvTest : public ::testing::TestWithParam<TypicalCase> {};

TEST_P(TypicalConvTest, FixedSizeMatchesReferenceAndKeepsBorder)
{
    const auto c = GetParam();
    const Vec packed = randomValues(size_t(c.ic * c.n * c.n), 31, 0, 30000);
    const Vec wt = randomValues(size_t(c.oc * (9 * c.ic + 1)), 32, -1500000000, 1500000000);
    const Vec in = toBordered(packed, c.ic, c.n, c.n);
    Vec out(size_t(c.oc * (c.n + 2) * (c.n + 2)), 0);
    dl_rn_layer_convolution_typical_nxn(in.data(), out.data(), wt.data(), c.ic, c.oc, c.n);
    EXPECT_EQ(interiors(out, c.oc, c.n, c.n), refConv(packed, c.n, c.n, wt, c.ic, c.oc, 1));
    EXPECT_EQ(toBordered(interiors(out, c.oc, c.n, c.n), c.oc, c.n, c.n), out);  // border still zero

    std::vector<int32_t> records(size_t(c.n * c.n * 9));
    dl_create_offset_typical(records.data(), c.n, c.n);
    Vec viaRecords(out.size(), 0);
    dl_rn_layer_convolution_typical(in.data(), c.n, c.n, viaRecords.data(), wt.data(), c.ic, c.oc, records.data());
    EXPECT_EQ(viaRecords, out);
}

INSTANTIATE_TEST_SUITE_P(Sizes, TypicalConvTest,
                         ::testing::Values(TypicalCase{8, 4, 8}, TypicalCase{9, 4, 3}, TypicalCase{16, 1, 4},
                                           TypicalCase{18, 2, 4}));

TEST(TypicalConvTest, StridedMxNMatchesReference)
{
    const int w = 7, h = 5, ic = 2, oc = 3;
    const Vec packed = randomValues(size_t(ic * w * h), 41, 0, 30000);
    const Vec wt = randomValues(size_t(oc * (9 * ic + 1)), 42, -100000, 100000);
    const Vec in = toBordered(packed, ic, w, h);
    Vec out(size_t(oc * 6 * 5), 0);
    dl_rn_layer_convolution_typical_mxn(in.data(), w, h, out.data(), wt.data(), ic, oc, 2);
    EXPECT_EQ(interiors(out, oc, 4, 3), refConv(packed, w, h, wt, ic, oc, 2));
}

TEST(TypicalConvTest, AllZeroInputGivesRectifiedBiasEverywhere)
{
    Vec in(121, 0), wt(10, 0), out(121, 0);
    wt[9] = 1000;  // bias
    dl_rn_layer_convolution_typical_9x9(in.data(), out.data(), wt.data(), 1, 1);
    const int32_t expected = ml_round_relu(1000 * 256);
    EXPECT_EQ(interiors(out, 1, 9, 9), Vec(81, expected));
}

// Reference pooling of one packed plane.
Vec refPool(const Vec &p, int w, int h, bool ceilMode)
{
    const int ow = ceilMode ? (w + 1) / 2 : w / 2, oh = ceilMode ? (h + 1) / 2 : h / 2;
    Vec out;
    for (int y = 0; y < oh; ++y)
        for (int x = 0; x < ow; ++x) {
            int32_t m = INT32_MIN;
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx)
                    if (2 * y + dy < h && 2 * x + dx < w)
                        m = std::max(m, p[size_t((2 * y + dy) * w + 2 * x + dx)]);
            out.push_back(m);
        }
    return out;
}

TEST(PoolingTest, FlexibleFloorAndCeilOnOddPlanes)
{
    const Vec plane = {1, 9, 3, 4, 8, 6, 2, 7, 5, 0, 11, 12, 13, 14, 15};  // 5 x 3
    for (int mode = 0; mode < 2; ++mode) {
        Vec in = plane;
        Vec out(6, -1);
        _dl_max_pools_flexible(in.data(), 5, 3, out.data(), 1, mode);
        const Vec ref = refPool(plane, 5, 3, mode == 1);
        EXPECT_EQ(Vec(out.begin(), out.begin() + long(ref.size())), ref) << mode;
    }
    Vec two = plane;
    two.insert(two.end(), plane.rbegin(), plane.rend());
    Vec out(4, -1);
    _dl_max_pools_flexible(two.data(), 5, 3, out.data(), 2, 0);
    Vec reversed(plane.rbegin(), plane.rend());
    EXPECT_EQ(out[2], refPool(reversed, 5, 3, false)[0]);
    EXPECT_EQ(out[3], refPool(reversed, 5, 3, false)[1]);
}

TEST(PoolingTest, TypicalPoolingWritesOnlyInteriors)
{
    const Vec packed = randomValues(2 * 81, 51, 0, 1000);
    Vec in = toBordered(packed, 2, 9, 9);
    Vec out(2 * 36, -3);
    _dl_max_pools_flexible_typical(in.data(), 9, 9, out.data(), 2, 0);
    Vec ref = refPool(Vec(packed.begin(), packed.begin() + 81), 9, 9, false);
    const Vec second = refPool(Vec(packed.begin() + 81, packed.end()), 9, 9, false);
    ref.insert(ref.end(), second.begin(), second.end());
    EXPECT_EQ(interiors(out, 2, 4, 4), ref);
    int border = 0;
    for (int32_t v : out)
        border += v == -3;
    EXPECT_EQ(border, 2 * 20);
}

TEST(PoolingTest, CeilTypicalPairsOddEdgesWithTheZeroBorder)
{
    const Vec packed = randomValues(27 * 5, 52, 0, 1000);
    Vec in = toBordered(packed, 1, 27, 5);
    Vec out(16 * 5, 0);
    dl_max_pool_typical(in.data(), 27, 5, 1, out.data());
    EXPECT_EQ(interiors(out, 1, 14, 3), refPool(packed, 27, 5, true));
}

TEST(FullyConnectedTest, HandComputedTerms)
{
    int32_t out[1];
    const int32_t in256[] = {256};
    const int32_t w1[] = {65536, 0};
    EXPECT_EQ(dl_rn_full_connect(in256, 1, out, w1, 1), 2);
    EXPECT_EQ(out[0], 256);
    const int32_t inNeg[] = {-1, -200};
    const int32_t w2[] = {1, 1, 0};
    dl_rn_full_connect(inNeg, 2, out, w2, 1);
    EXPECT_EQ(out[0], -1);  // 0 + (-1) = -1, then -1 >> 8 stays -1
    const int32_t w3[] = {1, 0};
    dl_rn_full_connect(inNeg, 1, out, w3, 1);
    EXPECT_EQ(out[0], 0);
    uint8_t bit = 9;
    const int32_t wz[] = {0, 0};
    dl_rn_full_connect_binarize(in256, 1, &bit, wz, 1);
    EXPECT_EQ(bit, 1);  // a sum of exactly 0
}

TEST(FullyConnectedTest, MatchesReferenceWith64BitProducts)
{
    const int nIn = 37, nOut = 5;
    const Vec in = randomValues(nIn, 61, -300000, 300000);
    const Vec wt = randomValues(size_t(nOut * (nIn + 1)), 62, -2000000000, 2000000000);
    Vec out(nOut);
    std::vector<uint8_t> bits(nOut);
    EXPECT_EQ(dl_rn_full_connect(in.data(), nIn, out.data(), wt.data(), nOut), nOut + nIn * nOut);
    dl_rn_full_connect_binarize(in.data(), nIn, bits.data(), wt.data(), nOut);
    for (int o = 0; o < nOut; ++o) {
        uint32_t acc = uint32_t(wt[size_t(nOut * nIn + o)]);
        int64_t wide = int64_t(int32_t(uint32_t(wt[size_t(nOut * nIn + o)]) << 8));
        for (int j = 0; j < nIn; ++j) {
            const int64_t p = int64_t(in[size_t(j)]) * wt[size_t(o * nIn + j)];
            acc += uint32_t(uint64_t((p + 128) >> 8));
            wide += p;
        }
        EXPECT_EQ(out[size_t(o)], int32_t(acc) >> 8) << o;
        EXPECT_EQ(bits[size_t(o)], wide >= 0 ? 1 : 0) << o;
    }
}

TEST(ReshapeTest, FlattenIsChannelFastest)
{
    const Vec map = {1, 2, 10, 20, 100, 200};  // 3 planes of 2 x 1
    Vec flat(6);
    flatten(map.data(), 2, 1, flat.data(), 3);
    EXPECT_EQ(flat, (Vec{1, 10, 100, 2, 20, 200}));
    Vec bordered = toBordered(map, 3, 2, 1);
    for (size_t i = 0; i < bordered.size(); ++i)
        if (bordered[i] == 0)
            bordered[i] = 77;  // the border is ignored
    Vec flat2(6);
    flatten_typical(bordered.data(), 2, 1, flat2.data(), 3);
    EXPECT_EQ(flat2, flat);
}

TEST(PaddingTest, MultiplePaddingWritesOnlyInteriors)
{
    const Vec src = {1, 2, 3, 4, 5, 6};  // 2 planes of 3 x 1
    Vec dst(2 * 5 * 3, 0);
    dl_create_multiple_padding(src.data(), dst.data(), 2, 3, 1, 1);
    EXPECT_EQ(interiors(dst, 2, 3, 1), src);
    dl_shrink_multiple_padding(dst.data(), 2, 3, 1, 1);
    EXPECT_EQ(Vec(dst.begin(), dst.begin() + 6), src);
    int32_t *p = dl_create_padding_flexible(src.data(), 3, 1, 0, 1, 0, 1);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(Vec(p, p + 8), (Vec{1, 2, 3, 0, 0, 0, 0, 0}));
    KSFree(p);
}

}  // namespace
