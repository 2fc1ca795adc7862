#include "g3_persist.h"

#include "g3_pair_match.h"

extern "C" {

struct g3_extract_info *g3_create_extract_info(const g3_feature *feature)
{
	if (!feature || !feature->image)
		return nullptr;
	return g3pair::newExtractInfo();
}

int g3_compress_enroll_environment(const struct g3_enroll_environment *, uint8_t **, int *, const g3_option *)
{
	return -1030;
}

int g3_decompress_enroll_environment(struct g3_enroll_environment **, const uint8_t *, size_t, const g3_option *)
{
	return -1030;
}

} // extern "C"
