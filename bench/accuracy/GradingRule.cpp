/*
 * Computes a block-quality score and the share of the window on the finger for one raw image,
 * choosing the detectors by sensor type. Any type but 29 grades the whole frame with the
 * three-type detector and the 5 x 3 finger-block vote. Type 29 grades only a central crop, and one
 * call gives both figures. A null table falls back to the build's default.
 */
#include "GradingRule.h"

#include <cstring>
#include <vector>

#include "detect/IDBlockClassifier.h"
#include "models/BlockQualityModels.h"
#include "weights/ImageDetectWeights.h"
#include "weights/WeightTables.h"

GradingRule::Grade GradingRule::grade(int sensorType, const uint8_t* pixels, int width, int height,
    const ml_weight_table* quality, const ml_weight_table* fingerBlocks)
{
	Grade g;
	// Too small or missing images keep the Grade defaults of -1 in both fields.
	if (pixels == nullptr || width < 16 || height < 16) {
		return g;
	}
	ml_blocks_result rec;
	if (sensorType != 29) {
		// One block per 16 pixels each way, so a 120-wide frame gives 7 blocks across.
		g.score = MLfinger_detect_three_type_16(pixels, width, height, width >> 4, height >> 4,
		    quality ? quality : &VGG_WEIGHT_BLOCK_QTY_RE528, nullptr);
		IDBlockInfo info;
		vgg_finger_detect(pixels, width, height, 5, 3, 0, fingerBlocks ? fingerBlocks : &VGG_WEIGHT, 0, &info);
		g.onFinger = info.percentage;
		return g;
	}
	constexpr int kCropW = 108, kCropH = 21;
	if (width < kCropW || height < kCropH) {
		return g;
	}
	std::vector<uint8_t> crop(static_cast<size_t>(kCropW) * kCropH);
	// Centred crop: a 120 x 25 frame gives left 6 and top 2, so rows 2..22 and columns 6..113 are
	// copied.
	const int left = (width - kCropW) / 2, top = (height - kCropH) / 2;
	for (int y = 0; y < kCropH; ++y) {
		std::memcpy(&crop[static_cast<size_t>(y) * kCropW], pixels + static_cast<size_t>(top + y) * width + left, kCropW);
	}
	g.score = MLfinger_detect_three_type_616_16(crop.data(), kCropW, kCropH, 7, 2,
	    quality ? quality : &VGG_WEIGHT_BLOCK_QTY_RE528_RO616, &rec);
	g.onFinger = rec.percentage;
	return g;
}
