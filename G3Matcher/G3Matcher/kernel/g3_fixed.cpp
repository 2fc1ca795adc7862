/*
 * Fixed-point helpers: byte images are scaled into and back out of the 0..8192 range of a
 * g3_matrix, values are divided by powers of two with rounding, and a table arctangent gives
 * whole-degree directions.
 */
#include "g3_fixed.h"

#include <cstdlib>

extern "C" {

void normalize_to(int32_t *values, const uint8_t *bytes, int n)
{
	if (!values || !bytes)
		return;
	for (int i = 0; i < n; ++i)
		values[i] = static_cast<int32_t>((uint32_t(bytes[i]) * 2105376u + 32768u) >> 16);
}

g3_matrix *convert_to(uint8_t *const *image, int width, int height)
{
	if (!image || !image[0])
		return nullptr;
	g3_matrix *m = matrix_alloc(width, height);
	// Treats rows[0] as the start of width x height contiguous values; a zero side returns the
	// matrix untouched.
	if (m && width && height)
		normalize_to(m->rows[0], image[0], width * height);
	return m;
}

void reverse_to(const g3_matrix *m, uint8_t *bytes)
{
	if (!m || !bytes || !m->width || !m->height)
		return;
	const int32_t *v = m->rows[0];
	const size_t n = size_t(m->width) * size_t(m->height);
	// Inverse scaling: 8192 gives (16711680 + 32768) >> 16 = 255.
	for (size_t i = 0; i < n; ++i)
		bytes[i] = static_cast<uint8_t>((int64_t(v[i]) * 2040 + 32768) >> 16);
}

void matrix_normaize_2e14(g3_matrix *m)
{
	if (!m || !m->width || !m->height)
		return;
	int32_t *v = m->rows[0];
	const size_t n = size_t(m->width) * size_t(m->height);
	// Divides by 2^14 rounding half away from zero: 24576 gives 2 and -24576 gives -2.
	for (size_t i = 0; i < n; ++i)
		v[i] = static_cast<int32_t>(v[i] > 0 ? (int64_t(v[i]) + 8192) / 16384
						  : (int64_t(v[i]) - 8192) / 16384);
}

int32_t Ceil2E14(int32_t a)
{
	// Ceiling of a / 2^14, since the shift floors also for negative a: 16385 gives 2 and -1 gives
	// 0.
	return (a >> 14) + ((a & 0x3FFF) ? 1 : 0);
}

int32_t Div2E3(int32_t a)
{
	return static_cast<int32_t>(a >= 1 ? (int64_t(a) + 4) / 8 : (int64_t(a) - 4) / 8);
}

int32_t g3_atan2(int32_t y, int32_t x)
{
	// (0, 0) also ends here and gives 270.
	if (x == 0)
		return y > 0 ? 90 : 270;
	if (y == 0)
		return x > 0 ? 0 : 180;
	const uint64_t ax = static_cast<uint64_t>(std::llabs(x));
	const uint64_t ay = static_cast<uint64_t>(std::llabs(y));
	// Angle from the x axis within the quadrant, in eighths of a degree.
	const int32_t d = ax >= ay ? ATAN_X8[(ay * 128 + ax / 2) / ax]
				   : 720 - ATAN_X8[(ax * 128 + ay / 2) / ay];
	// In the fourth quadrant 2884 is 360 degrees in eighths plus 4 for rounding, and d <= 4
	// returns 0 rather than 360; the other half-plane uses 1444, 180 degrees in eighths plus 4,
	// the same way.
	if (x > 0)
		return y >= 0 ? (d + 4) >> 3 : (d <= 4 ? 0 : (2884 - d) >> 3);
	return y >= 0 ? (1444 - d) >> 3 : (1444 + d) >> 3;
}

} // extern "C"
