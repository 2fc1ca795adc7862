/*
 * Builds the soft-max and sigmoid lookup tables with constexpr arithmetic, checks sample entries
 * with static_assert and exports the tables as C arrays. ml_exp_fixed combines two of them into an
 * exponential. ml_softmax_percent shifts the outputs so the largest lands on the top table entry,
 * then divides.
 */
#include "SoftmaxTables.h"

#include <array>

namespace {

constexpr long double kE = 2.718281828459045235360287471352662497757L;

// e^x for 0 <= x < 16: whole powers of e times a Taylor series of the rest.
constexpr long double constExp(long double x)
{
    // A negative x is handled as the reciprocal of e^-x; the sigmoid table relies on this.
    const bool negative = x < 0;
    if (negative)
        x = -x;
    long double whole = 1.0L;
    while (x >= 1.0L) {
        whole *= kE;
        x -= 1.0L;
    }
    long double term = 1.0L, sum = 1.0L;
    // Once whole units are taken out, 0 <= x < 1, where 30 Taylor terms go well past long double
    // precision.
    for (int n = 1; n < 30; ++n) {
        term *= x / n;
        sum += term;
    }
    const long double r = whole * sum;
    return negative ? 1.0L / r : r;
}

// Truncation after adding 0.5 rounds halves up for the non-negative values the tables use.
constexpr int64_t roundHalfUp(long double v) { return int64_t(v + 0.5L); }

constexpr std::array<int32_t, 256> makeExpRem()
{
    std::array<int32_t, 256> t{};
    for (int i = 0; i < 256; ++i)
        t[i] = int32_t(roundHalfUp(1024.0L * constExp(i / 256.0L)));
    return t;
}

constexpr std::array<int64_t, 16> makeExpI64()
{
    std::array<int64_t, 16> t{};
    for (int k = 0; k < 16; ++k)
        t[k] = roundHalfUp(65536.0L * constExp(k));
    return t;
}

constexpr std::array<int32_t, 1600> makeSigmoid()
{
    std::array<int32_t, 1600> t{};
    for (int i = 0; i < 1600; ++i)
        t[i] = int32_t(roundHalfUp(255.0L / (1.0L + constExp(-i / 256.0L))));
    return t;
}

constexpr auto kExpRem = makeExpRem();
constexpr auto kExpI64 = makeExpI64();
constexpr auto kSigmoid = makeSigmoid();

// The sample entries that the tables are known by.
static_assert(kExpRem[0] == 1024 && kExpRem[1] == 1028 && kExpRem[2] == 1032 && kExpRem[255] == 2773);
static_assert(kExpI64[0] == 65536);
static_assert(kSigmoid[0] == 128 && kSigmoid[1596] == 255 && kSigmoid[1599] == 255 && kSigmoid[1595] == 254);

}  // namespace

extern "C" {

const int32_t exp_rem_1024[256] = {
#define ROW(i) kExpRem[i]
#include "SoftmaxTablesExpand256.inc"
#undef ROW
};

const int64_t exp_i64[16] = {kExpI64[0],  kExpI64[1],  kExpI64[2],  kExpI64[3], kExpI64[4],  kExpI64[5],
                             kExpI64[6],  kExpI64[7],  kExpI64[8],  kExpI64[9], kExpI64[10], kExpI64[11],
                             kExpI64[12], kExpI64[13], kExpI64[14], kExpI64[15]};

const int32_t sigmoid_2e8[1600] = {
#define ROW(i) kSigmoid[i]
#include "SoftmaxTablesExpand1600.inc"
#undef ROW
};

int64_t ml_exp_fixed(int32_t t)
{
    if (t < 0)
        return 0;
    // Clamped so that t / 256 stays within the 16 entries of exp_i64.
    if (t > 4095)
        t = 4095;
    // 1024 * 65536 = 2^26, so the product is e^(t/256) scaled by 2^26; adding 2^25 and shifting by
    // 26 rounds it. t = 256 gives (1024 * 178145 + 2^25) >> 26 = 3.
    return (int64_t(exp_rem_1024[t % 256]) * exp_i64[t / 256] + (int64_t(1) << 25)) >> 26;
}

void ml_softmax_percent(const int32_t *outputs, int n, int32_t *percent)
{
    int32_t m = outputs[0];
    for (int k = 1; k < n; ++k)
        if (outputs[k] > m)
            m = outputs[k];
    int64_t e[16] = {};
    int64_t sum = 0;
    // Only the first 16 outputs get a percentage, though the maximum is taken over all n.
    for (int k = 0; k < n && k < 16; ++k) {
        // The largest output maps to 4095, the top of ml_exp_fixed's range; outputs more than 4095
        // below it get 0.
        const int64_t t = int64_t(outputs[k]) - int64_t(m) + 4095;
        e[k] = t < 0 ? 0 : ml_exp_fixed(int32_t(t));
        sum += e[k];
    }
    for (int k = 0; k < n && k < 16; ++k)
        percent[k] = sum > 0 ? int32_t(100 * e[k] / sum) : 0;
}

}
