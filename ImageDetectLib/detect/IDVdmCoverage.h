// How much of a VDM image a finger covers, by one of ten methods.
#ifndef IMAGEDETECT_IDVDMCOVERAGE_H
#define IMAGEDETECT_IDVDMCOVERAGE_H
#include <stdint.h>

#include "layers/MLTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

int algo_check_vdm_coverage(const uint8_t *image, int width, int height, uint8_t *mask, int method);
int g3api_algo_check_vdm_coverage(const uint8_t *image, int width, int height, uint8_t *mask, int method);
// Needs at least 17 x 17 pixels and positive steps; else 0.
int IP613_check_vdm_coverage(const uint8_t *image, int width, int height, int columnStep, int rowStep);
// The same over a block table of the caller's (VGG_WEIGHT_VO613_VDM above).
int IP613_check_vdm_coverage_weights(const uint8_t *image, int width, int height, int columnStep, int rowStep,
				     const ml_weight_table *weights);
int IPml_vdm_RE528(const uint8_t *image, int width, int height, const ml_weight_table *weights,
		   int32_t *coverage);

#ifdef __cplusplus
}
#endif
#endif
