// Keypoint detection: Hessian-determinant maxima, thinned, refined to
// sub-pixel positions, oriented by a gradient-direction histogram and
// described.
#ifndef G3_KEYPOINT_H
#define G3_KEYPOINT_H

#include <stdint.h>

#include "g3_feature.h"
#include "g3_matrix.h"
#include "g3_option.h"

#ifdef __cplusplus
extern "C" {
#endif

// The working record of one extraction (zero-filled by alloc_extract).
typedef struct g3_extract_context {
	g3_matrix *gx;
	g3_matrix *gy;
	g3_matrix *gxx;
	g3_matrix *gxy;
	g3_matrix *gyy;
	g3_matrix *smoothed; // 0..8192, set by the pipeline
	g3_matrix *response;
	uint8_t **kind_map; // 255 = excluded; consumed by feature_detection
	uint8_t **resampled; // learned descriptors only; not owned
	int32_t width;
	int32_t height;
	int32_t *fine_x; // 16.16, one per keypoint
	int32_t *fine_y;
} g3_extract_context;

// Sums of one orientation window and its strength.
typedef struct g3_orientation_window {
	int64_t sx;
	int64_t sy;
	int64_t m;
} g3_orientation_window;

// One entry of the candidate list.
typedef struct g3_keypoint_candidate {
	int32_t x;
	int32_t y;
	int32_t response;
	uint8_t kind;
} g3_keypoint_candidate;

// The 11 x 11 sample weights of the orientation histogram (2^14).
extern const int32_t GAUSS25_1D_2e14[11][11];

g3_extract_context *alloc_extract(const g3_option *opt);
void free_extract(g3_extract_context *ctx);
// A new feature (width, height and byte fields left to the caller), or
// null when out of memory or the context lacks its inputs.
g3_feature *feature_detection(g3_extract_context *ctx, const g3_option *opt);
// Orientation at whole pixel (x, y): samples every step pixels, histogram of
// bins entries of 2^shift degrees, windows of window bins; hist holds at
// least 2 x (bins + window) entries, windows (optional) bins records.
// Returns the strongest window's index or -1; *angle gets 0..359 or -1.
int compute_feature_angle(int x, int y, int32_t *angle, const g3_extract_context *ctx, int step,
			  g3_orientation_window *windows, int least_strength, int64_t *hist, int bins,
			  int window, int shift);

// Steps of feature_detection, usable on their own.
// Strict 3 x 3 maxima of response above threshold, at least border (>= 1)
// from the edge, not on a kind-map cell of 255, thinned so that no two lie
// closer than the squared spacing; list order is row order, a stronger
// later maximum taking the place of the entry it is near. Stops when the
// list holds capacity entries; returns the count.
int g3_scan_candidates(const g3_matrix *response, uint8_t *const *kind_map, int border, int threshold,
		       int spacing, g3_keypoint_candidate *list, int capacity);
// Sub-pixel refinement of the keypoints (whole-pixel positions at least one
// cell inside response): drops those whose Newton step leaves the pixel or
// lands margin or less from the right or lower edge; compacts the rest in
// order with angle 0 and their 16.16 positions in fine_x, fine_y. Returns
// the kept count (also the feature's new count).
int g3_refine_keypoints(const g3_matrix *response, g3_feature *f, int32_t *fine_x, int32_t *fine_y, int margin);

#ifdef __cplusplus
}
#endif

#endif
