/*
 * Sorts fixed-width elements with an iterative quicksort. Ranges of more than 8 elements are split
 * around their middle element. Smaller ones are finished by moving the maximum to the end again
 * and again. Pending ranges wait on two 30-entry stacks rather than the call stack.
 */
#include "G3Qsort.h"

#include <cstddef>

namespace {

// Swaps byte by byte so any element width works. The same address skips the loop.
void swapBytes(char *a, char *b, uint32_t width)
{
    if (a == b)
        return;
    for (uint32_t i = 0; i < width; ++i) {
        char t = a[i];
        a[i] = b[i];
        b[i] = t;
    }
}

}  // namespace

extern "C" void G3Qsort(void *base, uint32_t count, uint32_t width, G3CompareFn compare)
{
    if (count < 2 || width == 0)
        return;
    // Only the larger part is pushed, and work goes on with a part at most half its parent, so
    // each push comes with a halving of the range.
    char *lostk[30];
    char *histk[30];
    int depth = 0;
    char *lo = static_cast<char *>(base);
    char *hi = lo + size_t(count - 1) * width;

    for (;;) {
        const size_t size = size_t(hi - lo) / width + 1;
        // With 5 elements, the maximum goes to the end, then the first 4 are handled the same way.
        if (size <= 8) {
            while (hi > lo) {
                char *max = lo;
                for (char *p = lo + width; p <= hi; p += width)
                    if (compare(p, max) > 0)
                        max = p;
                swapBytes(max, hi, width);
                hi -= width;
            }
        } else {
            char *mid = lo + (size / 2) * width;
            // Using the middle element as pivot keeps already sorted input from splitting badly.
            swapBytes(mid, lo, width);
            char *loguy = lo;
            char *higuy = hi + width;
            for (;;) {
                // loguy stops at the first element above the pivot and higuy at the first below
                // it, so both pass over elements equal to it.
                do {
                    loguy += width;
                } while (loguy <= hi && compare(loguy, lo) <= 0);
                do {
                    higuy -= width;
                } while (higuy > lo && compare(higuy, lo) >= 0);
                if (higuy < loguy)
                    break;
                swapBytes(loguy, higuy, width);
            }
            // The pivot lands in its final place. What is left is lo..higuy-1 and loguy..hi, and
            // anything between them equals the pivot.
            swapBytes(lo, higuy, width);

            // Push the larger part, go on with the smaller one at once.
            if (higuy - 1 - lo >= hi - loguy) {
                // A one-element range needs no work, so only ranges of two or more are pushed or
                // continued.
                if (lo + width < higuy) {
                    lostk[depth] = lo;
                    histk[depth] = higuy - width;
                    ++depth;
                }
                if (loguy < hi) {
                    lo = loguy;
                    continue;
                }
            } else {
                if (loguy < hi) {
                    lostk[depth] = loguy;
                    histk[depth] = hi;
                    ++depth;
                }
                if (lo + width < higuy) {
                    hi = higuy - width;
                    continue;
                }
            }
        }
        // An empty stack means every range is sorted.
        if (depth == 0)
            return;
        --depth;
        lo = lostk[depth];
        hi = histk[depth];
    }
}
