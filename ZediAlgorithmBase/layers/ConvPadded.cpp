/*
 * Integer convolution layers over planar multi-channel maps. runLayer copies each input plane into
 * a padded buffer when a layer has padding, and addWindowSums adds one kernel's window sums into
 * the plane of one output channel. A finish step then rescales or rectifies those sums. Each
 * exported variant only builds a Layer and returns ml_conv_count, the number of weights it
 * consumed, so a caller can step through a packed weight table layer by layer. Weights hold all oc
 * * ic kernels, output-major, followed by the oc biases.
 */
#include "ConvPadded.h"

#include "../base/KSAlloc.h"
#include "MLTypes.h"
#include "Padding.h"

#include <cstring>
#include <vector>

namespace {

// How accumulated sums become outputs: RoundRelu zeroes sums at or below 0 and divides the rest by
// 2^16 with rounding. RoundLinear rounds by 2^16 and keeps the sign. ClampZero only zeroes
// negatives and keeps the scale.
enum class Finish { RoundRelu, RoundLinear, ClampZero };

// Window geometry of one member: kernel kh x kw taps, taps `dil` apart,
// windows `stride` apart over a plane of wp x hp.
struct Window {
    int kh, kw, dil, stride;
    int tapRow0, tapCol0;  // first tap inside the window (for 1-D kernels)
};

// Rounds the quotient up for positive a and b, e.g. ceilDiv(5, 2) = 3.
int ceilDiv(int a, int b) { return (a + b - 1) / b; }

// Truncation toward zero that stays defined for scaled sums outside int32
// (and for a NaN scale): a bad scale table must not be undefined behaviour.
int32_t truncToInt32(float v)
{
    // NaN is the only value not equal to itself.
    if (v != v)
        return 0;
    // 2^31 is the first float above INT32_MAX; -2^31 itself converts exactly, so only values below
    // it clamp.
    if (v >= 2147483648.0f)
        return INT32_MAX;
    if (v < -2147483648.0f)
        return INT32_MIN;
    return int32_t(v);
}

// Adds every window sum into out rather than storing it, so the caller must seed out with the bias
// first and can call this once per input channel. Sums are written densely, row after row, with
// floor((wp - fullW) / stride) + 1 per row rather than a width passed in. With wp = 7 (w = 5 plus
// one cell each side), a 3-wide window and stride 2, x takes 0, 2 and 4, giving 3 sums, which
// equals ceilDiv(5, 2).
template <typename T>
void addWindowSums(const T *plane, int wp, int hp, int32_t *out, const int32_t *k, const Window &g,
                   const float *scale)
{
    // Extent of the taps from the window's top-left corner; for a 3x3 kernel with dil 2 this is 5.
    const int spanH = g.tapRow0 + (g.kh - 1) * g.dil + 1;
    const int spanW = g.tapCol0 + (g.kw - 1) * g.dil + 1;
    const int fullH = g.kh == 1 ? 3 : spanH;  // 1-D kernels still use 3x3 windows
    const int fullW = g.kw == 1 ? 3 : spanW;
    int32_t *o = out;
    for (int y = 0; y + fullH <= hp; y += g.stride)
        for (int x = 0; x + fullW <= wp; x += g.stride) {
            int32_t s = 0;
            for (int r = 0; r < g.kh; ++r)
                for (int c = 0; c < g.kw; ++c) {
                    const int py = y + g.tapRow0 + r * g.dil;
                    const int px = x + g.tapCol0 + c * g.dil;
                    // Each plane value is widened to int32 before the multiply, and products and
                    // sums wrap in 32 bits through the MLTypes helpers, so int16 planes take the
                    // same path.
                    s = ml_wrap_add(s, ml_wrap_mul(int32_t(plane[size_t(py) * size_t(wp) + size_t(px)]),
                                                   k[r * g.kw + c]));
                }
            // With a scale, each input channel's partial sum is scaled and truncated separately
            // before it joins the output, so truncation happens once per channel rather than once
            // on the total.
            if (scale != nullptr)
                *o = ml_wrap_add(*o, truncToInt32(float(s) * *scale));
            else
                *o = ml_wrap_add(*o, s);
            ++o;
        }
}

// Everything a variant differs in: the window, the padding on each side, the output plane size
// that runLayer seeds and finishes, the finish step, and whether the bias is shifted left by 8.
struct Layer {
    Window win;
    int padTop, padBottom, padLeft, padRight;
    int outW, outH;
    Finish finish;
    bool shiftBias;
};

// Runs one member: pads each input plane into a shared buffer, accumulates
// window sums per output channel, then finishes. Returns false only when the
// padding buffer cannot be allocated (outputs are then zero).
template <typename T>
bool runLayer(const T *in, int w, int h, int32_t *out, const int32_t *weights, int ic, int oc, const Layer &L,
              const float *scales)
{
    const int taps = L.win.kh * L.win.kw;
    // Negative output sizes count as zero rather than wrapping to a huge size_t.
    const size_t n = size_t(L.outW > 0 ? L.outW : 0) * size_t(L.outH > 0 ? L.outH : 0);
    const int wp = w + L.padLeft + L.padRight;
    const int hp = h + L.padTop + L.padBottom;
    const size_t planeIn = size_t(w) * size_t(h);
    // Unpadded layers read each input plane where it lies and allocate nothing.
    const bool copy = L.padTop || L.padBottom || L.padLeft || L.padRight;
    T *pad = nullptr;
    if (copy) {
        // One buffer serves every input and output channel. Each copy overwrites only the interior
        // rows, so the border cells keep whatever KSCAlloc left in them for the whole call.
        pad = static_cast<T *>(KSCAlloc(size_t(wp) * size_t(hp), sizeof(T)));
        if (pad == nullptr) {
            std::memset(out, 0, n * size_t(oc) * sizeof(int32_t));
            return false;
        }
    }
    for (int o = 0; o < oc; ++o) {
        int32_t *po = out + size_t(o) * n;
        // Biases follow all oc * ic * taps kernel weights, one per output channel.
        const int32_t bias = weights[size_t(oc) * size_t(ic) * size_t(taps) + size_t(o)];
        // ml_bias_start shifts left by 8, e.g. bias 3 starts the sum at 768. A bias at the
        // weights' 2^16 scale then matches products of 2^8 activations and 2^16 weights, and
        // RoundRelu's shift by 16 returns to 2^8.
        const int32_t start = L.shiftBias ? ml_bias_start(bias) : bias;
        for (size_t j = 0; j < n; ++j)
            po[j] = start;
        for (int i = 0; i < ic; ++i) {
            const T *src = in + size_t(i) * planeIn;
            if (copy) {
                for (int y = 0; y < h; ++y)
                    std::memcpy(pad + size_t(y + L.padTop) * size_t(wp) + size_t(L.padLeft), src + size_t(y) * size_t(w),
                                size_t(w) * sizeof(T));
                src = pad;
            }
            // Kernel (o, i) starts at (o * ic + i) * taps; scales holds one float per output
            // channel.
            addWindowSums(src, wp, hp, po, weights + (size_t(o) * size_t(ic) + size_t(i)) * size_t(taps), L.win,
                          scales ? scales + o : nullptr);
        }
        for (size_t j = 0; j < n; ++j) {
            // Finishing runs once per output channel, after all ic input channels have been added.
            switch (L.finish) {
            case Finish::RoundRelu: po[j] = ml_round_relu(po[j]); break;
            case Finish::RoundLinear: po[j] = int32_t(ml_wrap_add(po[j], 32768) >> 16); break;
            case Finish::ClampZero: po[j] = po[j] < 0 ? 0 : po[j]; break;
            }
        }
    }
    KSFree(pad);
    return true;
}

// Same-size 3x3 layer: one cell of padding on each side gives ceilDiv(w, stride) windows per row,
// which equals outW. For example, w = 4 with stride 2 gives wp = 6 and windows at x = 0 and 2.
Layer sameLayer3(int w, int h, int stride)
{
    return Layer{{3, 3, 1, stride, 0, 0}, 1, 1, 1, 1, ceilDiv(w, stride), ceilDiv(h, stride), Finish::RoundRelu, true};
}

}  // namespace

extern "C" {

// Adds the 3x3 window sums of an already padded plane into out; the caller seeds and finishes out.
void dl_rn_convolution(const int32_t *plane, int wp, int hp, int32_t *out, const int32_t *k, int stride)
{
    addWindowSums(plane, wp, hp, out, k, Window{3, 3, 1, stride, 0, 0}, nullptr);
}

void dl_rn_forward_propagation(const int32_t *in, int w, int h, int32_t *out, int n, const int32_t *weights, int ic,
                               int32_t bias, int stride)
{
    // The single bias is shifted and written to all n outputs before any plane is added, and
    // rectified once after the last plane.
    for (int j = 0; j < n; ++j)
        out[j] = ml_bias_start(bias);
    for (int i = 0; i < ic; ++i) {
        // Each input plane gets its own one-cell border buffer, freed before the next plane;
        // kernel i occupies weights[9 * i] through weights[9 * i + 8].
        int32_t *pad = dl_create_padding(in + size_t(i) * size_t(w) * size_t(h), w, h);
        if (pad == nullptr)
            continue;  // nothing safe to add; the caller sees a weaker sum
        dl_rn_convolution(pad, w + 2, h + 2, out, weights + size_t(i) * 9, stride);
        KSFree(pad);
    }
    for (int j = 0; j < n; ++j)
        out[j] = ml_round_relu(out[j]);
}

// Reports -1 when runLayer cannot allocate its padding buffer, otherwise the weights consumed,
// e.g. ic = 2, oc = 4 gives 4 + 4 * 2 * 9 = 76.
int dl_rn_forward_propagations_checked(const int32_t *in, int w, int h, int32_t *out, const int32_t *weights,
                                       int ic, int oc, int stride)
{
    if (!runLayer(in, w, h, out, weights, ic, oc, sameLayer3(w, h, stride), nullptr))
        return -1;
    return int(ml_conv_count(size_t(ic), size_t(oc), 9));
}

// Ignores allocation failure: the outputs are then zero and the weight count is still returned, so
// the caller keeps its place in the weight table.
int dl_rn_forward_propagations(const int32_t *in, int w, int h, int32_t *out, const int32_t *weights, int ic, int oc,
                               int stride)
{
    runLayer(in, w, h, out, weights, ic, oc, sameLayer3(w, h, stride), nullptr);
    return int(ml_conv_count(size_t(ic), size_t(oc), 9));
}

int dl_rn_forward_propagations_stride1(const int32_t *in, int w, int h, int32_t *out, const int32_t *weights, int ic,
                                       int oc)
{
    return dl_rn_forward_propagations(in, w, h, out, weights, ic, oc, 1);
}

// runLayer is instantiated for int16 input, so its padding buffer is int16 as well; outputs stay
// int32.
int dl_rn_forward_propagations_stride1_s16(const int16_t *in, int w, int h, int32_t *out, const int32_t *weights,
                                           int ic, int oc)
{
    runLayer(in, w, h, out, weights, ic, oc, sameLayer3(w, h, 1), nullptr);
    return int(ml_conv_count(size_t(ic), size_t(oc), 9));
}

// vertical == 1 selects a 3x1 kernel on the centre column of each 3x3 window, and any other value
// a 1x3 kernel on the centre row. Windows keep the 3x3 footprint, so output sizes match
// sameLayer3, and each kernel has 3 weights.
int dl_rn_forward_propagations_one_dimension(const int32_t *in, int w, int h, int32_t *out, const int32_t *weights,
                                             int ic, int oc, int stride, int vertical)
{
    Layer L = sameLayer3(w, h, stride);
    L.win = vertical == 1 ? Window{3, 1, 1, stride, 0, 1} : Window{1, 3, 1, stride, 1, 0};
    runLayer(in, w, h, out, weights, ic, oc, L, nullptr);
    return int(ml_conv_count(size_t(ic), size_t(oc), 3));
}

// Pads pad cells on every side, treating a negative pad as 0; with pad 0 the layer reads the input
// unpadded.
int dl_rn_forward_propagations_flexible_padding(const int32_t *in, int w, int h, int32_t *out,
                                                const int32_t *weights, int ic, int oc, int stride, int pad)
{
    Layer L = sameLayer3(w, h, stride);
    L.padTop = L.padBottom = L.padLeft = L.padRight = pad > 0 ? pad : 0;
    const int p = pad > 0 ? pad : 0;
    L.outW = ceilDiv(w, stride) - 2 + 2 * p;
    L.outH = ceilDiv(h, stride) - 2 + 2 * p;
    // The window count per row follows the padded width; keep the larger
    // output so no window sum lands outside it.
    const int winW = (w + 2 * p - 3) / stride + 1;
    const int winH = (h + 2 * p - 3) / stride + 1;
    // If either dimension has more windows than the formula gives, both dimensions take the window
    // counts. For w = h = 8, stride 2 and pad 0: outW = 4 - 2 = 2 but winW = 5 / 2 + 1 = 3, so the
    // output becomes 3 x 3.
    if (winW > L.outW || winH > L.outH) {
        L.outW = winW;
        L.outH = winH;
    }
    runLayer(in, w, h, out, weights, ic, oc, L, nullptr);
    return int(ml_conv_count(size_t(ic), size_t(oc), 9));
}

// 5x5 kernel with two cells of padding on each side: (w + 4 - 5) / stride + 1 windows per row,
// again ceilDiv(w, stride), and 25 weights per kernel.
int dl_rn_forward_propagations_kernal_5_checked(const int32_t *in, int w, int h, int32_t *out, const int32_t *weights,
                                                int ic, int oc, int stride)
{
    Layer L{{5, 5, 1, stride, 0, 0}, 2, 2, 2, 2, ceilDiv(w, stride), ceilDiv(h, stride), Finish::RoundRelu, true};
    if (!runLayer(in, w, h, out, weights, ic, oc, L, nullptr))
        return -1;
    return int(ml_conv_count(size_t(ic), size_t(oc), 25));
}

// Discards the checked result and returns the weight count either way.
int dl_rn_forward_propagations_kernal_5(const int32_t *in, int w, int h, int32_t *out, const int32_t *weights,
                                        int ic, int oc, int stride)
{
    dl_rn_forward_propagations_kernal_5_checked(in, w, h, out, weights, ic, oc, stride);
    return int(ml_conv_count(size_t(ic), size_t(oc), 25));
}

int dl_rn_forward_propagations_kstride(const int32_t *in, int w, int h, int32_t *out, const int32_t *weights, int ic,
                                       int oc, int stride)
{
    Layer L = sameLayer3(w, h, stride);
    // Stride 1 runs the same-size layer unchanged. Stride 2 drops the top and left border, so
    // window (0, 0) covers input rows and columns 0 to 2.
    if (stride == 2) {
        L.padTop = L.padLeft = 0;
    } else if (stride != 1) {
        // No window sums: every output is the rectified bias.
        L.padTop = L.padBottom = L.padLeft = L.padRight = 0;
        L.win.stride = 1;
        const size_t n = size_t(L.outW) * size_t(L.outH);
        // Any other stride reads no input: each of the ceilDiv(w, stride) x ceilDiv(h, stride)
        // outputs of channel o is its rectified bias. That bias still sits after the oc * ic * 9
        // kernel weights, which are counted though unused.
        for (int o = 0; o < oc; ++o)
            for (size_t j = 0; j < n; ++j)
                out[size_t(o) * n + j] = ml_round_relu(ml_bias_start(weights[size_t(oc) * size_t(ic) * 9 + size_t(o)]));
        return int(ml_conv_count(size_t(ic), size_t(oc), 9));
    }
    runLayer(in, w, h, out, weights, ic, oc, L, nullptr);
    return int(ml_conv_count(size_t(ic), size_t(oc), 9));
}

int dl_rn_forward_propagations_dialtion_linear(const int32_t *in, int w, int h, int32_t *out,
                                               const int32_t *weights, int ic, int oc, int stride)
{
    // Dilation 2 spreads the 3x3 taps over 5 cells, so two cells of padding keep ceilDiv(w,
    // stride) windows; RoundLinear keeps negative outputs.
    Layer L{{3, 3, 2, stride, 0, 0}, 2, 2, 2, 2, ceilDiv(w, stride), ceilDiv(h, stride), Finish::RoundLinear, true};
    runLayer(in, w, h, out, weights, ic, oc, L, nullptr);
    return int(ml_conv_count(size_t(ic), size_t(oc), 9));
}

int dl_rn_forward_propagations_uint8_checked(const int32_t *in, int w, int h, int32_t *out, const int32_t *weights,
                                             int ic, int oc, int stride, const float *scales)
{
    // Unshifted biases and ClampZero: sums stay in the scale the per-channel floats give them, and
    // only negatives are cut.
    Layer L = sameLayer3(w, h, stride);
    L.finish = Finish::ClampZero;
    L.shiftBias = false;
    if (!runLayer(in, w, h, out, weights, ic, oc, L, scales))
        return -1;
    return int(ml_conv_count(size_t(ic), size_t(oc), 9));
}

int dl_rn_forward_propagations_uint8(const int32_t *in, int w, int h, int32_t *out, const int32_t *weights, int ic,
                                     int oc, int stride, const float *scales)
{
    dl_rn_forward_propagations_uint8_checked(in, w, h, out, weights, ic, oc, stride, scales);
    return int(ml_conv_count(size_t(ic), size_t(oc), 9));
}

int dl_forward_propagations(const int32_t *in, int n, int32_t *out, const int32_t *weights, int ic, int oc)
{
    // Valid convolution on an n x n map: no padding and stride 1, so (n - 2) x (n - 2) outputs per
    // channel.
    Layer L{{3, 3, 1, 1, 0, 0}, 0, 0, 0, 0, n - 2, n - 2, Finish::RoundRelu, true};
    runLayer(in, n, n, out, weights, ic, oc, L, nullptr);
    return int(ml_conv_count(size_t(ic), size_t(oc), 9));
}

}
