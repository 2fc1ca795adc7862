// Sets of impressions with variety, for the accuracy benchmark and for
// training: per finger, the first `nominalImpressions` are nominal
// enrolment impressions (a typical finger placed normally, the same
// conditions as FingerprintGenerator::impression draws) and the rest are
// probes carrying the chosen factors, or a random mix of all of them.
//
// Held-out sets: their seeds live from kHeldOutSeedBase up, and their
// factor mixes come from streams salted apart from the training ones.
// Training sets refuse seeds in that range, so nothing trained on a
// training set has seen a held-out image.
//
// Pairs for image networks: the same finger, placement, noise and seed
// with and without one condition.
#pragma once

#include <cstdint>
#include <utility>

#include "FactorSampler.h"
#include "FingerprintGenerator.h"
#include "MasterVariation.h"
#include "VariationFactors.h"

namespace kvfpgen {

enum class PairKind : uint8_t {
	Wet = 0,         // normal, wet
	Heavy = 1,       // light, heavy pressure
	Resolution = 2,  // full resolution, half resolution brought back to size
};

class VarietySet {
public:
	static constexpr uint64_t kHeldOutSeedBase = 1000000;

	// `seed` is the caller's set number: a training seed must lie below
	// kHeldOutSeedBase (std::invalid_argument otherwise); a held-out set
	// uses kHeldOutSeedBase + seed. Unknown sensor types are refused too.
	VarietySet(uint64_t seed, int sensorType, FactorMask factors, bool mixed, bool heldOut,
	    uint32_t nominalImpressions);

	static bool isHeldOutSeed(uint64_t effectiveSeed) { return effectiveSeed >= kHeldOutSeedBase; }
	// The seed a set of number `seed` is made from, held out or not; a
	// training seed from kHeldOutSeedBase up, or a held-out one past the
	// range, is std::invalid_argument.
	static uint64_t effectiveSeed(uint64_t seed, bool heldOut);
	// The seed the images are made from (written into set files).
	uint64_t seed() const { return generator_.seed(); }
	const SensorWindow& window() const { return generator_.window(); }
	bool heldOut() const { return heldOut_; }

	// The finger factors in force for a finger and how they were drawn.
	FactorMask fingerFactors(uint32_t finger) const;
	MasterVariation masterVariation(uint32_t finger) const;
	// The probe factors of impression `index` (0 for enrolment ones).
	FactorMask probeFactors(uint32_t finger, uint32_t index) const;
	// The conditions of impression `index` of `finger`.
	ImpressionParams params(uint32_t finger, uint32_t index);
	Impression impression(uint32_t finger, uint32_t index);

	// Pair `index` (finger index / 4): first without the condition, second
	// with it.
	std::pair<Impression, Impression> pair(uint32_t index, PairKind kind);
	static bool pairKind(const char* name, PairKind* kind);

private:
	uint64_t salt(uint64_t stream) const;
	ProbeGeometry geometry(uint32_t finger) const;

	FingerprintGenerator generator_;
	FactorMask factors_;
	bool mixed_;
	bool heldOut_;
	uint32_t nominal_;
};

}  // namespace kvfpgen
