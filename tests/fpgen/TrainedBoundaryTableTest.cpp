// The boundary-extension tables trained on generated fingerprints, run
// through the product's extension code: on windows they were not trained on,
// nominal and hard, they must predict the hidden border better than the
// hand-built tables (which repeat the edge row). A wrong layout, scale or
// sign in the export would make them far worse, not better.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <vector>

#include "FingerprintGenerator.h"
#include "models/EdgeModels.h"
#include "nets/NetworkDefs.h"
#include "weights/WeightTables.h"

namespace {

#include "../../training/generated/BoundaryEdge7to3Trained.inc"
#include "../../training/generated/BoundaryEdge11to5Trained.inc"

const ml_weight_table kTrained7to3 = { kTrainedEdge7to3, sizeof(kTrainedEdge7to3) / sizeof(kTrainedEdge7to3[0]) };
const ml_weight_table kTrained11to5 = { kTrainedEdge11to5, sizeof(kTrainedEdge11to5) / sizeof(kTrainedEdge11to5[0]) };

using Extend = int (*)(const uint8_t *, uint8_t *, int *, int *, int, int, const ml_weight_table *, int32_t *);

struct Model {
	Extend extend;
	int lines;        // new lines on each side
	bool columns;     // the columns are widened too
	size_t workBytes;
};

const Model k7to3 { MLgenerate_edge_7to3, 3, false, ML_EDGE_WORK_BYTES };
const Model k11to5 { MLgenerate_edge_11to5, 5, true, ML_EDGE_11TO5_WORK_BYTES };

// Mean absolute error over the hidden border when the inside of each window
// is widened back to the window's size.
double hiddenBorderError(const Model &m, const ml_weight_table &table,
			 const std::vector<kvfpgen::Impression> &windows)
{
	std::vector<int32_t> work(m.workBytes / sizeof(int32_t));
	const int n = m.lines;
	const int c = m.columns ? n : 0;
	double sum = 0.0;
	long count = 0;
	for (const kvfpgen::Impression &im : windows) {
		const int w = im.width - 2 * c;
		const int h = im.height - 2 * n;
		std::vector<uint8_t> inner(size_t(w) * h);
		for (int y = 0; y < h; ++y)
			for (int x = 0; x < w; ++x)
				inner[size_t(y) * w + x] = im.pixels[size_t(y + n) * im.width + x + c];
		std::vector<uint8_t> out(im.pixels.size(), 0);
		int width = w;
		int height = h;
		EXPECT_EQ(m.extend(inner.data(), out.data(), &width, &height, n, c, &table, work.data()), 0);
		EXPECT_EQ(width, im.width);
		EXPECT_EQ(height, im.height);
		for (int y = 0; y < im.height; ++y)
			for (int x = 0; x < im.width; ++x) {
				if (y >= n && y < im.height - n && x >= c && x < im.width - c)
					continue;
				const size_t k = size_t(y) * im.width + x;
				sum += std::abs(int(out[k]) - int(im.pixels[k]));
				++count;
			}
	}
	return sum / double(count);
}

// Seeds 77 and 78 never made training windows (see the tables' headers).
std::vector<kvfpgen::Impression> nominal(int type, int count)
{
	kvfpgen::FingerprintGenerator gen(77, type);
	std::vector<kvfpgen::Impression> out;
	for (int i = 0; i < count; ++i)
		out.push_back(gen.impression(uint32_t(i), 0));
	return out;
}

std::vector<kvfpgen::Impression> hard(int type, int perCondition)
{
	kvfpgen::FingerprintGenerator gen(78, type);
	std::vector<kvfpgen::Impression> out;
	uint32_t index = 0;
	for (kvfpgen::Condition c : { kvfpgen::Condition::Dry, kvfpgen::Condition::Wet, kvfpgen::Condition::Heavy,
				      kvfpgen::Condition::Light, kvfpgen::Condition::Noisy })
		for (int i = 0; i < perCondition; ++i)
			out.push_back(gen.labelled(index++, c, 0.7).image);
	return out;
}

struct Case {
	const char *name;
	const Model *model;
	const ml_weight_table *trained;
	const ml_weight_table *handBuilt;
	int type;
	bool hardImages;
	double mostOfTheCopysError;
};

}  // namespace

TEST(TrainedBoundaryTable, FitTheirNetworks)
{
	EXPECT_EQ(kTrained7to3.count, static_cast<size_t>(ML_WEIGHTS_EDGE_7TO3));
	EXPECT_EQ(kTrained11to5.count, static_cast<size_t>(ML_WEIGHTS_EDGE_11TO5));
}

TEST(TrainedBoundaryTable, BeatTheEdgeCopyOnNominalAndHardWindows)
{
	const Case cases[] = {
		{ "7to3 type 29 nominal", &k7to3, &kTrained7to3, &weights::kStandInEdge7to3, 29, false, 0.75 },
		{ "7to3 type 29 hard", &k7to3, &kTrained7to3, &weights::kStandInEdge7to3, 29, true, 0.85 },
		{ "11to5 type 29 nominal", &k11to5, &kTrained11to5, &weights::kStandInEdge11to5, 29, false, 0.95 },
		{ "11to5 type 19 nominal", &k11to5, &kTrained11to5, &weights::kStandInEdge11to5, 19, false, 0.95 },
		{ "11to5 type 19 hard", &k11to5, &kTrained11to5, &weights::kStandInEdge11to5, 19, true, 0.95 },
	};
	for (const Case &c : cases) {
		const std::vector<kvfpgen::Impression> windows = c.hardImages ? hard(c.type, 2) : nominal(c.type, 8);
		const double trained = hiddenBorderError(*c.model, *c.trained, windows);
		const double handBuilt = hiddenBorderError(*c.model, *c.handBuilt, windows);
		EXPECT_LT(trained, c.mostOfTheCopysError * handBuilt)
			<< c.name << ": trained " << trained << ", hand-built " << handBuilt;
	}
}
