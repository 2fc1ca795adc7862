// Finger coverage from the grey-level variance of 6 x 6 windows against a
// threshold that follows the most textured block of the image.
#ifndef IMAGEDETECT_IDBLOCKVARIANCE_H
#define IMAGEDETECT_IDBLOCKVARIANCE_H
#include <stdint.h>

#include "core/IDImage.h"

#ifdef __cplusplus
extern "C" {
#endif

void IDput_data_into_array(const uint8_t *source, int stride, int x, int y, uint8_t *destination, int n);
int IDcont_block_intensity(const uint8_t *bytes, int n);
int IDcount_stddev(const uint8_t *bytes, int n);
// Coverage in 1/128 units; 0 (mask untouched beyond its fill) when the
// image is smaller than one window or scratch memory is missing.
int IDcount_percentage_bsd_opt2(const uint8_t *const *image, int width, int height, IDByteImage mask, int mode,
				int factor, int darkness);
int IDcount_percentage_bsd_opt(const uint8_t *const *image, int width, int height, IDByteImage mask, int mode,
			       int factor);
int _IPcount_percentage_bsd2(const uint8_t *image, int width, int height, uint8_t *maskOut);
int IPcount_percentageBSD2(const uint8_t *image, int width, int height);

#ifdef __cplusplus
}
#endif
#endif
