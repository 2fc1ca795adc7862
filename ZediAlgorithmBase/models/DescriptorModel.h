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
int IMLDescriptor_ZE617_18x18(const uint8_t *patch, int side, const ml_weight_table *weights, uint8_t *out,
                              uint8_t *work);

#ifdef __cplusplus
}
#endif
#endif
