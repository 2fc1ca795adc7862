#include "g3_persist.h"

extern "C" {

void calc_extend_width_height(int width, int height, int *w, int *h, const g3_option *opt)
{
	if (!w || !h || !opt)
		return;
	*w = width + 2 * (opt->opt_boundary_code / 10);
	*h = height + 2 * (opt->opt_boundary_code % 10);
}

void calc_resample_width_height(int width, int height, int *w, int *h, const g3_option *opt)
{
	if (!w || !h || !opt)
		return;
	const int64_t sw = int64_t(width) * opt->opt_resample_scale;
	const int64_t sh = int64_t(height) * opt->opt_resample_scale;
	*w = int((sw + 511 + (sw > 0)) >> 10);
	*h = int((sh + 511 + (sh > 0)) >> 10);
}

int g3_spd_info_init(g3_spd_info *, int, int, const g3_option *) { return -1030; }
void g3_spd_info_uninit(g3_spd_info *) {}
int g3_spd_begin(g3_spd_info *, const g3_option *) { return -1030; }
int g3_spd_end(g3_spd_info *) { return -1030; }
int g3_spd_finder(g3_spd_info *, const g3_option *) { return -1; }
void add_to_spd_map(g3_spd_info *, uint8_t *const *, int, int) {}
int g3_spd_revoke(g3_spd_info *, g3_feature *, const g3_option *) { return -1030; }

} // extern "C"
