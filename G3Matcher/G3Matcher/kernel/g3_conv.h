// Fixed-point correlation, Gaussian smoothing and derivative filters on the
// int32 image matrix. Kernels are scaled to 2^14 (2-D) or 2^15 (1-D).
#ifndef G3_CONV_H
#define G3_CONV_H

#include <stdint.h>

#include "g3_matrix.h"

#ifdef __cplusplus
extern "C" {
#endif

// Border mode of matrix_convolution_2e14 that computes only the cells whose
// whole window lies inside and leaves the others as they were.
#define G3_BORDER_NONE 8

// Eleven Gaussian kernels for sigma = 1.0 .. 2.0 in steps of 0.1.
#define G3_GAUSS_KERNELS 11
extern const int32_t KSIZE[G3_GAUSS_KERNELS];
// 1-D kernels back to back, each summing to 32768.
extern const int32_t GAUSSIAN_1D_TBL_2E14[85];
extern const int32_t GAUSSIAN_1D_OFFSET[G3_GAUSS_KERNELS];
// 2-D kernels (size x size, row order) back to back, each near 16384.
extern const int32_t GAUSSIAN_TBL[707];
extern const int32_t GAUSSIAN_2D_OFFSET[G3_GAUSS_KERNELS];

// dst(y, x) = sum of src(y - kh/2 + r, x - kw/2 + c) x kernel(r, c), 2^14
// scaled, rounded half away from zero. Modes: G3_BORDER_REPLICATE,
// G3_BORDER_MIRROR, G3_BORDER_NONE. dst may be src. 0, -1000 out of memory,
// -1002 for a missing matrix, a size mismatch or an unusable mode.
int matrix_convolution_2e14(const g3_matrix *src, const g3_matrix *kernel, g3_matrix *dst, int mode);
// 2-D Gaussian of sigma strength / 10 (10..20), replicated edges.
int gaussian_2D_convolution(const g3_matrix *src, g3_matrix *dst, int strength);
// Separable Gaussian of sigma min(strength, 20) / 10 in place on m
// (strength >= 10); the second argument is not read.
int gaussian_1D_convolution(g3_matrix *m, g3_matrix *unused, int strength);
// The odd 1-D kernel of k taps (2^15) along the rows, then along the
// columns, in place. edge_mode 0 clamps, any other mirrors with the edge
// repeated. 0, -1000 (m unchanged) or -1002.
int convolution_symmetric(g3_matrix *m, const int32_t *kernel, int k, int edge_mode);
// Derivative (flag 1) or smoothing (flag 0) along each axis over taps 0, b,
// 2b (1 <= b <= 7), mirrored edges. 0, -1000 or -1002, dst unchanged then.
int compute_scharr_derivatives(const g3_matrix *src, g3_matrix *dst, int dx, int dy, int b);
// Scharr derivatives over two pixels, mirrored edges; either output may be
// null.
void matrix_scharr(const g3_matrix *src, g3_matrix *gx, g3_matrix *gy);
// The same for rows and columns start .. size-1-start only (start >= 2;
// smaller values are taken as 2); other cells untouched.
void matrix_scharr_border(const g3_matrix *src, g3_matrix *gx, g3_matrix *gy, int start);
// 3 x 3 Sobel derivatives divided by 8, replicated edges; either output may
// be null.
void matrix_sobel(const g3_matrix *src, g3_matrix *gx, g3_matrix *gy);

#ifdef __cplusplus
}
#endif

#endif
