/*
 * Turns the matcher's distance, response, partial and uniqueness cell maps into a plane-major
 * int32 block and runs a match-prediction network over it. MLmatch_predict_gen_checkblock builds
 * the block of 3 or 5 planes. Each MLmatch_predict_* wrapper first requires the exact grid size
 * its network was built for, then builds the block and hands it to predict, which turns any
 * refusal into a neutral 0. The block is held in a unique_ptr that releases it with KSFree when
 * the wrapper returns. The IMLmatch_* entry points read the first row pointer of each map handle
 * and forward to the matching wrapper.
 */
#include "MatchModels.h"

#include "../base/KSAlloc.h"
#include "../nets/NetworkDefs.h"

#include <memory>

namespace {

// Lets unique_ptr release KSCAlloc memory with KSFree.
struct KSDeleter {
    void operator()(void *p) const { KSFree(p); }
};
using Planes = std::unique_ptr<int32_t, KSDeleter>;

// Maps a distance to 0..256 with 486 as full scale, rounded to nearest; no-pair cells give 0 and
// distances above 486 saturate at 256. Example: 243 gives (62208 + 243) / 486 = 128.
int32_t scaleDistance(uint16_t d)
{
    if (d == ML_MATCH_NO_PAIR)
        return 0;
    if (d > 486)
        return 256;
    return int32_t((256u * d + 243u) / 486u);
}

// Runs one of the match networks; any refusal is a neutral 0.
template <typename Net>
int predict(int32_t *planes, Net net)
{
    // A failed block allocation arrives here as null and yields 0 just like a network error.
    if (planes == nullptr)
        return 0;
    int32_t diff = 0;
    // diff is read only when the network reports ML_OK.
    return net(planes, &diff) == ML_OK ? diff : 0;
}

bool gridIs(int width, int height, int w, int h) { return width == w && height == h; }

}  // namespace

extern "C" {

int32_t *MLmatch_predict_gen_checkblock(const uint16_t *distance, const uint16_t *response, const uint8_t *partial,
                                        const uint8_t *uniqueness, int width, int height, int planes)
{
    // Only 3 or 5 planes are built, and 5 also needs the partial and uniqueness maps.
    if (distance == nullptr || response == nullptr || width < 1 || height < 1 || (planes != 3 && planes != 5))
        return nullptr;
    if (planes == 5 && (partial == nullptr || uniqueness == nullptr))
        return nullptr;
    // Plane p occupies words p * n to p * n + n - 1 of the block, in cell order.
    const size_t n = size_t(width) * size_t(height);
    int32_t *block = static_cast<int32_t *>(KSCAlloc(n * size_t(planes), sizeof(int32_t)));
    if (block == nullptr)
        return nullptr;
    for (size_t i = 0; i < n; ++i) {
        block[i] = scaleDistance(distance[i]);
        // Plane 1 flags pairing: -256 where no pair was found, 256 otherwise.
        block[n + i] = distance[i] == ML_MATCH_NO_PAIR ? -256 : 256;
        // Response divided by 32 with rounding: 48 gives 64 >> 5 = 2.
        block[2 * n + i] = (int32_t(response[i]) + 16) >> 5;
        if (planes == 5) {
            // Partial is scaled by 256; uniqueness is copied as is.
            block[3 * n + i] = int32_t(partial[i]) * 256;
            block[4 * n + i] = uniqueness[i];
        }
    }
    // The caller owns the block and frees it with KSFree.
    return block;
}

int MLmatch_predict_RO616_45x8_ch5(const uint16_t *distance, const uint16_t *response, const uint8_t *partial,
                                   const uint8_t *uniqueness, int width, int height, const ml_weight_table *weights)
{
    // A grid of any other size gives 0 before anything is allocated.
    if (!gridIs(width, height, 45, 8))
        return 0;
    // Five planes; Planes frees the block after predict returns, on every path.
    Planes p(MLmatch_predict_gen_checkblock(distance, response, partial, uniqueness, width, height, 5));
    // The lambda captures width, height and weights by reference, and the network reads the block
    // only during this call.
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
    // Three-plane variants read only distance and response.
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

// Yields row pointer 0 of a map handle, or null when the struct or the handle is null, which the
// wrappers then turn into 0.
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

}
