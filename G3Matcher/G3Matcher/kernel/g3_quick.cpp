/*
 * Every function here discards its arguments and does no work: the two that return a pointer give
 * null and the rest return -1030, so nothing passed in is read or written.
 */
#include "g3_quick.h"

extern "C" {

// Callers get null here and must not dereference it.
qm_option *qm_alloc_option(void)
{

	return nullptr;
}

void qm_free_option(qm_option *opt)
{
	(void)opt;

}

// -1030 is neither a feature count nor the -1 failure value that extraction documents, and set
// keeps its previous contents.
int qm_extract(uint8_t *image, int width, int height, qm_feature_set *set, const qm_option *opt)
{
	(void)image;
	(void)width;
	(void)height;
	(void)set;
	(void)opt;
	return -1030;
}

int qm_extract_partial(uint8_t *image, int width, int height, int crop_width, int crop_height, qm_feature_set *set, const qm_option *opt)
{
	(void)image;
	(void)width;
	(void)height;
	(void)crop_width;
	(void)crop_height;
	(void)set;
	(void)opt;
	return -1030;
}

int qm_extract_perc(uint8_t *image, int width, int height, qm_feature_set *set, const qm_option *opt)
{
	(void)image;
	(void)width;
	(void)height;
	(void)set;
	(void)opt;
	return -1030;
}

int qm_extract_partial_perc(uint8_t *image, int width, int height, int crop_width, int crop_height, qm_feature_set *set, const qm_option *opt)
{
	(void)image;
	(void)width;
	(void)height;
	(void)crop_width;
	(void)crop_height;
	(void)set;
	(void)opt;
	return -1030;
}

// No score is produced, and detail is not written even when non-null.
int qm_match(const qm_feature_set *probe, const qm_feature_set *reference, qm_match_detail *detail, const qm_option *opt)
{
	(void)probe;
	(void)reference;
	(void)detail;
	(void)opt;
	return -1030;
}

int qm_copy_features(qm_feature_set *dst, const qm_feature_set *src)
{
	(void)dst;
	(void)src;
	return -1030;
}

qm_feature_set *qm_clone_features(const qm_feature_set *src)
{
	(void)src;
	return nullptr;
}

int qm_find_matched_feat(int index, const qm_match_detail *detail)
{
	(void)index;
	(void)detail;
	return -1030;
}

int qm_find_matched_featv(int index, const qm_match_detail *detail)
{
	(void)index;
	(void)detail;
	return -1030;
}

// high and low are not written, so whatever they point to stays as it was.
int hist_diff(const uint8_t *image, int width, int height, int divisor, int *high, int *low)
{
	(void)image;
	(void)width;
	(void)height;
	(void)divisor;
	(void)high;
	(void)low;
	return -1030;
}

int qty_by_hog(const int16_t *ix, const int16_t *iy, int w, int h)
{
	(void)ix;
	(void)iy;
	(void)w;
	(void)h;
	return -1030;
}

// -1030 comes back in place of the next bit position, and desc is not changed.
int qm_binary_comparison(const int32_t *values, int count, uint8_t *desc, int bit)
{
	(void)values;
	(void)count;
	(void)desc;
	(void)bit;
	return -1030;
}

}
