/*
 * Tests the fixed-point filters of g3_conv.h. A 2-D correlation with kernels scaled by 2^14 is
 * covered first. Then come the Gaussian kernel tables and the 1-D and 2-D smoothing built on them,
 * a separable convolution, and the Scharr, Sobel and scaled-Scharr derivative filters. Most cases
 * compare against a brute-force reference written here, with its edge rule passed in as an index
 * mapping (clamp, mirror without edge repeat, mirror with edge repeat), or against hand-worked
 * ramps and impulses. Refused arguments are expected to return -1002 and refused allocations
 * -1000. In both cases the destination must be left untouched.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>

#include "KeypointTestUtil.h"
#include "g3_conv.h"

using namespace g3test;

namespace {

// Seeded test matrix whose values come from rng.in(lo, hi). Each test uses its own seed.
Matrix randomMatrix(int w, int h, uint64_t seed, int32_t lo = -9000, int32_t hi = 9000)
{
	Lcg rng(seed);
	return matrixOf(w, h, [&](int, int) { return rng.in(lo, hi); });
}

// Taps are listed row by row, so tap (x, y) is taps[y * w + x]. A 5 x 3 kernel therefore needs 15
// taps.
Matrix kernelOf(int w, int h, std::vector<int32_t> taps)
{
	return matrixOf(w, h, [&](int x, int y) { return taps[size_t(y) * w + x]; });
}

// Independent reference: correlation with edge indices mapped by map(),
// rounded half away from zero.
Matrix referenceCorrelation(const g3_matrix *src, const g3_matrix *k, int (*map)(int, int))
{
	// The kernel centre is (width / 2, height / 2). For a 5 x 3 kernel, output (x, y) reads
	// columns x - 2 to x + 2 and rows y - 1 to y + 1, and indices outside the matrix are mapped
	// back in by map.
	return matrixOf(src->width, src->height, [&](int x, int y) {
		// A 64-bit sum, so products of 2^14-scaled taps with pixel values cannot overflow.
		int64_t s = 0;
		for (int r = 0; r < k->height; ++r)
			for (int c = 0; c < k->width; ++c) {
				const int sy = map(y - k->height / 2 + r, src->height);
				const int sx = map(x - k->width / 2 + c, src->width);
				s += int64_t(src->rows[sy][sx]) * k->rows[r][c];
			}
		// Rounds the magnitude and then restores the sign, so halves go away from zero. s = 8192
		// gives (8192 + 8192) / 16384 = 1, s = -8192 gives -1, and s = 8191 gives 0.
		const int64_t q = (s < 0 ? -s : s) + 8192;
		return int32_t(s < 0 ? -(q / 16384) : q / 16384);
	});
}

// Replicates the edge: -2 reads 0, and n + 1 reads n - 1.
int clampMap(int p, int n)
{
	return std::clamp(p, 0, n - 1);
}

// Mirror without repeating the edge: -1 reads 1.
int mirrorMap(int p, int n)
{
	// Reflects once: with n = 5, index 5 reads 3 and 6 reads 2. Indices further out than n - 1
	// past an edge would still fall outside.
	if (p < 0)
		return -p;
	if (p >= n)
		return 2 * (n - 1) - p;
	return p;
}

// A 1 x 1 tap of 16384 is 1.0 in 2^14 fixed point, so every output equals its input. A 1 x 1
// window also covers every pixel, even with G3_BORDER_NONE.
TEST(G3Convolution, UnitKernelReproducesTheSourceInEveryMode)
{
	Matrix src = randomMatrix(9, 7, 1);
	Matrix unit = filled(1, 1, 16384);
	for (int mode : { int(G3_BORDER_REPLICATE), int(G3_BORDER_MIRROR), G3_BORDER_NONE }) {
		Matrix dst = filled(9, 7, 0);
		ASSERT_EQ(matrix_convolution_2e14(src.get(), unit.get(), dst.get(), mode), 0) << mode;
		EXPECT_EQ(values(dst.get()), values(src.get())) << mode;
	}
}

// Tap 8192 is one half. 3 becomes 1.5 and then 2, 1 becomes 0.5 and then 1, 5 becomes 2.5 and then
// 3, and the negatives mirror these.
TEST(G3Convolution, RoundsHalvesAwayFromZero)
{
	Matrix src = matrixOf(6, 1, [](int x, int) { return std::vector<int32_t>{ 3, -3, 1, -1, 5, -5 }[x]; });
	Matrix half = filled(1, 1, 8192);
	Matrix dst = filled(6, 1, 0);
	ASSERT_EQ(matrix_convolution_2e14(src.get(), half.get(), dst.get(), G3_BORDER_REPLICATE), 0);
	EXPECT_EQ(values(dst.get()), (std::vector<int32_t>{ 2, -2, 1, -1, 3, -3 }));
}

TEST(G3Convolution, IsACorrelationWithTheKernelNotFlipped)
{
	// A lone tap at the kernel's top-left reads the pixel up and left.
	Matrix src = matrixOf(5, 4, [](int x, int y) { return 10 * y + x; });
	// The kernel's centre is (1, 1), so a tap at (0, 0) makes output (x, y) read source (x - 1, y
	// - 1).
	Matrix k = kernelOf(3, 3, { 16384, 0, 0, 0, 0, 0, 0, 0, 0 });
	Matrix dst = filled(5, 4, 0);
	ASSERT_EQ(matrix_convolution_2e14(src.get(), k.get(), dst.get(), G3_BORDER_REPLICATE), 0);
	// Row 2, column 3 reads row 1, column 2: 10 * 1 + 2 = 12. A flipped kernel would read row 3,
	// column 4, which holds 34.
	EXPECT_EQ(dst->rows[2][3], 12);
	EXPECT_EQ(dst->rows[0][0], 0); // replicated corner
	// Column -1 clamps to 0, so row 3 reads row 2, column 0, which holds 20.
	EXPECT_EQ(dst->rows[3][0], 20);
}

TEST(G3Convolution, MatchesABruteForceReferenceForReplicateAndMirror)
{
	Matrix src = randomMatrix(11, 8, 2);
	// Non-square kernel with taps of both signs, so the row and column mappings are tested
	// separately and rounding meets negative sums.
	Matrix k = kernelOf(5, 3, { 100, -2000, 3000, 7, -4000, 8191, 16384, -12000, 5, 9, 0, 777, -3333, 4096, 2 });
	const struct {
		int mode;
		int (*map)(int, int);
	} cases[] = { { G3_BORDER_REPLICATE, clampMap }, { G3_BORDER_MIRROR, mirrorMap } };
	for (const auto &c : cases) {
		Matrix dst = filled(11, 8, 0);
		ASSERT_EQ(matrix_convolution_2e14(src.get(), k.get(), dst.get(), c.mode), 0);
		EXPECT_EQ(values(dst.get()), values(referenceCorrelation(src.get(), k.get(), c.map).get())) << c.mode;
	}
}

TEST(G3Convolution, NoBorderModeComputesOnlyFullWindowsAndWorksInPlace)
{
	Matrix src = randomMatrix(8, 6, 3);
	// Taps sum to 16384: 4 * 1000 + 4 * 2000 + 4384.
	Matrix k = kernelOf(3, 3, { 1000, 2000, 1000, 2000, 4384, 2000, 1000, 2000, 1000 });
	Matrix expected = referenceCorrelation(src.get(), k.get(), clampMap);
	// 12345 marks the pixels the call must not write.
	Matrix dst = filled(8, 6, 12345);
	ASSERT_EQ(matrix_convolution_2e14(src.get(), k.get(), dst.get(), G3_BORDER_NONE), 0);
	for (int y = 0; y < 6; ++y)
		for (int x = 0; x < 8; ++x) {
			// A 3 x 3 window fits only one pixel in from every edge: columns 1 to 6 of 8 and rows
			// 1 to 4 of 6. There the clamp reference maps no index, so it is exact.
			const bool inner = x >= 1 && x <= 6 && y >= 1 && y <= 4;
			EXPECT_EQ(dst->rows[y][x], inner ? expected->rows[y][x] : 12345) << x << "," << y;
		}
	// The same call with the source as destination reads the original values.
	ASSERT_EQ(matrix_convolution_2e14(src.get(), k.get(), src.get(), G3_BORDER_NONE), 0);
	for (int y = 1; y <= 4; ++y)
		for (int x = 1; x <= 6; ++x)
			EXPECT_EQ(src->rows[y][x], expected->rows[y][x]);
}

// The first four calls each vary one argument: a null source, a null kernel, a 3 x 4 destination,
// then mode 3.
TEST(G3Convolution, RefusesUnusableArguments)
{
	Matrix src = randomMatrix(4, 4, 4);
	Matrix big = filled(5, 5, 1);
	Matrix dst = filled(4, 4, 7);
	Matrix other = filled(3, 4, 0);
	EXPECT_EQ(matrix_convolution_2e14(nullptr, big.get(), dst.get(), 0), -1002);
	EXPECT_EQ(matrix_convolution_2e14(src.get(), nullptr, dst.get(), 0), -1002);
	EXPECT_EQ(matrix_convolution_2e14(src.get(), big.get(), other.get(), 0), -1002);
	EXPECT_EQ(matrix_convolution_2e14(src.get(), big.get(), dst.get(), 3), -1002);
	// Mirroring a 9 x 9 window into a 4 x 4 matrix would read outside it.
	Matrix nine = filled(9, 9, 1);
	// A 9 x 9 window reaches four samples past each edge, indices -4 and 7. A single reflection in
	// 4 columns covers only -3 to 6.
	EXPECT_EQ(matrix_convolution_2e14(src.get(), nine.get(), dst.get(), G3_BORDER_MIRROR), -1002);
	// No refused call wrote anything: all 16 values are still 7.
	EXPECT_EQ(values(dst.get()), std::vector<int32_t>(16, 7));
}

TEST(G3GaussianTables, OneDimensionalKernelsSumTo32768AndMatchTheExamples)
{
	for (int i = 0; i < G3_GAUSS_KERNELS; ++i) {
		// Kernel i starts at GAUSSIAN_1D_OFFSET[i] in one flat table and has KSIZE[i] taps.
		const int32_t *k = GAUSSIAN_1D_TBL_2E14 + GAUSSIAN_1D_OFFSET[i];
		// 1-D taps sum to 32768 (2^15), unlike the 2^14 scale of the 2-D kernels.
		EXPECT_EQ(std::accumulate(k, k + KSIZE[i], 0), 32768) << i;
		const int h = KSIZE[i] / 2;
		// Symmetry is checked only for j < h - 1. Tap h - 1 takes the rounding remainder, so it
		// may differ from its mirror by one, as 8003 does from 8002.
		for (int j = 0; j < h - 1; ++j)
			EXPECT_EQ(k[j], k[KSIZE[i] - 1 - j]) << i;
		EXPECT_GT(k[h], k[h - 1]) << i;
	}
	// 11 kernels with 15 + 21 + 27 + 22 = 85 taps in all.
	EXPECT_EQ(GAUSSIAN_1D_OFFSET[10] + KSIZE[10], 85);
	EXPECT_EQ(std::vector<int32_t>(KSIZE, KSIZE + G3_GAUSS_KERNELS),
		  (std::vector<int32_t>{ 5, 5, 5, 7, 7, 7, 9, 9, 9, 11, 11 }));
	EXPECT_EQ(std::vector<int32_t>(GAUSSIAN_1D_OFFSET, GAUSSIAN_1D_OFFSET + G3_GAUSS_KERNELS),
		  (std::vector<int32_t>{ 0, 5, 10, 15, 22, 29, 36, 45, 54, 63, 74 }));
	const int32_t *s10 = GAUSSIAN_1D_TBL_2E14 + GAUSSIAN_1D_OFFSET[0];
	EXPECT_EQ(std::vector<int32_t>(s10, s10 + 5), (std::vector<int32_t>{ 1785, 8003, 13193, 8002, 1785 }));
	const int32_t *s15 = GAUSSIAN_1D_TBL_2E14 + GAUSSIAN_1D_OFFSET[5];
	EXPECT_EQ(std::vector<int32_t>(s15, s15 + 7),
		  (std::vector<int32_t>{ 1200, 3646, 7104, 8870, 7102, 3646, 1200 }));
}

// Every tap by the rule: round(32768 w_j / sum w) with w_j the Gaussian of
// sigma (10 + i) / 10, the tap left of the centre taking the remainder.
TEST(G3GaussianTables, OneDimensionalKernelsFollowTheRoundingRule)
{
	for (int i = 0; i < G3_GAUSS_KERNELS; ++i) {
		// Kernel i is for sigma 1.0 + i / 10. The smoothing calls below reach index i with a
		// strength of 10 + i, as in 13 - 10.
		const double sigma = (10 + i) / 10.0;
		const int n = KSIZE[i], h = n / 2;
		std::vector<double> w(static_cast<size_t>(n));
		double sum = 0;
		for (int j = 0; j < n; ++j)
			sum += w[size_t(j)] = std::exp(-double((j - h) * (j - h)) / (2 * sigma * sigma));
		std::vector<int32_t> want(static_cast<size_t>(n));
		int32_t total = 0;
		for (int j = 0; j < n; ++j)
			total += want[size_t(j)] = int32_t(std::floor(32768 * w[size_t(j)] / sum + 0.5));
		// The shortfall or excess goes to index h - 1, the tap just left of the centre.
		want[size_t(h - 1)] += 32768 - total;
		const int32_t *k = GAUSSIAN_1D_TBL_2E14 + GAUSSIAN_1D_OFFSET[i];
		EXPECT_EQ(std::vector<int32_t>(k, k + n), want) << "sigma " << sigma;
	}
}

TEST(G3GaussianTables, TwoDimensionalKernelsSumNear16384AndMatchTheExample)
{
	for (int i = 0; i < G3_GAUSS_KERNELS; ++i) {
		const int32_t *k = GAUSSIAN_TBL + GAUSSIAN_2D_OFFSET[i];
		const int sum = std::accumulate(k, k + KSIZE[i] * KSIZE[i], 0);
		// The 2-D taps are allowed a sum within 20 of 16384, the 2^14 scale used by the
		// correlation.
		EXPECT_NEAR(sum, 16384, 20) << i;
	}
	// Offsets are running sums of the squared sizes: 3 * 25 + 3 * 49 + 3 * 81 + 2 * 121 = 707.
	EXPECT_EQ(GAUSSIAN_2D_OFFSET[10] + KSIZE[10] * KSIZE[10], 707);
	EXPECT_EQ(std::vector<int32_t>(GAUSSIAN_2D_OFFSET, GAUSSIAN_2D_OFFSET + G3_GAUSS_KERNELS),
		  (std::vector<int32_t>{ 0, 25, 50, 75, 124, 173, 222, 303, 384, 465, 586 }));
	const int32_t *k = GAUSSIAN_TBL;
	EXPECT_EQ(std::vector<int32_t>(k, k + 5), (std::vector<int32_t>{ 49, 218, 359, 218, 49 }));
	// Index 12 is the centre of the first 5 x 5 kernel.
	EXPECT_EQ(k[12], 2656);
}

TEST(G3GaussianSmoothing, OneDimensionalKeepsAConstantEverywhere)
{
	// Taps summing to 2^15 keep a constant exactly: 8192 * 32768 / 32768 = 8192. Replicated edges
	// feed the same value, so the edges keep it too.
	for (int s : { 10, 13, 15, 20, 25 }) {
		Matrix m = filled(13, 9, 8192);
		// With null as the second argument the result is written back into m, and that is what the
		// check reads.
		ASSERT_EQ(gaussian_1D_convolution(m.get(), nullptr, s), 0) << s;
		EXPECT_EQ(values(m.get()), std::vector<int32_t>(13 * 9, 8192)) << s;
	}
}

TEST(G3GaussianSmoothing, StrengthAboveTwentyUsesTheWidestKernel)
{
	Matrix a = randomMatrix(15, 12, 5, 0, 8192);
	Matrix b(matrix_clone(a.get()));
	// Strength 25 must match strength 20, so strengths above 20 take the widest kernel. Strength 9
	// is below the table and is refused.
	ASSERT_EQ(gaussian_1D_convolution(a.get(), nullptr, 25), 0);
	ASSERT_EQ(gaussian_1D_convolution(b.get(), nullptr, 20), 0);
	EXPECT_EQ(values(a.get()), values(b.get()));
	EXPECT_EQ(gaussian_1D_convolution(a.get(), nullptr, 9), -1002);
}

// A row with one sample of 32768 passes every tap through unrounded (the
// column pass of a one-row matrix keeps it), so the output is the kernel
// read backwards (a correlation); at the edge the replicated samples add
// the taps that fall outside.
TEST(G3GaussianSmoothing, ImpulseGivesTheKernelWithReplicatedEdges)
{
	const struct {
		int strength, at;
		std::vector<int32_t> out;
	} cases[] = {
		{ 10, 6, { 0, 0, 0, 0, 1785, 8002, 13193, 8003, 1785, 0, 0, 0, 0 } },
		{ 20, 6, { 0, 289, 889, 2134, 3986, 5800, 6572, 5800, 3986, 2134, 889, 289, 0 } },
		{ 25, 6, { 0, 289, 889, 2134, 3986, 5800, 6572, 5800, 3986, 2134, 889, 289, 0 } },
		// Positions -2 and -1 read sample 0: 1785 + 8003 + 13193, then 1785 + 8003.
		{ 10, 0, { 22981, 9788, 1785, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 } },
	};
	for (const auto &c : cases) {
		Matrix m = matrixOf(13, 1, [&](int x, int) { return x == c.at ? 32768 : 0; });
		ASSERT_EQ(gaussian_1D_convolution(m.get(), nullptr, c.strength), 0);
		EXPECT_EQ(values(m.get()), c.out) << c.strength << " at " << c.at;
	}
}

TEST(G3GaussianSmoothing, TwoDimensionalUsesTheTableKernelWithReplicatedEdges)
{
	Matrix src = randomMatrix(10, 9, 6, 0, 8192);
	// Strength 13 selects table index 3, a 7 x 7 kernel.
	const int i = 13 - 10;
	Matrix k = matrixOf(KSIZE[i], KSIZE[i],
			    [&](int x, int y) { return GAUSSIAN_TBL[GAUSSIAN_2D_OFFSET[i] + y * KSIZE[i] + x]; });
	Matrix dst = filled(10, 9, 0);
	ASSERT_EQ(gaussian_2D_convolution(src.get(), dst.get(), 13), 0);
	EXPECT_EQ(values(dst.get()), values(referenceCorrelation(src.get(), k.get(), clampMap).get()));
	// Unlike the 1-D call, the 2-D call refuses strengths above 20.
	EXPECT_EQ(gaussian_2D_convolution(src.get(), dst.get(), 21), -1002);
	EXPECT_EQ(gaussian_2D_convolution(src.get(), dst.get(), 9), -1002);
}

// Reference of the separable pass: along the rows, then along the
// columns, each pass rounding (S + 2^14) >> 15.
Matrix referenceSeparable(const g3_matrix *src, const std::vector<int32_t> &k, int (*map)(int, int))
{
	// h is the half-width, so a 5-tap kernel reads x - 2 to x + 2.
	const int h = int(k.size()) / 2;
	Matrix rows = matrixOf(src->width, src->height, [&](int x, int y) {
		int64_t s = 0;
		for (int j = 0; j < int(k.size()); ++j)
			s += int64_t(k[j]) * src->rows[y][map(x - h + j, src->width)];
		// Adds half of 2^15 and shifts. With the arithmetic shift, negative halves round up: s =
		// -16384 gives 0, and s = -49152 gives -1.
		return int32_t((s + 16384) >> 15);
	});
	// The column pass reads the already rounded row results, so rounding happens between the
	// passes, as in a two-pass filter.
	return matrixOf(src->width, src->height, [&](int x, int y) {
		int64_t s = 0;
		for (int j = 0; j < int(k.size()); ++j)
			s += int64_t(k[j]) * rows->rows[map(y - h + j, src->height)][x];
		return int32_t((s + 16384) >> 15);
	});
}

// Mirror repeating the edge: -1 reads 0, -2 reads 1.
int mirrorRepeatMap(int p, int n)
{
	if (p < 0)
		return -p - 1;
	// Past the far edge, n reads n - 1 and n + 1 reads n - 2.
	if (p >= n)
		return 2 * n - 1 - p;
	return p;
}

TEST(G3ConvolutionSymmetric, MatchesTheTwoPassReferenceInBothEdgeModes)
{
	// The taps sum to 32768 (3000 - 5000 + 20000 + 9000 + 5768), and the negative tap makes some
	// sums negative.
	const std::vector<int32_t> k{ 3000, -5000, 20000, 9000, 5768 };
	const struct {
		int mode;
		int (*map)(int, int);
	} cases[] = { { 0, clampMap }, { 1, mirrorRepeatMap }, { 4, mirrorRepeatMap } };
	for (const auto &c : cases) {
		// A fresh matrix for each case, because the call filters in place.
		Matrix m = randomMatrix(9, 6, 7);
		Matrix expected = referenceSeparable(m.get(), k, c.map);
		ASSERT_EQ(convolution_symmetric(m.get(), k.data(), 5, c.mode), 0);
		EXPECT_EQ(values(m.get()), values(expected.get())) << c.mode;
	}
}

TEST(G3ConvolutionSymmetric, RefusesEvenKernelsAndLeavesTheMatrixOnOutOfMemory)
{
	Matrix m = randomMatrix(6, 5, 8);
	const std::vector<int32_t> before = values(m.get());
	const int32_t k[] = { 16384, 16384 };
	// An even tap count has no centre tap and is refused with -1002.
	EXPECT_EQ(convolution_symmetric(m.get(), k, 2, 0), -1002);
	const int32_t one[] = { 32768 };
	// Between failAllocationsAfter(0) and stopFailing(), the call is expected to return -1000
	// without writing to m.
	failAllocationsAfter(0);
	EXPECT_EQ(convolution_symmetric(m.get(), one, 1, 0), -1000);
	stopFailing();
	EXPECT_EQ(values(m.get()), before);
}

Matrix columnRamp(int w, int h, int step)
{
	return matrixOf(w, h, [step](int x, int) { return step * x; });
}

Matrix rowRamp(int w, int h, int step)
{
	return matrixOf(w, h, [step](int, int y) { return step * y; });
}

TEST(G3Scharr, TwoPixelRampGivesItsSlopeInsideAndMirroredSamplesAtTheEdge)
{
	Matrix src = columnRamp(9, 7, 64);
	Matrix gx = filled(9, 7, -1), gy = filled(9, 7, -1);
	// Each output is a difference of samples two columns apart on each side, scaled by 16 / 64.
	// Inside, 4 * 64 = 256 becomes 64. At column 0, columns 2 and 1 differ by 64, which gives 16.
	matrix_scharr(src.get(), gx.get(), gy.get());
	for (int y = 0; y < 7; ++y) {
		for (int x = 2; x <= 6; ++x)
			EXPECT_EQ(gx->rows[y][x], 64);
		// Column 0 reads columns 1 and 2 on the left and right.
		EXPECT_EQ(gx->rows[y][0], 16);
		// A ramp only in x has no vertical change, so gy is 0 everywhere, edges included.
		for (int x = 0; x < 9; ++x)
			EXPECT_EQ(gy->rows[y][x], 0);
	}
	// The transposed ramp gives the same in y; gx may be left out.
	Matrix src2 = rowRamp(7, 9, 64);
	Matrix gy2 = filled(7, 9, -1);
	matrix_scharr(src2.get(), nullptr, gy2.get());
	for (int x = 0; x < 7; ++x) {
		EXPECT_EQ(gy2->rows[4][x], 64);
		EXPECT_EQ(gy2->rows[0][x], 16);
	}
	// Columns 0 0 1 1 2 2 ...: a difference of 2 over four pixels gives
	// 16 x 2 / 64, a half, rounded away from zero both ways.
	for (const int sign : { 1, -1 }) {
		Matrix half = matrixOf(12, 7, [sign](int x, int) { return sign * (x / 2); });
		Matrix hx = filled(12, 7, 0);
		matrix_scharr(half.get(), hx.get(), nullptr);
		// Only columns 2 to 9 of 12 are checked, where the window lies inside. At x = 2 the outer
		// samples are 0 and 2.
		for (int x = 2; x <= 9; ++x)
			EXPECT_EQ(hx->rows[3][x], sign) << x;
	}
}

TEST(G3Scharr, BorderVariantWritesOnlyItsRegion)
{
	Lcg rng(9);
	Matrix src = matrixOf(12, 10, [&](int, int) { return rng.in(0, 8192); });
	Matrix fullX = filled(12, 10, 0), fullY = filled(12, 10, 0);
	matrix_scharr(src.get(), fullX.get(), fullY.get());
	for (int start : { 3, 2, 0 }) {
		// A start below 2 is raised to 2, so starts 0 and 2 must write the same region.
		const int s = std::max(start, 2);
		Matrix gx = filled(12, 10, 777), gy = filled(12, 10, 777);
		matrix_scharr_border(src.get(), gx.get(), gy.get(), start);
		for (int y = 0; y < 10; ++y)
			for (int x = 0; x < 12; ++x) {
				// Inside a region s pixels in from every edge the values must equal the full
				// filter; elsewhere the 777 marker must remain. With 10 rows and s = 3, that
				// region is rows 3 to 6.
				const bool in = x >= s && x <= 11 - s && y >= s && y <= 9 - s;
				EXPECT_EQ(gx->rows[y][x], in ? fullX->rows[y][x] : 777) << start << ":" << x << "," << y;
				EXPECT_EQ(gy->rows[y][x], in ? fullY->rows[y][x] : 777) << start << ":" << x << "," << y;
			}
	}
}

TEST(G3Sobel, RampGivesItsSlopeInsideAndHalfAtTheEdges)
{
	Matrix src = columnRamp(6, 5, 8);
	Matrix gx = filled(6, 5, -1), gy = filled(6, 5, -1);
	matrix_sobel(src.get(), gx.get(), gy.get());
	for (int y = 0; y < 5; ++y) {
		// At the edges the outside column repeats the edge column, halving the difference: (8 - 0)
		// * 4 / 8 = 4. Inside, 16 * 4 / 8 = 8.
		EXPECT_EQ(gx->rows[y][0], 4);
		EXPECT_EQ(gx->rows[y][5], 4);
		for (int x = 1; x <= 4; ++x)
			EXPECT_EQ(gx->rows[y][x], 8);
		for (int x = 0; x < 6; ++x)
			EXPECT_EQ(gy->rows[y][x], 0);
	}
	Matrix only = filled(6, 5, -1);
	matrix_sobel(src.get(), nullptr, only.get());
	EXPECT_EQ(values(only.get()), std::vector<int32_t>(30, 0));
	// The transposed ramp: gy = 8 inside, 4 in the first and last rows.
	Matrix down = rowRamp(5, 6, 8);
	Matrix dy = filled(5, 6, -1);
	matrix_sobel(down.get(), nullptr, dy.get());
	for (int x = 0; x < 5; ++x) {
		EXPECT_EQ(dy->rows[0][x], 4);
		EXPECT_EQ(dy->rows[5][x], 4);
		for (int y = 1; y <= 4; ++y)
			EXPECT_EQ(dy->rows[y][x], 8);
	}
}

// One pixel of 4 (or -4): its diagonal neighbours see a sum of +-4 and its
// side neighbours +-8; divided by 8, halves away from zero.
TEST(G3Sobel, EighthsRoundHalvesAwayFromZero)
{
	for (const int v : { 4, -4 }) {
		Matrix src = matrixOf(7, 7, [v](int x, int y) { return x == 3 && y == 3 ? v : 0; });
		Matrix gx = filled(7, 7, 99), gy = filled(7, 7, 99);
		matrix_sobel(src.get(), gx.get(), gy.get());
		const int s = v > 0 ? 1 : -1;
		EXPECT_EQ(gx->rows[2][2], s) << v;  // below right: +v
		EXPECT_EQ(gx->rows[3][2], s) << v;  // right: +2v
		EXPECT_EQ(gx->rows[4][4], -s) << v; // above left: -v
		EXPECT_EQ(gy->rows[2][2], s) << v;  // below right: +v
		EXPECT_EQ(gy->rows[4][3], -s) << v; // above: -2v
		// The centre pixel's own neighbours are all zero, so its gx is 0.
		EXPECT_EQ(gx->rows[3][3], 0) << v;
	}
}

TEST(G3ScaledScharr, DerivativeOverTwiceTheScaleTimesTheSmoothingGain)
{
	const struct {
		int b, dx, dy;
		bool alongColumns;
		int32_t expected;
	} cases[] = {
		// 400 over four pixels, times (768 + 2560 + 768) / 16384.
		{ 2, 1, 0, true, 100 },
		{ 2, 0, 1, true, 0 },
		// (3, 10, 3) / 32 across, difference of two samples two apart.
		{ 1, 1, 0, true, 100 },
		{ 1, 0, 1, false, 100 },
		{ 1, 1, 0, false, 0 },
	};
	for (const auto &c : cases) {
		Matrix src = c.alongColumns ? columnRamp(16, 12, 100) : rowRamp(16, 12, 100);
		Matrix dst = filled(16, 12, -7);
		ASSERT_EQ(compute_scharr_derivatives(src.get(), dst.get(), c.dx, c.dy, c.b), 0);
		// Only pixels at least 2b from every edge are checked, where no mirrored sample enters.
		for (int y = 2 * c.b; y < 12 - 2 * c.b; ++y)
			for (int x = 2 * c.b; x < 16 - 2 * c.b; ++x)
				ASSERT_EQ(dst->rows[y][x], c.expected) << c.b << c.dx << c.dy << " at " << x << "," << y;
	}
	// Edges are mirrored without repeating the edge: at b = 2 column 0 reads
	// column 2 on both sides (no slope) and column 1 reads column 1 for -1, a
	// difference of 200 times the gain 1/4.
	Matrix ramp = columnRamp(16, 12, 100);
	Matrix edge = filled(16, 12, -7);
	ASSERT_EQ(compute_scharr_derivatives(ramp.get(), edge.get(), 1, 0, 2), 0);
	for (int y = 0; y < 12; ++y) {
		EXPECT_EQ(edge->rows[y][0], 0) << y;
		EXPECT_EQ(edge->rows[y][1], 50) << y;
	}
}

// The smoothing taps one by one: a column of 16384 x y at column 8, smoothed
// across the columns and differentiated down the rows at distance b, leaves
// 2b times each tap, (b/2 + 1536) / b and (b/2 + 5120) / b, exactly.
TEST(G3ScaledScharr, SmoothingTapsOfEachScale)
{
	const int32_t taps[][2] = { { 1536, 5120 }, { 768, 2560 }, { 512, 1707 } };
	for (int b = 1; b <= 3; ++b) {
		// Down column 8 the values are a ramp of slope 16384. A difference at distance b gives 2b
		// * 16384 there, and smoothing across the columns spreads it to columns 8 - b, 8 and 8 + b
		// by the taps' weights.
		Matrix src = matrixOf(17, 13, [](int x, int y) { return x == 8 ? 16384 * y : 0; });
		Matrix dst = filled(17, 13, -7);
		ASSERT_EQ(compute_scharr_derivatives(src.get(), dst.get(), 0, 1, b), 0);
		const int32_t outer = taps[b - 1][0], centre = taps[b - 1][1];
		// Rows b to 12 - b, where the row difference stays inside the matrix.
		for (int y = b; y <= 12 - b; ++y) {
			EXPECT_EQ(dst->rows[y][8 - b], 2 * b * outer) << b << " row " << y;
			EXPECT_EQ(dst->rows[y][8], 2 * b * centre) << b << " row " << y;
			EXPECT_EQ(dst->rows[y][8 + b], 2 * b * outer) << b << " row " << y;
			// For b > 1, column 9 falls between two taps and receives nothing.
			if (b > 1) {
				EXPECT_EQ(dst->rows[y][9], 0) << b << " row " << y;
			}
		}
	}
}

TEST(G3ScaledScharr, FailuresLeaveTheDestinationUnchanged)
{
	Matrix src = columnRamp(16, 12, 100);
	Matrix dst = filled(16, 12, -7);
	// b = 0 and b = 8 are both refused with -1002.
	EXPECT_EQ(compute_scharr_derivatives(src.get(), dst.get(), 1, 0, 0), -1002);
	EXPECT_EQ(compute_scharr_derivatives(src.get(), dst.get(), 1, 0, 8), -1002);
	// Refuses the allocation after the first n (none, for n = 0), for n = 0, 1, 2 and so on, until
	// a run meets no refusal. Each failing run must return -1000 and leave all 192 values at -7.
	// The first run without a refusal must return 0.
	for (long n = 0;; ++n) {
		failAllocationsAfter(n);
		const int rc = compute_scharr_derivatives(src.get(), dst.get(), 1, 0, 2);
		const bool refused = allocationRefused();
		stopFailing();
		if (!refused) {
			EXPECT_EQ(rc, 0);
			break;
		}
		EXPECT_EQ(rc, -1000) << n;
		EXPECT_EQ(values(dst.get()), std::vector<int32_t>(16 * 12, -7)) << n;
	}
}

} // namespace
