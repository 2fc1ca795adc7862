// The wet-to-normal, heavy-to-light and super-resolution tables trained on
// generated pairs, run through the product's network: on pairs made here
// from held-out seeds, which training never sees, the output must come
// closer to the impression without the condition (or at full resolution)
// than the input was. The stand-in passes
// the image through and so never comes closer; a wrong layout, scale or
// sign in the export makes the output far worse.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <utility>
#include <vector>

#include "VarietySet.h"
#include "support/ConditionPair.h"
#include "models/DetectionModels.h"

namespace {

using cosapi::test::ConditionPair;
using cosapi::test::conditionPair;
using cosapi::test::meanAbsDiff;

#include "../../training/generated/H2l29Trained.inc"
#include "../../training/generated/H2l35Trained.inc"
#include "../../training/generated/SrzTrained.inc"
#include "../../training/generated/W2n29Trained.inc"
#include "../../training/generated/W2n35Trained.inc"
#include "../../training/generated/W2nOtherTrained.inc"

constexpr size_t kImageNetWeights = 1113;

struct TrainedTable {
	const char* name;
	kvfpgen::PairKind kind;
	std::vector<int> types;  // the generator windows it was trained on
	ml_weight_table table;
	int64_t checkSum;
};

template <size_t N>
ml_weight_table tableOf(const int32_t (&v)[N])
{
	return ml_weight_table { v, N };
}

std::vector<TrainedTable> trainedTables()
{
	using kvfpgen::PairKind;
	return {
		{ "w2n29", PairKind::Wet, { 29 }, tableOf(kTrainedW2n29), kTrainedW2n29CheckSum },
		{ "w2n35", PairKind::Wet, { 19, 29 }, tableOf(kTrainedW2n35), kTrainedW2n35CheckSum },
		{ "w2nother", PairKind::Wet, { 19 }, tableOf(kTrainedW2nOther), kTrainedW2nOtherCheckSum },
		{ "h2l29", PairKind::Heavy, { 19, 29 }, tableOf(kTrainedH2l29), kTrainedH2l29CheckSum },
		{ "h2l35", PairKind::Heavy, { 19, 29 }, tableOf(kTrainedH2l35), kTrainedH2l35CheckSum },
		{ "srz", PairKind::Resolution, { 19, 29 }, tableOf(kTrainedSrz), kTrainedSrzCheckSum },
	};
}

kvfpgen::VarietySet pairSet(uint64_t seed, int type, bool heldOut)
{
	return kvfpgen::VarietySet(seed, type, 0, true, heldOut, 0);
}

// Each table through the network the product runs it with.
std::vector<uint8_t> run(const TrainedTable& t, const ConditionPair& p)
{
	std::vector<uint8_t> out(p.with.size(), 0);
	auto* network = t.kind == kvfpgen::PairKind::Resolution ? MLgenerate_SuperResolution : MLgenerate_WettoNormal;
	EXPECT_EQ(network(p.with.data(), out.data(), p.width, p.height, &t.table), 0);
	return out;
}

}  // namespace

// The training script ran its integer copy of the network on pair 0 of seed
// 6902 and recorded the output's sum; the product's network must agree to
// the unit, or the export's layout or rounding differs from the layers'.
TEST(TrainedImageNetTables, ProductNetworkAgreesWithTheExport)
{
	for (const TrainedTable& t : trainedTables()) {
		ASSERT_EQ(t.table.count, kImageNetWeights) << t.name;
		kvfpgen::VarietySet set = pairSet(6902, t.types.front(), false);
		const std::vector<uint8_t> out = run(t, conditionPair(set, t.kind, 0));
		int64_t sum = 0;
		for (uint8_t v : out) {
			sum += v;
		}
		EXPECT_EQ(sum, t.checkSum) << t.name;
	}
}

TEST(TrainedImageNetTables, OutputComesCloserToTheImageWithoutTheCondition)
{
	constexpr int kPairs = 6;
	// Pairs made once per condition and window: several tables share them.
	std::map<std::pair<int, int>, std::vector<ConditionPair>> made;
	auto pairsOf = [&](kvfpgen::PairKind kind, int type) -> const std::vector<ConditionPair>& {
		std::vector<ConditionPair>& v = made[{ static_cast<int>(kind), type }];
		if (v.empty()) {
			kvfpgen::VarietySet set = pairSet(88, type, true);
			for (int i = 0; i < kPairs; ++i) {
				v.push_back(conditionPair(set, kind, static_cast<uint32_t>(i)));
			}
		}
		return v;
	};
	for (const TrainedTable& t : trainedTables()) {
		for (int type : t.types) {
			double before = 0.0, after = 0.0;
			int closer = 0;
			for (const ConditionPair& p : pairsOf(t.kind, type)) {
				const double in = meanAbsDiff(p.with, p.without);
				const double out = meanAbsDiff(run(t, p), p.without);
				before += in;
				after += out;
				closer += out < in;
			}
			EXPECT_EQ(closer, kPairs) << t.name << " on type " << type;
			EXPECT_LT(after, 0.9 * before) << t.name << " on type " << type << ": input error " << before / kPairs
			                               << ", output error " << after / kPairs;
		}
	}
}
