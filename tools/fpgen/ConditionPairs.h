// Pairs of one impression rendered twice, with a contact condition and
// without it: same finger, placement, distortion and sensor noise, so the
// only difference is what the condition does to the pixels. Training and
// checking data for the image-to-image networks (wet to normal, heavy to
// light).
#pragma once

#include <cstdint>
#include <vector>

#include "FingerprintGenerator.h"

namespace kvfpgen {

enum class PairKind : uint8_t {
	Wet = 0,    // wet finger -> the same finger dry of water
	Heavy = 1,  // pressed hard -> the same finger at nominal pressure
};

struct ConditionPair {
	int width = 0;
	int height = 0;
	double severity = 0.0;
	std::vector<uint8_t> with;
	std::vector<uint8_t> without;
};

class ConditionPairs {
public:
	// Unknown sensor types are refused with std::invalid_argument.
	ConditionPairs(uint64_t seed, int sensorType);

	const SensorWindow& window() const { return gen_.window(); }

	// Pair `index` of finger `index` with the condition at `severity` (0..1).
	ConditionPair pair(PairKind kind, uint32_t index, double severity);
	// Pair `index` at a severity spread over 0..1 by the index.
	ConditionPair pair(PairKind kind, uint32_t index);

	// `params` with the condition laid on at `severity`, and the same
	// impression with the condition taken away.
	static ImpressionParams withCondition(const ImpressionParams& params, PairKind kind, double severity);
	static ImpressionParams without(const ImpressionParams& params, PairKind kind);
	// "wet" / "heavy"; false for another name.
	static bool parseKind(const char* name, PairKind* out);

private:
	FingerprintGenerator gen_;
};

}  // namespace kvfpgen
