/*
 * Builds a mask of image regions whose edges persist over a series of captures, and uses it to
 * revoke keypoints. spd_mask_info_init sizes a counter map and a mask for the resampled,
 * boundary-extended geometry. spd_mask_begin pads, resamples and crops each raw image set as
 * cur_image; the first result becomes the running average and later ones the current image.
 * spd_mask_finder moves a per-cell counter wherever the edges of the blend and the average agree,
 * then repaints the mask. spd_mask_end folds the current image into the average or restarts from
 * it, and the average and counters can be packed to bytes and back.
 */
#include "g3_spd.h"

#include <cstring>

#include "g3_base.h"
#include "g3_img_edge.h"
#include "g3_img_histogram.h"
#include "g3_img_normalize.h"

namespace {

constexpr int kBlock = 11;
constexpr int kEmptyMean = 238;
constexpr int kEmptyDeviation = 605;
constexpr int kEmptyPercent = 96;
constexpr int kMinBlob = 64;
constexpr int kPersistentCells = 64;
constexpr int kDefaultPercentile = 82;

// Multiplies by factor / 1024 and rounds to nearest: factor 512 and length 101 give (51712 + 512)
// >> 10 = 51. A factor of 1024 leaves lengths unchanged.
int scaled(int factor, int length)
{
	const int64_t v = int64_t(factor) * length;
	return int(v > 0 ? (v + 512) >> 10 : (v + 511) >> 10);
}

struct Extension {
	int cols; // per side, raw pixels
	int rows;
};

Extension extensionOf(const g3_option *opt)
{
	// The tens digit of the boundary code gives the columns added on each side and the units digit
	// the rows, so 32 gives 3 and 2. Codes below 1 add nothing.
	const int b = opt->opt_boundary_code;
	if (b < 1)
		return { 0, 0 };
	return { b / 10, b % 10 };
}

void freeOwnedCurrent(spd_mask_info *info)
{
	// Only an image that this code allocated is freed; a caller's image is just dropped.
	if (info->cur_owned)
		KSFree(info->cur_image);
	info->cur_image = nullptr;
	info->cur_owned = 0;
}

// Per-pixel blend of the current image into the average as the end step
// will make it: the newest image weighs (k + 1) / n.
void blend(const uint8_t *avg, const uint8_t *cur, uint8_t *out, size_t n, int count)
{
	// A count of 1 returns the average unchanged and a count of 2 an even mix. A count of 5 gives
	// k = 2 and (2 × avg + 3 × cur) / 5.
	const int c = count < 1 ? 1 : count;
	for (size_t i = 0; i < n; ++i) {
		if (c < 3) {
			out[i] = uint8_t(((c - 1) * cur[i] + avg[i]) / c);
		} else {
			const int k = c / 2;
			out[i] = uint8_t(((c - k - 1) * avg[i] + (k + 1) * cur[i]) / c);
		}
	}
}

// True when nearly every 11 x 11 block of the image is bright and flat (no
// finger); an image too small for a block is not empty.
bool processEmpty(const uint8_t *img, int w, int h)
{
	// The blocks are centred, so w = 100 gives 8 blocks across starting at x = 6. A block is empty
	// when its mean exceeds 238 and its summed absolute deviation stays under 605, which is under
	// 5 per pixel. At least 96 % of the blocks must be empty.
	const int across = (w - 5) / kBlock, down = (h - 5) / kBlock;
	if (across <= 0 || down <= 0)
		return false;
	const int ox = (w - kBlock * across) / 2, oy = (h - kBlock * down) / 2;
	int empty = 0;
	for (int by = 0; by < down; ++by)
		for (int bx = 0; bx < across; ++bx) {
			const int x0 = ox + bx * kBlock, y0 = oy + by * kBlock;
			int sum = 0;
			for (int y = y0; y < y0 + kBlock; ++y)
				for (int x = x0; x < x0 + kBlock; ++x)
					sum += img[size_t(y) * w + x];
			const int mean = sum / (kBlock * kBlock);
			int deviation = 0;
			for (int y = y0; y < y0 + kBlock; ++y)
				for (int x = x0; x < x0 + kBlock; ++x) {
					const int d = img[size_t(y) * w + x] - mean;
					deviation += d < 0 ? -d : d;
				}
			if (mean > kEmptyMean && deviation < kEmptyDeviation)
				++empty;
		}
	return empty * 100 / (across * down) >= kEmptyPercent;
}

// Binary edge map (0/255) of a w x h image over the inner region; false when
// a work image cannot be had.
bool edgeMap(const uint8_t *pixels, int w, int h, bool oneDimensional, int percentile, uint8_t *out)
{
	uint8_t **src = G3AllocByteImage(w, h);
	int16_t **edges = reinterpret_cast<int16_t **>(G3CAllocTypeImage(w, h, sizeof(int16_t)));
	uint8_t **bytes = G3CAllocByteImage(w, h);
	const bool ok = src && edges && bytes;
	if (ok) {
		std::memcpy(src[0], pixels, size_t(w) * size_t(h));
		if (oneDimensional)
			scharr_edge_detection_1d(src[0], w, h, edges);
		else
			scharr_edge_detection(src, w, h, edges);
		normalize(edges, w, h, bytes);
		// The histogram leaves out a one-pixel border, and the threshold is the value at the
		// requested percentile. On failure, out is not written.
		const g3_roi roi = { 1, w - 1, 1, h - 1 };
		int32_t histogram[G3_HISTOGRAM_BINS] = {};
		get_image_histo_roi(bytes[0], w, h, histogram, roi);
		const int threshold = get_threshold_value_histo(w - 1, h - 1, histogram, G3_HISTOGRAM_BINS, percentile);
		binarize_image_th(bytes[0], w, h, threshold, 0, 255);
		std::memcpy(out, bytes[0], size_t(w) * size_t(h));
	}
	G3FreeImage(src);
	G3FreeImage(edges);
	G3FreeImage(bytes);
	return ok;
}

void decayCounters(spd_mask_info *info)
{
	const size_t cells = size_t(info->map_width) * size_t(info->map_height);
	for (size_t i = 0; i < cells; ++i)
		if (info->counter_map[i])
			--info->counter_map[i];
}

void paintMask(spd_mask_info *info)
{
	const size_t cells = size_t(info->map_width) * size_t(info->map_height);
	for (size_t i = 0; i < cells; ++i)
		info->mask_image[0][i] = info->counter_map[i] ? 255 : 0;
}

// Little-endian 32-bit store and load for the pack format.
void putLE32(uint8_t *p, uint32_t v)
{
	for (int i = 0; i < 4; ++i)
		p[i] = uint8_t(v >> (8 * i));
}

uint32_t getLE32(const uint8_t *p)
{
	return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

} // namespace

extern "C" {

int spd_mask_info_init(spd_mask_info *info, int width, int height, const g3_option *opt)
{
	if (!info || !opt || width <= 0 || height <= 0)
		return 2;
	// Re-initialising frees the previous map and mask, and avg_image and cur_image are reset to
	// null below.
	if (info->ready) {
		KSFree(info->counter_map);
		G3FreeImage(info->mask_image);
		info->counter_map = nullptr;
		info->mask_image = nullptr;
	}
	const Extension ext = extensionOf(opt);
	// Without boundary extension the map still has the resampled size, so
	// that every prepared pixel has its cell.
	const int mw = scaled(opt->opt_resample_scale, width + 2 * ext.cols);
	const int mh = scaled(opt->opt_resample_scale, height + 2 * ext.rows);
	info->map_width = mw;
	info->map_height = mh;
	info->ready = 0;
	// Returns 2 for bad arguments, an empty map or a failed allocation. ready is set only when
	// both buffers exist.
	if (mw <= 0 || mh <= 0)
		return 2;
	info->counter_map = static_cast<uint8_t *>(KSCAlloc(size_t(mw), size_t(mh)));
	info->mask_image = G3CAllocByteImage(mw, mh);
	if (!info->counter_map || !info->mask_image) {
		KSFree(info->counter_map);
		G3FreeImage(info->mask_image);
		info->counter_map = nullptr;
		info->mask_image = nullptr;
		return 2;
	}
	info->avg_image = nullptr;
	info->cur_image = nullptr;
	info->cur_owned = 0;
	info->width = width;
	info->height = height;
	// The borders are the extension measured in map cells, and are used to place prepared pixels
	// on the map.
	info->border_cols = scaled(opt->opt_resample_scale, ext.cols);
	info->border_rows = scaled(opt->opt_resample_scale, ext.rows);
	info->ready = 1;
	return 0;
}

void spd_mask_info_uninit(spd_mask_info *info)
{
	if (!info || !info->ready)
		return;
	KSFree(info->avg_image);
	freeOwnedCurrent(info);
	KSFree(info->counter_map);
	G3FreeImage(info->mask_image);
	info->avg_image = nullptr;
	info->counter_map = nullptr;
	info->mask_image = nullptr;
	info->ready = 0;
}

int spd_mask_begin(spd_mask_info *info, const g3_option *opt)
{
	// Returns 1 when there is no raw current image or the raw size does not fit the map, and 2
	// when an allocation fails.
	if (!info || !info->ready || !info->cur_image || !opt)
		return 1;
	const int w = info->width, h = info->height;
	if (w <= 0 || h <= 0)
		return 1;
	const Extension ext = extensionOf(opt);
	// Take width 100, 3 extension columns and factor 512: the extended width is 106, the resampled
	// width 53, the border 2 and the prepared width 49.
	const int ew = w + 2 * ext.cols, eh = h + 2 * ext.rows;
	const int g = scaled(opt->opt_resample_scale, ew), gh = scaled(opt->opt_resample_scale, eh);
	const int bc = scaled(opt->opt_resample_scale, ext.cols), br = scaled(opt->opt_resample_scale, ext.rows);
	const int iw = g - 2 * bc, ih = gh - 2 * br;
	// The map was sized for one raw geometry; another cannot be placed on it.
	if (g != info->map_width || gh != info->map_height || iw <= 0 || ih <= 0)
		return 1;

	// The raw image sits inside a zero-filled frame with ext.cols columns and ext.rows rows on
	// each side, and is then resampled to the map size.
	uint8_t *extended = static_cast<uint8_t *>(KSCAlloc(size_t(ew), size_t(eh)));
	if (!extended)
		return 2;
	for (int y = 0; y < h; ++y)
		std::memcpy(extended + size_t(y + ext.rows) * ew + ext.cols, info->cur_image + size_t(y) * w, size_t(w));
	uint8_t **resampled = resample_image(extended, ew, eh, g, gh);
	KSFree(extended);
	if (!resampled)
		return 2;
	uint8_t *prepared = static_cast<uint8_t *>(KSCAlloc(size_t(iw), size_t(ih)));
	if (!prepared) {
		G3FreeImage(resampled);
		return 2;
	}
	for (int y = 0; y < ih; ++y)
		std::memcpy(prepared + size_t(y) * iw, resampled[0] + size_t(y + br) * g + bc, size_t(iw));
	G3FreeImage(resampled);

	// With a boundary code set, the outermost prepared rows and columns are copied from their
	// inner neighbours on each axis that had a border cut away.
	if (opt->opt_boundary_code != 0) {
		if (br > 0 && ih >= 2) {
			std::memcpy(prepared, prepared + iw, size_t(iw));
			std::memcpy(prepared + size_t(ih - 1) * iw, prepared + size_t(ih - 2) * iw, size_t(iw));
		}
		if (bc > 0 && iw >= 2)
			for (int y = 0; y < ih; ++y) {
				uint8_t *row = prepared + size_t(y) * iw;
				row[0] = row[1];
				row[iw - 1] = row[iw - 2];
			}
	}
	// width and height now hold the prepared size, which spd_mask_finder and spd_mask_end use.
	info->border_cols = bc;
	info->border_rows = br;
	info->width = iw;
	info->height = ih;
	// image_count rises by one per prepared image, up to SPD_MAX_IMAGES.
	if (info->image_count <= SPD_MAX_IMAGES - 1)
		++info->image_count;
	freeOwnedCurrent(info);
	// The first prepared image becomes the average. Later ones become an owned current image that
	// replaces the raw one.
	if (!info->avg_image) {
		info->avg_image = prepared;
	} else {
		info->cur_image = prepared;
		info->cur_owned = 1;
	}
	return 0;
}

int spd_mask_finder(spd_mask_info *info, const g3_option *opt)
{
	if (!info || !info->ready || !info->avg_image)
		return 1;
	// Returns 1 without state or an average, and 2 on a failed allocation. It returns 0 when there
	// is nothing to compare, or for an empty frame, where the counters only decay.
	if (!info->cur_image)
		return 0;
	const int w = info->width, h = info->height;
	const size_t n = size_t(w) * size_t(h);
	if (processEmpty(info->cur_image, w, h)) {
		decayCounters(info);
		return 0;
	}
	uint8_t *mixed = static_cast<uint8_t *>(KSAlloc(n));
	uint8_t *both = static_cast<uint8_t *>(KSAlloc(n));
	uint8_t *avgEdges = static_cast<uint8_t *>(KSAlloc(n));
	uint8_t *grown = static_cast<uint8_t *>(KSAlloc(n));
	int rc = 2;
	// opt_tuning_a is the edge percentile, and 82 is used when there are no options.
	const int percentile = opt ? opt->opt_tuning_a : kDefaultPercentile;
	if (mixed && both && avgEdges && grown) {
		blend(info->avg_image, info->cur_image, mixed, n, info->image_count);
		// Edges of the blend are kept only where the average's one-dimensional edges agree. The
		// result goes through the blob filter with 64 and is dilated twice.
		if (edgeMap(mixed, w, h, false, percentile, both) &&
		    edgeMap(info->avg_image, w, h, true, percentile, avgEdges)) {
			for (size_t i = 0; i < n; ++i)
				both[i] = (both[i] && avgEdges[i]) ? 255 : 0;
			blob_img_filter(both, w, h, kMinBlob, 0);
			dilated_3x3(both, grown, w, h, 128);
			dilated_3x3(grown, both, w, h, 128);
			for (int y = 0; y < h; ++y)
				for (int x = 0; x < w; ++x) {
					// Prepared pixel (x, y) sits at map cell (x + border_cols, y + border_rows).
					// Edge cells count up to SPD_MAX_COUNTER, and all others count down to 0.
					const int cx = info->border_cols + x, cy = info->border_rows + y;
					if (cx < 0 || cy < 0 || cx >= info->map_width || cy >= info->map_height)
						continue;
					uint8_t &c = info->counter_map[size_t(cy) * info->map_width + cx];
					if (both[size_t(y) * w + x]) {
						if (c < SPD_MAX_COUNTER)
							++c;
					} else if (c) {
						--c;
					}
				}
			paintMask(info);
			rc = 0;
		}
	}
	KSFree(mixed);
	KSFree(both);
	KSFree(avgEdges);
	KSFree(grown);
	return rc;
}

void spd_mask_end(spd_mask_info *info)
{
	if (!info || !info->ready || !info->cur_image || !info->avg_image)
		return;
	const size_t cells = size_t(info->map_width) * size_t(info->map_height);
	size_t persistent = 0;
	for (size_t i = 0; i < cells; ++i)
		persistent += info->counter_map[i] != 0;
	// With more than 64 nonzero counters, the current image is blended into the average with
	// blend's weights, and the owned current image is then freed.
	if (persistent > kPersistentCells) {
		const size_t n = size_t(info->width) * size_t(info->height);
		const int c = info->image_count < 1 ? 1 : info->image_count;
		for (size_t i = 0; i < n; ++i) {
			const int a = info->avg_image[i], u = info->cur_image[i];
			if (c > 2) {
				const int k = c / 2 + 1;
				info->avg_image[i] = uint8_t(((c - k) * a + k * u) / c);
			} else {
				info->avg_image[i] = uint8_t(((c - 1) * u + a) / c);
			}
		}
		freeOwnedCurrent(info);
		return;
	}
	// Too little persists: the average restarts from the newest image.
	KSFree(info->avg_image);
	// Ownership of the current image moves to avg_image.
	info->avg_image = info->cur_image;
	info->cur_image = nullptr;
	info->cur_owned = 0;
	info->image_count = 1;
}

int pack_spd_mask_info(const spd_mask_info *info, uint8_t **out, int *length)
{
	// Returns 3 without a length pointer. A record that is not ready packs to one byte.
	if (!length)
		return 3;
	if (!info || !info->ready) {
		*length = 1;
		if (out) {
			*out = static_cast<uint8_t *>(KSAlloc(1));
			if (!*out)
				return 2;
		}
		return 0;
	}
	// Byte 0 is 1 and byte 1 the image count, then bytes 2 to 5 hold the average's length in
	// little-endian, then the average itself. Counters follow two per byte, with the even cell in
	// the high nibble and only the low 4 bits kept. For example, 5 cells need 3 bytes.
	const size_t l = info->avg_image ? size_t(info->width) * size_t(info->height) : 0;
	const size_t m = size_t(info->map_width) * size_t(info->map_height);
	const size_t total = 6 + l + (m + 1) / 2;
	*length = int(total);
	// With out null, only the length is reported.
	if (!out)
		return 0;
	uint8_t *buf = static_cast<uint8_t *>(KSAlloc(total));
	if (!buf)
		return 2;
	buf[0] = 1;
	buf[1] = uint8_t(info->image_count);
	putLE32(buf + 2, uint32_t(l));
	if (l)
		std::memcpy(buf + 6, info->avg_image, l);
	uint8_t *nibbles = buf + 6 + l;
	for (size_t i = 0; i < m; ++i) {
		const uint8_t c = uint8_t(info->counter_map[i] & 0x0F);
		nibbles[i / 2] |= (i % 2 == 0) ? uint8_t(c << 4) : c;
	}
	*out = buf;
	return 0;
}

int unpack_spd_mask_info(const uint8_t *packed, int length, spd_mask_info *info)
{
	if (!packed || !info || !info->ready || length < 1)
		return 3;
	// A leading 0 loads nothing and succeeds.
	if (packed[0] == 0)
		return 0;
	if (length < 6)
		return 3;
	const uint32_t l = getLE32(packed + 2);
	const size_t m = size_t(info->map_width) * size_t(info->map_height);
	// The store holds one prepared geometry: the map less its borders.
	const int iw = info->map_width - 2 * info->border_cols, ih = info->map_height - 2 * info->border_rows;
	const size_t expected = iw > 0 && ih > 0 ? size_t(iw) * size_t(ih) : 0;
	// Returns 3 when the average's length is neither 0 nor the prepared size, or when the buffer
	// is too short for the average and the counters.
	if ((l != 0 && l != expected) || size_t(length) < 6 + size_t(l) + (m + 1) / 2)
		return 3;
	if (l) {
		if (!info->avg_image) {
			info->avg_image = static_cast<uint8_t *>(KSAlloc(l));
			if (!info->avg_image)
				return 2;
		}
		std::memcpy(info->avg_image, packed + 6, l);
		info->width = iw;
		info->height = ih;
	}
	const int count = packed[1];
	// The image count and each counter are capped at their maxima.
	info->image_count = count > SPD_MAX_IMAGES ? SPD_MAX_IMAGES : count;
	const uint8_t *nibbles = packed + 6 + l;
	for (size_t i = 0; i < m; ++i) {
		const uint8_t c = (i % 2 == 0) ? uint8_t(nibbles[i / 2] >> 4) : uint8_t(nibbles[i / 2] & 0x0F);
		info->counter_map[i] = c > SPD_MAX_COUNTER ? SPD_MAX_COUNTER : c;
	}
	return 0;
}

int g3_revoke_features_by_spd_mask(uint8_t *const *mask, int width, int height, g3_feature *f)
{
	if (!mask || !f || f->keypoint_count <= 0 || !f->keypoints)
		return 0;
	// Only keypoints within both the count and the capacity are checked, and those outside the
	// mask's width and height are skipped.
	const int n = f->keypoint_count < f->capacity ? f->keypoint_count : f->capacity;
	int revoked = 0;
	for (int i = 0; i < n; ++i) {
		g3_keypoint &k = f->keypoints[i];
		if (k.x < 0 || k.y < 0 || k.x >= width || k.y >= height)
			continue;
		if (mask[k.y][k.x]) {
			// A keypoint on a set mask pixel is revoked with angle -1, which the scoring code
			// skips.
			k.angle = -1;
			++revoked;
		}
	}
	// Returns the revoked share of all keypoints in whole percent, so 7 of 40 gives 17.
	return revoked * 100 / f->keypoint_count;
}

} // extern "C"
