// Reconstruction of a standard-looking image (percentile stretch,
// background subtraction, histogram match, small blur) and area-weighted
// resampling. New buffers are released with KSFree.
#ifndef IMAGEDETECT_IDRECONSTRUCT_H
#define IMAGEDETECT_IDRECONSTRUCT_H
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

extern const int32_t *const default_hist_cdf;  // 256 entries, 1/1024 units
extern const int32_t gaussian_filter_r3[4];

void IPcount_max_min8(const uint8_t *bytes, int count, int *high, int *low, int percent);
void IPcast_to(int32_t *dst, const uint8_t *bytes, int count);
void IPnormalize_to(int32_t *values, int count, int high, int low);
int32_t *IPconvert_to(const uint8_t *bytes, int count, int high, int low);
void IPreverse_to(uint8_t *dst, const int32_t *values, int count);
void IPmax_min_normalize8(uint8_t *dst, const uint8_t *src, int width, int height, int percent);
int32_t *IPbackground_subtract(const uint8_t *image, int height, int width, int radius, int passes);
void phase_1_process_c(uint8_t *image, int height, int width, int passes);
int check_line_byte(const uint8_t *bytes, int count);
int is_avail_block_byte(const uint8_t *bytes, int count);
int fill_hist_table_byte(const uint8_t *bytes, int count, int32_t histogram[256]);
void hist_match_int(const int32_t histogram[256], int scale, int pixels, const int32_t target[256], int32_t map[256]);
void separable_filter_int(uint8_t *image, int rows, int columns, const int32_t *kernel, int radius);
uint8_t *IPreconstruct_image_int(const uint8_t *image, int width, int height, int passes);
// Null for sizes of 32768 or more (16-bit unit counters) or no memory.
uint8_t *IPresample(const uint8_t *image, int width, int height, int newWidth, int newHeight);

#ifdef __cplusplus
}
#endif
#endif
