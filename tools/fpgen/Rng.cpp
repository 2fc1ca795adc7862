#include "Rng.h"

namespace kvfpgen {

namespace {

uint64_t splitmix64(uint64_t& state)
{
	uint64_t z = (state += 0x9E3779B97F4A7C15ull);
	z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
	z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
	return z ^ (z >> 31);
}

uint64_t rotl(uint64_t x, int k)
{
	return (x << k) | (x >> (64 - k));
}

}  // namespace

Rng::Rng(uint64_t seed)
{
	uint64_t state = seed;
	for (auto& word : s_) {
		word = splitmix64(state);
	}
	// The first outputs of nearby seeds are alike; run the state in.
	for (int i = 0; i < 16; ++i) {
		next();
	}
}

uint64_t Rng::derive(uint64_t seed, uint64_t a, uint64_t b)
{
	uint64_t state = seed ^ 0x6A09E667F3BCC909ull;
	uint64_t h = splitmix64(state);
	state = h ^ (a * 0xD1B54A32D192ED03ull);
	h = splitmix64(state);
	state = h ^ (b * 0x8CB92BA72F3D8DD7ull);
	return splitmix64(state);
}

uint64_t Rng::next()
{
	const uint64_t result = rotl(s_[1] * 5, 7) * 9;
	const uint64_t t = s_[1] << 17;
	s_[2] ^= s_[0];
	s_[3] ^= s_[1];
	s_[1] ^= s_[2];
	s_[0] ^= s_[3];
	s_[2] ^= t;
	s_[3] = rotl(s_[3], 45);
	return result;
}

double Rng::uniform()
{
	return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0);
}

double Rng::uniform(double lo, double hi)
{
	return lo + (hi - lo) * uniform();
}

uint32_t Rng::below(uint32_t n)
{
	// Multiply-shift; the bias for the small n used here is negligible.
	return static_cast<uint32_t>(((next() >> 32) * static_cast<uint64_t>(n)) >> 32);
}

double Rng::normal()
{
	// Sum of four U(0,1) has mean 2 and variance 1/3.
	double s = uniform() + uniform() + uniform() + uniform();
	return (s - 2.0) * 1.7320508075688772;
}

}  // namespace kvfpgen
