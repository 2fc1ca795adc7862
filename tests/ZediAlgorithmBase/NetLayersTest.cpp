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

#include <functional>
#include <random>
#include <utility>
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

// Reduces a reference sum to an output value. It keeps only the low 32 bits as a signed value and
// returns 0 when that is zero or negative. Otherwise it adds 32768 and shifts right by 16. For
// example, 32767 gives 0 and 32768 gives 1. The add wraps, so 2147483647 becomes 0x80007FFF, which
// shifts to -32768.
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
    // Each output pixel is centred on input (y * d, x * d), and output sides round up: w = 5 with
    // d = 2 gives ow = 3. Taps that fall outside the plane are skipped, which matches zero
    // padding.
    const int ow = (w + d - 1) / d, oh = (h + d - 1) / d;
    Vec out(size_t(oc) * ow * oh);
    for (int o = 0; o < oc; ++o)
        for (int y = 0; y < oh; ++y)
            for (int x = 0; x < ow; ++x) {
                // The weights hold oc * ic * 9 kernel values in (o, i, row, col) order, followed
                // by oc biases. Each bias enters the sum shifted left by 8. The whole sum is kept
                // in uint32_t so overflow wraps with defined behaviour.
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

// Copies each packed w x h plane into a (w + 2) x (h + 2) plane whose one-element ring is zero.
// Pixel (y, x) moves to (y + 1, x + 1); for example, a 2 x 1 plane lands at indices 5 and 6 of 12.
Vec toBordered(const Vec &packed, int planes, int w, int h)
{
    Vec b(size_t(planes) * (w + 2) * (h + 2), 0);
    for (int p = 0; p < planes; ++p)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                b[size_t(p * (w + 2) * (h + 2) + (y + 1) * (w + 2) + x + 1)] = packed[size_t(p * w * h + y * w + x)];
    return b;
}

// Reverses toBordered. Here w and h are the interior sizes, and the interiors are read back packed
// by plane, row and column.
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
    // Weights are drawn from [-weightRange, weightRange].
    int32_t weightRange;
};

class PaddedConvTest : public ::testing::TestWithParam<ConvCase> {};

TEST_P(PaddedConvTest, MatchesReferenceAndLeavesInput)
{
    const auto c = GetParam();
    const Vec in = randomValues(size_t(c.ic * c.w * c.h), 11, 0, 1 << 14);
    // This is 9 * oc * ic kernel weights plus oc biases, the layout refConv reads.
    const Vec wt = randomValues(size_t(c.oc * (9 * c.ic + 1)), 23, -c.weightRange, c.weightRange);
    const int ow = (c.w + c.stride - 1) / c.stride, oh = (c.h + c.stride - 1) / c.stride;
    // The -1 fill shows any output element the layer leaves unwritten.
    Vec out(size_t(c.oc * ow * oh), -1);
    // The layer gets this copy so the test can check afterwards that the input was not modified.
    Vec inCopy = in;
    // The return value is the number of weights consumed, so a caller can step to the next layer's
    // weights.
    EXPECT_EQ(dl_rn_forward_propagations(inCopy.data(), c.w, c.h, out.data(), wt.data(), c.ic, c.oc, c.stride),
              c.oc + 9 * c.oc * c.ic);
    const Vec ref = refConv(in, c.w, c.h, wt, c.ic, c.oc, c.stride);
    EXPECT_EQ(out, ref);
    EXPECT_EQ(inCopy, in);

    // One output channel at a time gives the same planes.
    const int n = ow * oh;
    // The single-channel form takes channel o's kernels at o * 9 * ic, its bias passed as a value,
    // and the output plane size n. It must reproduce slice o of the full result.
    for (int o = 0; o < c.oc; ++o) {
        Vec plane(size_t(n), -1);
        dl_rn_forward_propagation(inCopy.data(), c.w, c.h, plane.data(), n, wt.data() + size_t(o * 9 * c.ic), c.ic,
                                  wt[size_t(9 * c.oc * c.ic + o)], c.stride);
        EXPECT_EQ(plane, Vec(ref.begin() + o * n, ref.begin() + (o + 1) * n)) << "channel " << o;
    }
}

// The cases cover a 1 x 1 plane, odd sides with stride 2 (which round up), and a last case whose
// weights of up to 2e9 make the 32-bit sums wrap.
INSTANTIATE_TEST_SUITE_P(Shapes, PaddedConvTest,
                         ::testing::Values(ConvCase{1, 1, 1, 1, 1, 70000}, ConvCase{5, 3, 1, 2, 2, 70000},
                                           ConvCase{7, 6, 3, 4, 1, 70000}, ConvCase{9, 5, 2, 3, 2, 70000},
                                           ConvCase{6, 4, 4, 2, 1, 2000000000}));  // products wrap

// On a 1 x 1 input only the centre tap (index 4) is in range, so the eight 9s must be ignored. The
// bias of 1 becomes 256, giving (256 + 19660800 + 32768) >> 16 = 300.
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
    // 98303 + 32768 = 131071 shifts to 1, and 98304 + 32768 = 131072 shifts to 2, so ties round
    // up.
    for (const auto &c : cases)
        EXPECT_EQ(ml_round_relu(c.sum), c.out) << c.sum;
}

TEST(PaddedConvEdges, StrideTwoCentresOnEvenColumnsAndRows)
{
    // 5 x 3 input, stride 2 -> 3 x 2; a centre-only kernel picks (2y', 2x').
    Vec in(15);
    // The input holds values 1..15 in row-major order.
    for (int i = 0; i < 15; ++i)
        in[size_t(i)] = i + 1;
    Vec wt(10, 0);
    // A centre weight of 65536 with zero bias passes each centre value through unchanged: (v *
    // 65536 + 32768) >> 16 = v. Rows 0 and 2 and columns 0, 2 and 4 give 1, 3, 5, 11, 13 and 15.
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
    // The nine neighbour offsets are filled for a row length of w + 2, since the input planes
    // already carry their zero border.
    int32_t off[9];
    dl_fill_neighbour_offsets(off, w + 2);
    Vec out(size_t(oc * w * h), -1);
    // The input side is passed as w + 2 by h + 2, but the output is packed w x h and equals a
    // stride-1 same convolution.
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
    // A valid convolution equals the same-padding result at the centres whose 3 x 3 window fits
    // inside, which here is a 3 x 2 block per channel.
    const Vec full = refConv(in, w, h, wt, ic, oc, 1);
    for (int o = 0; o < oc; ++o)
        for (int y = 1; y < h - 1; ++y)
            for (int x = 1; x < w - 1; ++x)
                ref.push_back(full[size_t(o * w * h + y * w + x)]);
    int32_t off[9];
    dl_fill_neighbour_offsets(off, w);
    Vec packed(size_t(oc * 3 * 2), -1);
    // With a last argument of 0, the valid results are written packed.
    dl_rn_layer_convolution_valid_padding(in.data(), packed.data(), wt.data(), ic, oc, w, h, off, 0);
    EXPECT_EQ(packed, ref);

    Vec bordered(size_t(oc * w * h), -7);
    // With 1, they go into a w x h plane at their own positions. Every 5 x 4 plane then keeps 20 -
    // 6 = 14 untouched cells.
    dl_rn_layer_convolution_valid_padding(in.data(), bordered.data(), wt.data(), ic, oc, w, h, off, 1);
    EXPECT_EQ(interiors(bordered, oc, w - 2, h - 2), ref);
    int untouched = 0;
    for (int32_t v : bordered)
        untouched += v == -7;
    EXPECT_EQ(untouched, oc * 14);
}

struct TypicalCase {
    // n is the side of a square plane.
    int n, ic, oc;
};

class TypicalConvTest : public ::testing::TestWithParam<TypicalCase> {};

TEST_P(TypicalConvTest, FixedSizeMatchesReferenceAndKeepsBorder)
{
    const auto c = GetParam();
    const Vec packed = randomValues(size_t(c.ic * c.n * c.n), 31, 0, 30000);
    const Vec wt = randomValues(size_t(c.oc * (9 * c.ic + 1)), 32, -1500000000, 1500000000);
    const Vec in = toBordered(packed, c.ic, c.n, c.n);
    // Outputs are bordered (n + 2) x (n + 2) planes, zeroed first so the border check on the next
    // lines can work.
    Vec out(size_t(c.oc * (c.n + 2) * (c.n + 2)), 0);
    dl_rn_layer_convolution_typical_nxn(in.data(), out.data(), wt.data(), c.ic, c.oc, c.n);
    EXPECT_EQ(interiors(out, c.oc, c.n, c.n), refConv(packed, c.n, c.n, wt, c.ic, c.oc, 1));
    // Rebuilding a bordered map from the interiors reproduces out only if every border cell is
    // still zero.
    EXPECT_EQ(toBordered(interiors(out, c.oc, c.n, c.n), c.oc, c.n, c.n), out);  // border still zero

    // This holds nine entries per output pixel, one per tap. The record-driven variant must give
    // the same bordered output as the fixed-size one.
    std::vector<int32_t> records(size_t(c.n * c.n * 9));
    dl_create_offset_typical(records.data(), c.n, c.n);
    Vec viaRecords(out.size(), 0);
    dl_rn_layer_convolution_typical(in.data(), c.n, c.n, viaRecords.data(), wt.data(), c.ic, c.oc, records.data());
    EXPECT_EQ(viaRecords, out);
}

// The sides 8, 9, 16 and 18 cover both even and odd sizes.
INSTANTIATE_TEST_SUITE_P(Sizes, TypicalConvTest,
                         ::testing::Values(TypicalCase{8, 4, 8}, TypicalCase{9, 4, 3}, TypicalCase{16, 1, 4},
                                           TypicalCase{18, 2, 4}));

TEST(TypicalConvTest, StridedMxNMatchesReference)
{
    const int w = 7, h = 5, ic = 2, oc = 3;
    const Vec packed = randomValues(size_t(ic * w * h), 41, 0, 30000);
    const Vec wt = randomValues(size_t(oc * (9 * ic + 1)), 42, -100000, 100000);
    const Vec in = toBordered(packed, ic, w, h);
    // With stride 2, a 7 x 5 input gives a 4 x 3 output, stored bordered as 6 x 5 per channel.
    Vec out(size_t(oc * 6 * 5), 0);
    dl_rn_layer_convolution_typical_mxn(in.data(), w, h, out.data(), wt.data(), ic, oc, 2);
    EXPECT_EQ(interiors(out, oc, 4, 3), refConv(packed, w, h, wt, ic, oc, 2));
}

TEST(TypicalConvTest, AllZeroInputGivesRectifiedBiasEverywhere)
{
    // 121 = 11 x 11, a 9 x 9 plane with its border.
    Vec in(121, 0), wt(10, 0), out(121, 0);
    wt[9] = 1000;  // bias
    dl_rn_layer_convolution_typical_9x9(in.data(), out.data(), wt.data(), 1, 1);
    // The bias 1000 becomes 256000, and (256000 + 32768) >> 16 = 4, so every interior pixel is 4.
    const int32_t expected = ml_round_relu(1000 * 256);
    EXPECT_EQ(interiors(out, 1, 9, 9), Vec(81, expected));
}

// Reference pooling of one packed plane.
Vec refPool(const Vec &p, int w, int h, bool ceilMode)
{
    // Floor mode drops an odd last row or column, while ceil mode keeps it as a partial window.
    // For example, w = 5 gives 2 in floor mode and 3 in ceil mode. Starting at INT32_MIN lets any
    // in-range value win.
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
        // Floor mode yields 2 x 1 outputs and ceil mode 3 x 2, so only the prefix that refPool
        // produces is compared.
        Vec out(6, -1);
        _dl_max_pools_flexible(in.data(), 5, 3, out.data(), 1, mode);
        const Vec ref = refPool(plane, 5, 3, mode == 1);
        EXPECT_EQ(Vec(out.begin(), out.begin() + long(ref.size())), ref) << mode;
    }
    Vec two = plane;
    // The second plane is the first reversed, so each plane gives different maxima.
    two.insert(two.end(), plane.rbegin(), plane.rend());
    Vec out(4, -1);
    _dl_max_pools_flexible(two.data(), 5, 3, out.data(), 2, 0);
    Vec reversed(plane.rbegin(), plane.rend());
    // In floor mode each plane yields two outputs, so out[2] and out[3] belong to the second
    // plane.
    EXPECT_EQ(out[2], refPool(reversed, 5, 3, false)[0]);
    EXPECT_EQ(out[3], refPool(reversed, 5, 3, false)[1]);
}

TEST(PoolingTest, TypicalPoolingWritesOnlyInteriors)
{
    const Vec packed = randomValues(2 * 81, 51, 0, 1000);
    Vec in = toBordered(packed, 2, 9, 9);
    // Each output plane is the bordered 6 x 6 form of a 4 x 4 result. The inputs lie in 0..1000,
    // so -3 can only remain in unwritten cells: 36 - 16 = 20 per plane.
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
    // The 27 x 5 input pools in ceil mode to 14 x 3, stored bordered as 16 x 5. The inputs are
    // non-negative, so the border's zeros never change a partial window's maximum.
    const Vec packed = randomValues(27 * 5, 52, 0, 1000);
    Vec in = toBordered(packed, 1, 27, 5);
    Vec out(16 * 5, 0);
    dl_max_pool_typical(in.data(), 27, 5, 1, out.data());
    EXPECT_EQ(interiors(out, 1, 14, 3), refPool(packed, 27, 5, true));
}

TEST(PoolingTest, CeilTypicalPairsWithTheBorderEvenBelowZero)
{
    // 3 x 3 interior of -5 inside a zero border: the last column and the last
    // row meet the border's zeros; only the first 2 x 2 block stays -5.
    Vec in = toBordered(Vec(9, -5), 1, 3, 3);
    // The 7 fill makes a skipped output cell visible.
    Vec out(16, 7);
    dl_max_pool_typical(in.data(), 3, 3, 1, out.data());
    EXPECT_EQ(interiors(out, 1, 2, 2), (Vec{-5, 0, 0, 0}));
}

TEST(PoolingTest, SquarePlanesHalveEachPlane)
{
    Vec in(2 * 16);
    for (int i = 0; i < 32; ++i)
        in[size_t(i)] = (i * 7) % 23;
    const Vec first = refPool(Vec(in.begin(), in.begin() + 16), 4, 4, false);
    Vec ref = first;
    const Vec second = refPool(Vec(in.begin() + 16, in.end()), 4, 4, false);
    ref.insert(ref.end(), second.begin(), second.end());
    Vec out(8, -1);
    // dl_max_pools takes one side length for square planes, followed by the plane count.
    dl_max_pools(in.data(), 4, out.data(), 2);
    EXPECT_EQ(out, ref);
}

TEST(FullyConnectedTest, HandComputedTerms)
{
    int32_t out[1];
    const int32_t in256[] = {256};
    const int32_t w1[] = {65536, 0};
    // The weight layout is nOut * nIn weights followed by nOut biases, and 2 weights are used
    // here. The product 256 * 65536 rounds to 65536 after (p + 128) >> 8, and the final >> 8 gives
    // 256.
    EXPECT_EQ(dl_rn_full_connect(in256, 1, out, w1, 1), 2);
    EXPECT_EQ(out[0], 256);
    const int32_t inNeg[] = {-1, -200};
    const int32_t w2[] = {1, 1, 0};
    dl_rn_full_connect(inNeg, 2, out, w2, 1);
    EXPECT_EQ(out[0], -1);  // 0 + (-1) = -1, then -1 >> 8 stays -1
    const int32_t w3[] = {1, 0};
    // With only the first input, the product -1 rounds to (127) >> 8 = 0.
    dl_rn_full_connect(inNeg, 1, out, w3, 1);
    EXPECT_EQ(out[0], 0);
    // A product of 128 rounds up to 1; with the bias 255 the sum reaches 256.
    const int32_t one[] = {1};
    const int32_t w4[] = {128, 255};
    dl_rn_full_connect(one, 1, out, w4, 1);
    EXPECT_EQ(out[0], 1);
    // Starting at 9 shows that the call really writes the bit.
    uint8_t bit = 9;
    const int32_t wz[] = {0, 0};
    // The binarizing form compares the bias shifted left by 8 plus the raw products against zero.
    dl_rn_full_connect_binarize(in256, 1, &bit, wz, 1);
    EXPECT_EQ(bit, 1);  // a sum of exactly 0
    const int32_t wb[] = {-200, 1};  // 1 x 256 - 200 >= 0; an unshifted bias would not be
    dl_rn_full_connect_binarize(one, 1, &bit, wb, 1);
    EXPECT_EQ(bit, 1);
    // 256 - 257 = -1, which is below zero, so the bit is 0.
    const int32_t wc[] = {-257, 1};
    dl_rn_full_connect_binarize(one, 1, &bit, wc, 1);
    EXPECT_EQ(bit, 0);
}

TEST(FullyConnectedTest, ReluZeroesEveryNegativeValue)
{
    Vec v = {-70000, -1, 0, 1, 300};
    dl_relu(v.data(), int(v.size()));
    EXPECT_EQ(v, (Vec{0, 0, 0, 1, 300}));
}

TEST(FullyConnectedTest, MatchesReferenceWith64BitProducts)
{
    const int nIn = 37, nOut = 5;
    // The products of inputs up to 3e5 and weights up to 2e9 exceed 32 bits, so the reference
    // forms each one in 64 bits.
    const Vec in = randomValues(nIn, 61, -300000, 300000);
    const Vec wt = randomValues(size_t(nOut * (nIn + 1)), 62, -2000000000, 2000000000);
    Vec out(nOut);
    std::vector<uint8_t> bits(nOut);
    EXPECT_EQ(dl_rn_full_connect(in.data(), nIn, out.data(), wt.data(), nOut), nOut + nIn * nOut);
    dl_rn_full_connect_binarize(in.data(), nIn, bits.data(), wt.data(), nOut);
    for (int o = 0; o < nOut; ++o) {
        // The accumulator starts from the unshifted bias. Each 64-bit product is rounded by (p +
        // 128) >> 8 and added with 32-bit wrap, and the final >> 8 gives the output.
        uint32_t acc = uint32_t(wt[size_t(nOut * nIn + o)]);
        // The binarize reference wraps the shifted bias to 32 bits but sums the products without
        // wrapping.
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
    // The output index is pixel * channels + channel, so pixel 0 of the three planes gives 1, 10
    // and 100.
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
    // With 2 planes of 3 x 1 and a pad of 1, each plane becomes 5 x 3 with the source in its
    // interior.
    dl_create_multiple_padding(src.data(), dst.data(), 2, 3, 1, 1);
    EXPECT_EQ(interiors(dst, 2, 3, 1), src);
    // Shrinking packs the interiors back in place at the front of dst.
    dl_shrink_multiple_padding(dst.data(), 2, 3, 1, 1);
    EXPECT_EQ(Vec(dst.begin(), dst.begin() + 6), src);
    int32_t *p = dl_create_padding_flexible(src.data(), 3, 1, 0, 1, 0, 1);
    ASSERT_NE(p, nullptr);
    // The result is a 4 x 2 plane: the source stays top-left, and the extra column on the right
    // and row below are zero.
    EXPECT_EQ(Vec(p, p + 8), (Vec{1, 2, 3, 0, 0, 0, 0, 0}));
    // The buffer is returned to the caller, who releases it with KSFree.
    KSFree(p);
}

// Reference of the other self-padding members: taps (dy, dx) relative to the
// window centre at (y' * stride, x' * stride) of the unpadded input.
struct Member {
    const char *name;
    // Tap offsets (dy, dx) from the window centre. The weight count per channel pair equals
    // taps.size().
    std::vector<std::pair<int, int>> taps;
    int mode;  // 0 rounding shift with rectifier, 1 rounding shift only
    // The layer wrapper returns the number of weights it consumed.
    std::function<int(const int32_t *, int, int, int32_t *, const int32_t *, int, int, int)> layer;
};

Vec refMember(const Member &m, const Vec &in, int w, int h, const Vec &wt, int ic, int oc, int d)
{
    const int ow = (w + d - 1) / d, oh = (h + d - 1) / d;
    const size_t k = m.taps.size();
    Vec out(size_t(oc * ow * oh));
    for (int o = 0; o < oc; ++o)
        for (int y = 0; y < oh; ++y)
            for (int x = 0; x < ow; ++x) {
                // This generalises refConv to k taps. Weights are in (o, i, tap) order with oc
                // biases after them, and each bias is shifted left by 8.
                uint32_t s = uint32_t(wt[size_t(oc * ic) * k + size_t(o)]) << 8;
                for (int i = 0; i < ic; ++i)
                    for (size_t t = 0; t < k; ++t) {
                        const int yy = y * d + m.taps[t].first, xx = x * d + m.taps[t].second;
                        if (yy >= 0 && yy < h && xx >= 0 && xx < w)
                            s += uint32_t(in[size_t(i * w * h + yy * w + xx)]) * uint32_t(wt[(size_t(o * ic + i)) * k + t]);
                    }
                out[size_t(o * ow * oh + y * ow + x)] =
                    m.mode == 0 ? refShift(int32_t(s)) : int32_t(s + 32768u) >> 16;
            }
    return out;
}

// square(2, 1) gives a 5 x 5 block of 25 taps. square(2, 2) gives the 9 taps at offsets -2, 0 and
// 2, a dilation of 2.
std::vector<std::pair<int, int>> square(int r, int step)
{
    std::vector<std::pair<int, int>> t;
    for (int dy = -r; dy <= r; dy += step)
        for (int dx = -r; dx <= r; dx += step)
            t.push_back({dy, dx});
    return t;
}

class OtherMembersTest : public ::testing::TestWithParam<Member> {};

TEST_P(OtherMembersTest, MatchReferenceWithWrappingWeights)
{
    const auto &m = GetParam();
    for (int stride = 1; stride <= 2; ++stride) {
        const int w = 7, h = 5, ic = 2, oc = 3;
        // The negative inputs exercise sign handling, and the wide weights make the sums wrap.
        const Vec in = randomValues(size_t(ic * w * h), 71, -3000, 30000);
        const Vec wt = randomValues(size_t(oc) * (size_t(ic) * m.taps.size() + 1), 72, -2000000000, 2000000000);
        // The buffer is sized generously per channel for both strides, and only the prefix
        // refMember fills is compared.
        Vec out(size_t(oc * ((w + 1) / stride + 1) * ((h + 1) / stride + 1)), 0);
        const int used = m.layer(in.data(), w, h, out.data(), wt.data(), ic, oc, stride);
        // The number of weights used must equal oc * (ic * taps + 1) for every member.
        EXPECT_EQ(size_t(used), wt.size());
        const Vec ref = refMember(m, in, w, h, wt, ic, oc, stride);
        EXPECT_EQ(Vec(out.begin(), out.begin() + long(ref.size())), ref) << m.name << " stride " << stride;
    }
}

// The last argument of the one-dimension layer selects the axis: 1 gives vertical taps, while 0
// and 2 both give horizontal taps.
INSTANTIATE_TEST_SUITE_P(
    Members, OtherMembersTest,
    ::testing::Values(
        Member{"kernel5", square(2, 1), 0,
               [](const int32_t *i, int w, int h, int32_t *o, const int32_t *wt, int ic, int oc, int d) {
                   return dl_rn_forward_propagations_kernal_5(i, w, h, o, wt, ic, oc, d);
               }},
        Member{"dilated", square(2, 2), 1,
               [](const int32_t *i, int w, int h, int32_t *o, const int32_t *wt, int ic, int oc, int d) {
                   return dl_rn_forward_propagations_dialtion_linear(i, w, h, o, wt, ic, oc, d);
               }},
        Member{"vertical", {{-1, 0}, {0, 0}, {1, 0}}, 0,
               [](const int32_t *i, int w, int h, int32_t *o, const int32_t *wt, int ic, int oc, int d) {
                   return dl_rn_forward_propagations_one_dimension(i, w, h, o, wt, ic, oc, d, 1);
               }},
        Member{"horizontal", {{0, -1}, {0, 0}, {0, 1}}, 0,
               [](const int32_t *i, int w, int h, int32_t *o, const int32_t *wt, int ic, int oc, int d) {
                   return dl_rn_forward_propagations_one_dimension(i, w, h, o, wt, ic, oc, d, 0);
               }},
        Member{"horizontalFlag2", {{0, -1}, {0, 0}, {0, 1}}, 0,
               [](const int32_t *i, int w, int h, int32_t *o, const int32_t *wt, int ic, int oc, int d) {
                   return dl_rn_forward_propagations_one_dimension(i, w, h, o, wt, ic, oc, d, 2);
               }}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(OtherMembersTest, FlexiblePaddingZeroIsValidAndOneIsSame)
{
    const int w = 6, h = 5, ic = 2, oc = 2;
    const Vec in = randomValues(size_t(ic * w * h), 101, 0, 30000);
    const Vec wt = randomValues(size_t(oc * (9 * ic + 1)), 102, -100000, 100000);
    const Vec full = refConv(in, w, h, wt, ic, oc, 1);
    Vec valid;
    for (int o = 0; o < oc; ++o)
        for (int y = 1; y < h - 1; ++y)
            for (int x = 1; x < w - 1; ++x)
                valid.push_back(full[size_t(o * w * h + y * w + x)]);
    // Padding mode 0 gives a (w - 2) x (h - 2) valid output, while mode 1, below, gives the full w
    // x h same result.
    Vec out(size_t(oc * (w - 2) * (h - 2)), -1);
    EXPECT_EQ(dl_rn_forward_propagations_flexible_padding(in.data(), w, h, out.data(), wt.data(), ic, oc, 1, 0),
              oc + 9 * oc * ic);
    EXPECT_EQ(out, valid);
    Vec same(size_t(oc * w * h), -1);
    dl_rn_forward_propagations_flexible_padding(in.data(), w, h, same.data(), wt.data(), ic, oc, 1, 1);
    EXPECT_EQ(same, full);
}

TEST(OtherMembersTest, KStrideTwoPadsOnlyBottomAndRight)
{
    const int w = 6, h = 4, ic = 2, oc = 2;
    const Vec in = randomValues(size_t(ic * w * h), 111, 0, 30000);
    const Vec wt = randomValues(size_t(oc * (9 * ic + 1)), 112, -100000, 100000);
    Vec out(size_t(oc * w * h), -1);
    // At stride 1 this layer equals the ordinary same-padding convolution.
    EXPECT_EQ(dl_rn_forward_propagations_kstride(in.data(), w, h, out.data(), wt.data(), ic, oc, 1), oc + 9 * oc * ic);
    EXPECT_EQ(out, refConv(in, w, h, wt, ic, oc, 1));
    // Stride 2: the window's top-left corner is input (2y', 2x').
    const Member corner{"kstride2", square(1, 1), 0, nullptr};
    // Shifting every tap by +1 moves the window to rows 2y'..2y' + 2 and columns 2x'..2x' + 2.
    // Out-of-range taps on the bottom and right then count as zero. A 6 x 4 input gives 3 x 2.
    Member shifted = corner;
    for (auto &t : shifted.taps)
        t = {t.first + 1, t.second + 1};
    Vec half(size_t(oc * 3 * 2), -1);
    dl_rn_forward_propagations_kstride(in.data(), w, h, half.data(), wt.data(), ic, oc, 2);
    EXPECT_EQ(half, refMember(shifted, in, w, h, wt, ic, oc, 2));
}

TEST(OtherMembersTest, ValidSquareAndSixteenBitInputs)
{
    const int n = 6, ic = 2, oc = 2;
    const Vec in = randomValues(size_t(ic * n * n), 81, 0, 30000);
    const Vec wt = randomValues(size_t(oc * (9 * ic + 1)), 82, -2000000000, 2000000000);
    // The square valid form gives (6 - 2) x (6 - 2) = 16 outputs per channel.
    Vec out(size_t(oc * 16));
    dl_forward_propagations(in.data(), n, out.data(), wt.data(), ic, oc);
    const Vec full = refConv(in, n, n, wt, ic, oc, 1);
    Vec ref;
    for (int o = 0; o < oc; ++o)
        for (int y = 1; y < n - 1; ++y)
            for (int x = 1; x < n - 1; ++x)
                ref.push_back(full[size_t(o * n * n + y * n + x)]);
    EXPECT_EQ(out, ref);

    std::vector<int16_t> in16(in.size());
    Vec asInt(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        // Subtracting 15000 brings the inputs into -15000..15000, so they fit int16_t and include
        // negatives. asInt widens the same values for the reference.
        in16[i] = int16_t(in[i] - 15000);
        asInt[i] = in16[i];
    }
    Vec out16(size_t(oc * n * n));
    dl_rn_forward_propagations_stride1_s16(in16.data(), n, n, out16.data(), wt.data(), ic, oc);
    EXPECT_EQ(out16, refConv(asInt, n, n, wt, ic, oc, 1));
}

TEST(OtherMembersTest, ScaledMemberAddsTruncatedScaledWindowSums)
{
    // One 1x1 input with a centre weight: the window sum v * w4 is scaled,
    // truncated toward zero, added to the unshifted bias, negatives -> 0.
    const int32_t in[1] = {3};
    const int32_t wt[10] = {0, 0, 0, 0, 7, 0, 0, 0, 0, 5};
    const float scale[1] = {0.5f};
    int32_t out[1];
    dl_rn_forward_propagations_uint8(in, 1, 1, out, wt, 1, 1, 1, scale);
    EXPECT_EQ(out[0], 5 + 10);  // 21 * 0.5 = 10.5 -> 10
    const float negative[1] = {-1.0f};
    // -21 + 5 = -16 is negative, so the output is 0.
    dl_rn_forward_propagations_uint8(in, 1, 1, out, wt, 1, 1, 1, negative);
    EXPECT_EQ(out[0], 0);
}

TEST(ReshapeTest, UpSamplingSubpixelAndMerge)
{
    const Vec in = {1, 2, 3, 4};  // one 2 x 2 plane
    Vec up(2 * 2 * 2 * 1);
    // The output is 4 x 2: each value appears twice along its row, and rows are not repeated.
    up_sampling(in.data(), 2, 2, up.data(), 2, 1, 1);
    EXPECT_EQ(up, (Vec{1, 1, 2, 2, 3, 3, 4, 4}));
    const Vec blocks = {10, 20, 30, 40};  // four 1 x 1 planes
    Vec shuffled(4);
    // Four 1 x 1 planes interleave into one 2 x 2 plane in row-major order.
    subpixel(blocks.data(), 1, 1, shuffled.data(), 4);
    EXPECT_EQ(shuffled, (Vec{10, 20, 30, 40}));
    Vec map = {1, 2, 0, 0};
    const Vec second = {8, 9};
    // The second map's planes are written after the first's, filling the space reserved at the end
    // of map.
    merge_layer(map.data(), second.data(), 2, 1, 1, 1);
    EXPECT_EQ(map, (Vec{1, 2, 8, 9}));
}

TEST(FullyConnectedTest, OtherMembersMatchReference)
{
    const int nIn = 9, nOut = 3;
    const Vec in = randomValues(nIn, 91, -3000, 3000);
    const Vec wt = randomValues(size_t(nOut * (nIn + 1)), 92, -2000000000, 2000000000);
    Vec a(nOut), b(nOut), c(nOut);
    // The 32-bit member is compared with a reference whose products wrap in 32 bits before
    // rounding. The int8 member is compared with a plain wrapping sum that has no rounding and no
    // final shift.
    dl_rn_full_connect_32bit(in.data(), nIn, a.data(), wt.data(), nOut);
    dl_rn_full_connect_int8(in.data(), nIn, b.data(), wt.data(), nOut);
    // dl_full_connect reads input-major weights, j * nOut + o, with the biases passed separately.
    // It must match the 32-bit member.
    Vec inputMajor(size_t(nIn * nOut));
    for (int o = 0; o < nOut; ++o)
        for (int j = 0; j < nIn; ++j)
            inputMajor[size_t(j * nOut + o)] = wt[size_t(o * nIn + j)];
    dl_full_connect(in.data(), nIn, c.data(), inputMajor.data(), nOut, wt.data() + nIn * nOut);
    for (int o = 0; o < nOut; ++o) {
        uint32_t s32 = uint32_t(wt[size_t(nIn * nOut + o)]), s8 = s32;
        for (int j = 0; j < nIn; ++j) {
            const uint32_t p = uint32_t(in[size_t(j)]) * uint32_t(wt[size_t(o * nIn + j)]);
            // Here the rounding add and the shift work on the wrapped 32-bit product, unlike the
            // 64-bit rounding in the earlier reference.
            s32 += uint32_t(int32_t(p + 128u) >> 8);
            s8 += p;
        }
        EXPECT_EQ(a[size_t(o)], int32_t(s32) >> 8);
        EXPECT_EQ(b[size_t(o)], int32_t(s8));
        EXPECT_EQ(c[size_t(o)], a[size_t(o)]);
    }
}

}  // namespace
