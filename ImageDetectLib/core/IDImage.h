// Row-table images of the image classification code: one block holding a
// table of row pointers and then the rows back to back, so row 0 also
// addresses the whole pixel block in row-major order.
#ifndef IMAGEDETECT_IDIMAGE_H
#define IMAGEDETECT_IDIMAGE_H
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef uint8_t **IDByteImage;
typedef int32_t **IDIntImage;

// Result codes shared by the detectors.
#define ID_OK 0
#define ID_ERR_FAILED (-1000)
#define ID_ERR_ALLOC (-1001)
#define ID_ERR_IMAGE (-1002)
#define ID_ERR_SIZE (-1003)

// Zeroed image; null when the allocator fails, a size is negative or the
// block would reach 2^31 bytes.
void **IDAllocTypeImage(int width, int height, int elementSize);
IDByteImage IDAllocByteImage(int width, int height);
IDIntImage IDAllocIntImage(int width, int height);
void IDFreeImage(void *image, int height);
void IDFree2DImage(void *image);
void IDCopyByteImage(IDByteImage dst, const uint8_t *const *src, int width, int height);
void IDComputeBlockedImageSize(int width, int height, int *blockedWidth, int *blockedHeight);

#ifdef __cplusplus
}
#endif
#endif
