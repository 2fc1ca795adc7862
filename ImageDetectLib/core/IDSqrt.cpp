/*
 * Computes integer square roots from tables that are built once, on the first call to tables().
 * The tables give exact nearest roots of 0..255, and for larger values one root per bucket of 16,
 * 32, 64 or 128. They also hold the arctangent table read by IDOrientCode. IDsqrt_2e10 and
 * IDsqrt_2e12 return nearest roots: large inputs are shifted down, looked up, scaled back with
 * MUL_TBL_2E16 and corrected by refine. isqrt and isqrt_v2 compute floor roots bit by bit.
 */
#include "IDSqrt.h"

#include <math.h>

namespace {

// Nearest integer to sqrt(v): r with r*r - r < v <= r*r + r.
int nearestRoot(int64_t v)
{
	if (v <= 0)
		return 0;
	int64_t r = int64_t(sqrt(double(v)));
	// Corrects the floating-point estimate: v = 7 starts at 2, fails 2 × 2 + 2 ≥ 7 and rises to 3.
	while (r * r - r >= v)
		--r;
	while (r * r + r < v)
		++r;
	return int(r);
}

struct Tables {
	uint8_t s8[256];
	uint8_t s10[48];
	uint8_t s12[96];
	uint8_t s14[192];
	uint8_t s16[384];
	uint8_t atan[129];

	Tables()
	{
		for (int i = 0; i < 256; ++i)
			s8[i] = uint8_t(nearestRoot(i));
		for (int i = 0; i < 48; ++i)
			s10[i] = uint8_t(nearestRoot(int64_t(i + 16) * 16));
		for (int i = 0; i < 96; ++i)
			s12[i] = uint8_t(nearestRoot(int64_t(i + 32) * 32));
		for (int i = 0; i < 192; ++i)
			s14[i] = uint8_t(nearestRoot(int64_t(i + 64) * 64));
		for (int i = 0; i < 384; ++i) {
			const int r = nearestRoot(int64_t(i + 128) * 128);
			s16[i] = uint8_t(r > 255 ? 255 : r);
		}
		const double degrees = 180.0 / 3.14159265358979323846;
		for (int i = 0; i <= 128; ++i)
			atan[i] = uint8_t(lround(atan2(double(i), 128.0) * degrees * 16.0 / 3.0));
	}
};

const Tables &tables()
{
	static const Tables t;
	return t;
}

// The table estimate of y in 256..65535.
int tableEstimate(int32_t y)
{
	const Tables &t = tables();
	int e;
	if (y < 1024)
		e = t.s10[(y >> 4) - 16];
	else if (y < 4096)
		e = t.s12[(y >> 5) - 32];
	else if (y < 16384)
		e = t.s14[(y >> 6) - 64];
	else
		e = t.s16[(y >> 7) - 128];
	// Each bucket's entry is the root of the bucket's lowest value, so one step up may be needed.
	// For y = 1000 the entry is 31 (for 992), and since 31 × 32 < 1000 the result is 32.
	return e * (e + 1) < y ? e + 1 : e;
}

int highestBit(uint32_t x)
{
	int n = -1;
	while (x) {
		x >>= 1;
		++n;
	}
	return n;
}

int refine(int64_t r, int64_t x)
{
	for (;;) {
		// Walks down until r² − x < r, then up while x − r² exceeds r + 1/2, landing on the
		// nearest root: refine(317, 100000) returns 316.
		while (r * r - x > 0) {
			if (r * r - x < r)
				return int(r);
			--r;
		}
		if (2 * (x - r * r) <= 2 * r + 1)
			return int(r);
		++r;
	}
}

} // namespace

extern "C" {

const uint8_t *const IDSqrt8 = tables().s8;
const uint8_t *const IDSqrt10 = tables().s10;
const uint8_t *const IDSqrt12 = tables().s12;
const uint8_t *const IDSqrt14 = tables().s14;
const uint8_t *const IDSqrt16 = tables().s16;
const uint8_t *const ATAN128X8_IDisfp = tables().atan;
const int32_t MUL_TBL_2E16[5] = { 65536, 92686, 131072, 185364, 262144 };

int IDsqrt_2e10(int32_t x)
{
	if (x < 0 || x >= (1 << 20))
		return 0;
	if (x <= 255)
		return tables().s8[x];
	if (x <= 65025)
		return tableEstimate(x);
	// k = 1..4 brings x under 65536 so it fits the lookup.
	const int k = highestBit(uint32_t(x)) - 15;
	const int64_t t = tableEstimate(x >> k);
	const int64_t r = (t * MUL_TBL_2E16[k] + 32768) >> 16;
	return refine(r, x);
}

int IDsqrt_2e12(int32_t x)
{
	if (x < 0 || x >= (1 << 24))
		return 0;
	// Values up to 1046529 (1023²) go to IDsqrt_2e10 directly.
	if (x <= 65025)
		return IDsqrt_2e10(x);
	if (x <= 1046529)
		return IDsqrt_2e10(x);
	const int k = highestBit(uint32_t(x)) - 19;
	const int64_t s = IDsqrt_2e10(x >> k);
	const int64_t r = (s * MUL_TBL_2E16[k] + 32768) >> 16;
	return refine(r, x);
}

uint32_t isqrt(uint32_t x)
{
	uint32_t bit = 1u << 30;
	// Uses the digit-by-digit method and returns the floor root: isqrt(10) = 3.
	while (bit > x)
		bit >>= 2;
	uint32_t res = 0;
	while (bit != 0) {
		if (x >= res + bit) {
			x -= res + bit;
			res = (res >> 1) + bit;
		} else {
			res >>= 1;
		}
		bit >>= 2;
	}
	return res;
}

int64_t isqrt_v2(int64_t x)
{
	if (x <= 0)
		return 0;
	int64_t bit = int64_t(1) << 30;
	while (bit > x)
		bit >>= 2;
	int64_t res = 0;
	while (bit != 0) {
		if (x >= res + bit) {
			x -= res + bit;
			res = (res >> 1) + bit;
		} else {
			res >>= 1;
		}
		bit >>= 2;
	}
	return res;
}

} // extern "C"
