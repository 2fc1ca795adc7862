/*
 * Allocates and copies row-table images. One KSAlloc block holds the row pointers followed by the
 * rows, so a single KSFree releases it and a single memcpy from row 0 copies it.
 */
#include "IDImage.h"

#include <string.h>

#include "base/KSAlloc.h"

extern "C" {

void **IDAllocTypeImage(int width, int height, int elementSize)
{
	if (width < 0 || height < 0 || elementSize < 1)
		return nullptr;
	// Example on a 64-bit build: 100 × 50 int pixels need 50 × 8 + 100 × 50 × 4 = 20400 bytes.
	const int64_t bytes = int64_t(height) * int64_t(sizeof(void *)) +
			      int64_t(width) * int64_t(height) * int64_t(elementSize);
	if (bytes >= (int64_t(1) << 31))
		return nullptr;
	void **image = static_cast<void **>(KSAlloc(bytes > 0 ? size_t(bytes) : 1));
	// A zero height still gets a 1-byte block, which is returned without a row table.
	if (!image || height <= 0)
		return image;
	uint8_t *pixels = reinterpret_cast<uint8_t *>(image + height);
	for (int y = 0; y < height; ++y)
		image[y] = pixels + size_t(y) * size_t(width) * size_t(elementSize);
	return image;
}

IDByteImage IDAllocByteImage(int width, int height)
{
	return reinterpret_cast<IDByteImage>(IDAllocTypeImage(width, height, 1));
}

IDIntImage IDAllocIntImage(int width, int height)
{
	return reinterpret_cast<IDIntImage>(IDAllocTypeImage(width, height, 4));
}

void IDFreeImage(void *image, int /*height*/)
{
	KSFree(image);
}

void IDFree2DImage(void *image)
{
	KSFree(image);
}

void IDCopyByteImage(IDByteImage dst, const uint8_t *const *src, int width, int height)
{
	if (!dst || !src || width < 1 || height < 1)
		return;
	// Both images need contiguous rows, as IDAllocTypeImage lays them out.
	memcpy(dst[0], src[0], size_t(width) * size_t(height));
}

void IDComputeBlockedImageSize(int width, int height, int *blockedWidth, int *blockedHeight)
{
	// Uses floor division: width 300 gives 18 blocks and leaves 12 columns outside any block.
	if (blockedWidth)
		*blockedWidth = width / 16;
	if (blockedHeight)
		*blockedHeight = height / 16;
}

} // extern "C"
