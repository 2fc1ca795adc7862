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

// Forwarders to the small quality networks.
int MLqty_predict_RE528_16(const int32_t *plane, int w, int h, int32_t *work, const ml_weight_table *weights,
                           int32_t percent[4]);
int MLqty_predict_RE528_RO616_16(const int32_t *plane, int w, int h, int32_t *work, const ml_weight_table *weights,
                                 int32_t percent[4]);
int MLqty_predict_VU713_32(const int32_t *plane, int w, int h, int32_t *work, const ml_weight_table *weights);
// Class 0..2 of a block; the network reads the block's first 16 x 16 values.
int ml_vgg_is_finger_block_three_type(const int32_t *block, const ml_weight_table *weights);
// 1 when output 1 < output 0 + margin, else 0 (0 too when the network cannot run).
int MLvgg_is_finger_block(const int32_t *block, int margin, const ml_weight_table *weights);
// The residual finger-block network on a 32 x 32 block: 1 when output 0 <
// margin + output 1, else 0; ML_ERR_* when it cannot run.
int ML_rn_is_finger_block(const int32_t *block, int margin, const ml_weight_table *weights);

int ml_vgg_sample_blocks_circle(const uint8_t *image, int width, int height, int across, int down, int radius,
                                int32_t *blocks, uint16_t *offsets);
// Graders on 32 x 32 blocks: min(sum of squared classes, 256), and the
// four-class grid score 0..250.
int MLfinger_detect_three_type(const uint8_t *image, int width, int height, int across, int down,
                               const ml_weight_table *weights, ml_blocks_result *record);
int MLfinger_detect_three_type_circle(const uint8_t *image, int width, int height, int across, int down, int radius,
                                      const ml_weight_table *weights, ml_blocks_result *record);
int MLfinger_detect_four_type(const uint8_t *image, int width, int height, int across, int down,
                              const ml_weight_table *weights, ml_blocks_result *record);

#ifdef __cplusplus
}
#endif
#endif
