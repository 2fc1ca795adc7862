/*
 * Turns an 18 x 18 patch into a 128-bit descriptor: the patch and its Laplacian fill two
 * zero-bordered 20 x 20 planes in the work buffer from MLdescriptor_init, the network runs there,
 * and its output bits are packed.
 */
#include "DescriptorModel.h"

#include "../base/KSAlloc.h"
#include "../nets/NetworkDefs.h"

#include <cstring>

extern "C" {

uint8_t *MLdescriptor_init(void) { return static_cast<uint8_t *>(KSCAlloc(1, ML_DESCRIPTOR_WORK_BYTES)); }

void MLdescriptor_uninit(uint8_t *work) { KSFree(work); }

int MLdescriptor_36(const uint8_t *patch, int side, const ml_weight_table *weights, uint8_t *out, uint8_t *work)
{
    if (patch == nullptr || out == nullptr || work == nullptr)
        return ML_ERR_PARAM;
    if (side != 18)
        return ML_ERR_PARAM;  // plane 1 follows plane 0 only for 18x18 patches
    std::memset(work, 0, ML_DESCRIPTOR_WORK_BYTES);
    int32_t *plane0 = reinterpret_cast<int32_t *>(work);
    int32_t *plane1 = plane0 + 400;
    for (int y = 0; y < 18; ++y)
        for (int x = 0; x < 18; ++x)
            plane0[(y + 1) * 20 + x + 1] = patch[y * 18 + x];
    for (int y = 1; y <= 18; ++y)
        for (int x = 1; x <= 18; ++x) {
            const int c = y * 20 + x;
            // Four-neighbour Laplacian against the zeroed border: a flat patch of v gives 0
            // inside, -v along edges and -2v at corners.
            plane1[c] = plane0[c - 1] + plane0[c + 1] + plane0[c - 20] + plane0[c + 20] - 4 * plane0[c];
        }
    const int rc = ml_vgg_descriptor_typical_2input_5layers(plane0, 18, 18, weights, work);
    if (rc < 0)
        return rc;
    const uint8_t *bits = work + ML_DESCRIPTOR_OUT_OFFSET;
    // Bit i is OR-ed into byte i / 8 at position i % 8, so out must be cleared first.
    for (int i = 0; i < 128; ++i)
        out[i / 8] = uint8_t(out[i / 8] | (bits[i] << (i % 8)));
    return ML_OK;
}

int IMLDescriptor_ZE617_18x18(const uint8_t *patch, int side, const ml_weight_table *weights, uint8_t *out,
                              uint8_t *work)
{
    return MLdescriptor_36(patch, side, weights, out, work);
}

}
