// Vote histograms shared by the alignment steps (C++ only, internal).
#ifndef G3_PAIR_VOTE_H
#define G3_PAIR_VOTE_H

#include <stdint.h>

#include "g3_feature.h"
#include "g3_option.h"

namespace g3pair {

struct Window {
	int start = 0;		 // first bin of the best window
	int64_t sum = 0;	 // its votes
	int64_t weighted = 0; // sum of (bin - start) x votes
};

// The first window of `width` bins with the largest vote sum; a histogram
// shorter than the window is one window.
Window bestWindow(const int32_t *bins, int count, int width);

// Rotation histogram over positions -W/2 .. 359 + W - W/2 (bin = position +
// W/2) with the circular copies at both ends; null when out of memory.
int32_t *rotationHistogram(const g3_match_detail *list, int window, const g3_option *option);
// Sets positions from - to (inclusive) and their circular copies to 0.
void clearRotationBins(int32_t *bins, int window, int from, int to);

} // namespace g3pair

#endif
