// Patches for the learned keypoint descriptor cut from generated
// impressions as the extraction sees them: resampled to the extractor's
// scale, normalised by local mean and deviation, and sampled bilinearly in
// the keypoint's turned frame. training/descriptor/train_descriptor.py cuts
// its training patches the same way.
#pragma once

#include <cstdint>
#include <vector>

#include "CorrespondingPoints.h"
#include "FingerprintGenerator.h"

namespace kvfpgen {

struct PatchPair {
	static constexpr int kSide = 18;
	uint32_t finger = 0;
	uint8_t a[kSide * kSide] = {};
	uint8_t b[kSide * kSide] = {};
};

class DescriptorPatches {
public:
	static constexpr int kSide = PatchPair::kSide;

	// The impression resampled by scale/1024 and locally normalised, 0..255.
	// `outWidth` and `outHeight` receive its size.
	static std::vector<double> prepare(const Impression& image, int scale1024, int* outWidth, int* outHeight);
	// The 18 x 18 patch centred at (x, y) of a prepared image, row q across
	// the angle and column p along it; false when the patch does not lie
	// wholly inside the image.
	static bool cut(const std::vector<double>& prepared, int width, int height, double x, double y,
	    double angleDeg, uint8_t out[kSide * kSide]);
	// Patches at corresponding points of pair `index` of `finger`: A's at a
	// drawn angle, B's at that angle plus the skin's turn and a drawn error
	// of up to `angleErrorDeg`. Points without ridges around them (where no
	// keypoint would be) and patches that leave a window are left out.
	static std::vector<PatchPair> corresponding(FingerprintGenerator& gen, uint32_t finger, uint32_t index,
	    int points, const PairSettings& settings, double angleErrorDeg);
	// The extractor's resampling of a sensor window (1/1024 units).
	static int resampleScale(int sensorType);
};

}  // namespace kvfpgen
