// Rotating and shifting a probe onto the reference frame, and mapping an
// aligned position back into the untransformed probe.
#include <cstdlib>

#include "g3_fixed.h"
#include "g3_pair.h"
#include "g3_score.h"

namespace {

int wrapDegrees(int r)
{
	r %= 360;
	return r < 0 ? r + 360 : r;
}

} // namespace

extern "C" {

int64_t g3_round64(int64_t v)
{
	// Divides by 64 and rounds to nearest, with halves away from zero under an arithmetic shift:
	// 32 gives 1, -32 gives -1 and -31 gives 0.
	return (v + 31 + (v > 0)) >> 6;
}

int64_t g3_round1024(int64_t v)
{
	return (v + 511 + (v > 0)) >> 10;
}

void g3_rotation_factors(int r, int32_t *c, int32_t *s)
{
	// The index is -r, so the factors rotate by -r; after dividing the table entries by 64 they
	// are in the 1/1024 units that g3_rotate_kf expects.
	const int index = wrapDegrees(-r);
	*c = static_cast<int32_t>(g3_round64(COS_2E16[index]));
	*s = static_cast<int32_t>(g3_round64(SIN_2E16[index]));
}

void g3_rotate_kf(int32_t *x, int32_t *y, int32_t c, int32_t s, int64_t cx, int64_t cy)
{
	// The position is scaled to 1/1024 pixels and centred; the product is rounded back to 1/1024
	// units, the centre is added, and the result is rounded to whole pixels.
	const int64_t e = int64_t(*x) * 1024 - cx;
	const int64_t f = int64_t(*y) * 1024 - cy;
	*x = static_cast<int32_t>(g3_round1024(cx + g3_round1024(e * c - f * s)));
	*y = static_cast<int32_t>(g3_round1024(cy + g3_round1024(e * s + f * c)));
}

void g3_rotate_feature_new10_2(g3_feature *feature, int r)
{
	// A rotation that is a multiple of 360 leaves the feature untouched.
	if (!feature || wrapDegrees(r) == 0)
		return;
	int32_t c, s;
	g3_rotation_factors(r, &c, &s);
	const int64_t cx = int64_t(feature->width) * 512, cy = int64_t(feature->height) * 512;
	for (int i = 0; i < feature->keypoint_count; ++i) {
		g3_keypoint &k = feature->keypoints[i];
		g3_rotate_kf(&k.x, &k.y, c, s, cx, cy);
		// A revoked keypoint stays revoked.
		if (k.angle >= 0)
			k.angle = static_cast<int16_t>(add_rotation(k.angle, -wrapDegrees(r)));
	}
}

void g3_shift_feature(g3_feature *feature, int dx, int dy)
{
	if (!feature)
		return;
	for (int i = 0; i < feature->keypoint_count; ++i) {
		// The shift is subtracted, so a vote of +5 moves every probe keypoint 5 pixels toward
		// lower coordinates.
		feature->keypoints[i].x = static_cast<int32_t>(int64_t(feature->keypoints[i].x) - dx);
		feature->keypoints[i].y = static_cast<int32_t>(int64_t(feature->keypoints[i].y) - dy);
	}
}

void g3_rotate_and_shift_feature(g3_feature *feature, const g3_match_detail *detail, int shift)
{
	if (!feature || !detail)
		return;
	g3_rotate_feature_new10_2(feature, detail->rotation);
	if (shift)
		g3_shift_feature(feature, detail->shift_x, detail->shift_y);
}

// The exact inverse of g3_rotate_and_shift_feature: add the shift back, then
// rotate by +r about the same centre.
void ep_to_vp(int32_t x, int32_t y, int32_t *vx, int32_t *vy, int shift_x, int shift_y, int rotation, int width,
	      int height)
{
	int32_t kc, ks;
	g3_rotation_factors(rotation, &kc, &ks);
	const int64_t cx = int64_t(width) * 512, cy = int64_t(height) * 512;
	// The shift is added back first, then the same factors are applied transposed, which rotates
	// by +r.
	const int64_t X = (int64_t(x) + shift_x) * 1024 - cx;
	const int64_t Y = (int64_t(y) + shift_y) * 1024 - cy;
	*vx = static_cast<int32_t>(g3_round1024(cx + g3_round1024(ks * Y + kc * X)));
	*vy = static_cast<int32_t>(g3_round1024(cy + g3_round1024(kc * Y - ks * X)));
}

} // extern "C"
