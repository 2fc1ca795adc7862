/*
 * Fixed-point filters on int32 matrices. matrix_convolution_2e14 is the general 2-D correlation:
 * it either computes only the inner cells or pads a copy by half the kernel and reads every window
 * from that copy. The 2-D Gaussian and the Scharr-type derivatives build kernels and run through
 * it; the separable Gaussian runs one 1-D kernel twice through symmetricPass, whose transposed
 * output makes the second pass work along the columns. matrix_scharr, matrix_scharr_border and
 * matrix_sobel compute their differences directly. Temporaries sit in MatrixOwner, so each return
 * frees them.
 */
#include "g3_conv.h"

#include <algorithm>

#include "g3_base.h"
#include "g3_fixed.h"

namespace {

// Frees its matrix on scope exit; copying is deleted so it is freed once.
struct MatrixOwner {
	g3_matrix *m;
	explicit MatrixOwner(g3_matrix *p) : m(p) {}
	~MatrixOwner() { matrix_free(m); }
	MatrixOwner(const MatrixOwner &) = delete;
	MatrixOwner &operator=(const MatrixOwner &) = delete;
};

bool usable(const g3_matrix *m)
{
	return m && m->width > 0 && m->height > 0;
}

bool sameSize(const g3_matrix *a, const g3_matrix *b)
{
	return a->width == b->width && a->height == b->height;
}

int32_t round2e14(int64_t s)
{
	// Divides by 16384, halves away from zero: the positive branch rounds up, and division
	// truncates negatives toward zero. Example 24576 gives 2; -24576 gives -32768 / 16384 = -2.
	return static_cast<int32_t>(s > 0 ? (s + 8192) >> 14 : (s - 8192) / 16384);
}

// v / 64 rounded, halves away from zero.
int32_t round64(int64_t v)
{
	// Example: 32 gives 64 >> 6 = 1, 31 gives 0, -32 gives (-1) >> 6 = -1.
	return static_cast<int32_t>(((v > 0) + v + 31) >> 6);
}

// Mirror with the edge repeated: -1 reads 0, n reads n - 1. Positions
// further out than one length are clamped.
int mirrorRepeat(int pos, int n)
{
	// Example n = 5: -2 reads 1, 5 reads 4, 6 reads 3, and 12 gives -3, clamped to 0.
	if (pos < 0)
		pos = -pos - 1;
	if (pos >= n)
		pos = 2 * n - 1 - pos;
	return std::clamp(pos, 0, n - 1);
}

int clampIndex(int pos, int n)
{
	return std::clamp(pos, 0, n - 1);
}

// One pass of the 1-D kernel along each row of in, written transposed.
void symmetricPass(const g3_matrix *in, g3_matrix *out, const int32_t *kernel, int k, int edge)
{
	const int h = k / 2, n = in->width;
	for (int y = 0; y < in->height; ++y) {
		const int32_t *row = in->rows[y];
		for (int x = 0; x < n; ++x) {
			int64_t s = 0;
			// Windows wholly inside the row skip the index remapping.
			if (x >= h && x + h < n) {
				const int32_t *window = row + x - h;
				for (int j = 0; j < k; ++j)
					s += int64_t(kernel[j]) * window[j];
			} else {
				for (int j = 0; j < k; ++j) {
					const int p = x - h + j;
					s += int64_t(kernel[j]) * row[edge == 0 ? clampIndex(p, n) : mirrorRepeat(p, n)];
				}
			}
			// Output cell (x, y) holds input (y, x), so out must be in transposed; the kernel sums
			// to 2^15, hence the shift by 15 with rounding.
			out->rows[x][y] = static_cast<int32_t>((s + 16384) >> 15);
		}
	}
}

} // namespace

extern "C" {

int matrix_convolution_2e14(const g3_matrix *src, const g3_matrix *kernel, g3_matrix *dst, int mode)
{
	if (!usable(src) || !usable(kernel) || !dst || !sameSize(src, dst))
		return -1002;
	const int kw = kernel->width, kh = kernel->height;
	const int bx = kw / 2, by = kh / 2;
	const int w = src->width, h = src->height;
	if (mode == G3_BORDER_NONE) {
		// The clone lets dst be src, since finished cells would otherwise feed later windows;
		// cells whose window leaves the matrix keep dst's values.
		MatrixOwner in(matrix_clone(src));
		if (!in.m)
			return -1000;
		for (int y = by; y <= h - 1 - by; ++y)
			for (int x = bx; x <= w - 1 - bx; ++x) {
				int64_t s = 0;
				for (int r = 0; r < kh; ++r)
					for (int c = 0; c < kw; ++c)
						s += int64_t(in.m->rows[y - by + r][x - bx + c]) * kernel->rows[r][c];
				dst->rows[y][x] = round2e14(s);
			}
		return 0;
	}
	if (mode != G3_BORDER_REPLICATE && mode != G3_BORDER_MIRROR)
		return -1002;
	// Mirroring without the edge needs the matrix wider than the border.
	if (mode == G3_BORDER_MIRROR && (w <= bx || h <= by))
		return -1002;
	// The copy is padded by bx and by on each side, so the window of cell (y, x) starts at row y,
	// column x of it; reading from it also lets dst be src.
	MatrixOwner in(matrix_copy_make_border(src, bx, by, mode));
	if (!in.m)
		return -1000;
	for (int y = 0; y < h; ++y)
		for (int x = 0; x < w; ++x) {
			int64_t s = 0;
			for (int r = 0; r < kh; ++r) {
				const int32_t *row = in.m->rows[y + r];
				for (int c = 0; c < kw; ++c)
					s += int64_t(row[x + c]) * kernel->rows[r][c];
			}
			dst->rows[y][x] = round2e14(s);
		}
	return 0;
}

int gaussian_2D_convolution(const g3_matrix *src, g3_matrix *dst, int strength)
{
	if (strength < 10 || strength > 20)
		return -1002;
	// i picks the kernel: strength 15 uses sigma 1.5.
	const int i = strength - 10, n = KSIZE[i];
	MatrixOwner kernel(matrix_alloc(n, n));
	if (!kernel.m)
		return -1000;
	// All n x n taps are written from rows[0] onward, which relies on the rows of the new matrix
	// lying back to back.
	std::copy(GAUSSIAN_TBL + GAUSSIAN_2D_OFFSET[i], GAUSSIAN_TBL + GAUSSIAN_2D_OFFSET[i] + n * n,
		  kernel.m->rows[0]);
	return matrix_convolution_2e14(src, kernel.m, dst, G3_BORDER_REPLICATE);
}

int gaussian_1D_convolution(g3_matrix *m, g3_matrix *, int strength)
{
	if (strength < 10)
		return -1002;
	// Strengths above 20 use the last kernel.
	const int i = std::min(strength - 10, G3_GAUSS_KERNELS - 1);
	return convolution_symmetric(m, GAUSSIAN_1D_TBL_2E14 + GAUSSIAN_1D_OFFSET[i], KSIZE[i], 0);
}

int convolution_symmetric(g3_matrix *m, const int32_t *kernel, int k, int edge_mode)
{
	if (!usable(m) || !kernel || k < 1 || k % 2 == 0)
		return -1002;
	// work has m's width and height swapped: the first pass filters the rows into it transposed,
	// and the second pass filters those rows, m's columns, and transposes back into m.
	MatrixOwner work(matrix_alloc(m->height, m->width));
	if (!work.m)
		return -1000;
	symmetricPass(m, work.m, kernel, k, edge_mode);
	symmetricPass(work.m, m, kernel, k, edge_mode);
	return 0;
}

int compute_scharr_derivatives(const g3_matrix *src, g3_matrix *dst, int dx, int dy, int b)
{
	// The kernel has 2b + 1 taps, at most 15, so b runs from 1 to 7.
	if (!usable(src) || !dst || !sameSize(src, dst) || b < 1 || 2 * b + 1 > 16)
		return -1002;
	const int k = 2 * b + 1;
	auto fill = [b](g3_matrix *kernel, int derivative) {
		int32_t *t = kernel->rows[0];
		if (derivative) {
			t[0] = -16384;
			t[2 * b] = 16384;
		} else {
			// Rounded quotients: b = 2 gives outer taps (1 + 1536) / 2 = 768 and centre (1 + 5120)
			// / 2 = 2560.
			t[0] = t[2 * b] = (b / 2 + 1536) / b;
			t[b] = (b / 2 + 5120) / b;
		}
	};
	MatrixOwner rowKernel(matrix_create(k, 1));
	MatrixOwner colKernel(matrix_create(1, k));
	MatrixOwner tmp(matrix_alloc(src->width, src->height));
	if (!rowKernel.m || !colKernel.m || !tmp.m)
		return -1000;
	fill(rowKernel.m, dx);
	fill(colKernel.m, dy);
	// The dx kernel runs first, then the dy kernel in place on tmp, which matrix_convolution_2e14
	// allows.
	int rc = matrix_convolution_2e14(src, rowKernel.m, tmp.m, G3_BORDER_MIRROR);
	if (rc == 0)
		rc = matrix_convolution_2e14(tmp.m, colKernel.m, tmp.m, G3_BORDER_MIRROR);
	// dst is written only when both passes succeeded.
	if (rc == 0)
		matrix_copy(dst, tmp.m);
	return rc;
}

void matrix_scharr(const g3_matrix *src, g3_matrix *gx, g3_matrix *gy)
{
	if (!usable(src) || (gx && !sameSize(src, gx)) || (gy && !sameSize(src, gy)))
		return;
	const int w = src->width, h = src->height;
	for (int y = 0; y < h; ++y) {
		// Neighbour rows and columns are two apart, mirrored at the edges.
		const int32_t *s = src->rows[mirrorRepeat(y - 2, h)];
		const int32_t *m = src->rows[y];
		const int32_t *t = src->rows[mirrorRepeat(y + 2, h)];
		for (int x = 0; x < w; ++x) {
			const int l = mirrorRepeat(x - 2, w), r = mirrorRepeat(x + 2, w);
			if (gx) {
				// Weights 10 for the centre line and 3 for both outer lines, divided by 64 with
				// round64.
				const int64_t v = 10 * (int64_t(m[r]) - m[l]) + 3 * (int64_t(s[r]) + t[r] - s[l] - t[l]);
				gx->rows[y][x] = round64(v);
			}
			if (gy) {
				const int64_t v = 10 * (int64_t(t[x]) - s[x]) + 3 * (int64_t(t[l]) + t[r] - s[l] - s[r]);
				gy->rows[y][x] = round64(v);
			}
		}
	}
}

void matrix_scharr_border(const g3_matrix *src, g3_matrix *gx, g3_matrix *gy, int start)
{
	if (!usable(src) || (gx && !sameSize(src, gx)) || (gy && !sameSize(src, gy)))
		return;
	// start of at least 2 keeps rows and columns y - 2, y + 2, x - 2 and x + 2 inside without
	// remapping.
	start = std::max(start, 2);
	const int w = src->width, h = src->height;
	for (int y = start; y <= h - 1 - start; ++y) {
		const int32_t *s = src->rows[y - 2], *m = src->rows[y], *t = src->rows[y + 2];
		for (int x = start; x <= w - 1 - start; ++x) {
			const int l = x - 2, r = x + 2;
			if (gx) {
				const int64_t v = 10 * (int64_t(m[r]) - m[l]) + 3 * (int64_t(s[r]) + t[r] - s[l] - t[l]);
				gx->rows[y][x] = round64(v);
			}
			if (gy) {
				const int64_t v = 10 * (int64_t(t[x]) - s[x]) + 3 * (int64_t(t[l]) + t[r] - s[l] - s[r]);
				gy->rows[y][x] = round64(v);
			}
		}
	}
}

void matrix_sobel(const g3_matrix *src, g3_matrix *gx, g3_matrix *gy)
{
	if (!usable(src) || (gx && !sameSize(src, gx)) || (gy && !sameSize(src, gy)))
		return;
	const int w = src->width, h = src->height;
	for (int y = 0; y < h; ++y) {
		const int32_t *a = src->rows[clampIndex(y - 1, h)];
		const int32_t *m = src->rows[y];
		const int32_t *b = src->rows[clampIndex(y + 1, h)];
		for (int x = 0; x < w; ++x) {
			const int l = clampIndex(x - 1, w), r = clampIndex(x + 1, w);
			// Sobel weights 1, 2, 1 across the difference, edge rows and columns replicated.
			if (gx)
				gx->rows[y][x] = Div2E3(static_cast<int32_t>(int64_t(a[r]) + b[r] + 2 * int64_t(m[r]) - a[l] -
									    b[l] - 2 * int64_t(m[l])));
			if (gy)
				gy->rows[y][x] = Div2E3(static_cast<int32_t>(int64_t(b[l]) + 2 * int64_t(b[x]) + b[r] - a[l] -
									    a[r] - 2 * int64_t(a[x])));
		}
	}
}

} // extern "C"
