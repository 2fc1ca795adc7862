/*
 * Grades a fingerprint image block by block: a grid of across x down square blocks is laid over
 * the image, each block is classed by a small quality network, and the classes fold into one score
 * and a packed ml_blocks_result record. placement and forEachBlock fix block positions, gridOk
 * keeps counts within a byte and offsets within 16 bits, and the samplers copy blocks in the
 * row-major order shared by classes and offsets. Each grader validates first, takes scratch from
 * KSCAlloc and copies its zeroed local record to the caller only at the end.
 */
#include "BlockQualityModels.h"

#include "../base/KSAlloc.h"
#include "../nets/NetworkDefs.h"
#include "../nets/ResidualNetworks.h"
#include "../nets/SmallQualityNets.h"

#include <cstring>
#include <memory>

namespace {

// Frees KSCAlloc buffers through KSFree when the unique_ptr goes out of scope, so every early
// return releases the scratch.
struct KSDeleter {
    void operator()(void *p) const { KSFree(p); }
};

// Start and step of block positions along one axis, in 1/1024 pixel.
void placement(int length, int n, int side, long &start, long &step)
{
    // The blocks do not fit side by side, so they overlap, the first starting at 0 and the last
    // ending at length. E.g. length 100, n 4, side 32: step 68 * 1024 / 3 = 23210, giving 0, 22,
    // 45, 67.
    if (long(length) < long(n) * side) {
        start = 0;
        step = n > 1 ? (long(length - side) * 1024) / (n - 1) : 0;
    } else {
        // The blocks fit, so the spare length is split into n + 1 equal gaps. E.g. length 100, n
        // 2, side 32: gap 36 * 1024 / 3 = 12288 (12 px), blocks at 12 and 56.
        const long gap = (long(length - n * side) * 1024) / (n + 1);
        start = gap;
        step = long(side) * 1024 + gap;
    }
}

// Calls visit(index, x, y) in row-major order from the top-left; positions stay in 1/1024 pixel
// and are truncated per block, so rounding does not build up along a row.
template <typename Visit>
void forEachBlock(const ml_block_grid &g, Visit visit)
{
    long x0, sx, y0, sy;
    placement(g.width, g.across, g.side, x0, sx);
    placement(g.height, g.down, g.side, y0, sy);
    int i = 0;
    long yq = y0;
    for (int r = 0; r < g.down; ++r, yq += sy) {
        long xq = x0;
        for (int c = 0; c < g.across; ++c, xq += sx)
            visit(i++, int(xq / 1024), int(yq / 1024));
    }
}

// Needs a non-null image, 1 to 255 blocks, a positive side no larger than either dimension, and a
// last top-left offset (height - side) * width + width - side that fits uint16_t.
bool gridOk(const ml_block_grid &g)
{
    if (g.image == nullptr || g.across < 1 || g.down < 1 || g.across * g.down > 255 || g.side < 1)
        return false;
    if (g.width < g.side || g.height < g.side)
        return false;
    return long(g.height - g.side) * g.width + (g.width - g.side) <= 0xFFFF;  // offsets are 16-bit
}

}  // namespace

extern "C" {

// Writes each block's top-left offset y * width + x at the block's index; a null offsets writes
// nothing.
void ml_blocks_info(const ml_block_grid *grid, uint16_t *offsets)
{
    if (offsets == nullptr)
        return;
    forEachBlock(*grid, [&](int i, int x, int y) { offsets[i] = uint16_t(y * grid->width + x); });
}

// Copies each side x side block to blocks at index * side * side and returns across * down; blocks
// must hold that many blocks, and offsets is optional.
int ml_vgg_sample_blocks(const ml_block_grid *grid, int32_t *blocks, uint16_t *offsets)
{
    const ml_block_grid &g = *grid;
    // When one block covers the whole image, the image is copied once, offsets are not written and
    // 1 is returned.
    if (g.side >= g.width && g.side >= g.height) {
        for (int k = 0; k < g.width * g.height; ++k)
            blocks[k] = g.image[k];
        return 1;
    }
    const size_t area = size_t(g.side) * size_t(g.side);
    forEachBlock(g, [&](int i, int x, int y) {
        if (offsets != nullptr)
            offsets[i] = uint16_t(y * g.width + x);
        int32_t *b = blocks + size_t(i) * area;
        for (int r = 0; r < g.side; ++r)
            for (int c = 0; c < g.side; ++c)
                b[r * g.side + c] = g.image[long(y + r) * g.width + x + c];
    });
    return g.across * g.down;
}

// Accumulates with ml_wrap_add from 0; a count of 0 gives 0.
int32_t count_block_sum(const int32_t *values, int count)
{
    int32_t s = 0;
    for (int i = 0; i < count; ++i)
        s = ml_wrap_add(s, values[i]);
    return s;
}

int MLqty_predict_RO616_16(const int32_t *plane, int w, int h, int32_t *work, const ml_weight_table *weights,
                           int32_t percent[4])
{
    return ml_vgg_inference_qty_RO616_16(plane, w, h, work, weights, percent);
}

int MLfinger_detect_three_type_16(const uint8_t *image, int width, int height, int across, int down,
                                  const ml_weight_table *weights, ml_blocks_result *record)
{
    const ml_block_grid g{image, width, height, across, down, 16};
    // A bad grid or a table too small for the 16 x 16 network returns 0 before any allocation,
    // leaving the record as it was.
    if (!gridOk(g) || !ml_table_fits(weights, ML_WEIGHTS_QTY_16))
        return 0;
    const int blocks = across * down;
    std::unique_ptr<int32_t, KSDeleter> buf(static_cast<int32_t *>(KSCAlloc(size_t(blocks) * 256, sizeof(int32_t))));
    if (!buf)
        return 0;
    ml_blocks_result res;
    std::memset(&res, 0, sizeof res);
    res.count = uint8_t(ml_vgg_sample_blocks(&g, buf.get(), res.offsets));
    const int count = res.count;
    // Mean sum per block: the sum of every sampled value divided by the block count.
    const int32_t mean = count_block_sum(buf.get(), count * 256) / count;
    for (int i = 0; i < count; ++i) {
        const int32_t *block = buf.get() + size_t(i) * 256;
        int cls = ml_vgg_inference_qty_16(block, 16, 16, weights);
        if (cls < 0)
            cls = 0;  // neutral when the network cannot run
        // A background block whose sum exceeds the mean by more than 7680 (30 per value over 256
        // values) is relabelled 4 and kept out of the score and the percentage.
        if (cls == 0 && count_block_sum(block, 256) > mean + 7680)
            cls = 4;
        res.classes[i] = uint8_t(cls);
    }
    int k = 0, q = 0;
    for (int i = 0; i < blocks; ++i)
        if (res.classes[i] != 4) {
            ++k;
            q += res.classes[i] * res.classes[i];
        }
    int score = 0;
    if (k > 0) {
        // 25 times the mean squared class: classes 0, 1, 2 on three counted blocks give q = 5 and
        // 25 * 5 / 3 = 41. Both score and percentage stay 0 when every block is 4.
        score = 25 * q / k;
        res.percentage = uint8_t(100 * k / count);
    }
    if (record != nullptr)
        std::memcpy(record, &res, sizeof res);
    return score;
}

int MLfinger_detect_three_type_616_16(const uint8_t *image, int width, int height, int across, int down,
                                      const ml_weight_table *weights, ml_blocks_result *record)
{
    const ml_block_grid g{image, width, height, across, down, 16};
    if (!gridOk(g) || !ml_table_fits(weights, ML_WEIGHTS_QTY_RO616_16))
        return 0;
    // 22032 bytes: an 18 x 18 int32 plane (1296 bytes) followed by 20736 bytes of network scratch.
    std::unique_ptr<int32_t, KSDeleter> work(static_cast<int32_t *>(KSCAlloc(22032, 1)));
    if (!work)
        return 0;
    int32_t *plane = work.get();
    int32_t *scratch = plane + 18 * 18;
    uint8_t levels[256] = {};
    ml_blocks_result res;
    std::memset(&res, 0, sizeof res);
    const int count = across * down;
    res.count = uint8_t(count);
    ml_blocks_info(&g, res.offsets);
    for (int i = 0; i < count; ++i) {
        // The block goes into the plane's interior at (1, 1); its one-value border is never
        // written.
        const int x = res.offsets[i] % width, y = res.offsets[i] / width;
        for (int r = 0; r < 16; ++r)
            for (int c = 0; c < 16; ++c)
                plane[(r + 1) * 18 + c + 1] = image[long(y + r) * width + x + c];
        std::memset(scratch, 0, 20736);
        int32_t p[4] = {0, 0, 0, 0};
        // A failed prediction makes output 0 win, so the block becomes class 0.
        if (MLqty_predict_RO616_16(plane, 16, 16, scratch, weights, p) != ML_OK)
            p[0] = 100;  // neutral: background
        int cls = 0;
        // Takes the strictly largest output, ties going to the lower class, except that 2 yields
        // to 3 when output 3 beats output 2. E.g. p = {10, 30, 25, 35}: class 1 at 30, output 2
        // loses, output 3 wins.
        int32_t best = p[0] < 0 ? -1 : p[0];
        if (p[1] > best) {
            cls = 1;
            best = p[1];
        }
        if (p[2] > best) {
            cls = p[3] > p[2] ? 3 : 2;
        } else if (p[3] > best) {
            cls = 3;
        }
        res.classes[i] = uint8_t(cls);
        // Level: class 1 gives 2 when output 1 is at least 66, else 1; class 2 gives 4 above 60,
        // else 3; class 3 gives 3; class 0 gives 0.
        levels[i] = uint8_t(cls == 1 ? (p[1] >= 66 ? 2 : 1) : cls == 2 ? (p[2] > 60 ? 4 : 3) : cls == 3 ? 3 : 0);
    }
    // Class 3 blocks are left out of k and of the level total L, yet the score below still divides
    // by all blocks.
    int k = 0, L = 0;
    for (int i = 0; i < count; ++i)
        if (res.classes[i] != 3) {
            ++k;
            L += levels[i];
        }
    res.percentage = uint8_t(100 * k / count);
    // Levels top out at 4, so the score runs 0..100; e.g. 10 blocks with L 12 score 30.
    const int score = 25 * L / count;
    if (record != nullptr)
        std::memcpy(record, &res, sizeof res);
    return score;
}

int MLqty_predict_RE528_16(const int32_t *plane, int w, int h, int32_t *work, const ml_weight_table *weights,
                           int32_t percent[4])
{
    return ml_vgg_inference_qty_RE528_16(plane, w, h, work, weights, percent);
}

int MLqty_predict_RE528_RO616_16(const int32_t *plane, int w, int h, int32_t *work, const ml_weight_table *weights,
                                 int32_t percent[4])
{
    return ml_vgg_inference_qty_RE528_RO616_16(plane, w, h, work, weights, percent);
}

int MLqty_predict_VU713_32(const int32_t *plane, int w, int h, int32_t *work, const ml_weight_table *weights)
{
    return ml_vgg_inference_qty_32(plane, w, h, work, weights);
}

// 2 when output 2 beats both others, else 1 when output 1 beats output 0, else 0; ties go to the
// lower class and a failed run gives 0.
int ml_vgg_is_finger_block_three_type(const int32_t *block, const ml_weight_table *weights)
{
    int32_t o[3];
    if (ml_vgg_inference_qty(block, o, weights) != ML_OK)
        return 0;
    if (o[2] > (o[0] > o[1] ? o[0] : o[1]))
        return 2;
    return o[1] > o[0] ? 1 : 0;
}

int MLvgg_is_finger_block(const int32_t *block, int margin, const ml_weight_table *weights)
{
    int32_t o[2];
    if (mlvgg_inference(block, o, weights) < 0)
        return 0;
    return o[1] < ml_wrap_add(o[0], margin) ? 1 : 0;
}

int ML_rn_is_finger_block(const int32_t *block, int margin, const ml_weight_table *weights)
{
    return ml_rn_is_finger_block(block, margin, weights);
}

// Samples 32 x 32 blocks but keeps only those whose centre lies strictly within radius of the
// image centre, packing them and their offsets from index 0 and returning how many were kept.
int ml_vgg_sample_blocks_circle(const uint8_t *image, int width, int height, int across, int down, int radius,
                                int32_t *blocks, uint16_t *offsets)
{
    const ml_block_grid g{image, width, height, across, down, 32};
    if (width <= 32 && height <= 32) {
        for (int k = 0; k < width * height; ++k)
            blocks[k] = image[k];
        return 1;
    }
    int taken = 0;
    forEachBlock(g, [&](int, int x, int y) {
        // The block centre is (x + 16, y + 16); on a 100 x 100 image the block at (34, 34) sits on
        // the centre and is kept for any radius above 0.
        const long dx = x + 16 - width / 2, dy = y + 16 - height / 2;
        if (dx * dx + dy * dy >= long(radius) * radius)
            return;
        if (offsets != nullptr)
            offsets[taken] = uint16_t(y * width + x);
        int32_t *b = blocks + size_t(taken) * 1024;
        for (int r = 0; r < 32; ++r)
            for (int c = 0; c < 32; ++c)
                b[r * 32 + c] = image[long(y + r) * width + x + c];
        ++taken;
    });
    return taken;
}

namespace {

int squaredClassScore(const ml_blocks_result &res, int n)
{
    int q = 0;
    for (int i = 0; i < n; ++i)
        q += res.classes[i] * res.classes[i];
    return q > 256 ? 256 : q;
}

// Shared body of the 32 x 32 three-class graders: a negative radius samples the full grid, any
// other the circle; the score counts across * down entries for the grid, only the n kept blocks
// for the circle.
int threeType32(const uint8_t *image, int width, int height, int across, int down, int radius,
                const ml_weight_table *weights, ml_blocks_result *record)
{
    const ml_block_grid g{image, width, height, across, down, 32};
    if (!gridOk(g))
        return 0;
    std::unique_ptr<int32_t, KSDeleter> buf(static_cast<int32_t *>(KSCAlloc(256 * 1024, sizeof(int32_t))));
    if (!buf)
        return 0;
    ml_blocks_result res;
    std::memset(&res, 0, sizeof res);
    const int n = radius < 0 ? ml_vgg_sample_blocks(&g, buf.get(), res.offsets)
                             : ml_vgg_sample_blocks_circle(image, width, height, across, down, radius, buf.get(),
                                                           res.offsets);
    res.count = uint8_t(n);
    for (int i = 0; i < n; ++i)
        res.classes[i] = uint8_t(ml_vgg_is_finger_block_three_type(buf.get() + size_t(i) * 1024, weights));
    const int score = squaredClassScore(res, radius < 0 ? across * down : n);
    if (record != nullptr)
        std::memcpy(record, &res, sizeof res);
    return score;
}

}  // namespace

int MLfinger_detect_three_type(const uint8_t *image, int width, int height, int across, int down,
                               const ml_weight_table *weights, ml_blocks_result *record)
{
    return threeType32(image, width, height, across, down, -1, weights, record);
}

int MLfinger_detect_three_type_circle(const uint8_t *image, int width, int height, int across, int down, int radius,
                                      const ml_weight_table *weights, ml_blocks_result *record)
{
    // A negative radius becomes 0, so the circle sampler always runs; with 0 no block is kept, the
    // score is 0 and the record holds count 0.
    return threeType32(image, width, height, across, down, radius < 0 ? 0 : radius, weights, record);
}

int MLfinger_detect_four_type(const uint8_t *image, int width, int height, int across, int down,
                              const ml_weight_table *weights, ml_blocks_result *record)
{
    const ml_block_grid g{image, width, height, across, down, 32};
    if (!gridOk(g))
        return 0;
    // 41616 bytes: a 34 x 34 int32 plane (4624 bytes) followed by 36992 bytes of network scratch.
    std::unique_ptr<int32_t, KSDeleter> work(static_cast<int32_t *>(KSCAlloc(41616, 1)));
    if (!work)
        return 0;
    int32_t *plane = work.get();
    int32_t *scratch = plane + 34 * 34;
    ml_blocks_result res;
    std::memset(&res, 0, sizeof res);
    const int count = across * down;
    res.count = uint8_t(count);
    ml_blocks_info(&g, res.offsets);
    int n3 = 0;
    for (int i = 0; i < count; ++i) {
        const int x = res.offsets[i] % width, y = res.offsets[i] / width;
        for (int r = 0; r < 32; ++r)
            for (int c = 0; c < 32; ++c)
                plane[(r + 1) * 34 + c + 1] = image[long(y + r) * width + x + c];
        const int cls = MLqty_predict_VU713_32(plane, 32, 32, scratch, weights);
        // A negative result counts as class 0; the score tables expect classes 0..3.
        res.classes[i] = uint8_t(cls < 0 ? 0 : cls);
        n3 += res.classes[i] == 3;
    }
    const bool many = n3 >= (2 * count) / 5;
    // Border blocks, in the first or last row or column, earn more for classes 0 and 1; class 1
    // there earns 5 instead of 3 once class 3 covers two fifths of the grid, e.g. 8 of 20 blocks.
    const int borderScore[4] = {2, many ? 5 : 3, 10, 10};
    const int innerScore[4] = {0, 2, 4, 10};
    int total = 0;
    for (int r = 0; r < down; ++r)
        for (int c = 0; c < across; ++c) {
            const int cls = res.classes[r * across + c];
            const bool border = r == 0 || r == down - 1 || c == 0 || c == across - 1;
            total += border ? borderScore[cls] : innerScore[cls];
        }
    if (record != nullptr)
        std::memcpy(record, &res, sizeof res);
    // E.g. a 5 x 4 grid has 14 border and 6 inner blocks; all class 3 gives 140 + 60 = 200, under
    // the 250 cap.
    return total > 250 ? 250 : total;
}

}
