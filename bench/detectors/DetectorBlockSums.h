// Sums over the 32 x 32 blocks that the block detector samples from a plane
// of a 5 x 3 grid (one centred row on a sensor shorter than a block), so a
// plane of labels (the generated contact map) lines up with the detector's
// verdicts. Shared by the detector benchmark and the trained-table tests.
#ifndef BENCH_DETECTORBLOCKSUMS_H
#define BENCH_DETECTORBLOCKSUMS_H
#include <cstdint>
#include <vector>

#include "detect/IDBlockClassifier.h"

inline std::vector<long> detectorBlockSums(const std::vector<uint8_t> &plane, int w, int h)
{
	const IDBlockLayout layout{ plane.data(), w, h, 5, h < 32 ? 1 : 3, 32 };
	std::vector<int32_t> samples(15 * 1024);
	std::vector<long> sums(size_t(vgg_sample_blocks(&layout, samples.data(), nullptr)), 0);
	for (size_t b = 0; b < sums.size(); ++b)
		for (size_t i = 0; i < 1024; ++i)
			sums[b] += samples[b * 1024 + i];
	return sums;
}

#endif
