#include "g3_persist.h"

extern "C" {

size_t g3_match_detail_length(const g3_match_detail *d)
{
	return d && d->count >= 0 ? size_t(d->count) * 8 + 18 : 0;
}

int g3_compress_match_detail_to_buffer(const g3_match_detail *, const g3_feature *, const g3_feature *, uint8_t *,
				       size_t)
{
	return -1030;
}

int g3_compress_match_detail(const g3_match_detail *, const g3_feature *, const g3_feature *, uint8_t **, int *)
{
	return -1030;
}

int g3_decompress_match_detail(g3_match_detail *, const uint8_t *, size_t, g3_feature *, g3_feature *)
{
	return -1030;
}

int g3_compress_match_detail_list_to_buffer(const g3_match_detail_list *, const g3_enroll_feature *, uint8_t *,
					    size_t, const g3_option *)
{
	return -1030;
}

int g3_compress_match_detail_list(const g3_match_detail_list *, const g3_enroll_feature *, uint8_t **, int *,
				  const g3_option *)
{
	return -1030;
}

int g3_decompress_match_detail_list(g3_match_detail_list **, const uint8_t *, size_t, g3_enroll_feature *,
				    const g3_option *)
{
	return -1030;
}

} // extern "C"
