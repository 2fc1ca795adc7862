// Probe caches: recent probes of one finger kept apart from its template,
// united with each other as they overlap and later learned into the template.
#ifndef G3_PROBE_CACHE_H
#define G3_PROBE_CACHE_H

#include "g3_feature.h"
#include "g3_option.h"

#ifdef __cplusplus
extern "C" {
#endif

// Puts the probe into the cache (at most limit probes, limit <= 64; the
// cache container must have room for limit entries). 0 or the code of the
// last match; -1002 for a missing argument.
int g3_cache_add(g3_enroll_feature *cache, int limit, g3_feature *probe, const g3_option *opt);
// Learns the first cached probe that matches the template well enough:
// 0 learned, -1003 nothing learned, -1000 allocation or match failure.
int g3_cache_learning(g3_enroll_feature *enrolled, g3_enroll_feature *cache, const g3_option *opt);

#ifdef __cplusplus
}
#endif

#endif
