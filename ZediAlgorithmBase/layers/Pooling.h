// 2x2 max pooling, stride 2; the layers pair values in place in their input.
#ifndef ZEDI_POOLING_H
#define ZEDI_POOLING_H
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Pools one dense w x h plane, overwriting it.
void _dl_max_pool_flexible(int32_t *plane, int w, int h, int32_t *out, int ceil_mode);
void _dl_max_pools_flexible(int32_t *in, int w, int h, int32_t *out, int planes, int ceil_mode);
void _dl_max_pools(int32_t *in, int w, int h, int32_t *out, int planes);
// Bordered input and output planes.
void _dl_max_pools_flexible_typical(int32_t *in, int w, int h, int32_t *out, int planes, int ceil_mode);
// Always rounds up and reads border cells for odd sizes.
void dl_max_pool_typical(int32_t *in, int w, int h, int planes, int32_t *out);
void dl_max_pool(int32_t *plane, int n, int32_t *out);
void dl_max_pools(int32_t *in, int n, int32_t *out, int planes);

#ifdef __cplusplus
}
#endif
#endif
