/*
 * Allocates 2-D images as one block: a table of row pointers followed by the rows. One G3FreeImage
 * releases both, and image[0] reaches every pixel contiguously. The byte, int, 16-bit and any-size
 * variants all share allocImage, and the C variants zero the pixels. Copy helpers move whole
 * planes through row 0. Small min, max, square and absolute-value helpers finish the file.
 */
#include "G3Image.h"

#include "KSAlloc.h"

#include <cstring>

namespace {

// Returns 0 for any non-positive argument, so callers clear or copy nothing.
size_t pixelBytes(int width, int height, int size)
{
    if (width <= 0 || height <= 0 || size <= 0)
        return 0;
    return size_t(width) * size_t(height) * size_t(size);
}

// Negative sizes give an empty pixel area; overflow gives null.
void **allocImage(int width, int height, int size, bool viaCalloc)
{
    if (width < 0 || size < 0)
        return nullptr;
    // Width 4, height 3, size 2 gives three row pointers then three 8-byte rows, with table[1] =
    // pixels + 8.
    const size_t rows = height > 0 ? size_t(height) : 0;
    const size_t rowBytes = size_t(width) * size_t(size);
    // Rejects sizes where rows * (pointer size + rowBytes) would not fit in size_t.
    if (rows != 0 && rowBytes > (SIZE_MAX - rows * sizeof(void *)) / rows)
        return nullptr;
    const size_t total = rows * sizeof(void *) + rows * rowBytes;
    void *block = viaCalloc ? KSCAlloc(1, total) : KSAlloc(total);
    if (block == nullptr)
        return nullptr;
    void **table = static_cast<void **>(block);
    uint8_t *pixels = reinterpret_cast<uint8_t *>(table + rows);
    for (size_t i = 0; i < rows; ++i)
        table[i] = pixels + i * rowBytes;
    return table;
}

void clearPixels(void **image, int width, int height, int size)
{
    // Clears through row 0 because the rows are contiguous. Height 0 has no row 0 to read.
    if (image != nullptr && height >= 1)
        std::memset(image[0], 0, pixelBytes(width, height, size));
}

template <typename T>
void copyPixels(T **dst, T *const *src, int width, int height)
{
    const size_t n = pixelBytes(width, height, sizeof(T));
    // memmove allows the source and destination planes to overlap.
    if (dst != nullptr && src != nullptr && n != 0)
        std::memmove(dst[0], src[0], n);
}

}  // namespace

extern "C" {

uint8_t **G3AllocByteImage(int width, int height)
{
    return reinterpret_cast<uint8_t **>(allocImage(width, height, 1, false));
}

uint8_t **G3CAllocByteImage(int width, int height)
{
    uint8_t **image = G3AllocByteImage(width, height);
    clearPixels(reinterpret_cast<void **>(image), width, height, 1);
    return image;
}

int32_t **G3AllocIntImage(int width, int height)
{
    return reinterpret_cast<int32_t **>(allocImage(width, height, 4, false));
}

int32_t **G3CAllocIntImage(int width, int height)
{
    int32_t **image = G3AllocIntImage(width, height);
    clearPixels(reinterpret_cast<void **>(image), width, height, 4);
    return image;
}

void **G3AllocTypeImage(int width, int height, int size) { return allocImage(width, height, size, false); }
void **G3CAllocTypeImage(int width, int height, int size) { return allocImage(width, height, size, true); }

uint16_t **G3CAllocUShortImage(int width, int height)
{
    return reinterpret_cast<uint16_t **>(G3CAllocTypeImage(width, height, 2));
}

void G3CopyByteImage(uint8_t **dst, uint8_t *const *src, int width, int height) { copyPixels(dst, src, width, height); }
void G3CopyUShortImage(uint16_t **dst, uint16_t *const *src, int width, int height) { copyPixels(dst, src, width, height); }
void G3CopyIntImage(int32_t **dst, int32_t *const *src, int width, int height) { copyPixels(dst, src, width, height); }

void G3FreeImage(void *image) { KSFree(image); }

int G3IntMin(const int32_t *values, int count)
{
    // values[0] is always read, so count must be at least 1. A count of 1 returns that element.
    int m = values[0];
    for (int i = 1; i < count; ++i)
        if (values[i] < m)
            m = values[i];
    return m;
}

int G3IntMax(const int32_t *values, int count)
{
    int m = values[0];
    for (int i = 1; i < count; ++i)
        if (values[i] > m)
            m = values[i];
    return m;
}

int G3ByteMin(const uint8_t *values, int count)
{
    int m = values[0];
    for (int i = 1; i < count; ++i)
        if (values[i] < m)
            m = values[i];
    return m;
}

int G3ByteMax(const uint8_t *values, int count)
{
    int m = values[0];
    for (int i = 1; i < count; ++i)
        if (values[i] > m)
            m = values[i];
    return m;
}

// The multiply is done in unsigned arithmetic, so the product wraps modulo 2^32 instead of
// overflowing a signed int.
int G3SqrInt(int value) { return int(uint32_t(value) * uint32_t(value)); }
// Negating through unsigned arithmetic avoids signed overflow on the most negative int.
int G3AbsInt(int value) { return value < 0 ? int(0u - uint32_t(value)) : value; }

}
