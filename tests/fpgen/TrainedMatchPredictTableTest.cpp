// The match-prediction table trained on generated fingerprints, run through
// the product's network: on the fixed example maps its outputs must equal
// those of the training script's own integer re-run, which pins the weight
// layout, the flattening order and the fixed-point rounding of the export;
// and on the maps the matcher makes for fingers it was not trained on it
// must tell genuine comparisons from impostors (the hand-built table
// predicts 0 for every map).
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

#include "../G3Matcher/kernel/GeneratedFeature.h"
#include "FingerprintGenerator.h"
#include "base/G3Image.h"
#include "g3_extract.h"
#include "g3_match.h"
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

// What the trained table says about each map the matcher offers it, kept
// apart by whether the comparison was genuine.
struct Predictions {
	bool genuine = false;
	std::vector<int> ofGenuine;
	std::vector<int> ofImpostors;
};
Predictions *g_predictions = nullptr;

int recordPrediction(const g3_match_maps *maps, int width, int height, const ml_weight_table *)
{
	const int g = IMLmatch_predict_RE528_50x10(maps, width, height, &kTrained);
	(g_predictions->genuine ? g_predictions->ofGenuine : g_predictions->ofImpostors).push_back(g);
	return 0;
}

}  // namespace

TEST(TrainedMatchPredictTable, TellsGenuineFromImpostorMapsOfUnseenFingers)
{
	g3test::Option opt = g3test::optionFor(29);
	ASSERT_NE(opt->opt_match_predict, nullptr);
	opt->opt_match_predict = &recordPrediction;
	// Every kept sub-match is offered, not only those below the ceiling. An
	// impostor comparison seldom keeps one for its score, so for those every
	// sub-match with enough pairs is offered.
	opt->opt_predict_ceiling = INT_MAX;
	const int floor = opt->opt_submatch_floor;
	Predictions seen;
	g_predictions = &seen;

	// Seed 0x7e57 never made training maps (see the table's header).
	kvfpgen::FingerprintGenerator gen(0x7e57, 29);
	const int fingers = 8;
	const int impressions = 3;
	std::vector<std::vector<g3test::Feature>> features(fingers);
	for (int f = 0; f < fingers; ++f)
		for (int i = 0; i < impressions; ++i) {
			features[f].push_back(g3test::extractImpression(gen.impression(uint32_t(f), uint32_t(i)), opt.get()));
			ASSERT_TRUE(features[f].back()) << f << " " << i;
		}
	// Every impression against every other one, of its own finger and of the
	// others.
	for (int a = 0; a < fingers; ++a)
		for (int i = 0; i < impressions; ++i)
			for (int b = 0; b < fingers; ++b)
				for (int j = 0; j < impressions; ++j) {
					if (a == b && i == j)
						continue;
					g3test::Enroll e(g3_alloc_enroll_feature(1));
					e->features[0] = g3_clone_features_plus(features[a][i].get());
					e->feature_count = 1;
					seen.genuine = a == b;
					opt->opt_submatch_floor = seen.genuine ? floor : 0;
					int score = 0;
					ASSERT_EQ(g3_match_enroll(e.get(), features[b][j].get(), nullptr, opt.get(), &score), 0);
				}
	g_predictions = nullptr;

	ASSERT_GE(seen.ofGenuine.size(), 10u);
	ASSERT_GE(seen.ofImpostors.size(), 10u);
	// Share of genuine-impostor pairs that the prediction orders rightly.
	long right = 0;
	for (int g : seen.ofGenuine)
		for (int i : seen.ofImpostors)
			right += g > i ? 1 : 0;
	const double share = double(right) / double(seen.ofGenuine.size() * seen.ofImpostors.size());
	EXPECT_GT(share, 0.9) << seen.ofGenuine.size() << " genuine, " << seen.ofImpostors.size() << " impostor maps";
	int positiveGenuine = 0;
	for (int g : seen.ofGenuine)
		positiveGenuine += g > 0 ? 1 : 0;
	int negativeImpostors = 0;
	for (int i : seen.ofImpostors)
		negativeImpostors += i < 0 ? 1 : 0;
	// The sign is what the matcher applies to the score: most genuine
	// sub-matches must gain, and nearly all impostor ones lose.
	EXPECT_GT(positiveGenuine, int(seen.ofGenuine.size()) / 2);
	EXPECT_GT(negativeImpostors, int(seen.ofImpostors.size()) * 3 / 4);
}

TEST(TrainedMatchPredictTable, ProductNetworkReproducesTheScriptsIntegerRun)
{
	ASSERT_EQ(kTrained.count, static_cast<size_t>(ML_WEIGHTS_MATCH_RE528_5CH));
	for (int k = 0; k < 3; ++k) {
		EXPECT_EQ(predictExample(k), kTrainedMatchPredictCheck[k]) << "example " << k;
	}
}
