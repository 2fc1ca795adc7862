// What the kernel uses of the algorithm's base helpers: the zero-filling
// allocator, byte images and the trace output.
#ifndef G3_BASE_H
#define G3_BASE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

void *KSAlloc(size_t size);
void *KSCAlloc(size_t count, size_t size);
void KSFree(void *block);
uint8_t **G3AllocByteImage(int width, int height);
uint8_t **G3CAllocByteImage(int width, int height);
void G3FreeImage(void *image);
void output_log(uint32_t level, const char *tag, const char *file, const char *function, int line,
		const char *format, ...) __attribute__((format(printf, 6, 7)));

#ifdef __cplusplus
}
#endif

#endif
