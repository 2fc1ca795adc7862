// Grey-level statistics: histograms, Otsu thresholds, the Otsu gap
// stretch, binarization and the stretch of 16-bit edge images to bytes.
#ifndef G3_IMG_HISTOGRAM_H
#define G3_IMG_HISTOGRAM_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define G3_HISTOGRAM_BINS 256

// Inclusive rectangle: columns left..right, rows top..bottom.
typedef struct g3_roi {
	int32_t left;
	int32_t right;
	int32_t top;
	int32_t bottom;
} g3_roi;

// Otsu threshold of count pixels; skip > 0 leaves values above 239 out.
// The class means of the chosen threshold go to the pointers given.
uint8_t otsu_info_all(const uint8_t *pixels, int count, uint8_t *upper_mean, uint8_t *lower_mean, int skip);
// 1 when the pixels were stretched around the Otsu classes, else 0.
int auto_gap(uint8_t *pixels, int count, int span, int base, int skip);
int auto_gap_by_otsu(uint8_t *pixels, int width, int height, int span, int base);
int get_threshold_value_Otsu(const uint8_t *pixels, int count);
// The rectangle must lie inside the width x height image, else 0.
int get_threshold_value_ROI_Otsu(uint8_t *const *image, int width, int height, g3_roi roi);
// Smallest level below which percent of the region's pixels fall.
int get_threshold_value_histo(int region_width, int region_height, const int32_t *histogram, int bins,
			      int percent);
// Add to the 256 bins given (the caller clears them).
void get_image_histo(const uint8_t *pixels, int width, int height, int32_t *histogram);
// Rows stride bytes apart; a rectangle outside stride x height adds nothing.
void get_image_histo_roi(const uint8_t *pixels, int stride, int height, int32_t *histogram, g3_roi roi);
void binarize_image_th(uint8_t *pixels, int width, int height, int threshold, int low, int high);
void binarize_image_th_roi(uint8_t *pixels, int stride, int height, int threshold, int low, int high, g3_roi roi);
// 16-bit edge image to bytes; a flat input gives all zeros.
void normalize(int16_t *const *edges, int width, int height, uint8_t **out);
void normalize_roi(int16_t *const *edges, int width, int height, uint8_t **out, g3_roi roi);
// Stretched difference a - b inside the rectangle.
void image_subtract(uint8_t *const *a, uint8_t *const *b, int width, int height, uint8_t **out, g3_roi roi);

#ifdef __cplusplus
}
#endif

#endif
