// The matcher's working pair lists (C++ only, internal to the matcher).
#ifndef G3_PAIR_LIST_H
#define G3_PAIR_LIST_H

#include <stddef.h>

#include "g3_feature.h"

namespace g3pair {

// Zero-filled block from KSCAlloc (at least one byte), or null.
void *allocZero(size_t count, size_t size);

// A pair list with its capacity; the record's arrays are KSFree-compatible.
struct PairList {
	g3_match_detail d{};
	int capacity = 0;

	PairList() = default;
	PairList(const PairList &) = delete;
	PairList &operator=(const PairList &) = delete;
	~PairList();

	// 0, or -1000 when an array cannot be allocated.
	int allocate(int n);
	void release();
	bool append(g3_keypoint *reference, g3_keypoint *probe, int distance);
	// Index of the pair holding this probe keypoint, or -1.
	int findProbe(const g3_keypoint *probe) const;
	// Removes marked pairs and pairs without a probe keypoint, keeping the
	// order; clears the marks of the others.
	void compact();
	int unmarked() const;
	// Moves the arrays into a caller's record (the list keeps none).
	void handOver(g3_match_detail *out);
};

} // namespace g3pair

#endif
