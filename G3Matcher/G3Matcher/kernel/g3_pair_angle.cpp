// Angle arithmetic and descriptor distances of the pairing stage.
#include <cstring>

#include "g3_pair.h"

namespace {

// Each word is read as 8 bytes through memcpy, so the descriptor needs no 8-byte alignment; the
// result is the number of differing bits across words * 64 bits.
inline __attribute__((always_inline)) int differingBits(const uint8_t *a, const uint8_t *b, int words)
{
	int bits = 0;
	for (int i = 0; i < words; ++i) {
		uint64_t wa, wb;
		std::memcpy(&wa, a + 8 * i, 8);
		std::memcpy(&wb, b + 8 * i, 8);
		bits += __builtin_popcountll(wa ^ wb);
	}
	return bits;
}

int differingBitsPortable(const uint8_t *a, const uint8_t *b, int words)
{
	return differingBits(a, b, words);
}

using BitCounter = int (*)(const uint8_t *, const uint8_t *, int);

#if defined(__x86_64__) && defined(__GNUC__)
// The pair search compares every probe keypoint with every reference
// keypoint; without the instruction each word costs a library call.
__attribute__((target("popcnt"))) int differingBitsPopcnt(const uint8_t *a, const uint8_t *b, int words)
{
	return differingBits(a, b, words);
}
#endif

// This runs once, through the static local in count_hamming_distance, and takes the popcnt build
// only when the running CPU reports support for it.
BitCounter pickBitCounter()
{
#if defined(__x86_64__) && defined(__GNUC__)
	__builtin_cpu_init();
	if (__builtin_cpu_supports("popcnt"))
		return differingBitsPopcnt;
#endif
	return differingBitsPortable;
}

} // namespace

extern "C" {

// Gives a - b brought into 0..359 when both angles are in 0..359; for a = 10 and b = 350, -340 +
// 360 = 20.
int angle_abs_diff(int a, int b)
{
	const int d = a - b;
	return a < b ? d + 360 : d;
}

// Gives the shortest angular distance, 0..180; for a = 10 and b = 350, d = 340, and 360 - 340 =
// 20.
int angle_diff(int a, int b)
{
	int d = static_cast<int16_t>(a - b);
	if (d < 0)
		d = -d;
	return d > 180 ? 360 - d : d;
}

int add_rotation(int a, int b)
{
	// Only one step of 360 is applied, so the sum must lie in -360..719 for the result to land in
	// 0..359.
	int r = static_cast<int16_t>(a + b);
	if (r < 0)
		r += 360;
	else if (r >= 360)
		r -= 360;
	return r;
}

int diff_feature(uint64_t w)
{
	return __builtin_popcountll(w);
}

int count_hamming_distance(const uint8_t *a, const uint8_t *b, int words, int quick)
{
	// Null descriptors or a non-positive word count give distance 0, and words is capped at the
	// descriptor size.
	if (!a || !b || words <= 0)
		return 0;
	if (words > G3_DESCRIPTOR_BYTES / 8)
		words = G3_DESCRIPTOR_BYTES / 8;
	static const BitCounter counter = pickBitCounter();
	const int bits = counter(a, b, words);
	// The shortened quick comparison is brought to the full one's scale.
	return quick ? bits * 4 : bits;
}

int get_match_round_num(void)
{
	return 2;
}

// Word counts per comparison: learned descriptors use 2, quick mode uses 2 for type 2 or higher
// and 1 otherwise, and full mode uses 8 for type 3, 6 for type 2 and 3 for the rest.
int g3_descriptor_words(int descriptor_type, int quick, int learned)
{
	if (learned)
		return get_match_round_num();
	if (quick)
		return descriptor_type >= 2 ? 2 : 1;
	if (descriptor_type == 3)
		return 8;
	return descriptor_type == 2 ? 6 : 3;
}

int g3_distance_scale(const g3_option *option)
{
	// This value is the upper clamp that adjust_dist_by_uniqueness applies to a distance.
	return option && option->opt_ml_descriptor == 1 ? 128 : 486;
}

int g3_strict_distance(const g3_option *option)
{
	// opt_strict_scale is in 1/1024 units and the result is rounded to nearest; max distance 100
	// with scale 512 gives (51200 + 512) / 1024 = 50.
	return static_cast<int>((int64_t(option->opt_max_distance) * option->opt_strict_scale + 512) / 1024);
}

} // extern "C"
