#include "G3ExtraEntryPoints.h"

extern "C" {

int g3api_wet_to_normal(const uint8_t *src, uint8_t *dst, int width, int height)
{
	(void)src;
	(void)dst;
	(void)width;
	(void)height;
	return -1030;
}

int g3api_heavy_to_light(const uint8_t *src, uint8_t *dst, int width, int height)
{
	(void)src;
	(void)dst;
	(void)width;
	(void)height;
	return -1030;
}

void g3api_wet_to_normal_init(void)
{


}

void g3api_wet_to_normal_uninit(void)
{


}

int g3api_super_resolution_init(_extract_info *info)
{
	(void)info;
	return -1030;
}

int g3api_super_resolution_uninit(_extract_info *info)
{
	(void)info;
	return -1030;
}

int g3api_super_resolution(const uint8_t *src, uint8_t *dst, _extract_info *info)
{
	(void)src;
	(void)dst;
	(void)info;
	return -1030;
}

mlq_result *g3api_mlq_init(void)
{

	return nullptr;
}

int g3api_match_mlq(mlq_result *result, const uint8_t *probe, int width, int height)
{
	(void)result;
	(void)probe;
	(void)width;
	(void)height;
	return -1030;
}

int g3api_mlq_uninit(mlq_result *result)
{
	(void)result;
	return -1030;
}

int mlq_rundb_init(void)
{

	return -1030;
}

void mlq_rundb_uninit(void)
{


}

const uint8_t *mlq_reference_image(int index)
{
	(void)index;
	return nullptr;
}

}
