// Finger coverage maps: which pixels show finger and which background.
// Masks are byte images of the image's size, 255 = background, 0 = finger;
// the coverage is the finger share in units of 1/128.
#ifndef G3_IMG_COVERAGE_H
#define G3_IMG_COVERAGE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
	G3_COVERAGE_DARK_IS_FINGER = 0,
	G3_COVERAGE_BRIGHT_IS_FINGER = 1,
};

// 6 x 6 block statistic. 0, -1000 out of memory, -1002 for a missing
// image or coverage pointer or an image under 6 x 6.
int count_percentage_bsd_opt2(uint8_t *const *image, int width, int height, uint8_t **mask, int mode, int scale,
			      int bright_test, int32_t *coverage);
int count_percentage_bsd_opt(uint8_t *const *image, int width, int height, uint8_t **mask, int mode, int scale,
			     int32_t *coverage);
int count_percentage_bsd(uint8_t *const *image, int width, int height, uint8_t **mask, int32_t *coverage);
// 12 x 12 ridge-coherence statistic; the mask is required.
int count_percentage(uint8_t *const *image, int width, int height, uint8_t **mask, int32_t *coverage);
// Sets 255 where the local mean is at least mean_min and the local
// deviation below deviation_limit; other mask bytes keep their value.
int get_partial_mask(uint8_t **mask, uint8_t *const *image, int width, int height, int radius, int mean_min,
		     int deviation_limit);

#ifdef __cplusplus
}
#endif

#endif
