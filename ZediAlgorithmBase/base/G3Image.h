// Image buffers: a row-pointer table followed by contiguous rows, one block.
#ifndef ZEDI_G3IMAGE_H
#define ZEDI_G3IMAGE_H
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Each result is a single block holding the row table and pixels, and is freed once with
// G3FreeImage, never row by row.
uint8_t **G3AllocByteImage(int width, int height);
// The C-named allocators zero the pixels. Every allocator returns null on failure or size
// overflow.
uint8_t **G3CAllocByteImage(int width, int height);
int32_t **G3AllocIntImage(int width, int height);
int32_t **G3CAllocIntImage(int width, int height);
void **G3AllocTypeImage(int width, int height, int size);
void **G3CAllocTypeImage(int width, int height, int size);
uint16_t **G3CAllocUShortImage(int width, int height);
// Copies width * height elements from src[0] to dst[0], so both must be contiguous images from
// these allocators.
void G3CopyByteImage(uint8_t **dst, uint8_t *const *src, int width, int height);
void G3CopyUShortImage(uint16_t **dst, uint16_t *const *src, int width, int height);
void G3CopyIntImage(int32_t **dst, int32_t *const *src, int width, int height);
void G3FreeImage(void *image);

// The min and max helpers need a count of at least 1.
int G3IntMin(const int32_t *values, int count);
int G3IntMax(const int32_t *values, int count);
int G3ByteMin(const uint8_t *values, int count);
int G3ByteMax(const uint8_t *values, int count);
int G3SqrInt(int value);
int G3AbsInt(int value);

#ifdef __cplusplus
}
#endif
#endif
