// Test seam of the matcher's allocations.
#ifndef G3_PAIR_ALLOC_SEAM_H
#define G3_PAIR_ALLOC_SEAM_H

#ifdef __cplusplus
extern "C" {
#endif

// The matcher's allocations succeed n more times and then fail until the
// seam is reset with a negative n (the default).
void g3_pair_fail_alloc_after(int n);

#ifdef __cplusplus
}
#endif

#endif
