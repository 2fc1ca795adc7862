// The host algorithm's allocator: every block is zero-filled and goes back
// through KSFree.
#ifndef ZEDI_KSALLOC_H
#define ZEDI_KSALLOC_H
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

void *sys_alloc(size_t count, size_t size);
void *sys_realloc(void *block, size_t size);
void sys_free(void *block);

void *KSAlloc(size_t size);
// calloc semantics: null when count * size overflows.
void *KSCAlloc(size_t count, size_t size);
void KSFree(void *block);
void *KSReAlloc(void *block, size_t size);

// Test seam (per thread): after n more successful KSAlloc/KSCAlloc calls
// every further one fails; a negative n lets every allocation through.
void KSAllocFailAfter(long n);

void *mem_alloc(uint32_t size);
void *mem_realloc(void *block, uint32_t size);
void mem_free(void *block);
void *mem_move(void *dst, const void *src, uint32_t length);
void *mem_set(void *block, int value, uint32_t length);
int mem_compare(const void *a, const void *b, uint32_t length);

#ifdef __cplusplus
}
#endif
#endif
