// The learned-descriptor table trained on generated impression pairs, run
// through the product's descriptor code. The export must reproduce the
// training script's integer run, and on impression pairs it was not trained
// on (rotated up to 35 degrees, distorted, dry, wet, noisy, ...) a patch must
// usually find the patch at the same spot of the other impression before
// any patch of another finger. The hand-built table, a fixed projection of
// the grey levels, finds it first for only 34 % (type 19) and 42 % (type 29)
// of these patches; the trained table for 75 % and 89 %.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "DescriptorPatches.h"
#include "models/DescriptorModel.h"
#include "nets/NetworkDefs.h"
#include "weights/WeightTables.h"

namespace {

#include "../../training/generated/DescriptorTrained.inc"

using kvfpgen::PatchPair;

struct Codes {
	std::vector<std::vector<uint8_t>> a, b;
};

std::vector<uint8_t> describe(const ml_weight_table& table, const uint8_t* patch, uint8_t* work)
{
	std::vector<uint8_t> out(16, 0);
	EXPECT_EQ(MLdescriptor_36(patch, PatchPair::kSide, &table, out.data(), work), 0);
	return out;
}

int hamming(const std::vector<uint8_t>& x, const std::vector<uint8_t>& y)
{
	int d = 0;
	for (size_t i = 0; i < x.size(); ++i) {
		d += __builtin_popcount(unsigned(x[i] ^ y[i]));
	}
	return d;
}

// Share of patches whose partner is strictly closer than each of `others`
// patches of other fingers (taken in a fixed stride through the set).
double firstAmongOthers(const ml_weight_table& table, const std::vector<PatchPair>& pairs, int others)
{
	std::unique_ptr<uint8_t, void (*)(uint8_t*)> work(MLdescriptor_init(), MLdescriptor_uninit);
	EXPECT_TRUE(work);
	Codes c;
	for (const PatchPair& p : pairs) {
		c.a.push_back(describe(table, p.a, work.get()));
		c.b.push_back(describe(table, p.b, work.get()));
	}
	long first = 0;
	for (size_t i = 0; i < pairs.size(); ++i) {
		const int genuine = hamming(c.a[i], c.b[i]);
		bool beaten = false;
		int seen = 0;
		for (size_t k = 1; k < pairs.size() && seen < others; ++k) {
			const size_t j = (i + k * 7) % pairs.size();
			if (pairs[j].finger == pairs[i].finger) {
				continue;
			}
			++seen;
			beaten = beaten || hamming(c.a[i], c.b[j]) <= genuine;
		}
		first += beaten ? 0 : 1;
	}
	return double(first) / double(pairs.size());
}

std::vector<PatchPair> hardPairs(int sensorType)
{
	// Seed 2: the training pairs come from seeds above 7000.
	kvfpgen::FingerprintGenerator gen(2, sensorType);
	kvfpgen::PairSettings settings;
	settings.maxRotationDeg = 35.0;
	settings.maxDistortion = 6.0;
	settings.conditions = true;
	std::vector<PatchPair> pairs;
	for (uint32_t f = 0; f < 12; ++f) {
		const std::vector<PatchPair> p = kvfpgen::DescriptorPatches::corresponding(gen, f, 0, 48, settings, 6.0);
		pairs.insert(pairs.end(), p.begin(), p.end());
	}
	return pairs;
}

}  // namespace

TEST(TrainedDescriptorTable, ProductNetworkReproducesTheScriptsIntegerRun)
{
	ASSERT_EQ(weights::kTrainedDescriptorTable.count, static_cast<size_t>(ML_WEIGHTS_DESCRIPTOR));
	std::unique_ptr<uint8_t, void (*)(uint8_t*)> work(MLdescriptor_init(), MLdescriptor_uninit);
	ASSERT_TRUE(work);
	constexpr int kSide = PatchPair::kSide;
	// The script's check_patches(): triangle waves of period 6 + k along
	// (2 - k, 1 + k), grey 40..230.
	for (int k = 0; k < 4; ++k) {
		uint8_t patch[kSide * kSide];
		const int period = 6 + k;
		for (int q = 0; q < kSide; ++q) {
			for (int p = 0; p < kSide; ++p) {
				int phase = (p * (2 - k) + q * (1 + k)) % period;
				phase += phase < 0 ? period : 0;
				const int tri = 2 * phase - period;
				patch[q * kSide + p] = uint8_t(40 + (tri < 0 ? -tri : tri) * 190 / period);
			}
		}
		const std::vector<uint8_t> got = describe(weights::kTrainedDescriptorTable, patch, work.get());
		for (int i = 0; i < 16; ++i) {
			EXPECT_EQ(got[i], kTrainedDescriptorChecks[k * 16 + i]) << "patch " << k << " byte " << i;
		}
	}
}

TEST(TrainedDescriptorTable, PatchesOfOneSpotAgreeAcrossHardImpressions)
{
	struct Case {
		int sensorType;
		double least;
	};
	for (const Case c : { Case { 19, 0.65 }, Case { 29, 0.75 } }) {
		const std::vector<PatchPair> pairs = hardPairs(c.sensorType);
		ASSERT_GT(pairs.size(), 100u) << "type " << c.sensorType;
		const double trained = firstAmongOthers(weights::kTrainedDescriptorTable, pairs, 30);
		EXPECT_GE(trained, c.least) << "type " << c.sensorType << ", " << pairs.size() << " patch pairs";
	}
}
