#include "BlockQualityModels.h"

#include "../base/KSAlloc.h"
#include "../nets/NetworkDefs.h"

#include <cstring>
#include <memory>

namespace {

struct KSDeleter {
    void operator()(void *p) const { KSFree(p); }
};

// Start and step of block positions along one axis, in 1/1024 pixel.
void placement(int length, int n, int side, long &start, long &step)
{
    if (long(length) < long(n) * side) {
        start = 0;
        step = n > 1 ? (long(length - side) * 1024) / (n - 1) : 0;
    } else {
        const long gap = (long(length - n * side) * 1024) / (n + 1);
        start = gap;
        step = long(side) * 1024 + gap;
    }
}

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

void ml_blocks_info(const ml_block_grid *grid, uint16_t *offsets)
{
    if (offsets == nullptr)
        return;
    forEachBlock(*grid, [&](int i, int x, int y) { offsets[i] = uint16_t(y * grid->width + x); });
}

int ml_vgg_sample_blocks(const ml_block_grid *grid, int32_t *blocks, uint16_t *offsets)
{
    const ml_block_grid &g = *grid;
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
    const int32_t mean = count_block_sum(buf.get(), count * 256) / count;
    for (int i = 0; i < count; ++i) {
        const int32_t *block = buf.get() + size_t(i) * 256;
        int cls = ml_vgg_inference_qty_16(block, 16, 16, weights);
        if (cls < 0)
            cls = 0;  // neutral when the network cannot run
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
        const int x = res.offsets[i] % width, y = res.offsets[i] / width;
        for (int r = 0; r < 16; ++r)
            for (int c = 0; c < 16; ++c)
                plane[(r + 1) * 18 + c + 1] = image[long(y + r) * width + x + c];
        std::memset(scratch, 0, 20736);
        int32_t p[4] = {0, 0, 0, 0};
        if (MLqty_predict_RO616_16(plane, 16, 16, scratch, weights, p) != ML_OK)
            p[0] = 100;  // neutral: background
        int cls = 0;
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
        levels[i] = uint8_t(cls == 1 ? (p[1] >= 66 ? 2 : 1) : cls == 2 ? (p[2] > 60 ? 4 : 3) : cls == 3 ? 3 : 0);
    }
    int k = 0, L = 0;
    for (int i = 0; i < count; ++i)
        if (res.classes[i] != 3) {
            ++k;
            L += levels[i];
        }
    res.percentage = uint8_t(100 * k / count);
    const int score = 25 * L / count;
    if (record != nullptr)
        std::memcpy(record, &res, sizeof res);
    return score;
}

}
