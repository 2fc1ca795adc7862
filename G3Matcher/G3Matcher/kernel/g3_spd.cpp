#include "g3_spd.h"

extern "C" {

int spd_mask_info_init(spd_mask_info *info, int width, int height, const g3_option *opt)
{
	(void)info;
	(void)width;
	(void)height;
	(void)opt;
	return -1030;
}

void spd_mask_info_uninit(spd_mask_info *info)
{
	(void)info;

}

int spd_mask_begin(spd_mask_info *info, const g3_option *opt)
{
	(void)info;
	(void)opt;
	return -1030;
}

int spd_mask_finder(spd_mask_info *info, const g3_option *opt)
{
	(void)info;
	(void)opt;
	return -1030;
}

void spd_mask_end(spd_mask_info *info)
{
	(void)info;

}

int pack_spd_mask_info(const spd_mask_info *info, uint8_t **out, int *length)
{
	(void)info;
	(void)out;
	(void)length;
	return -1030;
}

int unpack_spd_mask_info(const uint8_t *packed, int length, spd_mask_info *info)
{
	(void)packed;
	(void)length;
	(void)info;
	return -1030;
}

int g3_revoke_features_by_spd_mask(uint8_t *const *mask, int width, int height, g3_feature *f)
{
	(void)mask;
	(void)width;
	(void)height;
	(void)f;
	return -1030;
}

}
