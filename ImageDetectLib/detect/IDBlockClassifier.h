// Finger detection by a majority of classified 32 x 32 blocks, and the
// image generators (wet to normal, heavy to light, super resolution).
#ifndef IMAGEDETECT_IDBLOCKCLASSIFIER_H
#define IMAGEDETECT_IDBLOCKCLASSIFIER_H
#include <stdint.h>

#include "core/IDImage.h"
#include "layers/MLTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct IDBlockLayout {
	const uint8_t *pixels;
	int32_t width;
	int32_t height;
	int32_t across;
	int32_t down;
	int32_t size;
} IDBlockLayout;

#pragma pack(push, 1)
typedef struct IDBlockInfo {
	uint8_t percentage;
	uint8_t count;
	uint8_t verdicts[256];
	int16_t offsets[261];
} IDBlockInfo;  // 780 bytes
#pragma pack(pop)

// Number of blocks written; 0 for a layout whose blocks do not fit. One
// block along a side shorter than the block is centred on that side and
// repeats the edge pixels beyond the image; its offset is that of its first
// pixel inside the image.
int vgg_sample_blocks(const IDBlockLayout *layout, int32_t *samples, uint16_t *offsets);
// 1 when finger blocks are the strict majority, else 0 (also for grids of
// more than 255 blocks or missing memory); ML_ERR_WEIGHTS (-1028) for a
// table of the wrong length for the selected network. Selector 0 runs the
// 16 x 16 block network on the 2 x 2 means of each 32 x 32 block, any other
// the residual finger-block network. Along a side shorter than 32 pixels
// one centred block row (or column) covers the image.
int vgg_finger_detect(const uint8_t *image, int width, int height, int across, int down, int bias,
		      const ml_weight_table *weights, int selector, IDBlockInfo *info);
int IPvgg_finger_detect(int unused, const uint8_t *image, int width, int height, IDBlockInfo *info);
int IDgenerate_WettoNormal(const uint8_t *src, uint8_t *dst, int width, int height, const ml_weight_table *weights);
int IDgenerate_HeavytoLight(const uint8_t *src, uint8_t *dst, int width, int height, const ml_weight_table *weights);
int IDgenerate_SuperResolution(const uint8_t *src, uint8_t *dst, int width, int height, int outWidth, int outHeight,
			       const ml_weight_table *weights);

#ifdef __cplusplus
}
#endif
#endif
