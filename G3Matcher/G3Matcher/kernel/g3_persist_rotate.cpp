#include "g3_persist.h"

#include "g3_base.h"
#include "g3_fixed.h"

namespace {

int64_t round64(int64_t v)
{
	return (v + 31 + (v > 0)) >> 6;
}

int64_t round1024(int64_t v)
{
	return (v + 511 + (v > 0)) >> 10;
}

int64_t abs64(int64_t v)
{
	return v < 0 ? -v : v;
}

} // namespace

extern "C" {

void g3_rotate_feature_new10(g3_feature *f, int angle)
{
	if (!f || f->keypoint_count < 0 || f->keypoint_count > f->capacity)
		return;
	int r = angle % 360;
	if (r < 0)
		r += 360;
	if (r == 0)
		return;
	const int entry = 360 - r; // the table entry of -r
	const int64_t kc = round64(COS_2E16[entry]);
	const int64_t ks = round64(SIN_2E16[entry]);
	const int64_t w = f->width, h = f->height;
	const int64_t nw = (w * abs64(kc) + h * abs64(ks) + 512) >> 10;
	const int64_t nh = (h * abs64(kc) + w * abs64(ks) + 512) >> 10;
	if (nw > 0xFFFF || nh > 0xFFFF)
		return;
	for (int i = 0; i < f->keypoint_count; ++i) {
		g3_keypoint &k = f->keypoints[i];
		const int64_t x = int64_t(k.x) * 1024 - w * 512;
		const int64_t y = int64_t(k.y) * 1024 - h * 512;
		k.x = int32_t(round1024(nw * 512 + round1024(kc * x - ks * y)));
		k.y = int32_t(round1024(nh * 512 + round1024(ks * x + kc * y)));
		if (k.angle >= 0)
			k.angle = int16_t((k.angle + 360 - r) % 360);
	}
	if (nw != w || nh != h) {
		// The pixels and cell maps belong to the old canvas; keeping them
		// with the new size would let readers run past them.
		KSFree(f->image);
		f->image = nullptr;
		G3FreeImage(f->mask_map);
		G3FreeImage(f->uniqueness_map);
		f->mask_map = nullptr;
		f->uniqueness_map = nullptr;
		f->mask_width = f->mask_height = 0;
		f->width = uint16_t(nw);
		f->height = uint16_t(nh);
	}
}

} // extern "C"
