// One image type per sensor image (empty, wet, covered, partial, doubtful)
// from the empty, water and coverage detectors, and the network
// classifiers of image type and palm touch.
#ifndef IMAGEDETECT_IDIMAGETYPE_H
#define IMAGEDETECT_IDIMAGETYPE_H
#include <stdint.h>

#include "core/IDImage.h"
#include "core/IDStats.h"
#include "layers/MLTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ID_TYPE_EMPTY 1
#define ID_TYPE_WET 2
#define ID_TYPE_COVERED 3
#define ID_TYPE_PARTIAL 4
#define ID_TYPE_DOUBTFUL 5

// Values of the five-class network's weight stream.
#define ID_FIVE_CLASS_WEIGHT_COUNT 128061

void IDImageType_sensordefault(IDDetectParams *params, int sensorType);
void IDImageType_sensorpalmdefault(int32_t *threshold);
int IDImageType(int32_t scores[3], int32_t *type, IDDetectParams params);
int IDImageType_mask(uint8_t *mask, int32_t scores[3], int32_t *type, IDDetectParams params);
int IDimage_type_general(const uint8_t *image, int width, int height, const ml_weight_table *weights,
			 int32_t *type);
int IPres_image_type_identifier_filter_typical_616(const uint8_t *image, int width, int height,
						    const ml_weight_table *weights);
int IPres_image_type_identifier_filter_528(const uint8_t *image, int width, int height,
					    const ml_weight_table *weights);
int rn_inference_five_classes_528(const int32_t *plane, int width, int height, const ml_weight_table *weights);
int IDpalm_touch_general(const uint8_t *image, int width, int height, const ml_weight_table *weights,
			 int32_t *palm);
int IPpalm_touch_general(const uint8_t *image, int width, int height, const ml_weight_table *weights);
int IPpalm_touch_1Cgeneral(const uint8_t *image, int width, int height, const ml_weight_table *weights,
			   int32_t *percent, int threshold, int32_t *range);
int IPpalm_touch_ZE617(const uint8_t *image, int width, int height, const ml_weight_table *weights,
		       int32_t *percent, int threshold);

#ifdef __cplusplus
}
#endif
#endif
