/*
 * Builds binary keypoint descriptors from an extraction's image and gradient matrices.
 * get_feature_data lays a square grid of side 2r+1 over the keypoint, turned by its angle, at
 * three levels of 2x2, 3x3 and 4x4 cells. sampleCell sums each cell through bilinear_3int_value or
 * acquire_values_in_matrix, and each pair of cell means per channel sets one bit when the later
 * cell is smaller. get_feature_data_ML instead resamples a turned byte patch of side 2r and hands
 * it to the option's descriptor function. A failure marks the keypoint with angle -1, and bits
 * already written stay set.
 */
#include "g3_descriptor.h"

#include <algorithm>

#include "g3_fixed.h"

namespace {

// Least valid samples a grid cell needs (more than this many).
constexpr int kMinCellSamples = 11;
// Samples a learned patch may lose at the image edge.
constexpr int kMlSampleSlack = 12;

bool covers(const g3_matrix *m, int width, int height)
{
	return m && m->width >= width && m->height >= height;
}

// The three matrices of the standard descriptor hold at least this area.
bool matricesCover(const g3_extract_info *info, int width, int height)
{
	return covers(info->image, width, height) && covers(info->gx, width, height) &&
	       covers(info->gy, width, height);
}

// Divides by 1024, rounding to nearest with halves away from zero: 512 gives 1, 511 gives 0 and
// -512 gives -1.
int32_t roundShift10(int32_t w)
{
	return ((w > 0) + w + 511) >> 10;
}

// Same rounding for division by 16; q12 below divides by 4096.
int64_t q4(int64_t w)
{
	return ((w > 0) + w + 7) >> 4;
}

int64_t q12(int64_t w)
{
	return ((w > 0) + w + 2047) >> 12;
}

void setBit(g3_keypoint *kp, int bit)
{
	// Bit i goes to byte i/8 at position i%8, least significant first: bit 9 sets 0x02 of byte 1.
	kp->descriptor[bit / 8] |= static_cast<uint8_t>(1u << (bit % 8));
}

struct CellSums {
	int n = 0;
	int64_t image = 0, gx = 0, gy = 0, energy = 0;
};

// Sums of one cell of the turned grid; false when a cell has too few valid
// samples.
bool sampleCell(const g3_extract_info *info, int32_t X, int32_t Y, int64_t c, int64_t s, int32_t uStart,
		int32_t uEnd, int32_t vStart, int32_t vEnd, bool bilinear, CellSums &out)
{
	// Cell bounds are in 1/1024 pixel; the loop steps whole pixels from the rounded start while
	// below the end. For uStart -8704 and uEnd 0 that gives nine columns, u from -9 to -1.
	const int32_t u0 = roundShift10(uStart), v0 = roundShift10(vStart);
	for (int a = 0; uStart + 1024 * a < uEnd; ++a)
		for (int b = 0; vStart + 1024 * b < vEnd; ++b) {
			const int64_t u = u0 + a, v = v0 + b;
			// (u, v) is turned by the angle's table entries and added to the 16.16 centre; a point
			// outside int32 is skipped, not clamped.
			const int64_t x = X + u * c - v * s, y = Y + u * s + v * c;
			if (x < INT32_MIN || x > INT32_MAX || y < INT32_MIN || y > INT32_MAX)
				continue;
			int32_t val[3];
			// Nearest mode rounds the 16.16 point by adding half a unit (32768) before the shift.
			const int ok = bilinear ? bilinear_3int_value(val, info, info->width, info->height, int32_t(x),
								      int32_t(y))
						: acquire_values_in_matrix(val, info, int((x + 32768) >> 16),
									   int((y + 32768) >> 16));
			if (!ok)
				continue;
			++out.n;
			out.image += val[0];
			out.gx += val[1];
			out.gy += val[2];
			out.energy += int64_t(val[1]) * val[1] + int64_t(val[2]) * val[2];
		}
	// At least 12 valid samples are needed; one thin edge cell fails the whole descriptor.
	return out.n > kMinCellSamples;
}

} // namespace

extern "C" {

int acquire_values_in_matrix(int32_t out[3], const g3_extract_info *info, int column, int row)
{
	if (!out || !info || column < 0 || row < 0 || column >= info->width || row >= info->height ||
	    !matricesCover(info, column + 1, row + 1))
		return 0;
	out[0] = info->image->rows[row][column];
	out[1] = info->gx->rows[row][column];
	out[2] = info->gy->rows[row][column];
	return 1;
}

int bilinear_3int_value(int32_t out[3], const g3_extract_info *info, int width, int height, int32_t X, int32_t Y)
{
	if (!out || !info || X < 0 || Y < 0 || (X >> 16) >= width || (Y >> 16) >= height ||
	    !matricesCover(info, width, height))
		return 0;
	// x1 and y1 are clamped to the last column and row, so at the edge both taps read the same
	// pixel.
	const int x0 = X >> 16, y0 = Y >> 16;
	const int x1 = std::min(x0 + 1, width - 1), y1 = std::min(y0 + 1, height - 1);
	const int64_t fx = X & 0xFFFF, fy = Y & 0xFFFF;
	const g3_matrix *ms[3] = { info->image, info->gx, info->gy };
	for (int i = 0; i < 3; ++i) {
		const g3_matrix *m = ms[i];
		const int64_t top = (m->rows[y0][x0] * (65536 - fx) + m->rows[y0][x1] * fx) >> 16;
		const int64_t bottom = (m->rows[y1][x0] * (65536 - fx) + m->rows[y1][x1] * fx) >> 16;
		out[i] = static_cast<int32_t>(((65536 - fy) * top + fy * bottom) >> 16);
	}
	return 1;
}

void get_feature_data(g3_keypoint *kp, const g3_extract_info *info, int32_t X, int32_t Y, const g3_option *opt)
{
	if (!kp)
		return;
	// The angle indexes COS_2E16 and SIN_2E16 directly, so only 0..359 gets past this check.
	if (!info || !opt || kp->angle < 0 || kp->angle >= 360 || opt->opt_patch_radius < 0 ||
	    opt->opt_patch_radius > 64 || !matricesCover(info, info->width, info->height)) {
		kp->angle = -1;
		return;
	}
	// The type is the number of channels compared: 0 writes no bits, 1 compares mean image, 2 adds
	// mean energy, 3 adds the mean gradient turned into the keypoint frame.
	const int t = std::clamp(opt->opt_descriptor_type, 0, 3);
	const int r = opt->opt_patch_radius;
	const bool bilinear = opt->opt_bilinear_sampling == 1;
	const int64_t c = COS_2E16[kp->angle], s = SIN_2E16[kp->angle];
	int bit = 0;
	for (int n = 2; n <= 4; ++n) {
		// Example for r = 8, n = 2: S = 17*1024/2 = 8704 and B = -8704, so the cells span -8704..0
		// and 0..8704 on each axis.
		const int32_t S = (2 * r + 1) * 1024 / n;
		const int32_t B = -r * 1024 - 512;
		int64_t values[3][16];
		for (int j = 0; j < n; ++j)
			for (int k = 0; k < n; ++k) {
				CellSums sums;
				if (!sampleCell(info, X, Y, c, s, B + j * S, B + (j + 1) * S, B + k * S, B + (k + 1) * S,
						bilinear, sums)) {
					kp->angle = -1;
					return;
				}
				const int cell = j * n + k;
				values[0][cell] = sums.image / sums.n;
				if (t == 2)
					values[1][cell] = sums.energy / sums.n;
				if (t == 3) {
					// The products are shifted down 16 bits in all, 4 before the multiply and 12
					// after, which keeps the product smaller.
					const int64_t kx = q4(sums.gx), ky = q4(sums.gy);
					values[1][cell] = q12(c * kx + s * ky) / sums.n;
					values[2][cell] = q12(c * ky - s * kx) / sums.n;
				}
			}
		const int cells = n * n;
		// Pairs i1 < i2 give 6, 36 and 120 bits for n = 2, 3, 4, the 162 bits per channel.
		for (int ch = 0; ch < t; ++ch)
			for (int i1 = 0; i1 < cells - 1; ++i1)
				for (int i2 = i1 + 1; i2 < cells; ++i2, ++bit)
					if (values[ch][i2] < values[ch][i1])
						setBit(kp, bit);
	}
}

void get_feature_data_ML(g3_keypoint *kp, const g3_extract_info *info, int32_t X, int32_t Y, const g3_option *opt)
{
	if (!kp)
		return;
	const int e = opt ? 2 * opt->opt_patch_radius : 0;
	if (!info || !opt || !opt->opt_descriptor_fn || !info->byte_image || !info->byte_image[0] || e <= 0 ||
	    e > G3_ML_PATCH_MAX || kp->angle < 0 || kp->angle >= 360 || info->width < 1 || info->height < 1) {
		kp->angle = -1;
		return;
	}
	const int width = info->width, height = info->height;
	const uint8_t *pixels = info->byte_image[0];
	const int64_t c = COS_2E16[kp->angle], s = SIN_2E16[kp->angle];
	const int64_t half = e / 2;
	uint8_t patch[G3_ML_PATCH_MAX * G3_ML_PATCH_MAX] = {};
	int valid = 0;
	// Every sample is checked against the image and its right and lower
	// neighbours are clamped: well inside the image that changes nothing, and
	// near an edge only inside samples count.
	for (int q = 0; q < e; ++q)
		for (int p = 0; p < e; ++p) {
			// Sample (p, q) starts half a side back along both turned axes and steps one pixel per
			// index along each.
			const int64_t x = X - half * (c - s) + p * c - q * s;
			const int64_t y = Y - half * (c + s) + p * s + q * c;
			if (x < 0 || y < 0 || x >= int64_t(width) * 65536 || y >= int64_t(height) * 65536)
				continue;
			const int64_t x0 = x >> 16, y0 = y >> 16;
			const int64_t x1 = std::min<int64_t>(x0 + 1, width - 1), y1 = std::min<int64_t>(y0 + 1, height - 1);
			const int64_t fx = x & 0xFFFF, fy = y & 0xFFFF;
			auto at = [&](int64_t yy, int64_t xx) -> int64_t { return pixels[yy * width + xx]; };
			const int64_t a0 = at(y0, x0), b0 = at(y0, x1), a1 = at(y1, x0), b1 = at(y1, x1);
			const int64_t top = (a0 * 65536 - (a0 - b0) * fx) >> 16;
			const int64_t bottom = (a1 * 65536 - (a1 - b1) * fx) >> 16;
			patch[q * e + p] = static_cast<uint8_t>(std::clamp<int64_t>((top * 65536 - fy * (top - bottom)) >> 16, 0, 255));
			++valid;
		}
	// Outside samples stay 0 in the patch; with e = 16 there are 256 samples and at least 245 must
	// be valid.
	if (valid <= e * e - kMlSampleSlack ||
	    opt->opt_descriptor_fn(patch, e, opt->opt_descriptor_weights, kp->descriptor, info->ml_state) != 0)
		kp->angle = -1;
}

} // extern "C"
