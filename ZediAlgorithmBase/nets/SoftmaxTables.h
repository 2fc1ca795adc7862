// Read-only lookup tables of the integer soft-max and sigmoid, built at
// compile time from their formulas.
#ifndef ZEDI_SOFTMAXTABLES_H
#define ZEDI_SOFTMAXTABLES_H
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

extern const int32_t exp_rem_1024[256];  // round(1024 * e^(i/256))
extern const int64_t exp_i64[16];        // round(65536 * e^k)
extern const int32_t sigmoid_2e8[1600];  // round(255 / (1 + e^(-i/256)))

// e^(t/256) scaled to about 2^8 for t in [0, 4095]; 0 for t < 0.
int64_t ml_exp_fixed(int32_t t);
// Soft-max of n outputs (units of 1/256) into truncated whole percentages.
void ml_softmax_percent(const int32_t *outputs, int n, int32_t *percent);

#ifdef __cplusplus
}
#endif
#endif
