// The match-prediction table trained on generated fingerprints, run through
// the product's network: on the fixed example maps its outputs must equal
// those of the training script's own integer re-run, which pins the weight
// layout, the flattening order and the fixed-point rounding of the export.
#include <gtest/gtest.h>

#include <cstdint>

#include "base/G3Image.h"
#include "models/MatchModels.h"
#include "nets/NetworkDefs.h"

namespace {

#include "../../training/generated/MatchPredictTrained.inc"

const ml_weight_table kTrained = { kTrainedMatchPredict, sizeof(kTrainedMatchPredict) / sizeof(kTrainedMatchPredict[0]) };

// The example maps of the training script's check_maps(k).
int predictExample(int k)
{
	const int w = 50;
	const int h = 10;
	uint16_t** dist = G3CAllocUShortImage(w, h);
	uint16_t** resp = G3CAllocUShortImage(w, h);
	uint8_t** part = G3CAllocByteImage(w, h);
	uint8_t** uniq = G3CAllocByteImage(w, h);
	EXPECT_TRUE(dist && resp && part && uniq);
	for (int i = 0; i < w * h; ++i) {
		dist[0][i] = uint16_t((i * (7 + k)) % 9 == 0 ? 0xFFFF : (i * 13 + k * 101) % 500);
		resp[0][i] = uint16_t((i * 37 + k * 11) % 4000);
		part[0][i] = uint8_t((i + k) % 11 == 0 ? 1 : 0);
		uniq[0][i] = uint8_t((i * 5 + k * 3) % 256);
	}
	const g3_match_maps maps { dist, resp, part, uniq };
	const int g = IMLmatch_predict_RE528_50x10(&maps, w, h, &kTrained);
	G3FreeImage(dist);
	G3FreeImage(resp);
	G3FreeImage(part);
	G3FreeImage(uniq);
	return g;
}

}  // namespace

TEST(TrainedMatchPredictTable, ProductNetworkReproducesTheScriptsIntegerRun)
{
	ASSERT_EQ(kTrained.count, static_cast<size_t>(ML_WEIGHTS_MATCH_RE528_5CH));
	for (int k = 0; k < 3; ++k) {
		EXPECT_EQ(predictExample(k), kTrainedMatchPredictCheck[k]) << "example " << k;
	}
}
