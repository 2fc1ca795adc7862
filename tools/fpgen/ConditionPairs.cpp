/*
 * Renders one finger twice from the same drawn base parameters, once with a wet or heavy condition
 * and once with it removed, so the two images differ only by that condition. pair derives its
 * random stream from the generator's seed, the sensor type, the index and the kind, so equal
 * inputs give the same pair.
 */
#include "ConditionPairs.h"

#include "ConditionSampler.h"
#include "Rng.h"

#include <cstring>

namespace kvfpgen {

namespace {

double clamp01(double v)
{
	return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v);
}

}  // namespace

ConditionPairs::ConditionPairs(uint64_t seed, int sensorType)
    : gen_(seed, sensorType)
{
}

ImpressionParams ConditionPairs::withCondition(const ImpressionParams& params, PairKind kind, double severity)
{
	// The strengths of the labelled wet and heavy conditions.
	ImpressionParams p = params;
	const double s = clamp01(severity);
	if (kind == PairKind::Wet) {
		p.wetness = 0.2 + 0.6 * s;
		p.wetPools = 0.15 + 0.85 * s;
	} else {
		p.pressure = 0.6 + 0.4 * s;
		p.wetness = 0.5 * s;
	}
	return p;
}

ImpressionParams ConditionPairs::without(const ImpressionParams& params, PairKind kind)
{
	ImpressionParams p = params;
	// Both wet fields are zeroed for either kind, because withCondition also sets wetness for
	// Heavy (0.5 * s).
	p.wetness = 0.0;
	p.wetPools = 0.0;
	if (kind == PairKind::Heavy) {
		p.pressure = 0.0;
	}
	return p;
}

bool ConditionPairs::parseKind(const char* name, PairKind* out)
{
	if (std::strcmp(name, "wet") == 0) {
		*out = PairKind::Wet;
		return true;
	}
	if (std::strcmp(name, "heavy") == 0) {
		*out = PairKind::Heavy;
		return true;
	}
	return false;
}

ConditionPair ConditionPairs::pair(PairKind kind, uint32_t index)
{
	// Golden-ratio steps: any run of indexes covers 0..1 evenly.
	const double step = 0.6180339887498949 * (static_cast<double>(index) + 0.5);
	// This keeps the fractional part, so severity lies in [0, 1): index 0 gives 0.309, index 1
	// gives 0.927, and index 2 gives 1.545, which becomes 0.545.
	return pair(kind, index, step - static_cast<double>(static_cast<uint64_t>(step)));
}

ConditionPair ConditionPairs::pair(PairKind kind, uint32_t index, double severity)
{
	// The index is shifted left eight bits and ORed with the kind, so wet and heavy pairs of the
	// same index draw from different streams.
	Rng rng(Rng::derive(gen_.seed(), 0x7061697273ull + static_cast<uint64_t>(window().sensorType),
	    (static_cast<uint64_t>(index) << 8) | static_cast<uint64_t>(kind)));
	const MasterFinger& m = gen_.master(index);
	const double scale = window().canvasPixelsPerSensorPixel;
	// A calm clean base (placement, distortion, noise), then the condition.
	const ImpressionParams base = ConditionSampler::draw(rng, Condition::Clean, 0.0, 0.86 * m.outlineRadiusX(),
	    0.86 * m.outlineRadiusY(), window().width * scale / 2.0, window().height * scale / 2.0);
	const ImpressionParams on = withCondition(base, kind, severity);
	ConditionPair out;
	out.width = window().width;
	out.height = window().height;
	out.severity = clamp01(severity);
	// Both renders use finger index and the same base, so only the condition fields differ between
	// them.
	out.with = gen_.impression(index, on).pixels;
	out.without = gen_.impression(index, without(on, kind)).pixels;
	return out;
}

}  // namespace kvfpgen
