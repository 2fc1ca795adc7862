// The generator's variation factors: what may differ from a nominal
// impression, each switchable alone. Finger factors change how the master
// is built (so they show in enrolment and probe images alike); the others
// change how a probe is taken. Named conditions are fixed sets of factors
// for the accuracy benchmark; "mixed" draws a random mix of all of them.
#pragma once

#include <cstdint>
#include <string>

namespace kvfpgen {

enum class Factor : uint8_t {
	// Finger factors.
	Orientation = 0,  // the other orientation family
	Warp = 1,         // smooth warp of the orientation field
	Render = 2,       // ridges by relaxation instead of Gabor growth
	Period = 3,       // wider ridge-period range and spread
	Width = 4,        // ridge-width bias
	// Probe factors.
	Rotation = 5,     // up to 35 degrees
	Overlap = 6,      // shifted to leave little overlap with the enrolled area
	Contact = 7,      // light touch: shrunk contact, a lifted edge
	Distortion = 8,   // plastic twist and drag, stronger elastic waves
	Dry = 9,          // thin, broken ridges with pores and gaps
	Wet = 10,         // merged ridges, dark blotches
	Pressure = 11,    // heavy or light
	Scar = 12,        // scar and thin pale creases
	Pattern = 13,     // fixed-pattern gain and offset per column and row
	Noise = 14,       // strong white noise
	Shading = 15,     // gain shading across the sensor
};
constexpr int kFactorCount = 16;
using FactorMask = uint32_t;

class VariationFactors {
public:
	static constexpr FactorMask kFingerFactors = 0x1F;
	static constexpr FactorMask kAll = (1u << kFactorCount) - 1;

	static FactorMask bit(Factor f) { return 1u << static_cast<unsigned>(f); }
	static const char* name(Factor f);
	// A comma-separated list of factor names, "all" or "mixed" (a random
	// mix per finger and probe). False for an unknown or empty name.
	static bool parse(const std::string& list, FactorMask* mask, bool* mixed);
	// A named condition: nominal, rotation, overlap, dry, wet, noise,
	// distortion or mixed.
	static bool condition(const std::string& name, FactorMask* mask, bool* mixed);
	// The names `condition` knows, space-separated.
	static const char* conditionNames();
};

}  // namespace kvfpgen
