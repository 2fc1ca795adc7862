// Shared fixed-point conventions and the weight-table handle of the networks.
#ifndef ZEDI_MLTYPES_H
#define ZEDI_MLTYPES_H
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ML_OK 0
#define ML_ERR_MEMORY (-1000)
#define ML_ERR_PARAM (-1009)
#define ML_ERR_WEIGHTS (-1028)

// A weight table always travels with its length, so a network can refuse a
// table of the wrong size instead of reading past it.
typedef struct ml_weight_table {
    const int32_t *values;
    size_t count;
} ml_weight_table;

// A network whose convolutions rescale each output channel by a float keeps
// those scales beside its weights: both are data of the trained model, and
// both lengths are checked.
typedef struct ml_scaled_weight_table {
    ml_weight_table weights;
    const float *scales;
    size_t scaleCount;
} ml_scaled_weight_table;

// A table is accepted only when its length is exactly the network's count.
static inline int ml_table_fits(const ml_weight_table *table, size_t expected)
{
    return table != NULL && table->values != NULL && table->count == expected;
}

// Rounding shift with rectifier: activations 2^8, weights 2^16.
static inline int32_t ml_round_relu(int32_t s)
{
    return s <= 0 ? 0 : (int32_t)((uint32_t)s + 32768u) >> 16;
}

static inline int32_t ml_wrap_add(int32_t a, int32_t b) { return (int32_t)((uint32_t)a + (uint32_t)b); }
static inline int32_t ml_wrap_mul(int32_t a, int32_t b) { return (int32_t)((uint32_t)a * (uint32_t)b); }
static inline int32_t ml_bias_start(int32_t bias) { return (int32_t)((uint32_t)bias << 8); }

static inline size_t ml_conv_count(size_t in, size_t out, size_t k) { return out + out * in * k; }
static inline size_t ml_fc_count(size_t in, size_t out) { return out + out * in; }

#ifdef __cplusplus
}
#endif
#endif
