// Whole-image statistics of the detectors: Otsu thresholds, trimmed range
// and deviation, intensity sums, min-max stretch, and the detection
// parameter record. The integer Otsu threshold of a byte run and the row
// and column entropy are the host algorithm's (g3_img_histogram.h,
// g3_img_wet.h).
#ifndef IMAGEDETECT_IDSTATS_H
#define IMAGEDETECT_IDSTATS_H
#include <stdint.h>

#include "layers/MLTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

extern const int32_t *const IDLOG_2e16;  // 129 entries, log10(i) in Q16

typedef struct IDDetectParams {
	const uint8_t *pixels;
	int32_t width;
	int32_t height;
	int32_t emptyHigh;
	int32_t emptyLow;
	int32_t waterThreshold;
	int32_t partialThreshold;
	const ml_weight_table *waterWeights;
} IDDetectParams;

int otsu_threshold(const uint32_t histogram[256], int total);
uint8_t IPotsu_info_all(const uint8_t *image, int width, int height, uint8_t *highMean, uint8_t *lowMean,
			int excludeBright);
uint8_t IPotsu_info(const uint8_t *image, int width, int height, uint8_t *highMean, uint8_t *lowMean);
uint8_t IPotsu_info_w(const uint8_t *image, int width, int height, uint8_t *highMean, uint8_t *lowMean);
int IPotsu_gap_w(const uint8_t *image, int width, int height);
int image_data_range_roi(const uint8_t *image, int width, int height);
int image_data_variant_mean(const uint8_t *image, int width, int height, int32_t *mid);
void IDMaxMinNorImage(uint8_t *dst, const uint8_t *src, int width, int height);
uint32_t IPcount_intensity(const uint8_t *first, int stride, int rows, int columns, int floor);
uint32_t IPcount_average_intensity(const uint8_t *first, int stride, int rows, int columns, int floor);
void IPvrb2(uint8_t *image, int width, int height, int lift);
void IPvrb_foot3(uint8_t *image, int width, int height, int divisor);

#ifdef __cplusplus
}
#endif
#endif
