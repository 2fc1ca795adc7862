/*
 * 2x2, stride-2 max pooling in two passes that change the input. The horizontal pass stores each
 * pair's maximum in place, and the vertical pass writes the maximum of two rows to the output. A
 * ceil_mode of 1 or more keeps a last odd column or row on its own, while 0 drops it. The _typical
 * variants read planes with a one-cell border and write into the interior of bordered output
 * planes.
 */
#include "Pooling.h"

#include <algorithm>
#include <cstddef>

namespace {

// Output length for n inputs: n = 5 gives 3 with ceilMode and 2 without.
int outSize(int n, int ceilMode) { return ceilMode >= 1 ? (n + 1) / 2 : n / 2; }

// Pools one plane whose rows are `stride` apart; output element (r, j) goes to
// out[r * outStride + j].
void poolPlane(int32_t *p, int w, int h, size_t stride, int32_t *out, size_t outStride, int ceilMode)
{
    // Each pair's maximum stays in its even column; for odd w the last column is left as it was
    // and serves as its own pair.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x + 1 < w; x += 2)
            p[size_t(y) * stride + size_t(x)] = std::max(p[size_t(y) * stride + size_t(x)], p[size_t(y) * stride + size_t(x) + 1]);
    const int ow = outSize(w, ceilMode);
    int r = 0;
    for (int y = 0; y + 1 < h; y += 2, ++r)
        for (int j = 0; j < ow; ++j)
            out[size_t(r) * outStride + size_t(j)] =
                std::max(p[size_t(y) * stride + size_t(2 * j)], p[size_t(y + 1) * stride + size_t(2 * j)]);
    // For w = 5, h = 3 and ceilMode 1: output row 0 pools rows 0 and 1, row 1 copies row 2, and
    // output column 2 takes input column 4 alone.
    if ((h & 1) && ceilMode >= 1)
        for (int j = 0; j < ow; ++j)
            out[size_t(r) * outStride + size_t(j)] = p[size_t(h - 1) * stride + size_t(2 * j)];
}

}  // namespace

extern "C" {

void _dl_max_pool_flexible(int32_t *plane, int w, int h, int32_t *out, int ceil_mode)
{
    poolPlane(plane, w, h, size_t(w), out, size_t(outSize(w, ceil_mode)), ceil_mode);
}

void _dl_max_pools_flexible(int32_t *in, int w, int h, int32_t *out, int planes, int ceil_mode)
{
    const size_t outPlane = size_t(outSize(w, ceil_mode)) * size_t(outSize(h, ceil_mode));
    for (int p = 0; p < planes; ++p)
        _dl_max_pool_flexible(in + size_t(p) * size_t(w) * size_t(h), w, h, out + size_t(p) * outPlane, ceil_mode);
}

void _dl_max_pools(int32_t *in, int w, int h, int32_t *out, int planes) { _dl_max_pools_flexible(in, w, h, out, planes, 1); }

void _dl_max_pools_flexible_typical(int32_t *in, int w, int h, int32_t *out, int planes, int ceil_mode)
{
    const int ow = outSize(w, ceil_mode), oh = outSize(h, ceil_mode);
    const size_t inPlane = size_t(w + 2) * size_t(h + 2);
    const size_t outPlane = size_t(ow + 2) * size_t(oh + 2);
    for (int p = 0; p < planes; ++p) {
        // The offset of one row and one column skips the border of input and output; output
        // borders are not written.
        int32_t *src = in + size_t(p) * inPlane + size_t(w + 2) + 1;
        int32_t *dst = out + size_t(p) * outPlane + size_t(ow + 2) + 1;
        poolPlane(src, w, h, size_t(w + 2), dst, size_t(ow + 2), ceil_mode);
    }
}

// Always rounds up. The horizontal pass packs pair maxima into the first half of each row, and
// writing index k / 2 after reading k and k + 1 never overwrites an unread pair.
void dl_max_pool_typical(int32_t *in, int w, int h, int planes, int32_t *out)
{
    const int ow = (w + 1) / 2, oh = (h + 1) / 2;
    const size_t m = size_t(w + 2);
    const size_t inPlane = m * size_t(h + 2);
    const size_t mo = size_t(ow + 2);
    const size_t outPlane = mo * size_t(oh + 2);
    for (int p = 0; p < planes; ++p) {
        int32_t *base = in + size_t(p) * inPlane;
        // Rows 1..h are interior; row h + 1 is the bottom border.
        for (int y = 1; y <= h; ++y) {
            int32_t *row = base + size_t(y) * m + 1;
            for (int k = 0; k < w; k += 2)
                row[k / 2] = std::max(row[k], row[k + 1]);  // k + 1 may be the right border
        }
        for (int r = 0; r < oh; ++r) {
            const int32_t *a = base + size_t(2 * r + 1) * m + 1;
            const int32_t *b = base + size_t(2 * r + 2) * m + 1;
            // For odd h the last row pairs with the (uncompacted) bottom border row.
            for (int j = 0; j < ow; ++j)
                out[size_t(p) * outPlane + size_t(r + 1) * mo + size_t(j + 1)] = std::max(a[j], b[j]);
        }
    }
}

// Square n x n plane, rounding down, so an odd last row and column are dropped.
void dl_max_pool(int32_t *plane, int n, int32_t *out) { poolPlane(plane, n, n, size_t(n), out, size_t(n / 2), 0); }

void dl_max_pools(int32_t *in, int n, int32_t *out, int planes)
{
    for (int p = 0; p < planes; ++p)
        dl_max_pool(in + size_t(p) * size_t(n) * size_t(n), n, out + size_t(p) * size_t(n / 2) * size_t(n / 2));
}

}
