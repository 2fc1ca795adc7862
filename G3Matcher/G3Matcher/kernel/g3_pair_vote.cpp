// Rotation and translation votes over the candidate pairs.
#include "g3_pair_vote.h"

#include <climits>

#include "g3_base.h"
#include "g3_pair.h"
#include "g3_pair_list.h"

namespace {

bool marked(const g3_match_detail *list, int i)
{
	return (list->distances[i] & G3_PAIR_REJECTED) != 0;
}

int pairAngleDiff(const g3_match_detail *list, int i)
{
	return angle_abs_diff(list->probe_points[i]->angle, list->reference_points[i]->angle);
}

int wrapDegrees(int64_t r)
{
	r %= 360;
	return static_cast<int>(r < 0 ? r + 360 : r);
}

// Rounded mean of a window, halves upward (floor of mean + 1/2).
int64_t roundedMean(const g3pair::Window &w)
{
	// weighted / sum is the mean offset inside the window, rounded to nearest: weighted 7 with sum
	// 2 gives 8 / 2 = 4.
	const int64_t n = w.weighted + w.sum / 2;
	return n >= 0 ? n / w.sum : -((-n + w.sum - 1) / w.sum);
}

// Rounded mean in 1/1024 steps, halves away from zero.
int64_t roundedMean1024(const g3pair::Window &w)
{
	// Same weighted 7 and sum 2: m = 3584, and (3584 + 512) >> 10 gives 4.
	const int64_t m = w.weighted * 1024 / w.sum;
	return m >= 1 ? (m + 512) >> 10 : (m + 511) >> 10;
}

struct OffsetVotes {
	int32_t min = 0;
	g3pair::Window window;
	bool any = false;
};

// Histogram of the unmarked pairs' values from min to max, best window.
int voteOffsets(const g3_match_detail *list, const int32_t *values, int tolerance, const g3_option *option,
		OffsetVotes *out)
{
	// With no unmarked pair, lo stays above hi and the vote returns 0 with any left false.
	int32_t lo = INT32_MAX, hi = INT32_MIN;
	for (int i = 0; i < list->count; ++i)
		if (!marked(list, i)) {
			lo = values[i] < lo ? values[i] : lo;
			hi = values[i] > hi ? values[i] : hi;
		}
	if (lo > hi)
		return 0;
	// One bin per integer value: values from -3 to 5 need 9 bins, with bin index value - lo.
	const int64_t span = int64_t(hi) - lo + 1;
	if (span > (int64_t(1) << 20))
		return -1000; // values are 16-bit; anything wider is not a position
	auto *bins = static_cast<int32_t *>(g3pair::allocZero(size_t(span), sizeof(int32_t)));
	if (!bins)
		return -1000;
	for (int i = 0; i < list->count; ++i)
		if (!marked(list, i))
			bins[values[i] - lo] += g3_pair_vote_weight(list->distances[i] & G3_PAIR_DISTANCE_MASK, option);
	out->window = g3pair::bestWindow(bins, int(span), tolerance < 1 ? 1 : tolerance);
	KSFree(bins);
	out->min = lo;
	out->any = out->window.sum > 0;
	return 0;
}

// Marks the unmarked pairs farther than tolerance from the offset.
int rejectFar(g3_match_detail *list, const int32_t *values, int32_t offset, int tolerance)
{
	int rejected = 0;
	for (int i = 0; i < list->count; ++i) {
		if (marked(list, i))
			continue;
		// The gap is computed in 64 bits so that extreme offsets cannot overflow.
		const int64_t gap = int64_t(offset) - values[i];
		if (gap > tolerance || gap < -tolerance) {
			list->distances[i] |= G3_PAIR_REJECTED;
			++rejected;
		}
	}
	return rejected;
}

} // namespace

namespace g3pair {

// Slides a window of width bins and keeps the first start with the largest sum (strict
// comparison), starting from index 0. It then accumulates offset times bin inside that window,
// which the mean helpers divide by sum.
Window bestWindow(const int32_t *bins, int count, int width)
{
	Window best;
	if (count <= 0)
		return best;
	if (width > count)
		width = count;
	int64_t sum = 0;
	for (int i = 0; i < width; ++i)
		sum += bins[i];
	best.sum = sum;
	for (int s = 1; s + width <= count; ++s) {
		sum += bins[s + width - 1] - bins[s - 1];
		if (sum > best.sum) {
			best.sum = sum;
			best.start = s;
		}
	}
	for (int i = 0; i < width; ++i)
		best.weighted += int64_t(i) * bins[best.start + i];
	return best;
}

int32_t *rotationHistogram(const g3_match_detail *list, int window, const g3_option *option)
{
	// Bins are shifted by half so that a window can straddle 0°. With window 10, angle 358 goes to
	// bin 363 and is copied into bin 3, while angle 2 goes to bin 7 and is copied into bin 367.
	const int half = window / 2;
	const int count = 360 + window;
	auto *bins = static_cast<int32_t *>(allocZero(size_t(count), sizeof(int32_t)));
	if (!bins)
		return nullptr;
	for (int i = 0; i < list->count; ++i)
		if (!marked(list, i))
			bins[wrapDegrees(pairAngleDiff(list, i)) + half] +=
				g3_pair_vote_weight(list->distances[i] & G3_PAIR_DISTANCE_MASK, option);
	for (int b = 0; b < half; ++b)
		bins[b] = bins[b + 360];
	for (int b = 360 + half; b < count; ++b)
		bins[b] = bins[b - 360];
	return bins;
}

void clearRotationBins(int32_t *bins, int window, int from, int to)
{
	const int half = window / 2;
	const int count = 360 + window;
	// Each degree is cleared in all three aliases, so the wrapped copies of a peak vanish along
	// with it.
	for (int p = from; p <= to; ++p)
		for (int alias = p - 360; alias <= p + 360; alias += 360) {
			const int b = alias + half;
			if (b >= 0 && b < count)
				bins[b] = 0;
		}
}

} // namespace g3pair

extern "C" {

int g3_pair_vote_weight(int distance, const g3_option *option)
{
	const int k = option->opt_ml_descriptor == 1 ? 2 : 16;
	// Closer pairs weigh more: with base 200, distance 40 and divisor 16, the weight is 160 / 16 +
	// 1 = 11.
	const int w = (option->opt_score_base - distance) / k + 1;
	// A vote never counts against its bin.
	return w < 1 ? 1 : w;
}

int choose_rotation(const g3_match_detail *list, int window, const g3_option *option, int *rotation)
{
	*rotation = 0;
	if (window < 1)
		window = 1;
	int32_t *bins = g3pair::rotationHistogram(list, window, option);
	if (!bins)
		return -1000;
	const g3pair::Window w = g3pair::bestWindow(bins, 360 + window, window);
	KSFree(bins);
	if (w.sum > 0) {
		// Subtracting half converts the window's bin index back to degrees before the mean offset
		// is added.
		const int position = w.start - window / 2;
		*rotation = wrapDegrees(position + roundedMean(w));
	}
	return 0;
}

int field_diff(const g3_keypoint *reference, const g3_keypoint *probe, int type)
{
	// Type 0 gives x, type 4 gives y, and any other type gives the angle difference, each
	// truncated to 16 bits.
	switch (type) {
	case 0:
		return static_cast<int16_t>(probe->x - reference->x);
	case 4:
		return static_cast<int16_t>(probe->y - reference->y);
	default:
		return static_cast<int16_t>(angle_abs_diff(probe->angle, reference->angle));
	}
}

int filter_offset_fields(g3_match_detail *list, int type, int tolerance, const g3_option *option)
{
	auto *values = static_cast<int32_t *>(g3pair::allocZero(size_t(list->count), sizeof(int32_t)));
	if (!values)
		return -1000;
	for (int i = 0; i < list->count; ++i)
		values[i] = field_diff(list->reference_points[i], list->probe_points[i], type);
	OffsetVotes votes;
	const int rc = voteOffsets(list, values, tolerance, option, &votes);
	int32_t offset = 0;
	if (rc == 0) {
		if (votes.any)
			offset = static_cast<int32_t>(votes.min + votes.window.start + roundedMean(votes.window));
		// Pairs farther than tolerance from the offset are marked. If voteOffsets fails, nothing
		// is marked and the shift fields keep their old values.
		rejectFar(list, values, offset, tolerance);
		if (type == 0)
			list->shift_x = offset;
		else if (type == 4)
			list->shift_y = offset;
	}
	KSFree(values);
	return rc;
}

int choose_best_offset(g3_match_detail *list, const int32_t *values, int tolerance, int vote_shift,
		       const g3_option *option, int32_t *offset, int32_t *rejected)
{
	*offset = 0;
	// Without vote_shift the offset stays 0, so pairs are rejected by how far their raw values lie
	// from zero.
	if (vote_shift) {
		OffsetVotes votes;
		if (voteOffsets(list, values, tolerance, option, &votes) != 0)
			return -1000;
		if (votes.any)
			*offset = static_cast<int32_t>(votes.min + votes.window.start + roundedMean1024(votes.window));
	}
	const int n = rejectFar(list, values, *offset, tolerance);
	if (rejected)
		*rejected = n;
	return 0;
}

} // extern "C"
