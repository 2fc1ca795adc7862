/*
 * Extends an 8-bit image outward by predicted lines, using one of three boundary networks
 * described by an EdgeModel entry. generate checks the request and copies the source into the
 * centre of the wider destination. It then predicts the new rows below and above the original
 * columns, and only after that the new columns left and right over the full extended height, so
 * corner pixels come from the already extended rows. extendSide loads the lines next to one edge
 * into the caller's int32 work area, runs the network, and writes its predicted rows back outward
 * as bytes; every call reuses and rewrites that work area.
 */
#include "EdgeModels.h"

#include "../nets/NetworkDefs.h"

#include <cstddef>
#include <cstring>

namespace {

using EdgeNet = int (*)(int32_t *, int, int, const ml_weight_table *, int32_t *);

// Per-network constants: how many lines it reads and predicts, the zero margin it needs on each
// side of a line, and the work budget that fits checks against.
struct EdgeModel {
    EdgeNet net;
    size_t tableCount;
    int workRows;    // input and output rows at the start of the work area
    int inRows;      // rows the network reads
    int zeroCols;    // zero columns left of the line data
    int blockLines;  // lines one run predicts; 0: one line per run, fed back
    long wordsPerS;  // work words = wordsPerS * S + wordsExtra
    long wordsExtra;
    // Size in bytes of the caller's work area, against which the line length is checked.
    size_t workBytes;
};

// One line per run, fed back: 9 work rows with 5 read leaves up to 4 lines per side. 329 is the 9
// work rows plus the 320 * S scratch words the network clears.
const EdgeModel kGeneral{ml_vgg_generate_edge, ML_WEIGHTS_EDGE, 9, 5, 2, 0, 329, 0, ML_EDGE_WORK_BYTES};
// Block models predict exactly 3 (or 5) lines in one run from 7 (or 11) read lines.
const EdgeModel k7to3{ml_vgg_generate_edge_7to3, ML_WEIGHTS_EDGE_7TO3, 10, 7, 2, 3, 150, -280, ML_EDGE_WORK_BYTES};
const EdgeModel k11to5{ml_vgg_generate_edge_11to5, ML_WEIGHTS_EDGE_11TO5, 24, 11, 3, 5, 533, -262,
                       ML_EDGE_11TO5_WORK_BYTES};

// A run of lines in the destination: rows (pixel step 1) or columns.
struct Lines {
    uint8_t *base;
    ptrdiff_t pixelStep;
    ptrdiff_t lineStep;
    int length;
    uint8_t *line(int i) const { return base + ptrdiff_t(i) * lineStep; }
};

// Example for kGeneral: 245760 bytes is 61440 words, so 329 * S must stay at most 61440, which
// gives S <= 186 and a line of at most 182 pixels.
bool fits(const EdgeModel &m, int length)
{
    const long s = long(length) + 2L * m.zeroCols;
    return m.wordsPerS * s + m.wordsExtra <= long(m.workBytes / sizeof(int32_t));
}

// Predicts `count` lines beyond edge line `edge`, outward in direction `dir`.
int extendSide(const EdgeModel &m, const Lines &lines, int edge, int dir, int count, const ml_weight_table *w,
               int32_t *work)
{
    // S is the line length plus zeroCols zeros on each side, and is the row stride the network
    // sees.
    const int s = lines.length + 2 * m.zeroCols;
    // Clears the input and output rows so the zero margins and the not yet predicted rows start at
    // 0.
    std::memset(work, 0, size_t(m.workRows) * size_t(s) * sizeof(int32_t));
    for (int t = 0; t < m.inRows; ++t) {
        // t = inRows - 1 loads the edge line itself; lower t steps inward, so row 0 holds the line
        // farthest from the edge.
        const uint8_t *src = lines.line(edge - dir * (m.inRows - 1 - t));
        int32_t *row = work + long(t) * s + m.zeroCols;
        for (int k = 0; k < lines.length; ++k)
            row[k] = src[ptrdiff_t(k) * lines.pixelStep];
    }
    // Network scratch begins right after the workRows rows.
    int32_t *scratch = work + long(m.workRows) * s;
    if (m.blockLines == 0) {
        // Run j starts j rows lower, reads the last inRows rows including those earlier runs
        // predicted, and writes row j + inRows.
        for (int j = 0; j < count; ++j) {
            const int rc = m.net(work + long(j) * s, s, m.inRows, w, scratch);
            if (rc != ML_OK)
                return rc;
        }
    } else {
        // A single run writes rows inRows to inRows + blockLines - 1.
        const int rc = m.net(work, s, m.inRows, w, scratch);
        if (rc != ML_OK)
            return rc;
    }
    // Predicted row inRows + j goes to the (j+1)-th line beyond the edge; only the low 8 bits of
    // each value are kept.
    for (int j = 0; j < count; ++j) {
        const int32_t *row = work + long(m.inRows + j) * s + m.zeroCols;
        uint8_t *dst = lines.line(edge + dir * (j + 1));
        for (int k = 0; k < lines.length; ++k)
            dst[ptrdiff_t(k) * lines.pixelStep] = uint8_t(row[k] & 0xFF);
    }
    return ML_OK;
}

int generate(const EdgeModel &m, const uint8_t *src, uint8_t *dst, int *width, int *height, int rows, int cols,
             const ml_weight_table *weights, int32_t *work)
{
    if (src == nullptr || dst == nullptr || width == nullptr || height == nullptr || work == nullptr)
        return ML_ERR_PARAM;
    if (!ml_table_fits(weights, m.tableCount))
        return ML_ERR_WEIGHTS;
    const int w = *width, h = *height;
    // Block models accept rows equal to blockLines only, and cols of 0 or blockLines; the fed-back
    // model accepts 0 to 4 of each.
    const int maxLines = m.blockLines == 0 ? m.workRows - m.inRows : m.blockLines;
    const bool rowsOk = m.blockLines == 0 ? rows >= 0 && rows <= maxLines : rows == m.blockLines;
    const bool colsOk = m.blockLines == 0 ? cols >= 0 && cols <= maxLines : cols == 0 || cols == m.blockLines;
    // Enough source lines must exist next to each extended edge; w >= inRows matters only when
    // columns are added.
    if (!rowsOk || !colsOk || h < m.inRows || (cols > 0 && w < m.inRows) || w < 1)
        return ML_ERR_PARAM;
    const int dw = w + 2 * cols, dh = h + 2 * rows;
    // Columns are checked at length dh because they span the new rows too. Example: w 100, h 50,
    // rows 2, cols 2 gives dw 104 and dh 54.
    if ((rows > 0 && !fits(m, w)) || (cols > 0 && !fits(m, dh)))
        return ML_ERR_PARAM;

    for (int y = 0; y < h; ++y)
        std::memcpy(dst + long(rows + y) * dw + cols, src + long(y) * w, size_t(w));
    if (rows > 0) {
        // Rows cover only the original w columns starting at dst + cols; the corner areas are left
        // to the column pass.
        const Lines r{dst + cols, 1, dw, w};
        // Bottom edge first, then top.
        int rc = extendSide(m, r, rows + h - 1, +1, rows, weights, work);
        if (rc == ML_OK)
            rc = extendSide(m, r, rows, -1, rows, weights, work);
        // On failure dst may already hold the copy and some predicted lines, while *width and
        // *height stay unchanged.
        if (rc != ML_OK)
            return rc;
    }
    if (cols > 0) {
        // A column is a line whose pixels step by dw bytes; neighbouring columns are one byte
        // apart.
        const Lines c{dst, dw, 1, dh};
        int rc = extendSide(m, c, cols, -1, cols, weights, work);
        if (rc == ML_OK)
            rc = extendSide(m, c, cols + w - 1, +1, cols, weights, work);
        if (rc != ML_OK)
            return rc;
    }
    *width = dw;
    *height = dh;
    return ML_OK;
}

}  // namespace

extern "C" {

// Each entry point binds one model table to generate.
int MLgenerate_edge(const uint8_t *src, uint8_t *dst, int *width, int *height, int rows, int cols,
                    const ml_weight_table *weights, int32_t *work)
{
    return generate(kGeneral, src, dst, width, height, rows, cols, weights, work);
}

int MLgenerate_edge_7to3(const uint8_t *src, uint8_t *dst, int *width, int *height, int rows, int cols,
                         const ml_weight_table *weights, int32_t *work)
{
    return generate(k7to3, src, dst, width, height, rows, cols, weights, work);
}

int MLgenerate_edge_11to5(const uint8_t *src, uint8_t *dst, int *width, int *height, int rows, int cols,
                          const ml_weight_table *weights, int32_t *work)
{
    return generate(k11to5, src, dst, width, height, rows, cols, weights, work);
}

}
