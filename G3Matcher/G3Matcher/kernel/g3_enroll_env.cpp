#include "g3_enroll_env.h"

#include "g3_base.h"

extern "C" {

g3_enroll_environment *g3_enroll_init(const g3_option *) { return nullptr; }
g3_enroll_environment *g3_enroll_init2(void) { return nullptr; }
int g3_enroll_add_feature(g3_feature *, g3_enroll_environment *, int *out, const g3_option *)
{
	return out ? -1030 : -1002;
}
int g3_enroll_add_image(uint8_t **, int, int, g3_enroll_environment *, int *out, const g3_option *)
{
	return out ? -1030 : -1002;
}
g3_enroll_feature *g3_enroll_generate(g3_feature *const *, int, int *, const g3_option *) { return nullptr; }
int g3_append_feature(g3_enroll_feature **, const g3_feature *) { return -1030; }
int g3_append_feature_plus(g3_enroll_feature **, const g3_feature *) { return -1030; }
int cross_test(g3_enroll_environment *, int, int, const g3_feature *, const g3_option *) { return -1030; }
int redundant_test(const g3_feature *, g3_feature *, const g3_option *) { return 0; }
int check_redundant(const g3_match_detail *, int) { return 0; }
void *alloc_2d_ptr(int, int) { return nullptr; }
void free_2d_ptr(void *table) { KSFree(table); }
void g3_free_cross_test_data(g3_enroll_environment *) {}
void g3_free_enroll_list(g3_enroll_environment *) {}
void g3_free_enroll_environment(g3_enroll_environment *env) { KSFree(env); }

} // extern "C"
