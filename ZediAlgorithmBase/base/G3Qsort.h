#ifndef ZEDI_G3QSORT_H
#define ZEDI_G3QSORT_H
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int (*G3CompareFn)(const void *, const void *);
// Non-recursive, unstable, in place; ascending order of compare.
void G3Qsort(void *base, uint32_t count, uint32_t width, G3CompareFn compare);

#ifdef __cplusplus
}
#endif
#endif
