#include "G3ExtraEntryPoints.h"

extern "C" {

int g3api_try_match_learning(const uint8_t *images, int width, int height, int count, uint8_t *templ, int capacity, int *length)
{
	(void)images;
	(void)width;
	(void)height;
	(void)count;
	(void)templ;
	(void)capacity;
	(void)length;
	return -1030;
}

int g3api_append_image_into_template(const uint8_t *images, int width, int height, int count, uint8_t *templ, int capacity, int *length)
{
	(void)images;
	(void)width;
	(void)height;
	(void)count;
	(void)templ;
	(void)capacity;
	(void)length;
	return -1030;
}

int g3api_learning(_verify_info_ *info, int finger, g3_cache_record *cache, int cache_limit)
{
	(void)info;
	(void)finger;
	(void)cache;
	(void)cache_limit;
	return -1030;
}

int g3api_cache_add(g3_cache_record *cache, const _verify_info_ *info, int limit)
{
	(void)cache;
	(void)info;
	(void)limit;
	return -1030;
}

int g3api_enroll_learning(const uint8_t *image, int width, int height, g3_enroll_context *context, int *percentage, int *work)
{
	(void)image;
	(void)width;
	(void)height;
	(void)context;
	(void)percentage;
	(void)work;
	return -1030;
}

}
