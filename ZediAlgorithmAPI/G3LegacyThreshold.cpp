// The outer interface's legacy threshold layer: accuracy levels and the
// dynamic threshold step. Its globals are its own.
#include <cstring>

#include "G3AlgoState.h"
#include "ZediAlgorithmAPI.h"
#include "ZediG3AlgorithmAPI.h"

namespace {

struct Level {
	int lower;
	int upper;
};

// Lower and upper threshold for each accuracy level 0 to 3; the default, level 1, matches the
// initial lower and upper globals.
constexpr Level kLevels[] = { { 40, 68 }, { 46, 79 }, { 56, 86 }, { 86, 87 } };
constexpr int kDefaultLevel = 1;

int g_accuracy_level = kDefaultLevel;
int g_match_threshold = 47;
int g_lower_threshold = 46;
int g_upper_threshold = 79;

int clampInt(int v, int lo, int hi)
{
	return v < lo ? lo : v > hi ? hi : v;
}

struct Geometry {
	int type;
	int32_t values[4];
};

constexpr Geometry kLegacyGeometry[] = {
	{ 5, { 103, 52, 176, 88 } },
	{ 7, { 70, 57, 128, 104 } },
	{ 9, { 137, 40, 240, 70 } },
	{ 19, { 57, 46, 107, 86 } },
};

} // namespace

extern "C" {

int algoAPI_set_sensor_type(int sensor_type)
{
	// Only the listed types rewrite g_sensor_geometry; any other type leaves it as it was.
	for (const Geometry &g : kLegacyGeometry)
		if (g.type == sensor_type)
			std::memcpy(g_sensor_geometry, g.values, sizeof(g.values));
	return g3_algoAPI_set_sensor_type(sensor_type);
}

int set_accuracy_level(int level)
{
	if (level == g_accuracy_level)
		return 0;
	// The early return compares the level before clamping; an out-of-range level falls back to
	// level 1, and the match threshold takes the lower bound.
	if (level < 0 || level > 3)
		level = kDefaultLevel;
	g_match_threshold = kLevels[level].lower;
	g_lower_threshold = kLevels[level].lower;
	g_upper_threshold = kLevels[level].upper;
	g_accuracy_level = level;
	return 0;
}

int IsUnderAttack(int threshold)
{
	// Any threshold other than the current lower one returns 1.
	return threshold != g_lower_threshold;
}

int can_learning(int score, int threshold)
{
	// Learning needs a score in 65..150 and a threshold still at its lower bound.
	if (score > 150 || score < 65)
		return 0;
	return IsUnderAttack(threshold) == 0;
}

int dyth(int threshold, int score, int *flag)
{
	// The threshold drops by step and is clamped to the level's bounds. At level 1 with threshold
	// 60 and flag 0: score 92 gives step 32/16 = 2 and a new threshold of 58; score 50 gives step
	// 1 and 59; score 30 gives step -30/8 = -3 and 63.
	int step;
	if (score >= threshold) {
		// The flag records an earlier pass at or above threshold, so consecutive passes take
		// bigger steps; a score under the lower threshold clears it.
		if (flag && *flag) {
			step = clampInt((score - threshold) / 8, 2, 6);
		} else {
			if (flag)
				*flag = 1;
			step = clampInt((score - threshold) / 16, 1, 3);
		}
	} else if (score >= g_lower_threshold) {
		step = 1;
	} else {
		if (flag)
			*flag = 0;
		step = clampInt((score - threshold) / 8, -12, 0);
	}
	const int next = threshold - step;
	if (next >= g_lower_threshold)
		return next > g_upper_threshold ? g_upper_threshold : next;
	return g_lower_threshold;
}

// Level in force, for the configuration calls and tests.
int g3_accuracy_level(void)
{
	return g_accuracy_level;
}

} // extern "C"
