#include "g3_match.h"

#include "g3_base.h"

extern "C" {

int _g3_match_enroll(g3_enroll_feature *, g3_feature *, g3_match_detail_list *, const g3_option *, int, int,
		     int *score)
{
	if (score)
		*score = 0;
	return -1030;
}

int g3_match_enroll(g3_enroll_feature *e, g3_feature *probe, g3_match_detail_list *list, const g3_option *opt,
		    int *score)
{
	return _g3_match_enroll(e, probe, list, opt, 0, -1, score);
}

int g3_match_enroll_quick(g3_enroll_feature *e, g3_feature *probe, g3_match_detail_list *list,
			  const g3_option *opt, int *score)
{
	return _g3_match_enroll(e, probe, list, opt, 1, -1, score);
}

int g3_match_enroll_perfect(g3_enroll_feature *e, g3_feature *probe, g3_match_detail_list *list,
			    const g3_option *opt, int predict_switch, int *score)
{
	return _g3_match_enroll(e, probe, list, opt, 0, predict_switch, score);
}

int g3_compare_enroll(g3_enroll_feature *, g3_enroll_feature *, g3_match_detail_list *, const g3_option *, int *,
		      int)
{
	return -1030;
}

} // extern "C"
