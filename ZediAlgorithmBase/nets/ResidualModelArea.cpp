/*
 * Creates and releases the model area. init checks the image size, allocates the whole block and
 * copies the image into its bordered input plane. uninit frees the block and leaves the area
 * empty.
 */
#include "ResidualModelArea.h"

#include "../base/KSAlloc.h"
#include "../layers/Padding.h"

// Each plane is 110 x 22 = 2,420 values. The block holds 2,420 + 2 x 8 x 2,420 = 41,140 values,
// times 4 bytes.
static_assert(ML_RN_AREA_BYTES == 164560, "the area holds the input plane and two regions of eight planes");

extern "C" {

void ml_rn_create_multiple_padding(const int32_t *src, int32_t *dst, int planes, int w, int h, int pad)
{
    dl_create_multiple_padding(src, dst, planes, w, h, pad);
}

ml_rn_model_area ml_rn_mdl_typical_init(const int32_t *image, int w, int h)
{
    ml_rn_model_area area{nullptr, 0};
    if (image == nullptr || w != ML_RN_AREA_WIDTH || h != ML_RN_AREA_HEIGHT)
        return area;
    area.values = static_cast<int32_t *>(KSCAlloc(ML_RN_AREA_VALUES, sizeof(int32_t)));
    if (area.values == nullptr)
        return area;
    area.count = ML_RN_AREA_VALUES;
    ml_rn_create_multiple_padding(image, area.values, 1, w, h, 1);
    return area;
}

void ml_rn_mdl_typical_uninit(ml_rn_model_area *area)
{
    if (area == nullptr)
        return;
    KSFree(area->values);
    area->values = nullptr;
    area->count = 0;
}

}
