// The boundary-extension table trained on generated fingerprints, run
// through the product's network code: on windows it was not trained on, it
// must predict hidden edge rows better than the hand-built table (which
// repeats the edge row). A wrong layout, scale or sign in the export would
// make it far worse, not better.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "FingerprintGenerator.h"
#include "models/EdgeModels.h"
#include "nets/NetworkDefs.h"
#include "weights/WeightTables.h"

namespace {

#include "../../training/generated/BoundaryEdge7to3Trained.inc"

const ml_weight_table kTrained = { kTrainedEdge7to3, sizeof(kTrainedEdge7to3) / sizeof(kTrainedEdge7to3[0]) };

// Mean absolute error over the three hidden rows at each edge when the 19
// inner rows of a 120 x 25 window are widened back to 25 rows.
double hiddenRowError(const ml_weight_table& table, uint64_t seed, int windows)
{
	kvfpgen::FingerprintGenerator gen(seed, 29);
	std::vector<int32_t> work(ML_EDGE_WORK_BYTES / sizeof(int32_t));
	double sum = 0.0;
	long count = 0;
	for (int i = 0; i < windows; ++i) {
		kvfpgen::Impression im = gen.impression(static_cast<uint32_t>(i), 0);
		const int w = im.width;
		std::vector<uint8_t> inner(im.pixels.begin() + 3 * w, im.pixels.begin() + 22 * w);
		std::vector<uint8_t> out(static_cast<size_t>(w) * 25, 0);
		int width = w;
		int height = 19;
		EXPECT_EQ(MLgenerate_edge_7to3(inner.data(), out.data(), &width, &height, 3, 0, &table, work.data()), 0);
		EXPECT_EQ(width, w);
		EXPECT_EQ(height, 25);
		for (int y : { 0, 1, 2, 22, 23, 24 }) {
			for (int x = 0; x < w; ++x) {
				size_t k = static_cast<size_t>(y) * w + x;
				sum += std::abs(int(out[k]) - int(im.pixels[k]));
				++count;
			}
		}
	}
	return sum / count;
}

}  // namespace

TEST(TrainedBoundaryTable, FitsTheNetworkAndBeatsTheEdgeCopy)
{
	ASSERT_EQ(kTrained.count, static_cast<size_t>(ML_WEIGHTS_EDGE_7TO3));
	// Seed 77 was never used in training (see the table's header).
	const double trained = hiddenRowError(kTrained, 77, 8);
	const double handBuilt = hiddenRowError(VGG_WEIGHT_RE528_PREDICT_BOUNDARY_7to3, 77, 8);
	EXPECT_LT(trained, 0.75 * handBuilt) << "trained " << trained << ", hand-built " << handBuilt;
}
