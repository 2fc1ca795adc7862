/*
 * Integer score arithmetic around the learned prediction: a piecewise linear confidence of a
 * prediction's magnitude, the sub-score correction built on it, a linear remap of scores lying
 * between two thresholds, and a table-interpolated signed probability that moves a score away from
 * the match threshold.
 */
#include "g3_match.h"

#include <cstdint>

namespace {

// A piece covers magnitudes start..last and climbs from base by rise over span; e.g. magnitude 102
// in the first piece gives 0 + 102 * 200 / 103 = 198.
struct ConfidencePiece {
	int last; // inclusive upper end of the piece
	int base;
	int start;
	int rise;
	int span;
};

// Piecewise linear confidence of a prediction magnitude, 0..1000.
constexpr ConfidencePiece kConfidence[] = {
	{ 102, 0, 0, 200, 103 },      { 215, 200, 103, 200, 113 },  { 353, 400, 216, 200, 138 },
	{ 561, 600, 354, 200, 208 },  { 752, 800, 562, 100, 191 },  { 1175, 900, 753, 80, 423 },
	{ 1767, 980, 1176, 18, 592 },
};

constexpr int kProbX[] = { 0,     208,   434,   710,   1125,  1508,  2353,  3536,  4716,
			   5895,  6922,  7926,  8947,  9996,  11003, 12018, 13009, 14055,
			   15007, 16005, 16961, 17917, 18934, 19928, 20922 };
constexpr int kProbY[] = { 34,  63,  132, 161, 183, 272, 349, 373, 411, 449, 500, 582, 634,
			   653, 712, 732, 777, 815, 854, 894, 961, 975, 994, 1010, 1023 };
static_assert(sizeof(kProbX) == sizeof(kProbY), "breakpoints and values pair up");

int32_t round1024(int64_t v)
{
	// Divides by 1024, rounding to nearest with halves away from zero: 512 gives 1, -512 gives -1,
	// -511 gives 0.
	return int32_t((v + 511 + (v > 0)) >> 10);
}

} // namespace

extern "C" {

int g3_predict_confidence(int magnitude)
{
	if (magnitude < 0)
		magnitude = magnitude == INT32_MIN ? INT32_MAX : -magnitude;
	for (const ConfidencePiece &p : kConfidence)
		if (magnitude <= p.last)
			return p.base + (magnitude - p.start) * p.rise / p.span;
	return 1000;
}

int g3_adjust_submatch_score(int score, int g, const g3_option *opt)
{
	if (!opt || g == 0)
		return score;
	const int64_t range = int64_t(opt->opt_predict_ceiling) - opt->opt_submatch_floor;
	// The signed share plus 500, truncated toward zero: a correction down
	// comes out one point smaller than the same one up when its share ends
	// in .5 or more.
	const int64_t sign = g > 0 ? 1 : -1;
	// E.g. score 500, a positive g with confidence 600 and range 400: (600 * 400 + 500) / 1000 =
	// 240, so 740.
	const int64_t adjusted = score + (sign * g3_predict_confidence(g) * range + 500) / 1000;
	if (adjusted > INT32_MAX)
		return INT32_MAX;
	if (adjusted < INT32_MIN)
		return INT32_MIN;
	return int(adjusted);
}

int g3_normalize_score(int s, int b, int c)
{
	if (b == c)
		return s;
	// E.g. policy 600, base 400, score 500: 400 - 100 * 100 / 200 = 350; scores in the band land
	// within 100 of the base, and scores outside it come back unchanged.
	if (c <= s && s <= b)
		return int(c - int64_t(b - s) * 100 / (int64_t(b) - c));
	if (b <= s && s <= c)
		return int(c + int64_t(s - b) * 100 / (int64_t(c) - b));
	return s;
}

int get_predict_probability(int v)
{
	// Zero takes the negative side, so 0 gives -34 through the first segment.
	const int sign = v < 1 ? -1 : 1;
	const int64_t a = v < 0 ? -int64_t(v) : v;
	constexpr int n = int(sizeof(kProbX) / sizeof(kProbX[0]));
	// Beyond the last breakpoint the result saturates at plus or minus 1024; inside, it
	// interpolates linearly between the neighbouring breakpoints.
	if (a > kProbX[n - 1] - 1)
		return sign * 1024;
	for (int i = 0; i + 1 < n; ++i)
		if (a < kProbX[i + 1]) {
			const int64_t num = int64_t(kProbY[i]) * (kProbX[i + 1] - a) + int64_t(kProbY[i + 1]) * (a - kProbX[i]);
			return sign * int(num / (kProbX[i + 1] - kProbX[i]));
		}
	return sign * 1024;
}

int normalize_predict_score(int s, int v, const g3_option *opt)
{
	if (!opt)
		return s;
	const int64_t c = opt->opt_match_threshold;
	const int64_t p = get_predict_probability(v);
	// Below the threshold the probability scales the threshold itself, above it the gap to the
	// prediction ceiling; e.g. p 512, threshold 400, ceiling 800, score above: 512 * 400 / 1024 =
	// 200, result 600.
	const int64_t d = s < c ? p * c : p * (int64_t(opt->opt_predict_ceiling) - c);
	return int(c + round1024(d));
}

} // extern "C"
