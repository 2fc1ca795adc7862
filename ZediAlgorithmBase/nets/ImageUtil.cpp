/*
 * Small image helpers: an in-place centre crop, a copy of a row-pointer byte image, and a 2 x 2
 * averaging downscale.
 */
#include "ImageUtil.h"

#include "../base/G3Image.h"

#include <cstring>

extern "C" {

void crop_central_image8_g3(uint8_t *image, int width, int height, int crop_width, int crop_height)
{
    if (image == nullptr || crop_width <= 0 || crop_height <= 0 || crop_width > width || crop_height > height)
        return;
    // Example: 10 x 8 cropped to 6 x 4 starts at 10 * 2 + 2 = 22; memmove is used because
    // destination and source rows can overlap.
    const size_t start = size_t(width) * size_t((height - crop_height) / 2) + size_t((width - crop_width) / 2);
    for (int r = 0; r < crop_height; ++r)
        std::memmove(image + size_t(r) * size_t(crop_width), image + start + size_t(r) * size_t(width),
                     size_t(crop_width));
}

uint8_t **clone_raw_image(uint8_t *const *image, int width, int height)
{
    uint8_t **copy = G3AllocByteImage(width, height);
    // The new image is returned even when there is no source to copy into it.
    if (copy != nullptr && image != nullptr)
        G3CopyByteImage(copy, image, width, height);
    return copy;
}

void ml_block_half_means(const int32_t *block, int side, int32_t *out)
{
    const int half = side / 2;
    for (int y = 0; y < half; ++y)
        for (int x = 0; x < half; ++x) {
            const int32_t *p = block + size_t(2 * y) * size_t(side) + size_t(2 * x);
            // Adding 2 rounds the sum of four to nearest for non-negative values.
            out[y * half + x] = (p[0] + p[1] + p[side] + p[side + 1] + 2) / 4;
        }
}

}
