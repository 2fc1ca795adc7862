#include "g3_chain.h"

extern "C" {

int g3_enroll_chain(g3_feature *piece, g3_enroll_environment *env, const g3_option *opt)
{
	(void)piece;
	(void)env;
	(void)opt;
	return -1030;
}

int g3_enroll_chain2(g3_feature *piece, g3_feature **previous, g3_enroll_feature **templ, g3_match_detail **chain, const g3_option *opt)
{
	(void)piece;
	(void)previous;
	(void)templ;
	(void)chain;
	(void)opt;
	return -1030;
}

void merge_match_detail(g3_match_detail *chain, const g3_match_detail *step)
{
	(void)chain;
	(void)step;

}

int g3_enroll_add_feature_swipe(g3_feature *feature, g3_enroll_environment *env, int *unused, const g3_option *opt)
{
	(void)feature;
	(void)env;
	(void)unused;
	(void)opt;
	return -1030;
}

int map_area(uint8_t *map, int width, int height, int x0, int y0, int x1, int y1)
{
	(void)map;
	(void)width;
	(void)height;
	(void)x0;
	(void)y0;
	(void)x1;
	(void)y1;
	return -1030;
}

int g3_swipe_enroll_area_v1(uint8_t *map, int width, int height, int pw, int ph, int *x, int *y)
{
	(void)map;
	(void)width;
	(void)height;
	(void)pw;
	(void)ph;
	(void)x;
	(void)y;
	return -1030;
}

int g3_swipe_enroll_area_v2(uint8_t *map, int width, int height, int pw, int ph, int *x, int *y)
{
	(void)map;
	(void)width;
	(void)height;
	(void)pw;
	(void)ph;
	(void)x;
	(void)y;
	return -1030;
}

int g3_swipe_enroll_area_fill(uint8_t *map, int width, int height, int pw, int ph, int *x, int *y)
{
	(void)map;
	(void)width;
	(void)height;
	(void)pw;
	(void)ph;
	(void)x;
	(void)y;
	return -1030;
}

}
