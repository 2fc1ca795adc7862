// The networks that the host algorithm runs: fixed layer sequences over one
// weight table each. Every network refuses a table whose length differs from
// its weight count (ML_ERR_WEIGHTS) before reading any weight.
#ifndef ZEDI_NETWORKDEFS_H
#define ZEDI_NETWORKDEFS_H
#include "../layers/MLTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ML_WEIGHTS_EDGE 5089
#define ML_WEIGHTS_EDGE_7TO3 3101
#define ML_WEIGHTS_EDGE_11TO5 5641
#define ML_WEIGHTS_DESCRIPTOR 33564
#define ML_WEIGHTS_QTY_16 4563
#define ML_WEIGHTS_QTY_RO616_16 2388
#define ML_WEIGHTS_MATCH_RE528_5CH 7454

// Boundary extension: write predicted rows into `rows`; 0 or an ML_ERR_*.
int ml_vgg_generate_edge(int32_t *rows, int w, int h, const ml_weight_table *weights, int32_t *work);
int ml_vgg_generate_edge_7to3(int32_t *image, int w, int h, const ml_weight_table *weights, int32_t *work);
int ml_vgg_generate_edge_11to5(int32_t *image, int w, int h, const ml_weight_table *weights, int32_t *work);

// Descriptor: 128 output bytes at byte 21,600 of the 21,728-byte work area.
#define ML_DESCRIPTOR_WORK_BYTES 21728
#define ML_DESCRIPTOR_OUT_OFFSET 21600
int ml_vgg_descriptor_typical_2input_5layers(int32_t *input, int w, int h, const ml_weight_table *weights,
                                             uint8_t *work);

// Block quality: class 0..2, or an ML_ERR_*.
size_t ml_vgg_inference_qty_16_weight_count(int w, int h);
int ml_vgg_inference_qty_16(const int32_t *block, int w, int h, const ml_weight_table *weights);
#define ML_QTY_RO616_WORK_VALUES 3104
int ml_vgg_inference_qty_RE528_RO616_16(const int32_t *plane, int w, int h, int32_t *work,
                                        const ml_weight_table *weights, int32_t percent[4]);
int ml_vgg_inference_qty_RO616_16(const int32_t *plane, int w, int h, int32_t *work, const ml_weight_table *weights,
                                  int32_t percent[4]);

// Match prediction: *diff = output 1 - output 0; returns 0 or an ML_ERR_*.
size_t ml_inference_predict_RO616_weight_count(int channels);
size_t ml_inference_predict_ZE617_weight_count(int channels);
#define ML_WEIGHTS_MATCH_DU523_55X10 7894
#define ML_WEIGHTS_MATCH_RA525_SCORE 10454
#define ML_WEIGHTS_MATCH_RA525_17X17 5334
int ml_inference_predict_RE528_50x10_5ch(const int32_t *in, int w, int h, const ml_weight_table *weights,
                                         int32_t *diff);
int ml_inference_predict_RO616(const int32_t *in, int w, int h, int channels, const ml_weight_table *weights,
                               int32_t *diff);
int ml_inference_predict_ZE617(const int32_t *in, int w, int h, int channels, const ml_weight_table *weights,
                               int32_t *diff);
int ml_inference_predict_DU523_55x10(const int32_t *in, int w, int h, const ml_weight_table *weights, int32_t *diff);
int ml_vgg_predict_RA525_score(const int32_t *in, int w, int h, const ml_weight_table *weights, int32_t *diff);
int ml_vgg_predict_RA525_17x17(const int32_t *in, int w, int h, const ml_weight_table *weights, int32_t *diff);

#ifdef __cplusplus
}
#endif
#endif
