/*
 * Cuts a square of side crop->size out of an 8-bit image, rotated about a centre given in 16.16
 * fixed point.
 */
#include "g3_fixed.h"

#include "g3_base.h"

namespace {

constexpr int kMaxCropSide = 1024;

} // namespace

// Bilinear sampling in 16.16; the right and lower neighbours are clamped to
// the image, samples whose base pixel lies outside stay 0.
extern "C" int rotate_crop_img_region_u8(uint8_t *const *rows, int width, int height, g3_crop_region *crop)
{
	// Returns -2 for bad arguments, a side above 1024 or a failed allocation, and 0 otherwise.
	if (!rows || !crop || crop->size <= 0 || crop->size > kMaxCropSide || width <= 0 || height <= 0)
		return -2;
	const int n = crop->size;
	crop->image = G3CAllocByteImage(n, n);
	if (!crop->image)
		return -2;
	const int64_t c = crop->cos_2e16, s = crop->sin_2e16;
	for (int r = 0; r < n; ++r)
		for (int i = 0; i < n; ++i) {
			// Output pixel (i, r) is offset from the square's centre by (u, v) and then rotated by
			// the 16.16 cosine and sine. For n = 4, column 0 has u = -2.
			const int64_t u = i - n / 2, v = r - n / 2;
			const int64_t x = crop->center_x + u * c - v * s;
			const int64_t y = crop->center_y + u * s + v * c;
			const int64_t ix = x >> 16, iy = y >> 16;
			if (ix < 0 || iy < 0 || ix >= width || iy >= height)
				continue;
			const int64_t fx = x & 0xFFFF, fy = y & 0xFFFF;
			const int64_t ix1 = ix + 1 < width ? ix + 1 : ix;
			const int64_t iy1 = iy + 1 < height ? iy + 1 : iy;
			// top and bottom carry 16 fractional bits, and blending them by fy gives 32. Adding
			// 2^31 before the shift rounds to nearest.
			const int64_t top = (65536 - fx) * rows[iy][ix] + fx * rows[iy][ix1];
			const int64_t bottom = (65536 - fx) * rows[iy1][ix] + fx * rows[iy1][ix1];
			crop->image[r][i] =
				static_cast<uint8_t>(((65536 - fy) * top + fy * bottom + (int64_t(1) << 31)) >> 32);
		}
	return 0;
}
