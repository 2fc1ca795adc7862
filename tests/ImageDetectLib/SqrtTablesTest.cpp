// Integer roots against exhaustive references, and the constant tables
// frozen to their formula values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "core/IDSqrt.h"

namespace {

// Nearest integer r with r*r - r < x <= r*r + r, by counting up.
int64_t nearestByCounting(int64_t x, int64_t &r)
{
	// r persists across calls and only grows, so scanning increasing x costs linear time in total.
	// For example, x = 7 starting at r = 2: 6 < 7 moves r to 3, then 12 >= 7 stops, giving 3.
	while (r * r + r < x)
		++r;
	return r;
}

TEST(IntegerRoots, TableRootsAreNearestEverywhere)
{
	// The reference root is carried through the loop rather than recomputed for each x.
	int64_t r = 0;
	for (int32_t x = 0; x < (1 << 20); ++x)
		ASSERT_EQ(IDsqrt_2e10(x), nearestByCounting(x, r)) << x;
	// The second loop starts again from x = 0, so the carried root must restart too.
	r = 0;
	// Below 2^20 only every 97th value is sampled, since the first loop covered that range with
	// the other table; above it, every value up to 2^24 is checked.
	for (int32_t x = 0; x < (1 << 24); x += (x < (1 << 20) ? 97 : 1)) {
		nearestByCounting(x, r);
		ASSERT_EQ(IDsqrt_2e12(x), r) << x;
	}
}

TEST(IntegerRoots, FloorRoots)
{
	uint32_t r = 0;
	for (uint32_t x = 0; x < (1u << 22); ++x) {
		// The square is computed in 64 bits so that (r + 1)^2 cannot wrap.
		while (uint64_t(r + 1) * (r + 1) <= x)
			++r;
		ASSERT_EQ(isqrt(x), r) << x;
		ASSERT_EQ(isqrt_v2(x), int64_t(r)) << x;
	}
	// Near the top of the 32-bit range only the bracket s^2 <= x < (s + 1)^2 is checked, in 64
	// bits, stepping down by 4099.
	for (uint64_t x = 0xFFFFFFFFull; x > 0xFFF00000ull; x -= 4099) {
		const uint64_t s = isqrt(uint32_t(x));
		ASSERT_LE(s * s, x);
		ASSERT_GT((s + 1) * (s + 1), x);
	}
	// 65535^2 = 4294836225 fits, while 65536^2 = 2^32 exceeds the largest input.
	EXPECT_EQ(isqrt(4294967295u), 65535u);
	EXPECT_EQ(isqrt_v2(4294967295), 65535);
	// A negative input gives 0.
	EXPECT_EQ(isqrt_v2(-5), 0);
}

TEST(IntegerRoots, DocumentedValues)
{
	// 65025 = 255^2 stays at 255, and 65281 exceeds 255^2 + 255 = 65280, so it rounds up to 256.
	// For 1048575, r = 1023 gives 1047552 < x, so the result is 1024.
	const int32_t in10[] = { 2, 3, 6, 7, 65025, 65026, 65281, 1048575 };
	const int out10[] = { 1, 2, 2, 3, 255, 255, 256, 1024 };
	for (int i = 0; i < 8; ++i)
		EXPECT_EQ(IDsqrt_2e10(in10[i]), out10[i]) << in10[i];
	// 16777215 is above 4095^2 + 4095 = 16773120, so it rounds up to 4096.
	EXPECT_EQ(IDsqrt_2e12(1046529), 1023);
	EXPECT_EQ(IDsqrt_2e12(1046530), 1023);
	EXPECT_EQ(IDsqrt_2e12(16777215), 4096);
}

// Golden sums and spot values of the generated tables.
TEST(ConstantTables, FrozenValues)
{
	auto sum = [](const uint8_t *t, int n) {
		long s = 0;
		for (int i = 0; i < n; ++i)
			s += t[i];
		return s;
	};
	EXPECT_EQ(IDSqrt8[255], 16);
	EXPECT_EQ(IDSqrt8[12], 3);
	EXPECT_EQ(IDSqrt8[13], 4);
	EXPECT_EQ(IDSqrt16[378], 254);
	EXPECT_EQ(IDSqrt16[379], 255);
	EXPECT_EQ(IDSqrt16[383], 255);
	EXPECT_EQ(IDSqrt10[0], 16);
	EXPECT_EQ(IDSqrt12[0], 32);
	EXPECT_EQ(IDSqrt14[0], 64);
	EXPECT_EQ(sum(IDSqrt8, 256), 2720);
	EXPECT_EQ(sum(IDSqrt10, 48), 1186);
	EXPECT_EQ(sum(IDSqrt12, 96), 4762);
	EXPECT_EQ(sum(IDSqrt14, 192), 19082);
	EXPECT_EQ(sum(IDSqrt16, 384), 76393);
	// By the formula checked below, entry 64 is atan(0.5) = 26.57 degrees times 16/3, which is
	// 141.7 and rounds to 142. Entry 128 is 45 * 16 / 3 = 240.
	EXPECT_EQ(ATAN128X8_IDisfp[0], 0);
	EXPECT_EQ(ATAN128X8_IDisfp[64], 142);
	EXPECT_EQ(ATAN128X8_IDisfp[128], 240);
	EXPECT_EQ(sum(ATAN128X8_IDisfp, 129), 17287);
	// Independent check of every angle entry.
	for (int i = 0; i <= 128; ++i)
		EXPECT_NEAR(ATAN128X8_IDisfp[i], std::atan(i / 128.0) * 180.0 / M_PI * 16.0 / 3.0, 0.5) << i;
	const int32_t scale[5] = { 65536, 92686, 131072, 185364, 262144 };
	for (int k = 0; k < 5; ++k)
		EXPECT_EQ(MUL_TBL_2E16[k], scale[k]);
}

} // namespace
