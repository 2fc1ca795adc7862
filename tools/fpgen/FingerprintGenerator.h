// The generator's front: seeded sets of fingers, each with any number of
// impressions through one sensor window. Finger f of seed s is the same
// master in every set; impression i of it is the same image every time.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "ConditionSampler.h"
#include "EmptyFrame.h"
#include "ImpressionMaps.h"
#include "ImpressionParams.h"
#include "MasterFinger.h"
#include "SensorWindow.h"

namespace kvfpgen {

struct Impression {
	int width = 0;
	int height = 0;
	std::vector<uint8_t> pixels;
	ImpressionParams params;
};

// An impression made for a label: its condition and severity, and per
// pixel the contact and damage it was made with.
struct LabelledImpression {
	Impression image;
	ImpressionMaps maps;
	Condition condition = Condition::Clean;
	double severity = 0.0;
};

class FingerprintGenerator {
public:
	// Unknown sensor types are refused with std::invalid_argument.
	FingerprintGenerator(uint64_t seed, int sensorType);

	const SensorWindow& window() const { return window_; }
	uint64_t seed() const { return seed_; }

	// The seed of finger `finger`'s master.
	uint64_t masterSeed(uint32_t finger) const;
	// The master of finger `finger`, valid until the next call. Masters are
	// costly to grow and asked for again and again (by other generators of
	// the same seed too): the most recent ones are shared process-wide.
	const MasterFinger& master(uint32_t finger);
	// The same finger built with a variation (the nominal one is the above).
	const MasterFinger& master(uint32_t finger, const MasterVariation& variation);
	// Impression `index` of finger `finger`, with conditions drawn from
	// the seed; the placement spread and rotation can be narrowed.
	Impression impression(uint32_t finger, uint32_t index, double spread = 24.0, double maxRotationDeg = 15.0);
	// The conditions that impression draws.
	ImpressionParams nominalParams(uint32_t finger, uint32_t index, double spread = 24.0,
	    double maxRotationDeg = 15.0) const;
	// The same with conditions given by the caller.
	Impression impression(uint32_t finger, const ImpressionParams& params);
	Impression impression(uint32_t finger, const ImpressionParams& params, const MasterVariation& variation);
	// An empty sensor frame (no finger), different for each index.
	Impression blank(uint32_t index);
	// Labelled image `index`: a condition drawn in the training mix, a
	// severity drawn in 0..1, finger index / 4 (consecutive indexes share
	// masters). Its own stream: other impressions of the seed are unchanged.
	LabelledImpression labelled(uint32_t index);
	// The same with the condition and severity given. Condition::Empty
	// draws the kind of an empty frame whose grey level is 255 x severity.
	LabelledImpression labelled(uint32_t index, Condition condition, double severity);
	// Empty frame `index` of one kind at one grey level (0..255): no
	// contact, no damage, condition Empty, severity grey / 255. Its own
	// stream: nothing else the seed makes changes.
	LabelledImpression empty(uint32_t index, EmptyKind kind, double grey);

private:
	uint64_t seed_;
	SensorWindow window_;
	uint32_t cachedFinger_ = 0;
	MasterVariation cachedVariation_;
	std::shared_ptr<const MasterFinger> cached_;
};

}  // namespace kvfpgen
