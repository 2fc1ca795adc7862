/* One generated impression with a condition and the same impression without
 * it, and how far two images lie apart: the measure of the image-network
 * tests (for tests that link the generator). */
#ifndef TESTS_SUPPORT_CONDITIONPAIR_H
#define TESTS_SUPPORT_CONDITIONPAIR_H

#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#include "VarietySet.h"

namespace cosapi {
namespace test {

struct ConditionPair {
	int width = 0;
	int height = 0;
	std::vector<uint8_t> with;
	std::vector<uint8_t> without;
};

inline ConditionPair conditionPair(kvfpgen::VarietySet &set, kvfpgen::PairKind kind, uint32_t index)
{
	std::pair<kvfpgen::Impression, kvfpgen::Impression> p = set.pair(index, kind);
	return { p.first.width, p.first.height, std::move(p.second.pixels), std::move(p.first.pixels) };
}

inline double meanAbsDiff(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b)
{
	long sum = 0;
	for (size_t i = 0; i < a.size(); ++i)
		sum += std::abs(int(a[i]) - int(b[i]));
	return double(sum) / double(a.size());
}

} /* namespace test */
} /* namespace cosapi */

#endif
