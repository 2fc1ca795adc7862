/*
 * Copies planes into larger buffers with a border of extra cells, and compacts bordered planes
 * back to dense ones. Only interior cells are ever written, so the border keeps whatever the
 * destination held: the KSCAlloc buffer in dl_create_padding_flexible, or the caller's dst. The
 * buffers returned by the single-plane functions are released with KSFree by the convolution
 * layers that use them.
 */
#include "Padding.h"

#include "../base/KSAlloc.h"

#include <cstring>

namespace {

// Each dst plane is (w + 2 * pad) x (h + 2 * pad), and planes lie back to back; source row y goes
// to row y + pad, starting at column pad.
template <typename T>
void padPlanes(const T *src, T *dst, int planes, int w, int h, int pad)
{
    const size_t pw = size_t(w + 2 * pad);
    const size_t planeOut = pw * size_t(h + 2 * pad);
    for (int p = 0; p < planes; ++p) {
        const T *s = src + size_t(p) * size_t(w) * size_t(h);
        T *d = dst + size_t(p) * planeOut;
        for (int y = 0; y < h; ++y)
            std::memcpy(d + size_t(y + pad) * pw + size_t(pad), s + size_t(y) * size_t(w), size_t(w) * sizeof(T));
    }
}

}  // namespace

extern "C" {

int32_t *dl_create_padding(const int32_t *plane, int w, int h)
{
    return dl_create_padding_flexible(plane, w, h, 1, 1, 1, 1);
}

int32_t *dl_create_padding_flexible(const int32_t *plane, int w, int h, int top, int bottom, int left, int right)
{
    const int pw = w + left + right;
    const int ph = h + top + bottom;
    // Returns nullptr for a negative size or an empty padded plane, as it does when allocation
    // fails.
    if (w < 0 || h < 0 || pw <= 0 || ph <= 0)
        return nullptr;
    int32_t *out = static_cast<int32_t *>(KSCAlloc(size_t(pw) * size_t(ph), sizeof(int32_t)));
    if (out == nullptr)
        return nullptr;
    for (int y = 0; y < h; ++y)
        std::memcpy(out + size_t(y + top) * size_t(pw) + size_t(left), plane + size_t(y) * size_t(w),
                    size_t(w) * sizeof(int32_t));
    return out;
}

void dl_create_multiple_padding(const int32_t *src, int32_t *dst, int planes, int w, int h, int pad)
{
    padPlanes(src, dst, planes, w, h, pad);
}

void dl_create_multiple_padding_s16(const int16_t *src, int16_t *dst, int planes, int w, int h, int pad)
{
    padPlanes(src, dst, planes, w, h, pad);
}

// Compacts in place, front to back: each row moves to an address no later than where it is read,
// so nothing is overwritten before it is copied.
void dl_shrink_multiple_padding(int32_t *map, int planes, int w, int h, int pad)
{
    const size_t pw = size_t(w + 2 * pad);
    const size_t planeIn = pw * size_t(h + 2 * pad);
    int32_t *out = map;
    for (int p = 0; p < planes; ++p) {
        const int32_t *s = map + size_t(p) * planeIn;
        for (int y = 0; y < h; ++y) {
            std::memmove(out, s + size_t(y + pad) * pw + size_t(pad), size_t(w) * sizeof(int32_t));
            out += w;
        }
    }
}

}
