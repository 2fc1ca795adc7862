// Learned 128-bit keypoint descriptors from 18x18 patches.
#ifndef ZEDI_DESCRIPTORMODEL_H
#define ZEDI_DESCRIPTORMODEL_H
#include "../layers/MLTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

uint8_t *MLdescriptor_init(void);
void MLdescriptor_uninit(uint8_t *work);
// ORs the 128 bits into out[16]; 0 or an ML_ERR_* (out untouched then).
int MLdescriptor_36(const uint8_t *patch, int side, const ml_weight_table *weights, uint8_t *out, uint8_t *work);
// 32 x 32 patch (2 x 2 means) or 16 x 16 patch, on a 22,720-byte area from
// ml_vgg_descriptor_init; bits ORed into out[16] as above.
int MLdescriptor_32(const uint8_t *patch, const ml_weight_table *weights, uint8_t *out, uint8_t *work);
int MLdescriptor_16(const uint8_t *patch, const ml_weight_table *weights, uint8_t *out, uint8_t *work);
int IMLDescriptor_ZE617_18x18(const uint8_t *patch, int side, const ml_weight_table *weights, uint8_t *out,
                              uint8_t *work);

#ifdef __cplusplus
}
#endif
#endif
