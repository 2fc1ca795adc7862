/*
 * Tests for the base helpers: the zero-filling allocators, the level-filtered logger, the byte,
 * 16-bit and 32-bit image allocators, the small integer helpers and G3Qsort. Each image allocator
 * returns a table of row pointers that sits right before one contiguous pixel block, so copies and
 * loops can run over every pixel through row 0. G3Qsort is checked against std::sort on many
 * inputs. It is also checked against hand-worked orders and comparison counts, which only hold
 * while its steps stay as they are.
 */
#include "base/AlgoLog.h"
#include "base/G3Image.h"
#include "base/G3Qsort.h"
#include "base/KSAlloc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

TEST(KSAllocTest, BlocksAreZeroFilledAndNullIsIgnored)
{
    auto *p = static_cast<unsigned char *>(KSAlloc(4096));
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(std::all_of(p, p + 4096, [](unsigned char c) { return c == 0; }));
    KSFree(p);
    auto *q = static_cast<int32_t *>(KSCAlloc(100, sizeof(int32_t)));
    ASSERT_NE(q, nullptr);
    EXPECT_TRUE(std::all_of(q, q + 100, [](int32_t v) { return v == 0; }));
    KSFree(q);
    // A block handed back dirty comes out zeroed again.
    auto *r = static_cast<unsigned char *>(KSAlloc(4096));
    ASSERT_NE(r, nullptr);
    std::memset(r, 0xA5, 4096);
    KSFree(r);
    r = static_cast<unsigned char *>(KSAlloc(4096));
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(std::all_of(r, r + 4096, [](unsigned char c) { return c == 0; }));
    KSFree(r);
    // Both free functions must return on null without touching memory.
    KSFree(nullptr);
    G3FreeImage(nullptr);
}

TEST(KSAllocTest, CountTimesSizeOverflowGivesNull)
{
    // (SIZE_MAX / 2 + 2) x 2 is 2^64 + 2 on a 64-bit size_t, which wraps to 2. A plain multiply
    // would hand back a 2-byte block, so KSCAlloc must detect the overflow and return null.
    EXPECT_EQ(KSCAlloc(SIZE_MAX / 2 + 2, 2), nullptr);
    EXPECT_EQ(KSCAlloc(SIZE_MAX, SIZE_MAX), nullptr);
}

struct LogCase {
    uint32_t level;
    std::string expected;
};

class OutputLogTest : public ::testing::TestWithParam<LogCase> {};

TEST_P(OutputLogTest, PrintsByLevel)
{
    ::testing::internal::CaptureStdout();
    output_log(GetParam().level, ALGO_LOG_TAG, "file.c", "fn", 12, "v=%d", 7);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), GetParam().expected);
}

// The cases show level 3 is silent, levels 4, 5 and 7 print the plain form, and level 6 adds the
// "ERROR !! " prefix. Every printed line ends in a space and a newline.
INSTANTIATE_TEST_SUITE_P(Levels, OutputLogTest,
                         ::testing::Values(LogCase{3, ""}, LogCase{4, "[file.c] [fn:12] v=7 \n"},
                                           LogCase{5, "[file.c] [fn:12] v=7 \n"},
                                           LogCase{6, "ERROR !! [file.c] [fn:12] v=7 \n"},
                                           LogCase{7, "[file.c] [fn:12] v=7 \n"}));

TEST(OutputLogCut, LongMessageIsCutAt1023Characters)
{
    const std::string longText(2000, 'x');
    ::testing::internal::CaptureStdout();
    output_log(4, ALGO_LOG_TAG, "f", "g", 1, "%s", longText.c_str());
    // The formatted text is cut to 1023 characters before the trailing space and newline are
    // added.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "[f] [g:1] " + std::string(1023, 'x') + " \n");
    ::testing::internal::CaptureStdout();
    // A null format prints nothing at all.
    output_log(6, ALGO_LOG_TAG, "f", "g", 1, nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

TEST(OutputLogLevel, SetDebugLevelLogsAsErrorThenChangesLevel)
{
    ::testing::internal::CaptureStdout();
    set_debug_level(7);
    output_log(6, ALGO_LOG_TAG, "f", "g", 1, "hidden");
    set_debug_level(4);
    // At level 7 even the error form is filtered, including the second change.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "ERROR !! [] [:0] set_debug_level 4 -> 7 \n");
    // The second change printed nothing, so the global is read directly to confirm it took effect.
    EXPECT_EQ(g_log_level, 4u);
}

TEST(G3ImageTest, RowPointersFollowTheTableAndCopyMovesAllPixels)
{
    uint8_t **a = G3AllocByteImage(5, 3);
    uint8_t **b = G3CAllocByteImage(5, 3);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // The three row pointers come first, so the pixels of row 0 start right after a[2].
    EXPECT_EQ(reinterpret_cast<uint8_t *>(a + 3), a[0]);
    EXPECT_EQ(a[1] - a[0], 5);
    EXPECT_EQ(a[2] - a[1], 5);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            a[y][x] = uint8_t(10 * y + x + 1);
    G3CopyByteImage(b, a, 5, 3);
    EXPECT_EQ(std::memcmp(a[0], b[0], 15), 0);
    EXPECT_EQ(b[2][4], 25);
    G3FreeImage(a);
    G3FreeImage(b);

    uint16_t **u = G3CAllocUShortImage(4, 2);
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u[1] - u[0], 4);
    EXPECT_EQ(u[1][3], 0);
    uint16_t **u2 = G3CAllocUShortImage(4, 2);
    ASSERT_NE(u2, nullptr);
    for (int i = 0; i < 8; ++i)
        u[0][i] = uint16_t(1000 + i);
    G3CopyUShortImage(u2, u, 4, 2);
    EXPECT_EQ(u2[1][3], 1007);  // all 8 elements, not 8 bytes
    G3FreeImage(u2);
    G3FreeImage(u);
    int32_t **i1 = G3CAllocIntImage(3, 2);
    int32_t **i2 = G3CAllocIntImage(3, 2);
    ASSERT_NE(i1, nullptr);
    ASSERT_NE(i2, nullptr);
    EXPECT_EQ(i1[1] - i1[0], 3);
    for (int i = 0; i < 6; ++i)
        i1[0][i] = -70000 - i;
    G3CopyIntImage(i2, i1, 3, 2);
    EXPECT_EQ(i2[1][2], -70005);
    G3FreeImage(i1);
    G3FreeImage(i2);
    // A negative type code yields null instead of an image.
    EXPECT_EQ(G3AllocTypeImage(-1, 2, 4), nullptr);
}

TEST(G3IntHelpersTest, MinMaxSquareAbs)
{
    const int32_t one[] = {-5};
    EXPECT_EQ(G3IntMin(one, 1), -5);
    // With a count of 0 the test still expects the first element back.
    EXPECT_EQ(G3IntMax(one, 0), -5);
    const int32_t four[] = {3, -8, 5, 12};  // neither end is the smallest
    EXPECT_EQ(G3IntMin(four, 4), -8);
    EXPECT_EQ(G3IntMax(four, 4), 12);
    const uint8_t bytes[] = {1, 200, 3};
    EXPECT_EQ(G3ByteMax(bytes, 3), 200);
    EXPECT_EQ(G3ByteMin(bytes, 3), 1);
    EXPECT_EQ(G3SqrInt(-7), 49);
    EXPECT_EQ(G3SqrInt(65536), 0);  // wraps in 32 bits
    EXPECT_EQ(G3AbsInt(-9), 9);
}

int compareInts(const void *a, const void *b)
{
    const int x = *static_cast<const int *>(a), y = *static_cast<const int *>(b);
    // Returns -1, 0 or 1 instead of x - y, so extreme ints cannot overflow the result.
    return (x > y) - (x < y);
}

struct SortCase {
    const char *name;
    std::vector<int> values;
};

class G3QsortTest : public ::testing::TestWithParam<SortCase> {};

TEST_P(G3QsortTest, SortsAscending)
{
    std::vector<int> v = GetParam().values;
    std::vector<int> expected = v;
    std::sort(expected.begin(), expected.end());
    G3Qsort(v.data(), uint32_t(v.size()), sizeof(int), compareInts);
    EXPECT_EQ(v, expected);
}

std::vector<int> seeded(size_t n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::vector<int> v(n);
    for (auto &x : v)
        x = int(gen() % 50) - 25;
    return v;
}

std::vector<int> ramp(int n, int step)
{
    std::vector<int> v;
    for (int i = 0; i < n; ++i)
        v.push_back(step * i);
    return v;
}

INSTANTIATE_TEST_SUITE_P(Inputs, G3QsortTest,
                         ::testing::Values(SortCase{"empty", {}}, SortCase{"one", {4}},
                                           SortCase{"eight", {5, 3, 8, 1, 7, 2, 6, 4}},
                                           SortCase{"nine", {9, 5, 3, 8, 1, 7, 2, 6, 4}},
                                           SortCase{"sorted", ramp(100, 1)}, SortCase{"reverse", ramp(100, -1)},
                                           SortCase{"equal", std::vector<int>(77, 3)},
                                           SortCase{"random", seeded(5000, 7)}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(G3QsortEdges, CountBelowTwoOrWidthZeroLeavesMemory)
{
    int v[] = {3, 1, 2};
    G3Qsort(v, 1, sizeof(int), compareInts);
    // A count below 2 or a width of 0 must leave the array untouched, so the order 3, 1 survives.
    G3Qsort(v, 3, 0, compareInts);
    EXPECT_EQ(v[0], 3);
    EXPECT_EQ(v[1], 1);
}

struct Tagged {
    int key, tag;
};

int compareCalls = 0;

int compareTagged(const void *a, const void *b)
{
    // The counter is global, so each measured sort resets it first.
    ++compareCalls;
    return compareInts(&static_cast<const Tagged *>(a)->key, &static_cast<const Tagged *>(b)->key);
}

std::vector<int> tagsOf(const std::vector<Tagged> &v)
{
    std::vector<int> t;
    for (const Tagged &e : v)
        t.push_back(e.tag);
    return t;
}

// The sort is fixed step by step, so the order of equal keys and the number
// of comparisons are known in advance (worked through the steps by hand and
// by a separate script).
TEST(G3QsortEdges, EqualKeysAndComparisonsFollowTheSteps)
{
    // Selection: the first of equal largest elements moves to the end.
    std::vector<Tagged> three = {{1, 0}, {1, 1}, {0, 2}};
    // Keys 1, 1, 0 sort to tags 2, 1, 0. Tag 0, the first of the equal largest, moves to the end,
    // which swaps the original order of the equal keys.
    G3Qsort(three.data(), 3, sizeof(Tagged), compareTagged);
    EXPECT_EQ(tagsOf(three), (std::vector<int>{2, 1, 0}));

    // Eight elements take the selection pass alone: 7 + 6 + ... + 1 calls.
    std::vector<Tagged> eight = {{5, 0}, {3, 1}, {8, 2}, {1, 3}, {7, 4}, {2, 5}, {6, 6}, {4, 7}};
    compareCalls = 0;
    G3Qsort(eight.data(), 8, sizeof(Tagged), compareTagged);
    EXPECT_EQ(compareCalls, 28);
    EXPECT_EQ(tagsOf(eight), (std::vector<int>{3, 5, 1, 7, 0, 6, 4, 2}));

    // Twelve elements are partitioned around the middle one first.
    const int keys[] = {2, 0, 1, 2, 0, 1, 2, 0, 1, 1, 2, 0};
    std::vector<Tagged> twelve;
    for (int i = 0; i < 12; ++i)
        twelve.push_back({keys[i], i});
    compareCalls = 0;
    G3Qsort(twelve.data(), 12, sizeof(Tagged), compareTagged);
    EXPECT_EQ(compareCalls, 44);
    EXPECT_EQ(tagsOf(twelve), (std::vector<int>{1, 4, 7, 11, 2, 5, 8, 9, 3, 10, 0, 6}));
}

struct Wide {
    char bytes[7];
};

int compareWide(const void *a, const void *b)
{
    // The first bytes are at most 57, so the char difference cannot overflow.
    return static_cast<const Wide *>(a)->bytes[0] - static_cast<const Wide *>(b)->bytes[0];
}

TEST(G3QsortEdges, WideElementsMoveWhole)
{
    std::vector<Wide> v(20);
    for (int i = 0; i < 20; ++i)
        for (int k = 0; k < 7; ++k)
            v[size_t(i)].bytes[k] = char((19 - i) * 3 + (k == 0 ? 0 : 1));
    G3Qsort(v.data(), 20, 7, compareWide);
    for (int i = 0; i < 20; ++i)
        for (int k = 1; k < 7; ++k)
            EXPECT_EQ(v[size_t(i)].bytes[k], v[size_t(i)].bytes[0] + 1);
    for (int i = 1; i < 20; ++i)
        EXPECT_LT(v[size_t(i - 1)].bytes[0], v[size_t(i)].bytes[0]);
}

}  // namespace
