/*
 * Estimates ridge direction from second moments of the grey-level gradient and puts it to use.
 * IDOrientCode turns mean gx², gy² and gx·gy into one of 120 codes at 1.5° steps. The blocked and
 * per-pixel passes fill code maps with a coherence beside them, and the BadArea passes mark places
 * where too few neighbours are coherent. IDComputeBadArea sets bit 0x80 on weak pixels, and
 * IDOrientSmoothImage strips that bit before choosing the directional filter for the code. The
 * single-point functions work on flat buffers with a mask.
 */
#include "IDOrientation.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "core/IDSqrt.h"
#include "core/KsBuffer.h"

namespace {

using imagedetect::KsBuffer;

// Record c smooths along a line at c × 1.5°. A tap at (dy, dx) is applied at both +(dy, dx) and
// −(dy, dx), so only offsets before the centre in raster order are stored.
struct FilterTables {
	IDFilterRecord rec[120];

	FilterTables()
	{
		memset(rec, 0, sizeof rec);
		const double step = 1.5 * 3.14159265358979323846 / 180.0;
		// Counts over a 13 x 13 neighbourhood; pixel (dy, dx) at [dy + 6][dx + 6].
		for (int code = 0; code < 120; ++code) {
			int32_t count[13][13] = {};
			const double c = cos(step * code), s = sin(step * code);
			// Each point and its mirror image land on opposite pixels, so
			// the weights are symmetric and add up to 1111 x 101.
			for (int i = 0; i < 1111; ++i)
				for (int j = 0; j < 101; ++j) {
					if (i > 555 || (i == 555 && j > 50))
						continue;
					// u spans about ±5.5 along the line and w about ±0.5 across it, which gives a
					// one-pixel-wide segment 11 pixels long. After rotation and rounding it stays
					// within ±6.
					const double u = (i - 555) / 101.0, w = (j - 50) / 101.0;
					const double x = u * c - w * s, y = u * s + w * c;
					const int dx = int(floor(x + 0.5)), dy = int(floor(y + 0.5));
					if (i == 555 && j == 50) {
						count[6][6] += 1;
						continue;
					}
					count[dy + 6][dx + 6] += 1;
					count[-dy + 6][-dx + 6] += 1;
				}
			IDFilterRecord &r = rec[code];
			r.centre = count[6][6];
			for (int dy = -6; dy <= 0; ++dy)
				for (int dx = -6; dx <= 6; ++dx) {
					if (dy == 0 && dx >= 0)
						break;
					const int32_t n = count[dy + 6][dx + 6];
					// At most 18 taps are kept per code; nonzero counts past the eighteenth are
					// skipped.
					if (n == 0 || r.taps >= 18)
						continue;
					r.dy[r.taps] = dy;
					r.dx[r.taps] = dx;
					r.weight[r.taps] = n;
					++r.taps;
				}
		}
	}
};

const FilterTables &filterTables()
{
	static const FilterTables t;
	return t;
}

struct Moments {
	int64_t xx = 0, yy = 0, xy = 0;
	void add(const Moments &o)
	{
		xx += o.xx;
		yy += o.yy;
		xy += o.xy;
	}
};

// Sobel-like gradient with weights 1, 4, 1.
inline void gradient141(const uint8_t *const *I, int x, int y, int &gx, int &gy)
{
	gx = (I[y - 1][x + 1] + 4 * I[y][x + 1] + I[y + 1][x + 1]) - (I[y - 1][x - 1] + 4 * I[y][x - 1] + I[y + 1][x - 1]);
	gy = (I[y + 1][x - 1] + 4 * I[y + 1][x] + I[y + 1][x + 1]) - (I[y - 1][x - 1] + 4 * I[y - 1][x] + I[y - 1][x + 1]);
}

// Looks w up in the table sized for its range, for 0 ≤ w < 65536. For example, w = 1000 reads
// IDSqrt10[46], the root for 992.
int tableRoot(int64_t w)
{
	if (w < 256)
		return IDSqrt8[w];
	if (w < 1024)
		return IDSqrt10[(w >> 4) - 16];
	if (w < 4096)
		return IDSqrt12[(w >> 5) - 32];
	if (w < 16384)
		return IDSqrt14[(w >> 6) - 64];
	return IDSqrt16[(w >> 7) - 128];
}

// Floor division by 4 of a possibly negative value.
inline int64_t shr2(int64_t v)
{
	// Example: v = −5 gives −((5 + 3) >> 2) = −2, the floor of −1.25.
	return v >= 0 ? v >> 2 : -((-v + 3) >> 2);
}

// Inclusive 2D prefix sums of an int64 field (stride width + 1).
struct Prefix {
	KsBuffer<int64_t> s;
	int w;
	// buildPrefix never writes row 0 or column 0; box reads them as the empty-sum border for
	// windows touching the image edge.
	Prefix(int width, int height) : s(size_t(width + 1) * size_t(height + 1)), w(width + 1) {}
	int64_t &at(int x, int y) const { return s[size_t(y) * size_t(w) + size_t(x)]; }
	// Sum over columns x0..x1, rows y0..y1 (inclusive, already clipped).
	int64_t box(int x0, int y0, int x1, int y1) const
	{
		return at(x1 + 1, y1 + 1) - at(x0, y1 + 1) - at(x1 + 1, y0) + at(x0, y0);
	}
};

// Cell (x + 1, y + 1) is the row's running total plus the cell above it, so value is called once
// per pixel.
template <typename F> void buildPrefix(Prefix &p, int width, int height, F value)
{
	for (int y = 0; y < height; ++y) {
		int64_t row = 0;
		for (int x = 0; x < width; ++x) {
			row += value(x, y);
			p.at(x + 1, y + 1) = p.at(x + 1, y) + row;
		}
	}
}

} // namespace

extern "C" {

const IDFilterRecord *const idFilter = filterTables().rec;

const uint8_t IDBO_WGT[8][8] = {
	{ 0, 0, 0, 16, 16, 0, 0, 0 }, { 8, 0, 0, 8, 8, 0, 0, 8 }, { 16, 0, 0, 0, 0, 0, 0, 16 },
	{ 8, 8, 0, 0, 0, 0, 8, 8 },   { 0, 16, 0, 0, 0, 0, 16, 0 }, { 0, 8, 8, 0, 0, 8, 8, 0 },
	{ 0, 0, 16, 0, 0, 16, 0, 0 }, { 0, 0, 8, 8, 8, 8, 0, 0 },
};

// Works on the double angle, with t = a − b and u = 2d. The table holds atan(i/128) in 3/16°
// units, so e is the half angle in codes (0..30), and the signs of t and u pick the quarter.
// Example: a = 100, b = d = 0 gives e = 0 and code 60; a = 0, b = 100 gives code 0.
int IDOrientCode(int64_t a, int64_t b, int64_t d)
{
	const int64_t u = 2 * d;
	if (a == b)
		return u < 1 ? 30 : 90;
	const int64_t t = a - b, v = llabs(t), w = llabs(u);
	int e;
	// Divides the smaller of |t| and |u| by the larger, with rounding. This keeps the index in
	// 0..128 and the divisor nonzero.
	if (v < w)
		e = (488 - ATAN128X8_IDisfp[(128 * v + (w >> 1)) / w]) >> 4;
	else
		e = (ATAN128X8_IDisfp[(128 * w + (v >> 1)) / v] + 8) >> 4;
	if (t > 0)
		return u < 0 ? 60 - e : 60 + e;
	if (u < 0)
		return e;
	// 120 would fall outside the code range, so e = 0 maps to 0.
	return e == 0 ? 0 : 120 - e;
}

void IDComputeBlockedOrientImage(int width, int height, const uint8_t *const *image, int bw, int bh,
				 IDByteImage orient, IDByteImage coherence, int energyThreshold)
{
	if (!image || !orient || !coherence || bw < 1 || bh < 1 || width < 3 || height < 3 || bw > width / 16 ||
	    bh > height / 16)
		return;
	KsBuffer<Moments> blocks{ size_t(bw) * size_t(bh) };
	if (!blocks)
		return;
	for (int by = 0; by < bh; ++by)
		for (int bx = 0; bx < bw; ++bx) {
			// Row and column 0 are skipped, and a block ending exactly on the image edge stops one
			// pixel short, so the 3 × 3 gradient stays inside the image.
			const int x1 = 16 * (bx + 1) == width ? width - 2 : 16 * bx + 15;
			const int y1 = 16 * (by + 1) == height ? height - 2 : 16 * by + 15;
			Moments m;
			for (int y = by * 16 < 1 ? 1 : by * 16; y <= y1; ++y)
				for (int x = bx * 16 < 1 ? 1 : bx * 16; x <= x1; ++x) {
					int gx, gy;
					gradient141(image, x, y, gx, gy);
					m.xx += gx * gx;
					m.yy += gy * gy;
					m.xy += gx * gy;
				}
			blocks[size_t(by) * bw + bx] = m;
		}
	const int64_t aa = int64_t(energyThreshold) * energyThreshold;
	for (int by = 0; by < bh; ++by)
		for (int bx = 0; bx < bw; ++bx) {
			Moments s;
			for (int j = by - 1; j <= by + 1; ++j)
				for (int i = bx - 1; i <= bx + 1; ++i)
					if (i >= 0 && i < bw && j >= 0 && j < bh)
						s.add(blocks[size_t(j) * bw + i]);
			// 2304 = 48 × 48, the pixel count of a full 3 × 3 window of blocks, so interior blocks
			// get their window's rounded per-pixel mean. Clipped edge windows use the same
			// divisor.
			orient[by][bx] =
				uint8_t(IDOrientCode((s.xx + 1152) / 2304, (s.yy + 1152) / 2304, (s.xy + 1152) / 2304));
			// With sum = (P + Q)/4 and M = sum²/65025, w is about 255² × ((P − Q)² + 4R²)/(P +
			// Q)², so c = √w is coherence on 0..255. M stays 0 while sum < 255, which leaves c at
			// 0. Example: P = 2000, Q = R = 0 gives sum 500, M = 3 and w = 83333, so c = 255.
			const int64_t P = (s.xx + 1152) / 82944, Q = (s.yy + 1152) / 82944, R = (s.xy + 1152) / 82944;
			const int64_t sum = (P >> 2) + (Q >> 2), M = sum * sum / 65025;
			int c = 0;
			if (P + Q >= aa && M != 0) {
				const int64_t diff = (P >> 2) - (Q >> 2), cross = 2 * shr2(R);
				const int64_t w = (diff * diff + cross * cross) / M;
				if (w >= 65025) {
					c = 255;
				} else {
					const int64_t b = tableRoot(w);
					c = int((b + 1) * (b + 1) - w < w - b * b ? b + 1 : b);
				}
			}
			coherence[by][bx] = uint8_t(c);
		}
}

// Only ever writes 255 into bad; blocks that are not marked keep their previous contents.
int IDComputeBlockedBadArea(int bw, int bh, IDByteImage bad, const uint8_t *const *coherence, int threshold)
{
	if (!bad || !coherence)
		return 0;
	int count = 0;
	for (int by = 0; by < bh; ++by)
		for (int bx = 0; bx < bw; ++bx) {
			int n = 0, good = 0;
			for (int j = by - 1; j <= by + 1; ++j)
				for (int i = bx - 1; i <= bx + 1; ++i)
					if (i >= 0 && i < bw && j >= 0 && j < bh) {
						++n;
						good += coherence[j][i] > threshold;
					}
			// A block is marked when at most half its window is good: 4 or fewer of 9 inside the
			// map, 2 or fewer of 4 at a corner.
			if (good <= n / 2) {
				bad[by][bx] = 255;
				++count;
			}
		}
	return count;
}

void IDComputeOrientImage(int width, int height, const uint8_t *const *image, IDByteImage orient,
			  IDIntImage coherence, int radius, int energyThreshold)
{
	if (!image || !orient || width < 1 || height < 1 || radius < 0)
		return;
	Prefix pxx(width, height), pyy(width, height), pxy(width, height);
	if (!pxx.s || !pyy.s || !pxy.s)
		return;
	// The outer ring gets a zero gradient, so the 3 × 3 stencil never leaves the image.
	auto grad = [&](int x, int y, int &gx, int &gy) {
		gx = gy = 0;
		if (x >= 1 && x <= width - 2 && y >= 1 && y <= height - 2)
			gradient141(image, x, y, gx, gy);
	};
	buildPrefix(pxx, width, height, [&](int x, int y) { int gx, gy; grad(x, y, gx, gy); return int64_t(gx) * gx; });
	buildPrefix(pyy, width, height, [&](int x, int y) { int gx, gy; grad(x, y, gx, gy); return int64_t(gy) * gy; });
	buildPrefix(pxy, width, height, [&](int x, int y) { int gx, gy; grad(x, y, gx, gy); return int64_t(gx) * gy; });
	const int64_t h = int64_t(2 * radius + 1) * (2 * radius + 1);
	const int64_t aa = int64_t(energyThreshold) * energyThreshold;
	for (int y = 0; y < height; ++y)
		for (int x = 0; x < width; ++x) {
			const int x0 = x - radius < 0 ? 0 : x - radius, x1 = x + radius >= width ? width - 1 : x + radius;
			const int y0 = y - radius < 0 ? 0 : y - radius, y1 = y + radius >= height ? height - 1 : y + radius;
			// The clipped box is still divided by the full area h, so windows cut by the border
			// give smaller means.
			const int64_t A = (h / 2 + pxx.box(x0, y0, x1, y1)) / h;
			const int64_t B = (h / 2 + pyy.box(x0, y0, x1, y1)) / h;
			const int64_t D = (h / 2 + pxy.box(x0, y0, x1, y1)) / h;
			orient[y][x] = uint8_t(IDOrientCode(A, B, D));
			if (!coherence)
				continue;
			// Unlike the blocked pass, this is not square-rooted: c ≈ 65025 × ((A − B)² + 4D²)/(A
			// + B)². It is 0 when the energy gate fails or M rounds to 0.
			const int64_t a2 = (A / 36) >> 2, b2 = (B / 36) >> 2, d2 = shr2(D / 36);
			const int64_t T = a2 + b2, M = T * T / 65025;
			int64_t c = 0;
			if (A / 36 + B / 36 >= aa && M != 0)
				c = ((a2 - b2) * (a2 - b2) + 4 * d2 * d2) / M;
			coherence[y][x] = int32_t(c > INT32_MAX ? INT32_MAX : c);
		}
}

int IDComputeBadArea(int width, int height, IDByteImage orient, const int32_t *const *coherence, int radius,
		     int threshold)
{
	if (!orient || !coherence || width < 1 || height < 1 || radius < 0)
		return 0;
	Prefix above(width, height);
	if (!above.s)
		return 0;
	buildPrefix(above, width, height, [&](int x, int y) { return int64_t(coherence[y][x] > threshold); });
	int64_t sum = 0, good = 0;
	for (int y = 0; y < height; ++y)
		for (int x = 0; x < width; ++x) {
			const int x0 = x - radius < 0 ? 0 : x - radius, x1 = x + radius >= width ? width - 1 : x + radius;
			const int y0 = y - radius < 0 ? 0 : y - radius, y1 = y + radius >= height ? height - 1 : y + radius;
			const int64_t n = int64_t(x1 - x0 + 1) * (y1 - y0 + 1);
			// Here n is the clipped window's true size. A pixel is good when more than half its
			// window exceeds threshold.
			if (above.box(x0, y0, x1, y1) > n / 2) {
				sum += coherence[y][x];
				++good;
			} else {
				// Codes use bits 0..6, so bit 7 flags the pixel without losing its code.
				orient[y][x] |= 0x80;
			}
		}
	return good ? int(sum / good) : 0;
}

void IDOrientSmoothImage(int width, int height, IDByteImage image, const uint8_t *const *orient)
{
	if (!image || !orient || width < 1 || height < 1)
		return;
	imagedetect::ByteImageHolder src(width, height);
	if (!src)
		return;
	// Reads come from this copy, so smoothed values never feed later pixels.
	IDCopyByteImage(src.get(), image, width, height);
	const uint8_t *const *I = src.get();
	auto inside = [&](int x, int y) { return x >= 0 && x < width && y >= 0 && y < height; };
	for (int y = 0; y < height; ++y)
		for (int x = 0; x < width; ++x) {
			const int c = orient[y][x] & 0x7F;
			int64_t sum = 0, div = 0;
			// Codes 120..127 have no record and take a plain 3 × 3 mean. An example is 255 from
			// IDComputeBadPointOrientImage, which masks to 127.
			if (c >= 120) {
				for (int j = y - 1; j <= y + 1; ++j)
					for (int i = x - 1; i <= x + 1; ++i)
						if (inside(i, j)) {
							sum += I[j][i];
							++div;
						}
			} else {
				const IDFilterRecord &r = idFilter[c];
				sum = int64_t(r.centre) * I[y][x];
				div = r.centre;
				// Taps outside the image are dropped along with their weight, so the remaining
				// taps are renormalised.
				for (int t = 0; t < r.taps; ++t)
					for (int sgn = -1; sgn <= 1; sgn += 2) {
						const int i = x + sgn * r.dx[t], j = y + sgn * r.dy[t];
						if (inside(i, j)) {
							sum += int64_t(r.weight[t]) * I[j][i];
							div += r.weight[t];
						}
					}
			}
			image[y][x] = uint8_t(div ? sum / div : I[y][x]);
		}
}

int IDComputeBadPointOrientImage(const uint8_t *image, const uint8_t *mask, int x, int y, int width, int height,
				 int window)
{
	if (!image || !mask)
		return 255;
	// Reaches window / 2 either side, so an even window spans window + 1 pixels.
	const int h = window / 2;
	int64_t sxx = 0, syy = 0, sxy = 0, n = 0;
	for (int k = y - h; k <= y + h; ++k)
		for (int i = x - h; i <= x + h; ++i) {
			// Skips the border ring and any pixel whose 3 × 3 mask neighbourhood holds a nonzero
			// value. Gradients here use plain 1, 1, 1 weights.
			if (i < 1 || i > width - 2 || k < 1 || k > height - 2)
				continue;
			bool clean = true;
			for (int dy = -1; dy <= 1 && clean; ++dy)
				for (int dx = -1; dx <= 1; ++dx)
					if (mask[size_t(k + dy) * width + (i + dx)] != 0) {
						clean = false;
						break;
					}
			if (!clean)
				continue;
			auto p = [&](int xx, int yy) { return int(image[size_t(yy) * width + xx]); };
			const int gx = (p(i + 1, k - 1) + p(i + 1, k) + p(i + 1, k + 1)) - (p(i - 1, k - 1) + p(i - 1, k) + p(i - 1, k + 1));
			const int gy = (p(i - 1, k + 1) + p(i, k + 1) + p(i + 1, k + 1)) - (p(i - 1, k - 1) + p(i, k - 1) + p(i + 1, k - 1));
			sxx += gx * gx;
			syy += gy * gy;
			sxy += gx * gy;
			++n;
		}
	if (n == 0)
		return 255;
	return IDOrientCode((sxx + n / 2) / n, (syy + n / 2) / n, (sxy + n / 2) / n);
}

int IDFixByDir(const uint8_t *imageRow, const uint8_t *maskRow, int width, int height, int x, int y, int direction)
{
	// imageRow and maskRow point at the start of row y of width-stride buffers, so neighbour k
	// sits at kDy[k] × width + x + kDx[k]. The last row and column count as outside, and mask bit
	// 0 excludes a neighbour.
	if (!imageRow || !maskRow || direction < 0 || direction > 7)
		return -1;
	static const int kDx[8] = { -1, 0, 1, -1, 1, -1, 0, 1 };
	static const int kDy[8] = { -1, -1, -1, 0, 0, 1, 1, 1 };
	int64_t sum = 0, total = 0;
	for (int k = 0; k < 8; ++k) {
		const int nx = x + kDx[k], ny = y + kDy[k];
		if (ny < 0 || ny > height - 2 || nx < 0 || nx > width - 2)
			continue;
		const ptrdiff_t off = ptrdiff_t(kDy[k]) * width + nx;
		if (maskRow[off] & 1)
			continue;
		sum += int64_t(IDBO_WGT[direction][k]) * imageRow[off];
		total += IDBO_WGT[direction][k];
	}
	// Returns the mean weighted by row direction of IDBO_WGT, or −1 when every weighted neighbour
	// was excluded.
	return total ? int(sum / total) : -1;
}

int IDcount_dir(const int32_t histogram[120], int window, int *index)
{
	if (!histogram || window < 1 || window > 119)
		return 0;
	// Strict > keeps the earliest of equal windows. If no sum is positive, 0 is returned and
	// *index is left unwritten.
	int64_t best = 0;
	for (int s = 0; s < 120; ++s) {
		int64_t sum = 0;
		for (int k = 0; k < window; ++k)
			sum += histogram[(s + k) % 120];
		if (sum > best) {
			best = sum;
			if (index)
				*index = s + window > 120 ? s + window - 120 : s + window;
		}
	}
	return int(best);
}

int idcount_dir(const int32_t histogram[120], int window)
{
	return IDcount_dir(histogram, window, nullptr);
}

} // extern "C"
