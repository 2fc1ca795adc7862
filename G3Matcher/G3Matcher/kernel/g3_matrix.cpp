/*
 * Integer image operations on g3_matrix: allocation of the one-block layout, whole and clipped
 * block copies, flips, borders, extremes, normalisation, a box mean, a 3 x 3 blur and a
 * fixed-point bilinear resize. Every routine reaches values through the row table, and the
 * whole-array routines walk rows[0] over width x height, which holds because matrix_alloc lays the
 * rows out back to back. Routines given null or mismatched matrices return without writing.
 */
#include "g3_matrix.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "g3_base.h"

namespace {

// Larger matrices than any sensor image stretched and bordered would need
// are refused, which also keeps every size product far from overflow.
constexpr int64_t kMaxValues = int64_t(1) << 24;

size_t count(const g3_matrix *m)
{
	return size_t(m->width) * size_t(m->height);
}

int32_t *values(const g3_matrix *m)
{
	// A matrix of height 0 has no row 0 to point at.
	return m->height > 0 ? m->rows[0] : nullptr;
}

int32_t at(const g3_matrix *m, int x, int y)
{
	return m->rows[y][x];
}

} // namespace

extern "C" {

g3_matrix *matrix_alloc(int width, int height)
{
	// E.g. 4096 x 4096 is exactly 2^24 values and is accepted; one more row is refused.
	if (width < 0 || height < 0 || int64_t(width) * height > kMaxValues)
		return nullptr;
	const size_t head = sizeof(g3_matrix);
	const size_t table = sizeof(int32_t *) * size_t(height);
	// Head, then height row pointers, then all values in one allocation, which matrix_free
	// releases with one call.
	auto *m = static_cast<g3_matrix *>(KSAlloc(head + table + sizeof(int32_t) * size_t(width) * height));
	if (!m)
		return nullptr;
	m->width = width;
	m->height = height;
	m->rows = reinterpret_cast<int32_t **>(reinterpret_cast<uint8_t *>(m) + head);
	auto *first = reinterpret_cast<int32_t *>(reinterpret_cast<uint8_t *>(m) + head + table);
	for (int i = 0; i < height; ++i)
		m->rows[i] = first + size_t(width) * i;
	return m;
}

// The allocator already clears the block.
g3_matrix *matrix_create(int width, int height)
{
	return matrix_alloc(width, height);
}

void matrix_free(g3_matrix *m)
{
	KSFree(m);
}

g3_matrix *matrix_clone(const g3_matrix *m)
{
	if (!m)
		return nullptr;
	g3_matrix *c = matrix_create(m->width, m->height);
	if (c)
		matrix_copy(c, m);
	return c;
}

void matrix_copy(g3_matrix *dst, const g3_matrix *src)
{
	// The copy is flat: dst needs at least as many values, and a dst of another shape with enough
	// values receives them in row order.
	if (!dst || !src || count(dst) < count(src) || !count(src))
		return;
	std::memcpy(values(dst), values(src), sizeof(int32_t) * count(src));
}

// Both block moves clip to the two matrices instead of trusting the caller.
void matrix_copy_partial(const g3_matrix *src, int x, int y, g3_matrix *dst)
{
	if (!src || !dst)
		return;
	for (int r = 0; r < dst->height; ++r)
		for (int c = 0; c < dst->width; ++c) {
			// Destination pixel (c, r) reads source (x + c, y + r); destination pixels whose
			// source falls outside keep their values.
			int64_t sx = int64_t(x) + c, sy = int64_t(y) + r;
			if (sx >= 0 && sy >= 0 && sx < src->width && sy < src->height)
				dst->rows[r][c] = at(src, int(sx), int(sy));
		}
}

void matrix_paste(g3_matrix *dst, int x, int y, const g3_matrix *src)
{
	if (!src || !dst)
		return;
	for (int r = 0; r < src->height; ++r)
		for (int c = 0; c < src->width; ++c) {
			int64_t dx = int64_t(x) + c, dy = int64_t(y) + r;
			if (dx >= 0 && dy >= 0 && dx < dst->width && dy < dst->height)
				dst->rows[dy][dx] = at(src, c, r);
		}
}

void matrix_horizontal_flip(g3_matrix *m)
{
	if (!m)
		return;
	for (int r = 0; r < m->height; ++r)
		std::reverse(m->rows[r], m->rows[r] + m->width);
}

void matrix_vertical_flip(g3_matrix *m)
{
	if (!m || m->height < 2)
		return;
	// One row of scratch for the swap; without it nothing is flipped.
	auto *tmp = static_cast<int32_t *>(KSCAlloc(size_t(m->width), sizeof(int32_t)));
	if (!tmp)
		return;
	const size_t bytes = sizeof(int32_t) * size_t(m->width);
	for (int i = 0; i < m->height / 2; ++i) {
		int32_t *a = m->rows[i], *b = m->rows[m->height - 1 - i];
		std::memcpy(tmp, a, bytes);
		std::memcpy(a, b, bytes);
		std::memcpy(b, tmp, bytes);
	}
	KSFree(tmp);
}

void matrix_fill_value(g3_matrix *m, int32_t v)
{
	if (m && count(m))
		std::fill(values(m), values(m) + count(m), v);
}

int matrix_in_range(const g3_matrix *m, int x, int y)
{
	return m && x >= 0 && y >= 0 && x < m->width && y < m->height;
}

g3_matrix *matrix_copy_make_border(const g3_matrix *m, int bx, int by, int mode)
{
	if (!m || bx < 0 || by < 0 || bx > INT_MAX / 4 || by > INT_MAX / 4)
		return nullptr;
	const int w = m->width, h = m->height;
	// Replicating needs at least one source value to repeat.
	if (mode == G3_BORDER_REPLICATE && (w == 0 || h == 0) && (bx || by))
		return nullptr;
	// Mirroring without repeating the edge reaches bx columns and by rows in.
	if (mode == G3_BORDER_MIRROR && (w <= bx || h <= by))
		return nullptr;
	g3_matrix *out = matrix_alloc(w + 2 * bx, h + 2 * by);
	if (!out)
		return nullptr;
	// Any other mode returns the enlarged matrix without copying the source into it.
	if (mode != G3_BORDER_REPLICATE && mode != G3_BORDER_MIRROR)
		return out;
	// Mirror example with n = 5: position -2 reads 2 and position 6 reads 2 * 4 - 6 = 2, so the
	// edge value is not repeated.
	auto source = [&](int pos, int n) {
		if (mode == G3_BORDER_REPLICATE)
			return std::clamp(pos, 0, n - 1);
		if (pos < 0)
			return -pos;
		if (pos >= n)
			return 2 * (n - 1) - pos;
		return pos;
	};
	for (int r = 0; r < out->height; ++r) {
		const int32_t *srow = m->rows[source(r - by, h)];
		for (int c = 0; c < out->width; ++c)
			out->rows[r][c] = srow[source(c - bx, w)];
	}
	return out;
}

int32_t matrix_max(const g3_matrix *m)
{
	if (!m || !count(m))
		return 0;
	// Never below 0: an all-negative matrix, like an empty one, gives 0.
	return std::max(0, *std::max_element(values(m), values(m) + count(m)));
}

int32_t matrix_min(const g3_matrix *m)
{
	// An empty matrix gives INT32_MAX.
	if (!m || !count(m))
		return INT32_MAX;
	return *std::min_element(values(m), values(m) + count(m));
}

void matrix_normalize(g3_matrix *m)
{
	if (!m || !count(m))
		return;
	const int32_t hi = matrix_max(m);
	// lo..hi is mapped onto 0..8192 through a 2^23 / range scale and a rounded division by 1024;
	// e.g. lo 0, hi 100 scale 83886 and 100 becomes 8192. Equal extremes leave the matrix
	// untouched.
	const int32_t lo = std::min(matrix_min(m), 8192);
	if (hi == lo)
		return;
	const int64_t scale = 8388608 / (int64_t(hi) - lo);
	int32_t *v = values(m);
	for (size_t i = 0; i < count(m); ++i)
		v[i] = static_cast<int32_t>(((int64_t(v[i]) - lo) * scale + 512) / 1024);
}

// Mean over the (2r+1)^2 window clipped to the matrix, truncated; summed
// through an integral image, which gives the same sums as running columns.
void matrix_average(const g3_matrix *src, g3_matrix *dst, int r)
{
	if (!src || !dst || r < 0 || dst->width != src->width || dst->height != src->height ||
	    !count(src))
		return;
	const int w = src->width, h = src->height;
	// Integral image one larger on each side; its first row and column stay zero, so window sums
	// need no edge cases.
	auto *sum = static_cast<int64_t *>(KSCAlloc(size_t(w + 1) * size_t(h + 1), sizeof(int64_t)));
	if (!sum)
		return;
	auto S = [&](int y, int x) -> int64_t & { return sum[size_t(y) * (w + 1) + x]; };
	for (int y = 0; y < h; ++y)
		for (int x = 0; x < w; ++x)
			S(y + 1, x + 1) = at(src, x, y) + S(y, x + 1) + S(y + 1, x) - S(y, x);
	for (int y = 0; y < h; ++y) {
		const int y0 = std::max(0, y - r), y1 = std::min(h - 1, y + r);
		for (int x = 0; x < w; ++x) {
			const int x0 = std::max(0, x - r), x1 = std::min(w - 1, x + r);
			const int64_t s = S(y1 + 1, x1 + 1) - S(y0, x1 + 1) - S(y1 + 1, x0) + S(y0, x0);
			// Near the edges the window shrinks and so does the divisor; with r = 1 a corner
			// averages 4 values.
			dst->rows[y][x] = static_cast<int32_t>(s / (int64_t(y1 - y0 + 1) * (x1 - x0 + 1)));
		}
	}
	KSFree(sum);
}

void matrix_quick_blur(const g3_matrix *src, g3_matrix *dst)
{
	if (!src || !dst || dst->width != src->width || dst->height != src->height || !count(src))
		return;
	// Works from a copy, so source and destination may be the same matrix.
	g3_matrix *in = matrix_clone(src);
	if (!in)
		return;
	const int w = in->width, h = in->height;
	for (int y = 0; y < h; ++y)
		for (int x = 0; x < w; ++x) {
			int64_t s = 0;
			int n = 0;
			for (int dy = -1; dy <= 1; ++dy)
				for (int dx = -1; dx <= 1; ++dx)
					if (matrix_in_range(in, x + dx, y + dy)) {
						s += at(in, x + dx, y + dy);
						++n;
					}
			dst->rows[y][x] = static_cast<int32_t>(
				n == 9 ? (8 * s + 2 * int64_t(at(in, x, y)) + 37) / 74 : s / n);
		}
	matrix_free(in);
}

void matrix_resize(const g3_matrix *src, g3_matrix *dst)
{
	if (!src || !dst || !count(src) || !count(dst))
		return;
	const int W = src->width, H = src->height;
	// Steps are source pixels per destination pixel in 1/512 units; e.g. 100 to 50 columns gives
	// 1024.
	const int64_t stepX = int64_t(W) * 512 / dst->width;
	const int64_t stepY = int64_t(H) * 512 / dst->height;
	auto lerp = [](int64_t a, int64_t b, int64_t f) { return ((512 - f) * a + f * b + 256) >> 9; };
	for (int i = 0; i < dst->height; ++i) {
		// Samples sit at (i - 1/2) step; the first row falls before 0 and is clamped onto row 0
		// with no fraction.
		const int64_t py = (2 * int64_t(i) - 1) * stepY / 2;
		const int iy = static_cast<int>(std::clamp<int64_t>(py >> 9, 0, H - 1));
		// On the last row or column the fraction is dropped, so no read passes the edge.
		const int64_t fy = py > 0 && iy < H - 1 ? (py & 511) : 0;
		for (int j = 0; j < dst->width; ++j) {
			const int64_t px = (2 * int64_t(j) - 1) * stepX / 2;
			const int ix = static_cast<int>(std::clamp<int64_t>(px >> 9, 0, W - 1));
			const int64_t fx = px > 0 && ix < W - 1 ? (px & 511) : 0;
			int64_t v;
			if (fx > 0 && fy > 0) {
				const int64_t top = (512 - fx) * at(src, ix, iy) + fx * at(src, ix + 1, iy);
				const int64_t bottom = (512 - fx) * at(src, ix, iy + 1) + fx * at(src, ix + 1, iy + 1);
				// The two-axis blend is scaled by 512 * 512 = 2^18 and rounded.
				v = ((512 - fy) * top + fy * bottom + (int64_t(1) << 17)) >> 18;
			} else if (fx > 0) {
				v = lerp(at(src, ix, iy), at(src, ix + 1, iy), fx) & 0x3FFF;
			} else if (fy > 0) {
				v = lerp(at(src, ix, iy), at(src, ix, iy + 1), fy) & 0x3FFF;
			} else {
				v = at(src, ix, iy);
			}
			dst->rows[i][j] = static_cast<int32_t>(v);
		}
	}
}

} // extern "C"
