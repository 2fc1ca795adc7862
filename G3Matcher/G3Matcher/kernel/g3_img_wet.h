// Wet and dark finger measures: the share of an image taken by dark, flat
// areas, as a percentage.
#ifndef G3_IMG_WET_H
#define G3_IMG_WET_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// log10(i) * 65536 rounded, i = 1..128; entry 0 is 0.
extern const int32_t LOG_2e16[129];

typedef struct wet_block_info {
	int32_t left_mean;
	int32_t right_mean;
	int32_t block_mean; // 255 = not usable
	int32_t correlation;
} wet_block_info;

enum {
	G3_PROFILE_COLUMNS = 0,
	G3_PROFILE_ROWS = 1,
};

int count_dark_percentage_bias(uint8_t **mask, uint8_t *const *image, int width, int height, int radius, int level,
			       int deviation_limit, int bias, int32_t *percent);
int count_dark_percentage(uint8_t **mask, uint8_t *const *image, int width, int height, int radius, int level,
			  int deviation_limit, uint8_t *percent);
int get_wet_percentage(uint8_t *const *image, int width, int height, int32_t *percent);
// Dark pixels (<= 39) per row (mode nonzero) or per column (mode 0), the
// first and last pixel of each line left out.
int32_t *FindStrength(const uint8_t *pixels, int width, int height, int mode);
// Histogram of the profile without its first and last entry; it has
// max(width, height) bins so either profile fits.
int32_t *get_non_zero_hist(const int32_t *profile, int32_t *distinct, int mode, int width, int height);
// Entropy of the histogram in bits x 100.
int32_t get_entropy100(const int32_t *histogram, int distinct, int mode, int width, int height);
// 8 x 8 block-histogram measure; 255 when it cannot decide.
int wet_finger_detector(uint8_t *const *image, int width, int height, int32_t *percent);

#ifdef __cplusplus
}
#endif

#endif
