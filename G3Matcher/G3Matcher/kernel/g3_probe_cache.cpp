#include "g3_probe_cache.h"

extern "C" {

int g3_cache_add(g3_enroll_feature *cache, int, g3_feature *probe, const g3_option *opt)
{
	if (!cache || !probe || !opt)
		return -1002;
	return -1030;
}

int g3_cache_learning(g3_enroll_feature *, g3_enroll_feature *, const g3_option *)
{
	return -1030;
}

} // extern "C"
