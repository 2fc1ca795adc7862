/*
 * Allocates 16-bit matrices as one block (header, row-pointer table, then rows) and computes Sobel
 * gradients on them. matrix16_create builds the block, matrix16_free releases it with a single
 * call, and matrix16_sobel reads a source matrix and writes either or both gradient matrices.
 */
#include "Matrix16.h"

#include "../base/KSAlloc.h"

#include <cstddef>

namespace {

// Divides by 8 and rounds halves away from zero: 12 gives 2, -12 gives -2, 3 gives 0.
int16_t roundEighth(int s) { return int16_t(s > 0 ? (s + 4) / 8 : (s - 4) / 8); }

}  // namespace

extern "C" {

matrix16 *matrix16_create(int width, int height)
{
    if (width < 0 || height < 0 || width > 0xFFFF || height > 0xFFFF)
        return nullptr;
    const size_t bytes = sizeof(matrix16) + size_t(height) * sizeof(int16_t *) +
                         size_t(width) * size_t(height) * sizeof(int16_t);
    matrix16 *m = static_cast<matrix16 *>(KSCAlloc(1, bytes));
    if (m == nullptr)
        return nullptr;
    m->width = uint16_t(width);
    m->height = uint16_t(height);
    // The row table starts right after the header and the pixel rows start right after the table,
    // so one free releases everything.
    m->rows = reinterpret_cast<int16_t **>(m + 1);
    int16_t *data = reinterpret_cast<int16_t *>(m->rows + height);
    for (int r = 0; r < height; ++r)
        m->rows[r] = data + size_t(r) * size_t(width);
    return m;
}

void matrix16_free(matrix16 *m) { KSFree(m); }

void matrix16_sobel(const matrix16 *src, matrix16 *dx, matrix16 *dy)
{
    if (src == nullptr)
        return;
    const int w = src->width, h = src->height;
    for (int y = 0; y < h; ++y) {
        const int16_t *u = src->rows[y > 0 ? y - 1 : 0];
        const int16_t *m = src->rows[y];
        // Edge rows and columns repeat the nearest pixel. dx and dy must be at least as large as
        // src. Example: a left column of 0 and a right column of 10 sum to 40, which is stored as
        // 5.
        const int16_t *d = src->rows[y + 1 < h ? y + 1 : h - 1];
        for (int x = 0; x < w; ++x) {
            const int l = x > 0 ? x - 1 : 0;
            const int r = x + 1 < w ? x + 1 : w - 1;
            if (dx != nullptr)
                dx->rows[y][x] = roundEighth(u[r] + 2 * m[r] + d[r] - u[l] - 2 * m[l] - d[l]);
            if (dy != nullptr)
                dy->rows[y][x] = roundEighth(d[l] + 2 * d[x] + d[r] - u[l] - 2 * u[x] - u[r]);
        }
    }
}

}
