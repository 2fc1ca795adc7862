// The further networks of the model family (earlier or other-sensor match,
// quality, presence, fake-finger and latent models). Each returns ML_OK with
// its result in *result, or an ML_ERR_* with *result = 0.
#ifndef ZEDI_OTHERNETWORKS_H
#define ZEDI_OTHERNETWORKS_H
#include "../layers/MLTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ML_OTHER_NET(name) int name(const int32_t *in, int w, int h, const ml_weight_table *weights, int32_t *result);
ML_OTHER_NET(ml_vgg_predict_VI702)
ML_OTHER_NET(ml_predict_VDM)
ML_OTHER_NET(ml_vgg_predict_RE528)
ML_OTHER_NET(ml_vgg_predict_RE528_50x9)
ML_OTHER_NET(ml_vgg_predict_RE528_56x8)
ML_OTHER_NET(ml_vgg_predict_VU713)
ML_OTHER_NET(ml_vgg_predict_VU713_51p)
ML_OTHER_NET(ml_vgg_predict_VU713_31p_QTY)
ML_OTHER_NET(ml_vgg_predict_RE528_50p)
ML_OTHER_NET(ml_inference_predict_RE528_450)
ML_OTHER_NET(ml_vgg_predict_RE528_450)
ML_OTHER_NET(ml_vgg_predict_RE528_50x9p)
ML_OTHER_NET(ml_vgg_predict_VU522_18p)
ML_OTHER_NET(ml_vgg_predict_VU522_14p)
ML_OTHER_NET(ml_vgg_predict_VU713_46p)
ML_OTHER_NET(ml_vgg_predict_VU713_36p)
ML_OTHER_NET(ml_vgg_predict_VU713_35p)
ML_OTHER_NET(ml_vgg_predict_VU713_learning)
ML_OTHER_NET(ml_vgg_predict_G6_31p)
ML_OTHER_NET(ml_vgg_predict_G6_31p_dist128)
ML_OTHER_NET(ml_vgg_predict_528_VDM_crop_116)
ML_OTHER_NET(ml_vgg6)
ML_OTHER_NET(ml_vgg6_linear)
ML_OTHER_NET(ml_inference_predict_RE528_50x10)
ML_OTHER_NET(ml_inference_predict_ET521_19x19)
ML_OTHER_NET(ml_vgg_predict_DU516_Embedded)
ML_OTHER_NET(ml_inference_predict_DU516_int16)
ML_OTHER_NET(ml_inference_predict_DU516_int16_2)
ML_OTHER_NET(ml_inference_predict_VDM_RE528)
#undef ML_OTHER_NET

// The 8-bit fake-finger network on one 64 x 56 plane of unscaled pixels:
// its weights and one float scale per convolution output channel.
#define ML_WEIGHTS_DU516_INT8 117742
#define ML_SCALES_DU516_INT8 40
int ml_inference_predict_DU516_int8(const int32_t *in, int w, int h, const ml_scaled_weight_table *table,
                                    int32_t *result);

int ml_inference_predict_DU523_48x11(const int32_t *in, int w, int h, int channels, const ml_weight_table *weights,
                                     int32_t *result);
// 16-bit planes; the first convolution multiplies them in 32 bits.
int ml_inference_predict_RO616_neon_s16(const int16_t *in, int w, int h, int channels,
                                        const ml_weight_table *weights, int32_t *result);
// Six inputs (scaled by 256) through four fully connected layers.
int ml_fc4(const int32_t in[6], const ml_weight_table *weights, int32_t *result);
// 1 when output 1 > max(output 0, -65,535); else 0 when output 0 > -65,535;
// else -1. The two soft-max percentages go to percent.
int ml_inference_water_detect(const int32_t *in, const ml_weight_table *weights, int32_t percent[2], int32_t *result);
int ml_inference_water_detect_617(const int32_t *in, const ml_weight_table *weights, int32_t percent[2],
                                  int32_t *result);

// Latent pair decisions over a record of twelve int32 fields. Inputs: fields
// 0..3 and the differences of fields 4..7 from them, each times 256.
// ml_fc3_latent_12: 1 when the output is positive; ml_fc6_latent_12: the
// output mapped to 0..255 through the sigmoid table.
int ml_fc3_latent_12(const int32_t record[12], const ml_weight_table *weights, int32_t *result);
int ml_fc6_latent_12(const int32_t record[12], const ml_weight_table *weights, int32_t *result);
// The sigmoid mapping of an output in units of 1/256 to 0..255.
int32_t ml_sigmoid_255(int32_t output);

// Image translation: three 5x5 convolutions, 1 -> 4 -> 8 -> 1, w x h plane in
// and out (ml_generate_WettoNormal is the same network).
int ml_predict_SuperResolution(const int32_t *in, int32_t *out, int w, int h, const ml_weight_table *weights);
int ml_generate_WettoNormal(const int32_t *in, int32_t *out, int w, int h, const ml_weight_table *weights);

#ifdef __cplusplus
}
#endif
#endif
