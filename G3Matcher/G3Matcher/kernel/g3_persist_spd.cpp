/*
 * Tracks pixels that keep showing strong edges across successive frames so that keypoints lying on
 * them can be revoked. g3_spd_info_init sizes a byte counter map to the boundary-extended,
 * resampled image. Each g3_spd_begin takes over the raw frame left in cur_image, pads it by edge
 * replication, resamples it and crops the centre to the resampled raw size. The first prepared
 * frame becomes the running average and later ones the current frame. g3_spd_finder must run
 * before g3_spd_end, which folds the current frame into the average; g3_spd_revoke then marks
 * keypoints on saturated cells.
 */
#include "g3_persist.h"

#include <cstring>

#include "g3_base.h"
#include "g3_img_edge.h"
#include "g3_img_histogram.h"
#include "g3_img_normalize.h"

namespace {

// Counters saturate here, so however long a run of hits, a cell drops back to zero after at most
// four misses.
constexpr int kCounterCeiling = 4;
// frame_count stops at 3, so from the third frame on blend weighs the average 2:1 against each new
// frame.
constexpr int kFrameLimit = 3;
constexpr int kMinBlob = 64;

// opt_resample_scale is in 1/1024 units and halves round up: v = 101 with scale 512 gives (51712 +
// 511 + 1) >> 10 = 51.
int resampled(int v, const g3_option *opt)
{
	const int64_t s = int64_t(v) * opt->opt_resample_scale;
	return int((s + 511 + (s > 0)) >> 10);
}

// Size of the prepared images: the raw size resampled.
void preparedSize(const g3_spd_info *state, const g3_option *opt, int *w, int *h)
{
	*w = resampled(state->width, opt);
	*h = resampled(state->height, opt);
}

// Owns a G3 image and frees it on scope exit, so every early return releases its buffers; release
// hands ownership to the caller.
struct Image {
	uint8_t **p = nullptr;
	explicit Image(uint8_t **image) : p(image) {}
	Image(const Image &) = delete;
	Image &operator=(const Image &) = delete;
	~Image() { G3FreeImage(p); }
	uint8_t **release()
	{
		uint8_t **out = p;
		p = nullptr;
		return out;
	}
};

// Blend ((n - 1) x avg + cur) / n into out.
void blend(const g3_spd_info *state, uint8_t *out, size_t pixels)
{
	// Example with n = 3: avg 90 and cur 120 give (180 + 120) / 3 = 100, truncated. Both images
	// are read as one run of pixels from row 0.
	const int n = state->frame_count ? state->frame_count : 1;
	const uint8_t *avg = state->avg_image[0];
	const uint8_t *cur = state->cur_image[0];
	for (size_t i = 0; i < pixels; ++i)
		out[i] = uint8_t(((n - 1) * avg[i] + cur[i]) / n);
}

// Two-level map of the strongest edges: Scharr magnitude stretched to
// bytes, cut at the configured percentile of the inner pixels.
bool strongEdges(uint8_t **image, int w, int h, int percentile, uint8_t **out)
{
	int16_t **edges = reinterpret_cast<int16_t **>(G3CAllocTypeImage(w, h, int(sizeof(int16_t))));
	if (!edges)
		return false;
	scharr_edge_detection(image, w, h, edges);
	normalize(edges, w, h, out);
	G3FreeImage(edges);
	int32_t histogram[G3_HISTOGRAM_BINS] = {};
	// The one-pixel frame is left out, and the percentile is taken over the (w - 2) x (h - 2)
	// inner pixels to match.
	const g3_roi inner{ 1, w - 2, 1, h - 2 };
	get_image_histo_roi(out[0], w, h, histogram, inner);
	const int threshold = get_threshold_value_histo(w - 2, h - 2, histogram, G3_HISTOGRAM_BINS, percentile);
	binarize_image_th(out[0], w, h, threshold, 0, 255);
	return true;
}

} // namespace

extern "C" {

void calc_extend_width_height(int width, int height, int *w, int *h, const g3_option *opt)
{
	// The tens digit of opt_boundary_code is the horizontal border and the units digit the
	// vertical one, each added on both sides: code 23 turns 100 x 80 into 104 x 86.
	if (!w || !h || !opt)
		return;
	*w = width + 2 * (opt->opt_boundary_code / 10);
	*h = height + 2 * (opt->opt_boundary_code % 10);
}

void calc_resample_width_height(int width, int height, int *w, int *h, const g3_option *opt)
{
	if (!w || !h || !opt)
		return;
	*w = resampled(width, opt);
	*h = resampled(height, opt);
}

int g3_spd_info_init(g3_spd_info *state, int width, int height, const g3_option *opt)
{
	if (!state || !opt || width < 1 || height < 1 || width > 4096 || height > 4096 || opt->opt_boundary_code < 0 ||
	    opt->opt_resample_scale < 1 || opt->opt_resample_scale > 8192)
		return -1002;
	// The old map is dropped and ready cleared before anything can fail, so a failed size check or
	// allocation leaves a state that every call checking ready refuses.
	G3FreeImage(state->counter_map);
	state->counter_map = nullptr;
	state->ready = 0;
	int ew = 0, eh = 0, rw = 0, rh = 0;
	calc_extend_width_height(width, height, &ew, &eh, opt);
	calc_resample_width_height(ew, eh, &rw, &rh, opt);
	if (rw < 3 || rh < 3)
		return -1002;
	state->counter_map = G3CAllocByteImage(rw, rh);
	if (!state->counter_map)
		return -1000;
	state->map_width = rw;
	state->map_height = rh;
	state->width = width;
	state->height = height;
	state->revoked_percent = 0;
	state->ready = 1;
	return 0;
}

void g3_spd_info_uninit(g3_spd_info *state)
{
	if (!state)
		return;
	G3FreeImage(state->avg_image);
	G3FreeImage(state->cur_image);
	G3FreeImage(state->counter_map);
	state->avg_image = state->cur_image = state->counter_map = nullptr;
	state->frame_count = 0;
	state->ready = 0;
	state->revoked_percent = 0;
}

int g3_spd_begin(g3_spd_info *state, const g3_option *opt)
{
	// The caller leaves the raw width x height frame in cur_image before each call.
	if (!state || !opt || !state->ready || !state->cur_image)
		return -1002;
	// The raw image is taken over whatever happens.
	Image raw(state->cur_image);
	state->cur_image = nullptr;
	const int w = state->width, h = state->height;
	const int bx = opt->opt_boundary_code / 10, by = opt->opt_boundary_code % 10;
	int ew = 0, eh = 0, rw = 0, rh = 0, cw = 0, ch = 0;
	calc_extend_width_height(w, h, &ew, &eh, opt);
	calc_resample_width_height(ew, eh, &rw, &rh, opt);
	preparedSize(state, opt, &cw, &ch);
	// Refused when opt no longer gives the map size fixed at init, or when the crop would not fit
	// inside the resampled canvas.
	if (rw != state->map_width || rh != state->map_height || cw > rw || ch > rh || cw < 1 || ch < 1)
		return -1002;

	// Centre the raw pixels in the extended canvas; the added border copies
	// the nearest raw pixel.
	Image canvas(G3AllocByteImage(ew, eh));
	if (!canvas.p)
		return -1000;
	for (int y = 0; y < eh; ++y) {
		const int sy = y - by < 0 ? 0 : (y - by >= h ? h - 1 : y - by);
		for (int x = 0; x < ew; ++x) {
			const int sx = x - bx < 0 ? 0 : (x - bx >= w ? w - 1 : x - bx);
			canvas.p[0][size_t(y) * ew + x] = raw.p[0][size_t(sy) * w + sx];
		}
	}
	Image big(resample_image(canvas.p[0], ew, eh, rw, rh));
	if (!big.p)
		return -1000;
	// A new raw size starts the averaging afresh.
	if (state->avg_image && (cw != state->image_width || ch != state->image_height)) {
		G3FreeImage(state->avg_image);
		state->avg_image = nullptr;
		state->frame_count = 0;
	}
	state->image_width = cw;
	state->image_height = ch;
	// Centred crop: raw 100 x 100 with code 22 and scale 1024 gives a 104 x 104 canvas, cw = 100
	// and crop offsets of 2; add_to_spd_map uses these offsets to place mask pixels in map space.
	state->crop_x = (rw - cw) / 2;
	state->crop_y = (rh - ch) / 2;
	Image prepared(G3AllocByteImage(cw, ch));
	if (!prepared.p)
		return -1000;
	for (int y = 0; y < ch; ++y)
		std::memcpy(prepared.p[y], big.p[y + state->crop_y] + state->crop_x, size_t(cw));

	if (state->frame_count < kFrameLimit)
		++state->frame_count;
	// cur_image was cleared above, so storing the new frame there overwrites nothing.
	if (!state->avg_image)
		state->avg_image = prepared.release();
	else
		state->cur_image = prepared.release();
	return 0;
}

int g3_spd_end(g3_spd_info *state)
{
	if (!state || !state->ready)
		return -1002;
	if (!state->avg_image || !state->cur_image)
		return 0;
	blend(state, state->avg_image[0], size_t(state->image_width) * size_t(state->image_height));
	G3FreeImage(state->cur_image);
	state->cur_image = nullptr;
	return 0;
}

int g3_spd_finder(g3_spd_info *state, const g3_option *opt)
{
	// 0 means there is nothing to compare yet, -1 an allocation failure, 1 an update of the
	// counter map.
	if (!state || !opt || !state->ready || !state->avg_image || !state->cur_image)
		return 0;
	const int w = state->image_width, h = state->image_height;
	if (w < 3 || h < 3)
		return 0;
	const size_t pixels = size_t(w) * size_t(h);
	Image blended(G3AllocByteImage(w, h));
	Image current(G3AllocByteImage(w, h));
	Image average(G3AllocByteImage(w, h));
	Image result(G3AllocByteImage(w, h));
	if (!blended.p || !current.p || !average.p || !result.p)
		return -1;
	// Edges of the average with the new frame folded in are compared with edges of the old
	// average; only pixels strong in both count as hits.
	blend(state, blended.p[0], pixels);
	if (!strongEdges(blended.p, w, h, opt->opt_tuning_a, current.p) ||
	    !strongEdges(state->avg_image, w, h, opt->opt_tuning_a, average.p))
		return -1;
	for (size_t i = 0; i < pixels; ++i)
		result.p[0][i] = (current.p[0][i] && average.p[0][i]) ? 255 : 0;
	blob_img_filter(result.p[0], w, h, kMinBlob, 0);
	dilated_3x3(result.p[0], current.p[0], w, h, 128);
	dilated_3x3(current.p[0], result.p[0], w, h, 128);
	add_to_spd_map(state, result.p, w, h);
	return 1;
}

void add_to_spd_map(g3_spd_info *state, uint8_t *const *mask, int width, int height)
{
	if (!state || !mask || !state->counter_map || width < 1 || height < 1)
		return;
	for (int y = 0; y < height; ++y) {
		const int64_t my = int64_t(y) + state->crop_y;
		if (my < 0 || my >= state->map_height)
			continue;
		for (int x = 0; x < width; ++x) {
			const int64_t mx = int64_t(x) + state->crop_x;
			if (mx < 0 || mx >= state->map_width)
				continue;
			uint8_t &counter = state->counter_map[my][mx];
			// Hits add one and misses take one away; hit, hit, miss leaves 1.
			if (mask[0][size_t(y) * width + x]) {
				if (counter < kCounterCeiling)
					++counter;
			} else if (counter > 0) {
				--counter;
			}
		}
	}
}

int g3_spd_revoke(g3_spd_info *state, g3_feature *feature, const g3_option *opt)
{
	if (!state || !feature || !opt || !state->ready || !state->counter_map || feature->keypoint_count < 0 ||
	    feature->keypoint_count > feature->capacity)
		return -1002;
	int revoked = 0;
	for (int i = 0; i < feature->keypoint_count; ++i) {
		g3_keypoint &k = feature->keypoints[i];
		if (k.x < 0 || k.y < 0 || k.x >= state->map_width || k.y >= state->map_height)
			continue;
		if (state->counter_map[k.y][k.x] >= opt->opt_fix_pattern_param) {
			// An angle of -1 marks a revoked keypoint; g3_rotate_feature_new10 leaves negative
			// angles untouched.
			k.angle = -1;
			++revoked;
		}
	}
	// Integer percentage, truncated: 3 of 40 keypoints gives 7.
	state->revoked_percent = feature->keypoint_count ? revoked * 100 / feature->keypoint_count : 0;
	return 0;
}

} // extern "C"
