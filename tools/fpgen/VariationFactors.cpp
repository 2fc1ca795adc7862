/*
 * Converts between factors and their names, and turns factor lists and named conditions into a
 * mask plus a mixed flag. Bit i of a mask stands for the factor whose enum value is i, so kNames
 * must stay in enum order for parse and name to agree.
 */
#include "VariationFactors.h"

#include <cstring>

namespace kvfpgen {

namespace {

const char* const kNames[kFactorCount] = { "orientation", "warp", "render", "period", "width", "rotation", "overlap",
	"contact", "distortion", "dry", "wet", "pressure", "scar", "pattern", "noise", "shading" };

struct NamedCondition {
	const char* name;
	FactorMask mask;
	bool mixed;
};

constexpr FactorMask b(Factor f)
{
	return 1u << static_cast<unsigned>(f);
}

const NamedCondition kConditions[] = {
	{ "nominal", 0, false },
	{ "rotation", b(Factor::Rotation), false },
	// Little overlap comes with a light, partly lifted touch.
	{ "overlap", b(Factor::Overlap) | b(Factor::Contact), false },
	{ "dry", b(Factor::Dry), false },
	{ "wet", b(Factor::Wet), false },
	{ "noise", b(Factor::Noise) | b(Factor::Pattern) | b(Factor::Shading), false },
	{ "distortion", b(Factor::Distortion), false },
	{ "mixed", 0, true },
};

}  // namespace

const char* VariationFactors::name(Factor f)
{
	const int i = static_cast<int>(f);
	// A value outside the enum gets "?" instead of reading past kNames.
	return i >= 0 && i < kFactorCount ? kNames[i] : "?";
}

bool VariationFactors::parse(const std::string& list, FactorMask* mask, bool* mixed)
{
	*mask = 0;
	*mixed = false;
	size_t start = 0;
	// The <= also reads the text after the last comma, so an empty list or an empty item (a
	// trailing or doubled comma) is an unknown name and returns false, with mask and mixed holding
	// whatever was parsed before it.
	while (start <= list.size()) {
		size_t end = list.find(',', start);
		if (end == std::string::npos) {
			end = list.size();
		}
		const std::string item = list.substr(start, end - start);
		bool known = false;
		if (item == "mixed") {
			*mixed = true;
			known = true;
		} else if (item == "all") {
			*mask |= kAll;
			known = true;
		}
		for (int i = 0; i < kFactorCount && !known; ++i) {
			if (item == kNames[i]) {
				*mask |= 1u << i;
				known = true;
			}
		}
		if (!known) {
			return false;
		}
		// Past the last item, start becomes size() + 1, which ends the loop.
		start = end + 1;
	}
	return true;
}

bool VariationFactors::condition(const std::string& name, FactorMask* mask, bool* mixed)
{
	// Exact, case-sensitive match; on failure *mask and *mixed keep their previous values.
	for (const auto& c : kConditions) {
		if (name == c.name) {
			*mask = c.mask;
			*mixed = c.mixed;
			return true;
		}
	}
	return false;
}

const char* VariationFactors::conditionNames()
{
	return "nominal rotation overlap dry wet noise distortion mixed";
}

}  // namespace kvfpgen
