// The residual networks (finger block, image type, palm) and the 8-bit
// fake-finger network against a plain floating-point reference of the same
// layers, on random weights and inputs. Beside each value the reference
// carries the mean and the variance of the error that the fixed-point format
// adds (half a unit per rounding, up to a whole unit per truncation, the
// float rounding of a scaled sum), so the tolerance comes from the format,
// not from the code under test.
#include "models/BlockQualityModels.h"
#include "models/DetectionModels.h"
#include "nets/OtherNetworks.h"
#include "nets/ResidualNetworks.h"
#include "nets/SequenceRunner.h"
#include "nets/SoftmaxTables.h"
#include "weights/TableBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

using Vec = std::vector<int32_t>;

struct Map {
    int c = 0, w = 0, h = 0;
    std::vector<double> v, mu, var;  // value, error mean, error variance

    Map(int c_, int w_, int h_) : c(c_), w(w_), h(h_), v(size()), mu(size()), var(size()) {}
    size_t size() const { return size_t(c) * size_t(w) * size_t(h); }
    size_t at(int p, int y, int x) const { return (size_t(p) * size_t(h) + size_t(y)) * size_t(w) + size_t(x); }
};

// Reads a table front to back in the documented layer layout.
class Reader {
public:
    explicit Reader(const Vec &t) : t_(t) {}
    const int32_t *take(size_t n)
    {
        EXPECT_LE(pos_ + n, t_.size());
        const int32_t *p = t_.data() + pos_;
        pos_ += n;
        return p;
    }
    size_t used() const { return pos_; }

private:
    const Vec &t_;
    size_t pos_ = 0;
};

constexpr double kRound = 1.0 / 12;  // variance of a uniform rounding error of one unit

// Negative values become 0. An output clearly below 0 is 0 in both
// computations, so it carries no error; one near 0 keeps the spread of
// what the fixed-point value may exceed it by.
Map rectify(Map m)
{
    for (size_t j = 0; j < m.size(); ++j) {
        if (m.v[j] > 0)
            continue;
        if (m.v[j] < -4 * std::sqrt(m.var[j]))
            m.var[j] = 0;
        m.v[j] = m.mu[j] = 0;
    }
    return m;
}

// 3x3 same-padding convolution with stride d. Without scales: activations in
// 1/256, weights and biases in 1/65536, rounded to the nearest unit. With
// scales: unshifted bias, each input channel's window sum times its output
// channel's scale, truncated toward zero. Negative outputs become 0.
Map conv(const Map &in, Reader &r, int oc, int d, const float *scales = nullptr)
{
    const int32_t *w = r.take(size_t(oc) * size_t(in.c) * 9);
    const int32_t *b = r.take(size_t(oc));
    Map out(oc, (in.w + d - 1) / d, (in.h + d - 1) / d);
    for (int o = 0; o < oc; ++o)
        for (int y = 0; y < out.h; ++y)
            for (int x = 0; x < out.w; ++x) {
                double acc = scales ? double(b[o]) : double(b[o]) / 256.0, mu = 0, var = scales ? 0 : kRound;
                for (int i = 0; i < in.c; ++i) {
                    double s = 0, smu = 0, svar = 0;
                    for (int ky = 0; ky < 3; ++ky)
                        for (int kx = 0; kx < 3; ++kx) {
                            const int iy = y * d + ky - 1, ix = x * d + kx - 1;
                            if (iy < 0 || ix < 0 || iy >= in.h || ix >= in.w)
                                continue;
                            const double k = w[(size_t(o) * size_t(in.c) + size_t(i)) * 9 + size_t(ky * 3 + kx)];
                            const size_t j = in.at(i, iy, ix);
                            s += in.v[j] * k;
                            smu += in.mu[j] * k;
                            svar += in.var[j] * k * k;
                        }
                    if (scales) {
                        const double sc = scales[o], t = s * sc;
                        acc += t;
                        mu += smu * sc + (t > 0 ? -0.5 : t < 0 ? 0.5 : 0.0);
                        var += svar * sc * sc + kRound + std::pow(std::fabs(t) * std::ldexp(1.0, -22), 2);
                    } else {
                        acc += s / 65536.0;
                        mu += smu / 65536.0;
                        var += svar / (65536.0 * 65536.0);
                    }
                }
                const size_t j = out.at(o, y, x);
                out.v[j] = acc;
                out.mu[j] = mu;
                out.var[j] = var;
            }
    return rectify(out);
}

// The input added value by value; the two errors are correlated, so their
// spreads add.
Map add(Map a, const Map &b)
{
    for (size_t j = 0; j < a.size(); ++j) {
        a.v[j] += b.v[j];
        a.mu[j] += b.mu[j];
        a.var[j] = std::pow(std::sqrt(a.var[j]) + std::sqrt(b.var[j]), 2);
    }
    return a;
}

// 2x2 max pooling; an odd last row or column dropped, or with `ceil` pooled
// on its own.
Map pool(const Map &in, bool ceil = false)
{
    const int r = ceil ? 1 : 0;
    Map out(in.c, (in.w + r) / 2, (in.h + r) / 2);
    for (int p = 0; p < in.c; ++p)
        for (int y = 0; y < out.h; ++y)
            for (int x = 0; x < out.w; ++x) {
                const size_t o = out.at(p, y, x);
                out.v[o] = -1e300;
                for (int k = 0; k < 4; ++k) {
                    const int iy = 2 * y + k / 2, ix = 2 * x + k % 2;
                    if (iy >= in.h || ix >= in.w)
                        continue;
                    const size_t j = in.at(p, iy, ix);
                    out.v[o] = std::max(out.v[o], in.v[j]);
                    out.mu[o] = std::fabs(in.mu[j]) > std::fabs(out.mu[o]) ? in.mu[j] : out.mu[o];
                    out.var[o] = std::max(out.var[o], in.var[j]);
                }
            }
    return out;
}

// Map -> vector, channel fastest.
Map flatten(const Map &in)
{
    Map out(int(in.size()), 1, 1);
    for (int p = 0; p < in.c; ++p)
        for (int y = 0; y < in.h; ++y)
            for (int x = 0; x < in.w; ++x) {
                const size_t o = (size_t(y) * size_t(in.w) + size_t(x)) * size_t(in.c) + size_t(p);
                out.v[o] = in.v[in.at(p, y, x)];
                out.mu[o] = in.mu[in.at(p, y, x)];
                out.var[o] = in.var[in.at(p, y, x)];
            }
    return out;
}

// Fully connected. Q8: each product rounded to 1/65536, the sum floored to
// 1/256. Raw: exact integer sums.
Map fc(const Map &in, Reader &r, int n, bool raw)
{
    const size_t m = in.size();
    const int32_t *w = r.take(size_t(n) * m);
    const int32_t *b = r.take(size_t(n));
    Map out(n, 1, 1);
    for (int o = 0; o < n; ++o) {
        double s = 0, mu = 0, var = 0;
        for (size_t j = 0; j < m; ++j) {
            const double k = w[size_t(o) * m + j];
            s += in.v[j] * k;
            mu += in.mu[j] * k;
            var += in.var[j] * k * k;
        }
        if (raw) {
            out.v[size_t(o)] = b[o] + s;
            out.mu[size_t(o)] = mu;
            out.var[size_t(o)] = var;
        } else {
            out.v[size_t(o)] = (b[o] + s / 256.0) / 256.0;
            out.mu[size_t(o)] = mu / 65536.0 - 0.5;
            out.var[size_t(o)] = var / (65536.0 * 65536.0) + kRound * double(m) / 65536.0 + kRound;
        }
    }
    return out;
}

// ReLU, or with a shift: negatives to 0, the others floored after / 2^shift.
Map relu(Map in, int shift = 0)
{
    const double div = std::ldexp(1.0, shift);
    for (size_t j = 0; shift > 0 && j < in.size(); ++j) {
        in.v[j] /= div;
        in.mu[j] = in.mu[j] / div - 0.5;
        in.var[j] = in.var[j] / (div * div) + kRound;
    }
    return rectify(in);
}

// |fixed - reference| within the predicted offset and six spreads, plus one
// unit for the last rounding.
void expectNear(int32_t fixed, double ref, double mu, double var, const char *what)
{
    const double tol = std::fabs(mu) + 6 * std::sqrt(var) + 1;
    EXPECT_NEAR(double(fixed), ref, tol) << what;
}

void fillConv(std::mt19937 &g, Vec &t, int ic, int oc, double weightSpread, int biasSpread)
{
    std::uniform_real_distribution<double> wd(-weightSpread, weightSpread);
    std::uniform_int_distribution<int32_t> bd(-biasSpread, biasSpread);
    for (int k = 0; k < oc * ic * 9; ++k)
        t.push_back(int32_t(std::lround(wd(g))));
    for (int k = 0; k < oc; ++k)
        t.push_back(bd(g));
}

void fillFc(std::mt19937 &g, Vec &t, int in, int out, double weightSpread, int biasSpread)
{
    std::uniform_real_distribution<double> wd(-weightSpread, weightSpread);
    std::uniform_int_distribution<int32_t> bd(-biasSpread, biasSpread);
    for (int k = 0; k < out * in; ++k)
        t.push_back(int32_t(std::lround(wd(g))));
    for (int k = 0; k < out; ++k)
        t.push_back(bd(g));
}

// He-style spread of a layer with fan-in n, in 1/65536.
double he(int n) { return std::sqrt(6.0 / n) * 65536.0; }

TEST(FingerBlockNetworkTest, MatchesFloatReference)
{
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 g(seed);
        Vec t;
        fillConv(g, t, 1, 4, he(9), 6000);
        fillConv(g, t, 4, 8, he(36), 6000);
        fillConv(g, t, 8, 8, he(72), 6000);
        fillConv(g, t, 8, 16, he(72), 6000);
        fillConv(g, t, 16, 16, he(144), 6000);
        fillConv(g, t, 16, 32, he(144), 6000);
        fillFc(g, t, 32, 128, he(32), 6000);
        fillFc(g, t, 128, 2, he(128), 6000);
        ASSERT_EQ(t.size(), size_t(ML_WEIGHTS_RN_FINGER_BLOCK));
        Vec block(32 * 32);
        std::uniform_int_distribution<int32_t> px(0, 255);
        for (int32_t &p : block)
            p = px(g);
        const Vec before = block;

        // The 2 x 2 means m of the block as 2m - 255; rounding a mean moves
        // the value by at most one unit.
        Map x(1, 16, 16);
        for (int y = 0; y < 16; ++y)
            for (int c = 0; c < 16; ++c) {
                const double m = (block[size_t(2 * y * 32 + 2 * c)] + block[size_t(2 * y * 32 + 2 * c + 1)] +
                                  block[size_t((2 * y + 1) * 32 + 2 * c)] + block[size_t((2 * y + 1) * 32 + 2 * c + 1)]) /
                                 4.0;
                x.v[x.at(0, y, c)] = 2 * m - 255;
                x.var[x.at(0, y, c)] = 4 * kRound;
            }
        Reader r(t);
        const Map a = conv(x, r, 4, 2);                  // 8 x 8
        const Map b = conv(a, r, 8, 2);                  // 4 x 4
        const Map c = add(conv(b, r, 8, 1), b);          // 128 values
        const Map d = conv(c, r, 16, 2);                 // 2 x 2
        const Map e = add(conv(d, r, 16, 1), d);         // 64 values
        const Map f = flatten(conv(e, r, 32, 2));        // 1 x 1: 32 values
        const Map out = fc(relu(fc(f, r, 128, false)), r, 2, false);
        EXPECT_EQ(r.used(), t.size());

        const ml_weight_table table{t.data(), t.size()};
        int32_t fixed[2] = {0, 0};
        ASSERT_EQ(ml_rn_finger_block_outputs(block.data(), &table, fixed), ML_OK);
        expectNear(fixed[0], out.v[0], out.mu[0], out.var[0], "output 0");
        expectNear(fixed[1], out.v[1], out.mu[1], out.var[1], "output 1");
        EXPECT_EQ(block, before);  // the caller's block is not rescaled in place
    }
}

// Outputs set by the closing biases alone (units of 1/256).
Vec fingerBiases(int32_t out0, int32_t out1)
{
    Vec t(ML_WEIGHTS_RN_FINGER_BLOCK, 0);
    t[t.size() - 2] = out0 * 256;
    t[t.size() - 1] = out1 * 256;
    return t;
}

TEST(FingerBlockNetworkTest, MarginRuleAndTableLength)
{
    const Vec block(1024, 90);
    const Vec t = fingerBiases(50, 30);
    const ml_weight_table table{t.data(), t.size()};
    struct {
        int margin, expected;
    } const cases[] = {{20, 0}, {21, 1}, {-5, 0}, {100, 1}};  // 1 when 50 < margin + 30
    for (const auto &c : cases) {
        EXPECT_EQ(ml_rn_is_finger_block(block.data(), c.margin, &table), c.expected) << c.margin;
        EXPECT_EQ(ML_rn_is_finger_block(block.data(), c.margin, &table), c.expected) << c.margin;
    }
    for (size_t n : {size_t(ML_WEIGHTS_RN_FINGER_BLOCK - 1), size_t(ML_WEIGHTS_RN_FINGER_BLOCK + 1)}) {
        Vec other(n, 0);
        const ml_weight_table wrong{other.data(), other.size()};
        EXPECT_EQ(ML_rn_is_finger_block(block.data(), 100, &wrong), ML_ERR_WEIGHTS) << n;
    }
    EXPECT_EQ(ML_rn_is_finger_block(block.data(), 100, nullptr), ML_ERR_WEIGHTS);
    EXPECT_EQ(ML_rn_is_finger_block(nullptr, 100, &table), ML_ERR_PARAM);
}

// The image-type and palm networks on the model area against two
// references on random weights and inputs: the packed-map sequence these
// networks ran as before (the same integer arithmetic, so equal to the last
// bit), and the floating-point layers within the format's error.
struct AreaCase {
    uint32_t seed;
    bool palm;
};

struct AreaNet {
    Vec table, image;
    std::vector<int32_t> packed;  // outputs of the packed-map sequence
    Map ref{1, 1, 1};             // floating-point outputs
};

AreaNet randomAreaNet(const AreaCase &c)
{
    using nets::Op;
    std::mt19937 g(c.seed);
    AreaNet n;
    const int convs[5][2] = {{1, 4}, {4, 8}, {8, 8}, {8, 16}, {16, 16}};
    for (const auto &cv : convs)
        fillConv(g, n.table, cv[0], cv[1], he(9 * cv[0]), 6000);
    if (c.palm) {
        fillFc(g, n.table, 672, 32, he(672), 6000);
        fillFc(g, n.table, 32, 2, he(32), 6000);
    } else {
        fillConv(g, n.table, 16, 32, he(144), 6000);
        fillFc(g, n.table, 448, 128, he(448), 6000);
        fillFc(g, n.table, 128, 6, he(128), 6000);
    }
    EXPECT_EQ(n.table.size(), size_t(c.palm ? ML_WEIGHTS_RN_PALM_616 : ML_WEIGHTS_RN_SIX_CLASSES_616));
    // What the entry points feed them: 20p - 2550 (palm) or 2p - 255.
    std::uniform_int_distribution<int32_t> px(0, 255);
    for (int k = 0; k < 108 * 20; ++k)
        n.image.push_back(c.palm ? 20 * px(g) - 2550 : 2 * px(g) - 255);

    Map x(1, 108, 20);
    for (size_t j = 0; j < n.image.size(); ++j)
        x.v[j] = n.image[j];
    Reader r(n.table);
    if (c.palm) {
        const Map a = conv(conv(x, r, 4, 1), r, 8, 2);  // 54 x 10
        const Map b = add(conv(a, r, 8, 1), a);
        const Map d = conv(b, r, 16, 2);  // 27 x 5
        Map e = pool(add(conv(d, r, 16, 1), d), true);  // 14 x 3
        e.c = int(e.size());  // planes kept in order
        e.w = e.h = 1;
        n.ref = fc(relu(fc(e, r, 32, false)), r, 2, false);
    } else {
        const Map a = conv(conv(x, r, 4, 2), r, 8, 2);  // 27 x 5
        const Map b = add(conv(a, r, 8, 1), a);
        const Map d = conv(b, r, 16, 2);  // 14 x 3
        const Map e = add(conv(d, r, 16, 1), d);
        Map f = conv(e, r, 32, 2);  // 7 x 2
        f.c = int(f.size());
        f.w = f.h = 1;
        n.ref = fc(relu(fc(f, r, 128, false)), r, 6, false);
    }
    EXPECT_EQ(r.used(), n.table.size());

    // The packed-map form: the palm network pools where the image-type one
    // has its last strided convolution.
    const nets::Step first = c.palm ? nets::Step{Op::Conv, 4} : nets::Step{Op::Conv2, 4};
    const nets::Step last = c.palm ? nets::Step{Op::PoolCeil, 0} : nets::Step{Op::Conv2, 32};
    const nets::Step steps[] = {first,
                                {Op::Conv2, 8},
                                {Op::ConvAdd, 8},
                                {Op::Conv2, 16},
                                {Op::ConvAdd, 16},
                                last,
                                {Op::FlattenPlanar, 0},
                                {Op::Fc, c.palm ? 32 : 128},
                                {Op::Relu, 0},
                                {Op::Fc, c.palm ? 2 : 6}};
    const ml_weight_table t{n.table.data(), n.table.size()};
    n.packed.assign(c.palm ? 2 : 6, 0);
    EXPECT_EQ(nets::runSequence(nets::Sequence{steps, 10}, n.image.data(), 1, 108, 20, &t, n.packed.data(),
                                int(n.packed.size())),
              ML_OK);
    return n;
}

// Runs the network of the case on the area; its outputs, or for the palm
// network output 0 - output 1 and the percentages.
std::vector<int32_t> runOnArea(const AreaCase &c, ml_rn_model_area &area, const Vec &table)
{
    const ml_weight_table t{table.data(), table.size()};
    if (!c.palm) {
        std::vector<int32_t> out(6, -7);
        EXPECT_EQ(ml_rn_six_classes_616_outputs(&area, 108, 20, &t, out.data()), ML_OK);
        return out;
    }
    int32_t diff = -7, pct[2] = {-7, -7};
    EXPECT_EQ(ml_rn_inference_typical_palm_general(&area, 108, 20, &t, pct, &diff), ML_OK);
    int32_t plain = -7;
    EXPECT_EQ(ml_rn_inference_typical_palm_616(&area, 108, 20, &t, &plain), ML_OK);
    EXPECT_EQ(plain, diff);
    return {diff, pct[0], pct[1]};
}

TEST(ResidualModelAreaTest, NetworksMatchPackedAndFloatReferences)
{
    const AreaCase cases[] = {{21, false}, {22, false}, {23, false}, {31, true}, {32, true}, {33, true}};
    for (const AreaCase &c : cases) {
        SCOPED_TRACE(c.seed);
        const AreaNet n = randomAreaNet(c);
        for (size_t k = 0; k < n.packed.size(); ++k) {
            expectNear(n.packed[k], n.ref.v[k], n.ref.mu[k], n.ref.var[k], "packed output");
            // Outputs set by the closing biases alone would mean nothing
            // reached the head: the comparison would prove little.
            EXPECT_NE(n.packed[k], n.table[n.table.size() - n.packed.size() + k] >> 8) << k;
        }
        std::vector<int32_t> expected = n.packed;
        if (c.palm) {
            int32_t pct[2];
            ml_softmax_percent(n.packed.data(), 2, pct);
            expected = {n.packed[0] - n.packed[1], pct[0], pct[1]};
        }
        ml_rn_model_area area = ml_rn_mdl_typical_init(n.image.data(), 108, 20);
        ASSERT_NE(area.values, nullptr);
        EXPECT_EQ(runOnArea(c, area, n.table), expected);
        EXPECT_EQ(runOnArea(c, area, n.table), expected) << "second run on the same area";

        // The wrappers around one call.
        const ml_weight_table t{n.table.data(), n.table.size()};
        if (c.palm) {
            EXPECT_EQ(ml_palm_touch_616(n.image.data(), 108, 20, &t), n.packed[0] >= n.packed[1] ? 1 : 0);
            int32_t pct[2] = {-7, -7};
            EXPECT_EQ(ml_palm_touch_general(n.image.data(), 108, 20, &t, pct, expected[2] + 1), 1);
            EXPECT_EQ(ml_palm_touch_general(n.image.data(), 108, 20, &t, pct, expected[2]), 0);
            EXPECT_EQ(pct[1], expected[2]);
        } else {
            int best = -1;
            for (int k = 0; k < 6; ++k)
                if (n.packed[size_t(k)] > (best < 0 ? 0 : n.packed[size_t(best)]))
                    best = k;
            EXPECT_EQ(ml_rn_inference_typical_six_classes_616(&area, 108, 20, &t), best);
            EXPECT_EQ(ml_image_type_six_classes_616(n.image.data(), 108, 20, &t), best);
        }
        ml_rn_mdl_typical_uninit(&area);
    }
}

// The other network runs first and leaves its planes, of other sizes, in
// both regions: each layer must clear what it writes into.
TEST(ResidualModelAreaTest, AreaReusedAcrossNetworksGivesTheSameOutputs)
{
    const AreaNet six = randomAreaNet({41, false});
    const AreaNet palm = randomAreaNet({42, true});
    ml_rn_model_area area = ml_rn_mdl_typical_init(six.image.data(), 108, 20);
    ASSERT_NE(area.values, nullptr);
    const ml_weight_table palmTable{palm.table.data(), palm.table.size()};
    int32_t diff = 0;
    ASSERT_EQ(ml_rn_inference_typical_palm_616(&area, 108, 20, &palmTable, &diff), ML_OK);
    EXPECT_EQ(runOnArea({41, false}, area, six.table), six.packed);
    ml_rn_mdl_typical_uninit(&area);

    area = ml_rn_mdl_typical_init(palm.image.data(), 108, 20);
    ASSERT_NE(area.values, nullptr);
    const ml_weight_table sixTable{six.table.data(), six.table.size()};
    int32_t out[6];
    ASSERT_EQ(ml_rn_six_classes_616_outputs(&area, 108, 20, &sixTable, out), ML_OK);
    int32_t pct[2];
    ml_softmax_percent(palm.packed.data(), 2, pct);
    EXPECT_EQ(runOnArea({42, true}, area, palm.table), (Vec{palm.packed[0] - palm.packed[1], pct[0], pct[1]}));
    ml_rn_mdl_typical_uninit(&area);
}

struct Int8Table {
    Vec weights;
    std::vector<float> scales;
    ml_scaled_weight_table table() const
    {
        return ml_scaled_weight_table{ml_weight_table{weights.data(), weights.size()}, scales.data(), scales.size()};
    }
};

TEST(FakeFingerInt8NetworkTest, MatchesFloatReference)
{
    for (uint32_t seed = 11; seed <= 14; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 g(seed);
        Int8Table n;
        // 8-bit weights (RMS 73); each channel's scale brings a window sum of
        // about sqrt(9 in) x 73 x (RMS of the input, 148 for pixels, about
        // 210 for rectified activations) back to a few hundred.
        const int chans[5] = {1, 4, 8, 12, 16};
        const double rms[4] = {148, 210, 210, 210};
        std::uniform_real_distribution<double> jitter(0.5, 1.5);
        for (int l = 0; l < 4; ++l) {
            fillConv(g, n.weights, chans[l], chans[l + 1], 127, 40);
            for (int o = 0; o < chans[l + 1]; ++o)
                n.scales.push_back(float(jitter(g) * 300.0 / (std::sqrt(9.0 * chans[l]) * 73 * rms[l])));
        }
        fillFc(g, n.weights, 3584, 32, 127, 400000);
        fillFc(g, n.weights, 32, 2, 127, 20000);
        ASSERT_EQ(n.weights.size(), size_t(ML_WEIGHTS_DU516_INT8));
        ASSERT_EQ(n.scales.size(), size_t(ML_SCALES_DU516_INT8));
        Vec image(64 * 56);
        std::uniform_int_distribution<int32_t> px(0, 255);
        for (int32_t &p : image)
            p = px(g);

        Map x(1, 64, 56);
        for (size_t j = 0; j < image.size(); ++j)
            x.v[j] = image[j];
        Reader r(n.weights);
        const float *s = n.scales.data();
        const Map a = conv(x, r, 4, 1, s);
        const Map b = pool(conv(a, r, 8, 1, s + 4));           // 32 x 28
        const Map c = conv(b, r, 12, 1, s + 12);
        const Map d = flatten(pool(conv(c, r, 16, 1, s + 24)));  // 16 x 14 x 16 = 3,584
        const Map out = fc(relu(fc(d, r, 32, true), 11), r, 2, true);
        EXPECT_EQ(r.used(), n.weights.size());

        const ml_scaled_weight_table table = n.table();
        int32_t fixed = 0;
        ASSERT_EQ(ml_inference_predict_DU516_int8(image.data(), 64, 56, &table, &fixed), ML_OK);
        const double spread = std::pow(std::sqrt(out.var[0]) + std::sqrt(out.var[1]), 2);
        expectNear(fixed, out.v[1] - out.v[0], out.mu[1] - out.mu[0], spread, "output 1 - output 0");
    }
}

TEST(FakeFingerInt8NetworkTest, WeightAndScaleLengthsAreChecked)
{
    Int8Table n;
    n.weights.assign(ML_WEIGHTS_DU516_INT8, 0);
    n.scales.assign(ML_SCALES_DU516_INT8, 1.0f);
    const Vec plane(64 * 56, 100);
    int32_t v = -7;
    ml_scaled_weight_table t = n.table();
    EXPECT_EQ(ml_inference_predict_DU516_int8(plane.data(), 64, 56, &t, &v), ML_OK);
    EXPECT_EQ(v, 0);
    struct {
        long weightDelta, scaleDelta;
    } const wrong[] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
    for (const auto &c : wrong) {
        Int8Table m;
        m.weights.assign(size_t(ML_WEIGHTS_DU516_INT8 + c.weightDelta), 0);
        m.scales.assign(size_t(ML_SCALES_DU516_INT8 + c.scaleDelta), 1.0f);
        const ml_scaled_weight_table mt = m.table();
        v = -7;
        EXPECT_EQ(ml_inference_predict_DU516_int8(plane.data(), 64, 56, &mt, &v), ML_ERR_WEIGHTS)
            << c.weightDelta << " " << c.scaleDelta;
        EXPECT_EQ(v, 0);
    }
    t.scales = nullptr;
    EXPECT_EQ(ml_inference_predict_DU516_int8(plane.data(), 64, 56, &t, &v), ML_ERR_WEIGHTS);
    EXPECT_EQ(ml_inference_predict_DU516_int8(plane.data(), 64, 56, nullptr, &v), ML_ERR_WEIGHTS);
    t = n.table();
    EXPECT_EQ(ml_inference_predict_DU516_int8(plane.data(), 60, 56, &t, &v), ML_ERR_PARAM);
}

// A hand-made 8-bit table that carries channel 0 unchanged (centre tap 1,
// scale 1) to the flattened vector and reports its value at index `pick`:
// output 1 = that value, output 0 = 0.
Int8Table int8Pick(size_t pick)
{
    auto b = std::make_unique<weights::TableBuilder<ML_WEIGHTS_DU516_INT8>>();
    const int chans[5] = {1, 4, 8, 12, 16};
    Int8Table n;
    for (int l = 0; l < 4; ++l) {
        b->tap(b->conv(chans[l], chans[l + 1]), 0, 0, weights::Centre, 1);
        n.scales.insert(n.scales.end(), size_t(chans[l + 1]), 1.0f);
    }
    const auto hidden = b->fc(3584, 32);
    b->weight(hidden, 0, int(pick), 2048);  // the shift by 11 gives the value back
    b->weight(b->fc(32, 2), 1, 0, 1);
    EXPECT_EQ(b->used(), size_t(ML_WEIGHTS_DU516_INT8));
    n.weights.assign(b->values().begin(), b->values().end());
    return n;
}

TEST(FakeFingerInt8NetworkTest, EntryCropsTheImageAndAdds5000)
{
    // Index 0 is the brightest pixel of crop rows 0..3, columns 0..3, that
    // is image rows 0..3, columns 3..6; the last flattened position covers
    // crop rows 52..55, columns 60..63: image rows 52..55, columns 63..66.
    const size_t last = size_t(3584 - 16);
    struct {
        size_t pick;
        int x, y;
        int expected;
    } const cases[] = {
        {0, 3, 0, 5200},    {0, 6, 3, 5200},    {0, 2, 0, 5010},   {0, 3, 4, 5010},
        {last, 66, 55, 5200}, {last, 67, 55, 5010}, {last, 66, 56, 5010},
    };
    for (const auto &c : cases) {
        std::vector<uint8_t> image(70 * 57, 10);
        image[size_t(c.y * 70 + c.x)] = 200;
        const Int8Table n = int8Pick(c.pick);
        const ml_scaled_weight_table t = n.table();
        EXPECT_EQ(MLfake_fingerprint_test_516_int8(image.data(), 70, 57, &t), c.expected)
            << c.pick << " at " << c.x << "," << c.y;
    }
    const std::vector<uint8_t> image(71 * 57, 10);
    const Int8Table n = int8Pick(0);
    const ml_scaled_weight_table t = n.table();
    EXPECT_EQ(MLfake_fingerprint_test_516_int8(image.data(), 71, 57, &t), 5000);  // not its size
    EXPECT_EQ(MLfake_fingerprint_test_516_int8(image.data(), 70, 57, nullptr), 5000);
}

}  // namespace
