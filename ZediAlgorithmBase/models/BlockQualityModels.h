// Block-by-block quality grading of a fingerprint image.
#ifndef ZEDI_BLOCKQUALITYMODELS_H
#define ZEDI_BLOCKQUALITYMODELS_H
#include "../layers/MLTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ml_block_grid {
    const uint8_t *image;
    int width;
    int height;
    int across;
    int down;
    int side;
} ml_block_grid;

#pragma pack(push, 1)
typedef struct ml_blocks_result {
    uint8_t percentage;
    uint8_t count;
    uint8_t classes[256];
    uint16_t offsets[256];
} ml_blocks_result;  // 770 bytes, at the front of the caller's 780-byte record
#pragma pack(pop)

int ml_vgg_sample_blocks(const ml_block_grid *grid, int32_t *blocks, uint16_t *offsets);
void ml_blocks_info(const ml_block_grid *grid, uint16_t *offsets);
int32_t count_block_sum(const int32_t *values, int count);
int MLqty_predict_RO616_16(const int32_t *plane, int w, int h, int32_t *work, const ml_weight_table *weights,
                           int32_t percent[4]);
// Score 0..100; a grid outside the limits gives 0 and leaves the record.
int MLfinger_detect_three_type_16(const uint8_t *image, int width, int height, int across, int down,
                                  const ml_weight_table *weights, ml_blocks_result *record);
int MLfinger_detect_three_type_616_16(const uint8_t *image, int width, int height, int across, int down,
                                      const ml_weight_table *weights, ml_blocks_result *record);

#ifdef __cplusplus
}
#endif
#endif
