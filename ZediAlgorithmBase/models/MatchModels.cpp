#include "MatchModels.h"

#include "../base/KSAlloc.h"
#include "../nets/NetworkDefs.h"
#include "../nets/OtherNetworks.h"

#include <cstring>
#include <memory>

namespace {

struct KSDeleter {
    void operator()(void *p) const { KSFree(p); }
};
using Planes = std::unique_ptr<int32_t, KSDeleter>;

enum class Scale { Dist486, Dist128 };

int32_t scaleDistance(uint16_t d, Scale scale)
{
    if (d == ML_MATCH_NO_PAIR)
        return 0;
    if (scale == Scale::Dist128)
        return d > 128 ? 256 : 2 * int32_t(d);
    if (d > 486)
        return 256;
    return int32_t((256u * d + 243u) / 486u);
}

int32_t *checkBlock(const uint16_t *distance, const uint16_t *response, const uint8_t *partial,
                    const uint8_t *uniqueness, int width, int height, int planes, Scale scale)
{
    if (distance == nullptr || response == nullptr || width < 1 || height < 1 || (planes != 3 && planes != 5))
        return nullptr;
    if (planes == 5 && (partial == nullptr || uniqueness == nullptr))
        return nullptr;
    const size_t n = size_t(width) * size_t(height);
    int32_t *block = static_cast<int32_t *>(KSCAlloc(n * size_t(planes), sizeof(int32_t)));
    if (block == nullptr)
        return nullptr;
    for (size_t i = 0; i < n; ++i) {
        block[i] = scaleDistance(distance[i], scale);
        block[n + i] = distance[i] == ML_MATCH_NO_PAIR ? -256 : 256;
        block[2 * n + i] = (int32_t(response[i]) + 16) >> 5;
        if (planes == 5) {
            block[3 * n + i] = int32_t(partial[i]) * 256;
            block[4 * n + i] = uniqueness[i];
        }
    }
    return block;
}

using PlainNet = int (*)(const int32_t *, int, int, const ml_weight_table *, int32_t *);

// Three planes of the given scale through a network on its fixed grid.
int threePlanes(const uint16_t *distance, const uint16_t *response, int width, int height, int gw, int gh,
                Scale scale, PlainNet net, const ml_weight_table *weights)
{
    if (width != gw || height != gh)
        return 0;
    std::unique_ptr<int32_t, KSDeleter> p(checkBlock(distance, response, nullptr, nullptr, width, height, 3, scale));
    if (!p)
        return 0;
    int32_t r = 0;
    return net(p.get(), width, height, weights, &r) == ML_OK ? r : 0;
}

// Runs one of the match networks; any refusal is a neutral 0.
template <typename Net>
int predict(int32_t *planes, Net net)
{
    if (planes == nullptr)
        return 0;
    int32_t diff = 0;
    return net(planes, &diff) == ML_OK ? diff : 0;
}

bool gridIs(int width, int height, int w, int h) { return width == w && height == h; }

}  // namespace

extern "C" {

int32_t *MLmatch_predict_gen_checkblock(const uint16_t *distance, const uint16_t *response, const uint8_t *partial,
                                        const uint8_t *uniqueness, int width, int height, int planes)
{
    return checkBlock(distance, response, partial, uniqueness, width, height, planes, Scale::Dist486);
}

int MLmatch_predict_RO616_45x8_ch5(const uint16_t *distance, const uint16_t *response, const uint8_t *partial,
                                   const uint8_t *uniqueness, int width, int height, const ml_weight_table *weights)
{
    if (!gridIs(width, height, 45, 8))
        return 0;
    Planes p(MLmatch_predict_gen_checkblock(distance, response, partial, uniqueness, width, height, 5));
    return predict(p.get(), [&](const int32_t *in, int32_t *d) {
        return ml_inference_predict_RO616(in, width, height, 5, weights, d);
    });
}

int MLmatch_predict_ZE617_42x9(const uint16_t *distance, const uint16_t *response, const uint8_t *partial,
                               const uint8_t *uniqueness, int width, int height, const ml_weight_table *weights)
{
    if (!gridIs(width, height, 42, 9))
        return 0;
    Planes p(MLmatch_predict_gen_checkblock(distance, response, partial, uniqueness, width, height, 5));
    return predict(p.get(), [&](const int32_t *in, int32_t *d) {
        return ml_inference_predict_ZE617(in, width, height, 5, weights, d);
    });
}

int MLmatch_predict_RE528_5ch(const uint16_t *distance, const uint16_t *response, const uint8_t *partial,
                              const uint8_t *uniqueness, int width, int height, const ml_weight_table *weights)
{
    if (!gridIs(width, height, 50, 10))
        return 0;
    Planes p(MLmatch_predict_gen_checkblock(distance, response, partial, uniqueness, width, height, 5));
    return predict(p.get(), [&](const int32_t *in, int32_t *d) {
        return ml_inference_predict_RE528_50x10_5ch(in, width, height, weights, d);
    });
}

int MLmatch_predict_DU523_55x10(const uint16_t *distance, const uint16_t *response, int width, int height,
                                const ml_weight_table *weights)
{
    if (!gridIs(width, height, 55, 10))
        return 0;
    Planes p(MLmatch_predict_gen_checkblock(distance, response, nullptr, nullptr, width, height, 3));
    return predict(p.get(), [&](const int32_t *in, int32_t *d) {
        return ml_inference_predict_DU523_55x10(in, width, height, weights, d);
    });
}

int MLmatch_predict_RA525_dist486(const uint16_t *distance, const uint16_t *response, int width, int height,
                                  const ml_weight_table *weights)
{
    if (!gridIs(width, height, 50, 13))
        return 0;
    Planes p(MLmatch_predict_gen_checkblock(distance, response, nullptr, nullptr, width, height, 3));
    return predict(p.get(), [&](const int32_t *in, int32_t *d) {
        return ml_vgg_predict_RA525_score(in, width, height, weights, d);
    });
}

int MLmatch_predict_RA525_17x17_dist486(const uint16_t *distance, const uint16_t *response, int width, int height,
                                        const ml_weight_table *weights)
{
    if (!gridIs(width, height, 17, 17))
        return 0;
    Planes p(MLmatch_predict_gen_checkblock(distance, response, nullptr, nullptr, width, height, 3));
    return predict(p.get(), [&](const int32_t *in, int32_t *d) {
        return ml_vgg_predict_RA525_17x17(in, width, height, weights, d);
    });
}

int MLmatch_predict_ET521_19x19(const uint16_t *d, const uint16_t *r, int w, int h, const ml_weight_table *t)
{
    return threePlanes(d, r, w, h, 19, 19, Scale::Dist486, ml_inference_predict_ET521_19x19, t);
}

int MLmatch_predict_RO616_45x8(const uint16_t *d, const uint16_t *r, int w, int h, const ml_weight_table *t)
{
    return threePlanes(d, r, w, h, 45, 8, Scale::Dist486,
                       [](const int32_t *in, int pw, int ph, const ml_weight_table *wt, int32_t *out) {
                           return ml_inference_predict_RO616(in, pw, ph, 3, wt, out);
                       },
                       t);
}

int MLmatch_predict_RO616_45x8_ch4(const uint16_t *d, const uint16_t *r, const uint8_t *byte_map, int w, int h,
                                   const ml_weight_table *t)
{
    if (w != 45 || h != 8 || byte_map == nullptr)
        return 0;
    Planes three(checkBlock(d, r, nullptr, nullptr, w, h, 3, Scale::Dist486));
    if (!three)
        return 0;
    const size_t n = size_t(w) * size_t(h);
    Planes four(static_cast<int32_t *>(KSCAlloc(4 * n, sizeof(int32_t))));
    if (!four)
        return 0;
    std::memcpy(four.get(), three.get(), 3 * n * sizeof(int32_t));
    for (size_t i = 0; i < n; ++i)
        four.get()[3 * n + i] = int32_t(byte_map[i]) * 256;
    return predict(four.get(), [&](const int32_t *in, int32_t *out) {
        return ml_inference_predict_RO616(in, w, h, 4, t, out);
    });
}

int MLmatch_predict_RE528_50x10(const uint16_t *d, const uint16_t *r, int w, int h, const ml_weight_table *t)
{
    return threePlanes(d, r, w, h, 50, 10, Scale::Dist486, ml_inference_predict_RE528_50x10, t);
}

int MLmatch_predict_DU523_48x11_ch5(const uint16_t *d, const uint16_t *r, const uint8_t *partial,
                                    const uint8_t *uniqueness, int w, int h, const ml_weight_table *t)
{
    if (w != 48 || h != 11)
        return 0;
    Planes p(checkBlock(d, r, partial, uniqueness, w, h, 5, Scale::Dist486));
    return predict(p.get(), [&](const int32_t *in, int32_t *out) {
        return ml_inference_predict_DU523_48x11(in, w, h, 5, t, out);
    });
}

int MLmatch_predict_VU713_36p(const uint16_t *d, const uint16_t *r, int w, int h, const ml_weight_table *t)
{
    return threePlanes(d, r, w, h, 36, 36, Scale::Dist486, ml_vgg_predict_VU713_36p, t);
}

int MLmatch_predict_VU713_46p(const uint16_t *d, const uint16_t *r, int w, int h, const ml_weight_table *t)
{
    return threePlanes(d, r, w, h, 46, 46, Scale::Dist486, ml_vgg_predict_VU713_46p, t);
}

int MLmatch_predict_VU713_51p_dist128(const uint16_t *d, const uint16_t *r, int w, int h, const ml_weight_table *t)
{
    return threePlanes(d, r, w, h, 51, 51, Scale::Dist128, ml_vgg_predict_VU713_51p, t);
}

int MLmatch_predict_DU516_Embedded(const uint16_t *d, const uint16_t *r, int w, int h, const ml_weight_table *t)
{
    return threePlanes(d, r, w, h, 20, 16, Scale::Dist486, ml_vgg_predict_DU516_Embedded, t);
}

int MLmatch_predict_VU522_18p(const uint16_t *d, const uint16_t *r, int w, int h, const ml_weight_table *t)
{
    return threePlanes(d, r, w, h, 18, 18, Scale::Dist486, ml_vgg_predict_VU522_18p, t);
}

int MLmatch_predict_VU522_14p(const uint16_t *d, const uint16_t *r, int w, int h, const ml_weight_table *t)
{
    return threePlanes(d, r, w, h, 14, 14, Scale::Dist486, ml_vgg_predict_VU522_14p, t);
}

int MLmatch_predict_G6_31p_dist128_Nm(const uint16_t *d, const uint16_t *r, int w, int h, const ml_weight_table *t)
{
    return threePlanes(d, r, w, h, 31, 31, Scale::Dist128, ml_vgg_predict_G6_31p_dist128, t);
}

int MLmatch_predict_G6_31p_dist128_N(const uint16_t *d, const uint16_t *r, int w, int h, const ml_weight_table *t)
{
    return threePlanes(d, r, w, h, 31, 31, Scale::Dist128, ml_vgg_predict_G6_31p, t);
}

#define ML_MAP(m, field) ((m) != nullptr && (m)->field != nullptr ? (m)->field[0] : nullptr)

int IMLmatch_predict_RO616_45x8(const g3_match_maps *maps, int width, int height, const ml_weight_table *weights)
{
    return MLmatch_predict_RO616_45x8_ch5(ML_MAP(maps, distance), ML_MAP(maps, response), ML_MAP(maps, partial),
                                          ML_MAP(maps, uniqueness), width, height, weights);
}

int IMLmatch_predict_ZE617_42x9(const g3_match_maps *maps, int width, int height, const ml_weight_table *weights)
{
    return MLmatch_predict_ZE617_42x9(ML_MAP(maps, distance), ML_MAP(maps, response), ML_MAP(maps, partial),
                                      ML_MAP(maps, uniqueness), width, height, weights);
}

int IMLmatch_predict_RE528_50x10(const g3_match_maps *maps, int width, int height, const ml_weight_table *weights)
{
    return MLmatch_predict_RE528_5ch(ML_MAP(maps, distance), ML_MAP(maps, response), ML_MAP(maps, partial),
                                     ML_MAP(maps, uniqueness), width, height, weights);
}

int IMLmatch_predict_DU523_55x10(const g3_match_maps *maps, int width, int height, const ml_weight_table *weights)
{
    return MLmatch_predict_DU523_55x10(ML_MAP(maps, distance), ML_MAP(maps, response), width, height, weights);
}

int IMLmatch_predict_RA525_dist486(const g3_match_maps *maps, int width, int height, const ml_weight_table *weights)
{
    return MLmatch_predict_RA525_dist486(ML_MAP(maps, distance), ML_MAP(maps, response), width, height, weights);
}

int IMLmatch_predict_RA525_17x17_dist486(const g3_match_maps *maps, int width, int height,
                                         const ml_weight_table *weights)
{
    return MLmatch_predict_RA525_17x17_dist486(ML_MAP(maps, distance), ML_MAP(maps, response), width, height,
                                               weights);
}

int IMLmatch_predict_ET521_19x19(const g3_match_maps *maps, int width, int height, const ml_weight_table *weights)
{
    return MLmatch_predict_ET521_19x19(ML_MAP(maps, distance), ML_MAP(maps, response), width, height, weights);
}

}
