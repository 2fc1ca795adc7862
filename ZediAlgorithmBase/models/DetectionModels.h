// Image translation, finger-presence, fake-finger, water and latent models.
// Entry points that return a value return a neutral 0 when their network
// cannot run (wrong size, wrong table, no memory), except the water
// detectors, whose callers must tell a refusal from "no water".
#ifndef ZEDI_DETECTIONMODELS_H
#define ZEDI_DETECTIONMODELS_H
#include "../layers/MLTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

// 0, or an ML_ERR_* with dst untouched.
int MLgenerate_WettoNormal(const uint8_t *src, uint8_t *dst, int width, int height, const ml_weight_table *weights);
int MLgenerate_SuperResolution(const uint8_t *src, uint8_t *dst, int width, int height,
                               const ml_weight_table *weights);
int IMLgenerate_WettoNormal(const uint8_t *src, uint8_t *dst, int width, int height, const ml_weight_table *weights);
int IMLgenerate_SuperResolution(const uint8_t *src, uint8_t *dst, int width, int height,
                                const ml_weight_table *weights);

int MLvdm_check(const uint8_t *image, int unused1, int unused2, const ml_weight_table *weights);  // 57 x 46
int MLvdm_528_check_crop_116(const uint8_t *image, int width, int height, const ml_weight_table *weights);
int MLvgg_inference_predict_VDM_RE528(const int32_t *input, int width, int height, const ml_weight_table *weights);
// Water: 1, 0 or -1 as the network decides, with its two percentages in out;
// an ML_ERR_* (out untouched) when it cannot run, never a made-up class.
int ML_detect_water(const int32_t *input, int width, int height, const ml_weight_table *weights, int32_t out[2]);
int ML_detect_water_617(const int32_t *input, int width, int height, const ml_weight_table *weights,
                        int32_t out[2]);
int MLlatent_predict(int a, int b, int c, int d, int e, int f, const ml_weight_table *weights);
// Diagonals of two side x side 16-bit maps (side 200), each value v as
// ((v - offset) * 256) / divisor; result 0..255 (127 when it cannot run).
int MLlatent_predict_G5_diagonal_pixels(const uint16_t *a, const uint16_t *b, int side, int rows, int offset,
                                        int divisor, const ml_weight_table *weights);
// The twelve-field pair record through ml_fc6_latent_12: 0..255 (128 when
// the network cannot run).
int MLlatent_predict_G5_pair(const int32_t record[12], const ml_weight_table *weights);
int MLbds_compatibility(const uint16_t *a, const uint16_t *b, int width, int height, int divisor,
                        const ml_weight_table *weights);
int MLfake_fingerprint_test_516_int16(const uint8_t *image, int width, int height, const ml_weight_table *weights);
// The 8-bit network's d10 plus 5000; 5000 (no evidence either way) when it
// cannot run.
int MLfake_fingerprint_test_516_int8(const uint8_t *image, int width, int height, const ml_scaled_weight_table *table);
int MLfake_fingerprint_test_516_int16_2(const uint8_t *image, int width, int height,
                                        const ml_weight_table *weights);

// Classifiers on the central 108 x 20 window; -1 when the image is smaller or
// the network cannot run. `out` receives the second class's percentage.
int MLimage_type_RO616(const uint8_t *image, int width, int height, const ml_weight_table *weights);
int MLpalm_touch_RO616(const uint8_t *image, int width, int height, const ml_weight_table *weights);
int MLpalm_touch_general(const uint8_t *image, int width, int height, const ml_weight_table *weights, int *out,
                         int threshold);
int MLpalm_touch_general1C(const uint8_t *image, int width, int height, const ml_weight_table *weights, int *out,
                           int threshold);
// Prepared inputs: two 108 x 20 planes, or one plane of the ZE617 window.
int MLpalm_touch_general2C(const int32_t *planes, int unused1, int unused2, const ml_weight_table *weights, int *out,
                           int threshold);
int MLpalm_touch_ZE617(const int32_t *plane, int width, int height, const ml_weight_table *weights, int *out,
                       int threshold);

int MLimage_median_filter_2x2(uint8_t *image, int width, int height);
void MLcontrast_stretching(uint8_t *image, int width, int height, int percent);
void histogram_equalize(uint8_t *image, int width, int height);
void get_ML_lib_version(char *buffer);

#ifdef __cplusplus
}
#endif
#endif
