// Enrol mode 2: progress of a swiped finger measured by how far the merged
// template has grown since a baseline sample.
#include "G3AlgoState.h"
#include "G3AlgoTrace.h"
#include "G3EnrollSteps.h"
#include "g3_enroll_env.h"
#include "g3_persist.h"

namespace {

// For example, wanted 10 with 7 remaining gives 30.
int samplePercentage(int wanted, int remaining)
{
	if (wanted <= 0)
		return 0;
	return int(int64_t(wanted - remaining) * 100 / wanted);
}

// Return code 2 signals completion, and the global state leaves enrolling.
int complete(int *percentage, const char *code)
{
	G3_TRACE("%s==>done", code);
	*percentage = 100;
	g_g3_algo_api_state = G3_STATE_ENROLL_COMPLETE;
	return 2;
}

// Picks the sub-feature with the most keypoints, or null when there is none.
const g3_feature *largestSubFeature(const g3_enroll_feature *merged)
{
	const g3_feature *largest = nullptr;
	for (int i = 0; merged->features && i < merged->feature_count; ++i) {
		const g3_feature *f = merged->features[i];
		if (f && (!largest || f->keypoint_count > largest->keypoint_count))
			largest = f;
	}
	return largest;
}

int swipePercentage(g3_enroll_context *context, const g3_enroll_feature *merged)
{
	g3_enroll_environment *env = context->environment;
	const int S = g_opt->opt_enroll_samples;
	const int done = S - context->remaining_samples;
	int area = 0;
	int length = 0;
	if (const g3_feature *largest = largestSubFeature(merged))
		g3_feature_area_length(const_cast<g3_feature *>(largest), &area, &length);
	int grown;
	// When the done count equals the single-sample count plus 2, the template length is recorded
	// as the baseline and growth starts at 0. Later, growth is (length - baseline)*10/divisor,
	// reduced by a tenth and capped at 90 when the area is below the floor.
	if (done == g_opt->opt_enroll_single_samples + 2) {
		env->swipe_baseline = length;
		grown = 0;
	} else {
		const int divisor = context->swipe_divisor != 0 ? context->swipe_divisor : 1;
		grown = int(int64_t(length - env->swipe_baseline) * 10 / divisor);
		if (area < context->swipe_area_floor)
			grown = grown < 100 ? grown * 9 / 10 : 90;
	}
	int h = S > 0 ? int(int64_t(done) * 100 / S) : 0;
	if (h < 0)
		h = 0;
	G3_TRACE("991292==>%d %d", h, grown);
	if (grown > h)
		h = grown;
	G3_TRACE("991293==>%d", h);
	const int last = g_last_percentage;
	int pct;
	// The reported value never falls. When the target is not higher, it still rises by 3, and
	// jumps are capped at 25; for example, last 40 and target 80 give 65.
	if (last >= h)
		pct = last + 3;
	else if (h - last < 26)
		pct = h;
	else
		pct = last + 25;
	g_last_percentage = pct;
	return pct;
}

} // namespace

namespace zedi {

// Return codes: -8 means a redundant sample was rejected, 4 means a redundant sample was accepted
// with samples still to go, 1 means accepted, and 2 means complete.
int swipeModeStep(g3_enroll_context *context, bool redundant, int *percentage)
{
	const int S = g_opt->opt_enroll_samples;
	const g3_enroll_feature *merged = context->environment ? context->environment->result : nullptr;
	if (redundant) {
		G3_TRACE(merged ? "991213==>redundant %d" : "991218==>redundant %d", context->remaining_samples);
		const int reported = merged ? g_last_percentage : 0;
		if (context->redundant_accept != 1) {
			*percentage = reported;
			return -8;
		}
		if (context->redundant_mark)
			context->redundant_pending = 1;
		// An accepted redundant sample still uses up one remaining sample but leaves the reported
		// percentage unchanged.
		if (--context->remaining_samples > 0) {
			*percentage = reported;
			return 4;
		}
		return complete(percentage, merged ? "991215" : "991220");
	}
	if (!merged) {
		G3_TRACE("991219==>accept");
		if (--context->remaining_samples > 0) {
			*percentage = samplePercentage(S, context->remaining_samples);
			g_last_percentage = *percentage;
			G3_TRACE("991221==>%d", *percentage);
			return 1;
		}
		return complete(percentage, "991220");
	}
	G3_TRACE("991214==>accept");
	if (--context->remaining_samples <= 0)
		return complete(percentage, "991215");
	const int pct = swipePercentage(context, merged);
	if (pct > 99)
		return complete(percentage, "991216");
	*percentage = pct;
	G3_TRACE("991217==>%d", pct);
	return 1;
}

} // namespace zedi
