/*
 * Detects keypoints in a smoothed image held by a g3_extract_context and returns them as a
 * described g3_feature. feature_detection runs the steps in a fixed order, and each step frees
 * what the later ones no longer need. derivatives fills gx, gy and the second derivatives.
 * responseAndKind turns gxy into the response in place and frees gxx and gyy. The candidate scan
 * consumes kind_map, the refinement consumes the response, and gx and gy stay allocated for
 * orientation and descriptors until the next detection or free_extract.
 */
#include "g3_keypoint.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "g3_base.h"
#include "g3_conv.h"
#include "g3_descriptor.h"
#include "g3_fixed.h"

extern "C" {

// clang-format off
const int32_t GAUSS25_1D_2e14[11][11] = {
	{   0,   0,  28,  42,  53,  57,  53,  42,  28,   0,   0 },
	{   0,  33,  57,  86, 109, 118, 109,  86,  57,  33,   0 },
	{  28,  57, 101, 150, 191, 207, 191, 150, 101,  57,  28 },
	{  42,  86, 150, 224, 285, 308, 285, 224, 150,  86,  42 },
	{  53, 109, 191, 285, 362, 392, 362, 285, 191, 109,  53 },
	{  57, 118, 207, 308, 392, 425, 392, 308, 207, 118,  57 },
	{  53, 109, 191, 285, 362, 392, 362, 285, 191, 109,  53 },
	{  42,  86, 150, 224, 285, 308, 285, 224, 150,  86,  42 },
	{  28,  57, 101, 150, 191, 207, 191, 150, 101,  57,  28 },
	{   0,  33,  57,  86, 109, 118, 109,  86,  57,  33,   0 },
	{   0,   0,  28,  42,  53,  57,  53,  42,  28,   0,   0 },
};
// clang-format on

} // extern "C"

namespace {

// Responses are kept within +-2^28 so that the refinement's products of
// second differences stay inside 64 bits; real images stay far below.
constexpr int64_t kResponseLimit = int64_t(1) << 28;
constexpr int32_t kMaxKeypointResponse = 8191;
constexpr uint8_t kExcluded = 255;

// Owns a KSCAlloc buffer of n elements for one scope and frees it on exit; p is null when the
// allocation failed, which callers check before use.
template <typename T> struct Block {
	T *p;
	explicit Block(size_t n) : p(static_cast<T *>(KSCAlloc(n, sizeof(T)))) {}
	~Block() { KSFree(p); }
	Block(const Block &) = delete;
	Block &operator=(const Block &) = delete;
};

// Nulls the caller's pointer after freeing, so the several cleanup paths that free the same fields
// never free one twice.
void freeMatrix(g3_matrix *&m)
{
	matrix_free(m);
	m = nullptr;
}

// Frees only the intermediates and refinement positions; gx, gy, smoothed and kind_map stay with
// the context because the descriptor stage still reads gx and gy.
void freeWork(g3_extract_context *ctx)
{
	freeMatrix(ctx->gxx);
	freeMatrix(ctx->gxy);
	freeMatrix(ctx->gyy);
	freeMatrix(ctx->response);
	KSFree(ctx->fine_x);
	KSFree(ctx->fine_y);
	ctx->fine_x = ctx->fine_y = nullptr;
}

// Direction of a 64-bit vector, scaled down until the integer arctangent
// takes it; the direction is kept.
int32_t atan2Wide(int64_t y, int64_t x)
{
	// Halving both parts keeps their ratio up to rounding, and the symmetric bound keeps INT32_MIN
	// out of the cast.
	while (y > INT32_MAX || y < -INT32_MAX || x > INT32_MAX || x < -INT32_MAX) {
		y /= 2;
		x /= 2;
	}
	return g3_atan2(static_cast<int32_t>(y), static_cast<int32_t>(x));
}

// Rounds to nearest with ties away from zero, e.g. 12288 -> 2, -12288 -> -2, 4095 -> 0.
int64_t roundDiv8192(int64_t v)
{
	return v >= 0 ? (v + 4096) / 8192 : (v - 4096) / 8192;
}

// First and second derivatives; returns the first row/column where the
// second derivatives exist, or -1 when out of memory.
int derivatives(g3_extract_context *ctx, const g3_option *opt)
{
	const int w = ctx->width, h = ctx->height;
	ctx->gx = matrix_alloc(w, h);
	ctx->gy = matrix_alloc(w, h);
	ctx->gxx = matrix_alloc(w, h);
	ctx->gxy = matrix_alloc(w, h);
	ctx->gyy = matrix_alloc(w, h);
	if (!ctx->gx || !ctx->gy || !ctx->gxx || !ctx->gxy || !ctx->gyy)
		return -1;
	// Operator 2 (Sobel) gives second derivatives everywhere, so it returns 0; gyy is taken from
	// gy alone with its x output skipped.
	switch (opt->opt_gradient_operator) {
	case 2:
		matrix_sobel(ctx->smoothed, ctx->gx, ctx->gy);
		matrix_sobel(ctx->gx, ctx->gxx, ctx->gxy);
		matrix_sobel(ctx->gy, nullptr, ctx->gyy);
		return 0;
	case 0: {
		// Scales outside the filter's range are not valid configurations;
		// the nearest usable one is taken.
		const int b = std::clamp(opt->opt_smooth_strength * 15 / 100, 1, 7);
		const struct {
			const g3_matrix *src;
			g3_matrix *dst;
			int dx, dy;
		} steps[] = {
			{ ctx->smoothed, ctx->gx, 1, 0 }, { ctx->smoothed, ctx->gy, 0, 1 }, { ctx->gx, ctx->gxx, 1, 0 },
			{ ctx->gy, ctx->gyy, 0, 1 },	  { ctx->gx, ctx->gxy, 0, 1 },
		};
		for (const auto &s : steps) {
			const int rc = compute_scharr_derivatives(s.src, s.dst, s.dx, s.dy, b);
			// -1000 from the Scharr routine is treated as out of memory; any other failure zeroes
			// that derivative so it adds no response.
			if (rc == -1000)
				return -1;
			if (rc != 0)
				matrix_fill_value(s.dst, 0);
		}
		return 0;
	}
	default: {
		// The two-pixel Scharr, also for operator codes that are not valid.
		const int start = std::max(opt->opt_border - 1, 2);
		matrix_scharr(ctx->smoothed, ctx->gx, ctx->gy);
		matrix_scharr_border(ctx->gx, ctx->gxx, ctx->gxy, start);
		matrix_scharr_border(ctx->gy, nullptr, ctx->gyy, start);
		return start;
	}
	}
}

// Hessian determinant into gxy (which becomes the response) and the kind
// of every usable cell.
void responseAndKind(g3_extract_context *ctx, int lo)
{
	const int w = ctx->width, h = ctx->height;
	for (int y = lo; y <= h - 1 - lo; ++y)
		for (int x = lo; x <= w - 1 - lo; ++x) {
			const int32_t xx = ctx->gxx->rows[y][x];
			const int64_t v = int64_t(xx) * ctx->gyy->rows[y][x] -
					  int64_t(ctx->gxy->rows[y][x]) * ctx->gxy->rows[y][x];
			// Divides by 16, rounding to nearest with ties away from zero: v = 24 gives 2, v = -24
			// gives -2, v = 7 gives 0.
			const int64_t r = ((v > 0) + v + 7) >> 4;
			// Each cell reads its own gxy before overwriting it, so the in-place write does not
			// corrupt later cells.
			ctx->gxy->rows[y][x] = static_cast<int32_t>(std::clamp(r, -kResponseLimit, kResponseLimit));
			uint8_t &kind = ctx->kind_map[y][x];
			// Excluded cells keep 255; every other cell gets kind 1 where the x second derivative
			// is negative, else 0.
			if (kind != kExcluded)
				kind = xx < 0 ? 1 : 0;
		}
	freeMatrix(ctx->gxx);
	freeMatrix(ctx->gyy);
	ctx->response = ctx->gxy;
	ctx->gxy = nullptr;
}

// Needs (x, y) at least one cell inside R; a tie with any neighbour rejects the cell, so a flat
// plateau yields no maximum.
bool strictMaximum(const g3_matrix *R, int x, int y)
{
	const int32_t r = R->rows[y][x];
	for (int dy = -1; dy <= 1; ++dy)
		for (int dx = -1; dx <= 1; ++dx)
			if ((dx || dy) && R->rows[y + dy][x + dx] >= r)
				return false;
	return true;
}

} // namespace

extern "C" {

int g3_scan_candidates(const g3_matrix *R, uint8_t *const *kind_map, int border, int threshold, int spacing,
		       g3_keypoint_candidate *list, int capacity)
{
	if (!R || !kind_map || !list || capacity <= 0)
		return 0;
	// strictMaximum reads the eight neighbours, so positions closer than one cell to the edge are
	// never tested.
	border = std::max(border, 1);
	int n = 0;
	for (int y = border; y <= R->height - 1 - border; ++y)
		for (int x = border; x <= R->width - 1 - border; ++x) {
			const int32_t r = R->rows[y][x];
			if (kind_map[y][x] == kExcluded || r <= threshold || !strictMaximum(R, x, y))
				continue;
			const g3_keypoint_candidate c{ x, y, r, kind_map[y][x] };
			g3_keypoint_candidate *near = nullptr;
			for (int i = 0; i < n && !near; ++i) {
				const int64_t ddx = x - list[i].x, ddy = y - list[i].y;
				// spacing is compared with the squared distance, e.g. spacing 25 thins out maxima
				// closer than 5 pixels.
				if (ddx * ddx + ddy * ddy < spacing)
					near = &list[i];
			}
			// Only the first nearby entry is considered; a stronger maximum overwrites it in its
			// slot, keeping list order.
			if (!near)
				list[n++] = c;
			else if (r > near->response)
				*near = c;
			// The scan stops as soon as the list is full, so later and possibly stronger maxima
			// are never seen.
			if (n == capacity)
				return n;
		}
	return n;
}

int g3_refine_keypoints(const g3_matrix *R, g3_feature *f, int32_t *fine_x, int32_t *fine_y, int margin)
{
	if (!R || !f || !fine_x || !fine_y)
		return 0;
	const int64_t xLimit = int64_t(R->width - margin) * 65536, yLimit = int64_t(R->height - margin) * 65536;
	auto at = [R](int cx, int cy) -> int64_t { return R->rows[cy][cx]; };
	int kept = 0;
	for (int i = 0; i < f->keypoint_count; ++i) {
		const g3_keypoint kp = f->keypoints[i];
		const int x = kp.x, y = kp.y;
		// The finite differences read one cell around the keypoint.
		if (x < 1 || y < 1 || x > R->width - 2 || y > R->height - 2)
			continue;
		const int64_t c = at(x, y);
		const int64_t dxx = at(x + 1, y) + at(x - 1, y) - 2 * c;
		const int64_t dyy = at(x, y + 1) + at(x, y - 1) - 2 * c;
		const int64_t dxy = (at(x - 1, y - 1) + at(x + 1, y + 1) - at(x - 1, y + 1) - at(x + 1, y - 1) + 2) / 4;
		// G is minus the Hessian determinant of the response, so the Newton offset from grad and
		// Hessian is (U/G, V/G) pixels.
		const int64_t G = dxy * dxy - dxx * dyy;
		if (G == 0)
			continue;
		const int64_t dx = (at(x + 1, y) - at(x - 1, y) + 1) / 2;
		const int64_t dy = (at(x, y + 1) - at(x, y - 1) + 1) / 2;
		const int64_t U = dyy * dx - dxy * dy;
		const int64_t V = dxx * dy - dxy * dx;
		// Rejects offsets larger than one pixel in either direction.
		if (std::llabs(U) > std::llabs(G) || std::llabs(V) > std::llabs(G))
			continue;
		// Dividing by G >> 16 yields the offset directly in 16.16; for example U = G/2 gives
		// 32768, half a pixel. When g is 0 (0 <= G < 65536) the offset is taken as 0.
		const int64_t g = G >> 16;
		const int64_t X = int64_t(x) * 65536 + (g ? (U + g / 2) / g : 0);
		const int64_t Y = int64_t(y) * 65536 + (g ? (V + g / 2) / g : 0);
		// Only the right and lower limits are tested.
		if (X >= xLimit || Y >= yLimit)
			continue;
		// kept never exceeds i, so compacting in place overwrites only entries already read.
		g3_keypoint &out = f->keypoints[kept];
		out = kp;
		out.angle = 0;
		fine_x[kept] = static_cast<int32_t>(X);
		fine_y[kept] = static_cast<int32_t>(Y);
		++kept;
	}
	f->keypoint_count = kept;
	return kept;
}

} // extern "C"

namespace {

struct Orientation {
	int shift, bins, window, step;
};

Orientation orientationSettings(const g3_option *opt)
{
	const int code = std::abs(opt->opt_orientation_code);
	Orientation o{};
	// shift is floor(log2) of the last decimal digit, e.g. code 325: digit 5 gives shift 2, 90
	// bins of 4 degrees, and T = 32 gives a window of 8 bins.
	for (int v = code % 10; v > 1; v >>= 1)
		++o.shift;
	o.bins = 360 >> o.shift;
	const int T = code / 10 ? code / 10 : 64;
	// A window wider than the circle or empty is not a valid setting.
	o.window = std::clamp(T >> o.shift, 1, o.bins);
	o.step = opt->opt_patch_radius >= 7 ? 2 : 1;
	return o;
}

void describe(g3_keypoint *kp, const g3_extract_info *info, int32_t X, int32_t Y, const g3_option *opt)
{
	if (opt->opt_ml_descriptor == 1)
		get_feature_data_ML(kp, info, X, Y, opt);
	else
		get_feature_data(kp, info, X, Y, opt);
}

// Further orientations of keypoint i at dedup/1024 of the main window's
// strength, each appended as a keypoint of its own until the feature holds
// limit keypoints.
void secondaryOrientations(g3_feature *f, int i, int main, g3_orientation_window *windows, const Orientation &o,
			   const g3_extract_info *info, int32_t X, int32_t Y, int limit, const g3_option *opt)
{
	// The threshold is fixed from the main window before any zeroing; dedup 512 asks for half the
	// main strength.
	const int64_t t = (int64_t(opt->opt_dedup_pairs) * windows[main].m) >> 10;
	int F = main;
	// Must run straight after compute_feature_angle filled windows for this keypoint, since it
	// consumes them.
	while (f->keypoint_count < limit) {
		// Zeroes the bins within one window width of the last chosen direction, wrapping around
		// the circle, so the next pick lies elsewhere.
		for (int d = -o.window; d <= o.window; ++d)
			windows[((F + d) % o.bins + o.bins) % o.bins].m = 0;
		// A window of no strength has no direction, whatever the threshold.
		int best = -1;
		for (int w = 0; w < o.bins; ++w)
			if (windows[w].m >= t && windows[w].m > 0 && (best < 0 || windows[w].m >= windows[best].m))
				best = w;
		if (best < 0)
			return;
		F = best;
		g3_keypoint &extra = f->keypoints[f->keypoint_count++];
		extra = f->keypoints[i];
		// The copy keeps keypoint i's position and kind but gets a fresh descriptor for its own
		// angle.
		std::memset(extra.descriptor, 0, sizeof extra.descriptor);
		extra.angle = static_cast<int16_t>(atan2Wide(windows[F].sy, windows[F].sx));
		describe(&extra, info, X, Y, opt);
	}
}

} // namespace

extern "C" {

g3_extract_context *alloc_extract(const g3_option *)
{
	return static_cast<g3_extract_context *>(KSAlloc(sizeof(g3_extract_context)));
}

void free_extract(g3_extract_context *ctx)
{
	if (!ctx)
		return;
	freeMatrix(ctx->gx);
	freeMatrix(ctx->gy);
	freeMatrix(ctx->smoothed);
	freeWork(ctx);
	// kind_map is already null after a completed feature_detection; resampled is not freed here
	// because the context does not own it.
	G3FreeImage(ctx->kind_map);
	KSFree(ctx);
}

int compute_feature_angle(int x, int y, int32_t *angle, const g3_extract_context *ctx, int step,
			  g3_orientation_window *windows, int least_strength, int64_t *hist, int bins, int window,
			  int shift)
{
	// Set first so that every failure path leaves *angle at -1.
	if (angle)
		*angle = -1;
	if (!angle || !ctx || !ctx->gx || !ctx->gy || !hist || bins < 1 || window < 1 || window > bins || shift < 0 ||
	    shift > 8)
		return -1;
	const int w = std::min({ ctx->width, ctx->gx->width, ctx->gy->width });
	const int h = std::min({ ctx->height, ctx->gx->height, ctx->gy->height });
	const int span = bins + window;
	int64_t *HX = hist, *HY = hist + span;
	std::fill(hist, hist + 2 * span, 0);
	for (int j = -5; j <= 5; ++j)
		for (int i = -5; i <= 5; ++i) {
			// The 11 x 11 grid is centred on (x, y) with samples step pixels apart; samples
			// outside the image are skipped, not clamped.
			const int64_t px = x + int64_t(step) * i, py = y + int64_t(step) * j;
			if (px < 0 || py < 0 || px >= w || py >= h)
				continue;
			const int64_t weight = GAUSS25_1D_2e14[j + 5][i + 5];
			const int64_t wx = weight * ctx->gx->rows[py][px], wy = weight * ctx->gy->rows[py][px];
			if (!wx && !wy)
				continue;
			// With shift 2, a direction of 359 degrees falls in bin 89; the modulo keeps any
			// larger value inside the histogram.
			const int bin = (atan2Wide(wy, wx) >> shift) % bins;
			HX[bin] += wx;
			HY[bin] += wy;
		}
	// The first window bins are copied after the last bin so that windows wrapping past 360
	// degrees can be summed without index wrapping.
	for (int i = 0; i < window; ++i) {
		HX[bins + i] = HX[i];
		HY[bins + i] = HY[i];
	}
	int best = -1;
	int64_t bestM = 0, bestX = 0, bestY = 0;
	for (int i = 0; i < bins; ++i) {
		int64_t sx = 0, sy = 0;
		for (int k = 0; k < window; ++k) {
			sx += HX[i + k];
			sy += HY[i + k];
		}
		// Strength is computed from sums scaled down by 8192 with rounding, keeping the squares
		// small.
		const int64_t qx = roundDiv8192(sx), qy = roundDiv8192(sy);
		const int64_t m = qx * qx + qy * qy;
		if (windows)
			windows[i] = g3_orientation_window{ sx, sy, m };
		// The strict comparison keeps the first window among equals; when every strength is 0 no
		// window is chosen.
		if (m > bestM) {
			best = i;
			bestM = m;
			bestX = sx;
			bestY = sy;
		}
	}
	if (best < 0)
		return -1;
	const int64_t L = least_strength;
	// A window weaker than least_strength squared, or with zero sums, still returns its index but
	// leaves the angle at -1; least_strength 0 turns off the strength test.
	if ((L != 0 && L * L > bestM) || (bestX == 0 && bestY == 0))
		return best;
	*angle = atan2Wide(bestY, bestX);
	return best;
}

g3_feature *feature_detection(g3_extract_context *ctx, const g3_option *opt)
{
	// Sizes are limited to 65535 because they are stored as uint16_t in the descriptor info below.
	if (!ctx || !opt || !ctx->smoothed || !ctx->kind_map || !ctx->kind_map[0] || ctx->width < 1 || ctx->height < 1 ||
	    ctx->width > 65535 || ctx->height > 65535 || ctx->smoothed->width != ctx->width ||
	    ctx->smoothed->height != ctx->height)
		return nullptr;
	// Releases anything left from an earlier run on this context before allocating anew.
	freeMatrix(ctx->gx);
	freeMatrix(ctx->gy);
	freeWork(ctx);
	const int lo = derivatives(ctx, opt);
	if (lo < 0) {
		freeMatrix(ctx->gx);
		freeMatrix(ctx->gy);
		freeWork(ctx);
		return nullptr;
	}
	responseAndKind(ctx, lo);

	// The scan reads one cell around each position.
	const int border = std::max(opt->opt_border, 1);
	const int capacity = std::clamp(opt->opt_max_candidates, 0, G3_MAX_KEYPOINTS);
	// At least one element is allocated; with capacity 0 the scan returns no candidates.
	Block<g3_keypoint_candidate> list(size_t(std::max(capacity, 1)));
	if (!list.p) {
		freeWork(ctx);
		return nullptr;
	}
	const int n = g3_scan_candidates(ctx->response, ctx->kind_map, border, opt->opt_response_threshold,
					 opt->opt_candidate_spacing, list.p, capacity);
	// The kind map is consumed here, so a second detection on this context fails validation until
	// a new kind map is set.
	G3FreeImage(ctx->kind_map);
	ctx->kind_map = nullptr;

	// Three times the candidates leaves room for the secondary orientations, which stop at twice
	// the kept count.
	g3_feature *f = g3_alloc_features(opt->opt_dedup_pairs ? 3 * n : n);
	if (!f) {
		freeWork(ctx);
		return nullptr;
	}
	for (int i = 0; i < n; ++i) {
		g3_keypoint &kp = f->keypoints[i];
		kp.x = list.p[i].x;
		kp.y = list.p[i].y;
		// Responses above 8191 are stored as 8191.
		kp.response = std::min(list.p[i].response, kMaxKeypointResponse);
		kp.kind = list.p[i].kind;
	}
	f->keypoint_count = n;
	if (n == 0) {
		freeWork(ctx);
		return f;
	}

	ctx->fine_x = static_cast<int32_t *>(KSCAlloc(size_t(n), sizeof(int32_t)));
	ctx->fine_y = static_cast<int32_t *>(KSCAlloc(size_t(n), sizeof(int32_t)));
	const Orientation o = orientationSettings(opt);
	Block<int64_t> hist(size_t(2 * (o.bins + o.window)));
	Block<g3_orientation_window> windows(size_t(o.bins));
	g3_extract_info info{ ctx->smoothed, ctx->gx, ctx->gy, ctx->resampled,
			      static_cast<uint16_t>(ctx->width), static_cast<uint16_t>(ctx->height), nullptr };
	if (opt->opt_ml_descriptor == 1)
		info.ml_state = MLdescriptor_init();
	if (!ctx->fine_x || !ctx->fine_y || !hist.p || !windows.p || (opt->opt_ml_descriptor == 1 && !info.ml_state)) {
		MLdescriptor_uninit(info.ml_state);
		freeWork(ctx);
		g3_free_features(f);
		return nullptr;
	}
	const int kept = g3_refine_keypoints(ctx->response, f, ctx->fine_x, ctx->fine_y,
					     opt->opt_patch_radius > 6 ? 10 : 5);
	freeMatrix(ctx->response);

	for (int i = 0; i < kept; ++i) {
		const int32_t X = ctx->fine_x[i], Y = ctx->fine_y[i];
		int32_t angle = -1;
		// Orientation is measured at the refined position rounded to the nearest pixel.
		const int main = compute_feature_angle((X + 32768) >> 16, (Y + 32768) >> 16, &angle, ctx, o.step,
						       windows.p, opt->opt_orientation_min_strength, hist.p, o.bins,
						       o.window, o.shift);
		g3_keypoint &kp = f->keypoints[i];
		kp.angle = static_cast<int16_t>(angle);
		// Keypoints without a direction keep angle -1 and no descriptor, and are left for
		// g3_remove_revoked_feature.
		if (angle < 0)
			continue;
		describe(&kp, &info, X, Y, opt);
		// Secondary copies are appended at indices from kept upward, beyond this loop's range, so
		// they are never re-processed.
		if (opt->opt_dedup_pairs && main >= 0)
			secondaryOrientations(f, i, main, windows.p, o, &info, X, Y, 2 * kept, opt);
	}
	MLdescriptor_uninit(info.ml_state);
	freeWork(ctx);
	g3_remove_revoked_feature(f);
	return f;
}

} // extern "C"
