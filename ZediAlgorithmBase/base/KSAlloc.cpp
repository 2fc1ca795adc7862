/*
 * Wraps the C heap. KSAlloc always zero-fills through calloc and can be set to fail after a number
 * of calls on the current thread. KSCAlloc adds a multiply-overflow check, and the mem_ helpers
 * pass straight to the standard library.
 */
#include "KSAlloc.h"

#include <cstdlib>
#include <cstring>

namespace {

// Starts at -1 in each thread, so allocations succeed until KSAllocFailAfter is called on that
// thread.
thread_local long allocationsLeft = -1;

}  // namespace

extern "C" {

void KSAllocFailAfter(long n) { allocationsLeft = n; }

void *sys_alloc(size_t count, size_t size) { return std::calloc(count, size); }
void *sys_realloc(void *block, size_t size) { return std::realloc(block, size); }
void sys_free(void *block) { std::free(block); }

void *KSAlloc(size_t size)
{
    if (allocationsLeft == 0)
        return nullptr;
    if (allocationsLeft > 0)
        --allocationsLeft;
    return sys_alloc(1, size);
}

void *KSCAlloc(size_t count, size_t size)
{
    if (size != 0 && count > SIZE_MAX / size)
        return nullptr;
    // The multiply cannot overflow here because of the check above.
    return KSAlloc(count * size);  // already zero-filled
}

void KSFree(void *block)
{
    if (block != nullptr)
        sys_free(block);
}

void *KSReAlloc(void *, size_t) { return nullptr; }

void *mem_alloc(uint32_t size) { return std::malloc(size); }
void *mem_realloc(void *block, uint32_t size) { return std::realloc(block, size); }
void mem_free(void *block) { std::free(block); }
// Copies with memcpy, so the two ranges must not overlap.
void *mem_move(void *dst, const void *src, uint32_t length) { return std::memcpy(dst, src, length); }
void *mem_set(void *block, int value, uint32_t length) { return std::memset(block, value, length); }
int mem_compare(const void *a, const void *b, uint32_t length) { return std::memcmp(a, b, length); }

}
