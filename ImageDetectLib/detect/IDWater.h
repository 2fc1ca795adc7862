// Water detection: a small network over the central window of the image
// and its Laplacian decides whether the finger lay in water.
#ifndef IMAGEDETECT_IDWATER_H
#define IMAGEDETECT_IDWATER_H
#include <stdint.h>

#include "core/IDImage.h"
#include "core/IDStats.h"
#include "layers/MLTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ID_WATER 2
#define ID_NO_WATER 0

// Values of the water network's weight stream.
#define ID_WATER_WEIGHT_COUNT 17702

int IDWaterDetect(int32_t *waterPercent, int32_t *waterClass, IDDetectParams params);
int ID_WaterDetectApi(const uint8_t *raw, const uint8_t *normalised, int width, int height, int threshold,
		      const ml_weight_table *weights, int range, int32_t *waterPercent, int32_t *waterClass);
// 0, or -1000 for an image smaller than the window, missing buffers or a
// weight table the network refuses.
int ID_water_detect(const uint8_t *image, int width, int height, const ml_weight_table *weights, int threshold,
		    int32_t percent[2], int32_t *waterClass);
int IDres_water_identifier_filter(const uint8_t *image, int width, int height, const ml_weight_table *weights,
				  int shift);
// Network class 0, 1, or -1 (also for a table of the wrong length).
int rn_inference_water_detect(const int32_t *planes, int width, int height, const ml_weight_table *weights,
			      int32_t percent[2], int32_t biasShift);

// Two-class soft-max percentages of logits, as the water networks give them.
void IDsoftmax2(int32_t l0, int32_t l1, int32_t percent[2]);

#ifdef __cplusplus
}
#endif
#endif
