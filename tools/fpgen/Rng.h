// The generator's own random source (xoshiro256**, seeded through
// splitmix64): the C++ library's distributions differ between
// implementations, so every draw here is spelled out.
#pragma once

#include <cstdint>

namespace kvfpgen {

class Rng {
public:
	explicit Rng(uint64_t seed);

	// A seed for an independent stream, e.g. impression i of finger s.
	static uint64_t derive(uint64_t seed, uint64_t a, uint64_t b = 0);

	uint64_t next();
	// Uniform in [0, 1) with 53 random bits.
	double uniform();
	// Uniform in [lo, hi).
	double uniform(double lo, double hi);
	// Uniform integer in [0, n); n > 0.
	uint32_t below(uint32_t n);
	// Approximately standard normal (sum of four uniforms, rescaled):
	// bounded tails are fine for image noise.
	double normal();

private:
	uint64_t s_[4];
};

}  // namespace kvfpgen
