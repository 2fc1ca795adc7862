// One comparison of a reference feature with a probe feature: candidate
// pairs by descriptor distance, alignment of the probe onto the reference,
// then the second half (extension, penalties, maps) and the score.
#include "g3_pair_match.h"

#include "g3_base.h"
#include "g3_pair_vote.h"

namespace {

using g3pair::MatchCall;
using g3pair::PairList;

// Larger than any descriptor distance, so a reference keypoint with a single candidate keeps
// second at this value.
constexpr int kNoDistance = 1 << 30;

int wrapDegrees(int64_t r)
{
	// The C++ remainder keeps the sign of r, so -30 stays -30 and then becomes 330.
	r %= 360;
	return static_cast<int>(r < 0 ? r + 360 : r);
}

int pairAngleDiff(const g3_match_detail &d, int i)
{
	return angle_abs_diff(d.probe_points[i]->angle, d.reference_points[i]->angle);
}

// Per probe keypoint: index of its pair in a list, or -1.
struct ProbeIndex {
	int32_t *slots = nullptr;
	~ProbeIndex() { KSFree(slots); }
	bool allocate(int n)
	{
		slots = static_cast<int32_t *>(g3pair::allocZero(size_t(n), sizeof(int32_t)));
		if (!slots)
			return false;
		// -1 means that probe keypoint has no pair in the list yet.
		for (int i = 0; i < n; ++i)
			slots[i] = -1;
		return true;
	}
};

// For each reference keypoint, finds the nearest probe keypoint of the same kind by descriptor
// distance and the runner-up distance. The main list holds one pair per probe keypoint, always the
// closest reference seen; pairs failing the ratio test but under the strict distance go to the
// ambiguous list. Capacity min(reference, probe) suffices, since each entry has its own probe
// keypoint and comes from its own reference keypoint.
int candidatePairs(MatchCall &call)
{
	g3_feature &ref = *call.reference;
	g3_feature &probe = *call.probe;
	const g3_option &opt = *call.option;
	const bool keepAmbiguous = opt.opt_ambiguous_pairs == 1;
	ProbeIndex inMain, inAmbiguous;
	if (!inMain.allocate(probe.keypoint_count) || !inAmbiguous.allocate(probe.keypoint_count))
		return -1000;
	g3_match_detail &main = call.main.d;
	g3_match_detail &amb = call.ambiguous.d;
	for (int r = 0; r < ref.keypoint_count; ++r) {
		g3_keypoint *R = &ref.keypoints[r];
		// A negative angle marks a revoked keypoint; quick mode also skips reference keypoints 0,
		// 4, 8 and so on.
		if (R->angle < 0 || (call.quick && r % 4 == 0))
			continue;
		int best = kNoDistance, second = kNoDistance, candidate = -1;
		for (int p = 0; p < probe.keypoint_count; ++p) {
			const g3_keypoint &P = probe.keypoints[p];
			if (P.kind != R->kind || P.angle < 0)
				continue;
			const int d = call.distance(R, &P);
			if (d < best) {
				second = best;
				best = d;
				candidate = p;
			} else if (d < second) {
				second = d;
			}
		}
		if (candidate < 0 || best > opt.opt_max_distance)
			continue;
		g3_keypoint *P = &probe.keypoints[candidate];
		// A lone candidate (no competitor) passes the ratio test.
		if (opt.opt_ratio_test == 0 || int64_t(best) * 1024 < int64_t(opt.opt_ratio_test) * second) {
			// A probe keypoint already paired keeps its entry, and only a closer reference
			// replaces that entry's reference and distance.
			const int at = inMain.slots[candidate];
			if (at >= 0) {
				if (best < main.distances[at]) {
					main.reference_points[at] = R;
					main.distances[at] = best;
				}
			} else if (call.main.append(R, P, best)) {
				inMain.slots[candidate] = main.count - 1;
			}
			// Once a probe keypoint wins a main pair, its ambiguous entry is voided by nulling the
			// probe pointer, which readmitAmbiguous skips.
			if (keepAmbiguous && inAmbiguous.slots[candidate] >= 0) {
				amb.probe_points[inAmbiguous.slots[candidate]] = nullptr;
				inAmbiguous.slots[candidate] = -1;
			}
			continue;
		}
		// A pair counts as ambiguous only when ambiguous pairs are enabled, its distance is below
		// the strict distance and its probe keypoint has no main pair.
		if (!keepAmbiguous || best >= call.strict || inMain.slots[candidate] >= 0)
			continue;
		const int at = inAmbiguous.slots[candidate];
		if (at >= 0) {
			if (best < amb.distances[at]) {
				amb.reference_points[at] = R;
				amb.distances[at] = best;
			}
		} else if (call.ambiguous.append(R, P, best)) {
			inAmbiguous.slots[candidate] = amb.count - 1;
		}
	}
	return 0;
}

void markOffRotation(g3_match_detail &d, int rotation, int window)
{
	// Flags each pair whose own angle difference lies more than window degrees from the chosen
	// rotation.
	for (int i = 0; i < d.count; ++i)
		if (angle_diff(rotation, pairAngleDiff(d, i)) > window)
			d.distances[i] |= G3_PAIR_REJECTED;
}

// Single rotation vote, then translation votes on the rotated probe.
int alignSingleVote(MatchCall &call, bool *aligned)
{
	const g3_option &opt = *call.option;
	// A tolerance below 1 still gives a one-degree window.
	const int window = opt.opt_angle_tolerance < 1 ? 1 : opt.opt_angle_tolerance;
	g3_match_detail &d = call.main.d;
	int rotation = 0;
	if (choose_rotation(&d, window, &opt, &rotation) != 0)
		return -1000;
	d.rotation = rotation;
	markOffRotation(d, rotation, window);
	// With fewer than two pairs left, the probe is not transformed and aligned stays false, so
	// runMatch sends the pairs straight to scoring.
	if (call.main.unmarked() < 2) {
		call.main.compact();
		return 0;
	}
	// The probe is rotated in place before the offset votes, so the x and y differences are
	// measured in the reference frame.
	g3_rotate_feature_new10_2(call.probe, rotation);
	// The x vote runs first; the y vote sees only the pairs it left unmarked.
	if (filter_offset_fields(&d, 0, opt.opt_offset_tolerance, &opt) != 0 ||
	    filter_offset_fields(&d, 4, opt.opt_offset_tolerance, &opt) != 0)
		return -1000;
	call.main.compact();
	// Subtracting the voted shift brings the probe keypoints onto the reference positions.
	g3_shift_feature(call.probe, d.shift_x, d.shift_y);
	*aligned = true;
	return 0;
}

// Scratch arrays for the hypothesis loop, freed by the destructor on every return path.
struct HypothesisWork {
	int32_t *bins = nullptr;
	int32_t *dx = nullptr;
	int32_t *dy = nullptr;
	uint8_t *best = nullptr;
	~HypothesisWork()
	{
		KSFree(bins);
		KSFree(dx);
		KSFree(dy);
		KSFree(best);
	}
};

int hypothesisRotation(const MatchCall &call, const int32_t *bins, int window)
{
	// Without opt_vote_shift, every hypothesis uses rotation 0.
	if (!call.option->opt_vote_shift)
		return 0;
	const g3pair::Window w = g3pair::bestWindow(bins, 360 + window, window);
	if (w.sum <= 0)
		return 0;
	// Bin b holds angle b - window/2, so adding (start - window/2) * sum turns the window's
	// weighted offset into degrees. With window 10, start 35 and all weight at offset 3, the mean
	// is 3 + 30 = 33.
	const int64_t weighted = w.weighted + int64_t(w.start - window / 2) * w.sum;
	const int64_t m = weighted * 1024 / w.sum;
	return wrapDegrees(m >= 1 ? (m + 512) >> 10 : (m + 511) >> 10);
}

// Several rotation hypotheses; the one keeping the most pairs wins.
int alignHypotheses(MatchCall &call, bool *aligned)
{
	const g3_option &opt = *call.option;
	const int window = opt.opt_angle_tolerance < 1 ? 1 : opt.opt_angle_tolerance;
	const int tolerance = opt.opt_offset_tolerance;
	g3_match_detail &d = call.main.d;
	if (opt.opt_relational_filter == 1 && keypoint_relational_filtering(&d) != 0)
		return -1000;
	HypothesisWork work;
	// The histogram is built once; each hypothesis takes its heaviest remaining window, which is
	// then cleared so that the next hypothesis finds another peak.
	work.bins = g3pair::rotationHistogram(&d, window, &opt);
	work.dx = static_cast<int32_t *>(g3pair::allocZero(size_t(d.count), sizeof(int32_t)));
	work.dy = static_cast<int32_t *>(g3pair::allocZero(size_t(d.count), sizeof(int32_t)));
	work.best = static_cast<uint8_t *>(g3pair::allocZero(size_t(d.count), 1));
	if (!work.bins || !work.dx || !work.dy || !work.best)
		return -1000;
	// The image centre in 1/1024-pixel units: width * 512 equals width / 2 * 1024.
	const int64_t cx = int64_t(call.probe->width) * 512, cy = int64_t(call.probe->height) * 512;
	int bestKept = -1;
	for (int h = 0; h < opt.opt_rotation_hypotheses; ++h) {
		// Marks left by the previous hypothesis are removed before this one is tried.
		for (int i = 0; i < d.count; ++i)
			d.distances[i] &= G3_PAIR_DISTANCE_MASK;
		const int rotation = hypothesisRotation(call, work.bins, window);
		markOffRotation(d, rotation, window);
		int32_t c, s;
		g3_rotation_factors(rotation, &c, &s);
		for (int i = 0; i < d.count; ++i) {
			if (d.distances[i] & G3_PAIR_REJECTED)
				continue;
			int32_t x = d.probe_points[i]->x, y = d.probe_points[i]->y;
			g3_rotate_kf(&x, &y, c, s, cx, cy);
			// Offsets are 16-bit values, like those of the single vote.
			work.dx[i] = static_cast<int16_t>(int64_t(x) - d.reference_points[i]->x);
			work.dy[i] = static_cast<int16_t>(int64_t(y) - d.reference_points[i]->y);
		}
		// kept ends as the pairs surviving the rotation, x and y rejections of this hypothesis.
		int kept = call.main.unmarked();
		int32_t ox = 0, oy = 0, rejected = 0;
		if (choose_best_offset(&d, work.dx, tolerance, opt.opt_vote_shift, &opt, &ox, &rejected) != 0)
			return -1000;
		kept -= rejected;
		if (choose_best_offset(&d, work.dy, tolerance, opt.opt_vote_shift, &opt, &oy, &rejected) != 0)
			return -1000;
		kept -= rejected;
		// The strict comparison means a tie keeps the earlier hypothesis.
		if (kept > bestKept) {
			bestKept = kept;
			d.rotation = rotation;
			d.shift_x = ox;
			d.shift_y = oy;
			for (int i = 0; i < d.count; ++i)
				work.best[i] = !(d.distances[i] & G3_PAIR_REJECTED);
		}
		// Stops early once the best hypothesis keeps at least twice opt_hypothesis_stop_pairs.
		if (bestKept >= 2 * opt.opt_hypothesis_stop_pairs)
			break;
		g3pair::clearRotationBins(work.bins, window, rotation - window / 2, rotation + window / 2);
	}
	// Restores the winning hypothesis's marks, since the bits currently in the distances are those
	// of the last hypothesis tried.
	for (int i = 0; i < d.count; ++i)
		d.distances[i] = (d.distances[i] & G3_PAIR_DISTANCE_MASK) | (work.best[i] ? 0 : G3_PAIR_REJECTED);
	call.main.compact();
	if (d.count < 2)
		return 0;
	// The probe is transformed only for the winner, and only when at least two pairs remain.
	g3_rotate_and_shift_feature(call.probe, &d, 1);
	*aligned = true;
	return 0;
}

// Ambiguous pairs that the alignment brought together join the main list.
void readmitAmbiguous(MatchCall &call)
{
	const g3_match_detail &amb = call.ambiguous.d;
	const g3_option &opt = *call.option;
	for (int i = 0; i < amb.count; ++i) {
		const g3_keypoint *P = amb.probe_points[i];
		const g3_keypoint *R = amb.reference_points[i];
		// Entries voided in candidatePairs have a null probe and are skipped.
		if (!P || !R)
			continue;
		// After alignment, probe coordinates are in the reference frame, so raw differences can be
		// tested against the tolerances.
		const int64_t dx = int64_t(P->x) - R->x, dy = int64_t(P->y) - R->y;
		if (dx > opt.opt_offset_tolerance || dx < -opt.opt_offset_tolerance || dy > opt.opt_offset_tolerance ||
		    dy < -opt.opt_offset_tolerance || angle_diff(P->angle, R->angle) > opt.opt_angle_tolerance)
			continue;
		// The result of append is ignored, so an ambiguous pair is lost when the main list is
		// already full.
		call.main.append(amb.reference_points[i], amb.probe_points[i], amb.distances[i]);
	}
}

// Records probe positions before any transform, into call.saved, which MatchCall's destructor
// frees; it must run before the alignment moves the probe.
int saveProbePositions(MatchCall &call)
{
	const g3_feature &probe = *call.probe;
	call.saved = static_cast<g3_saved_position *>(
		g3pair::allocZero(size_t(probe.keypoint_count), sizeof(g3_saved_position)));
	if (!call.saved)
		return -1000;
	for (int i = 0; i < probe.keypoint_count; ++i) {
		call.saved[i].x = probe.keypoints[i].x;
		call.saved[i].y = probe.keypoints[i].y;
		call.saved[i].angle = probe.keypoints[i].angle;
	}
	return 0;
}

// Order: allocate lists, find candidates, save positions, align, then for aligned probes readmit
// ambiguous pairs, adjust by uniqueness and extend, then dedup and score. Any -1000 return leaves
// the lists to MatchCall's destructor.
int runMatch(MatchCall &call, int32_t *score)
{
	const g3_option &opt = *call.option;
	const int capacity = call.reference->keypoint_count < call.probe->keypoint_count
				     ? call.reference->keypoint_count
				     : call.probe->keypoint_count;
	if (call.main.allocate(capacity) != 0)
		return -1000;
	if (opt.opt_ambiguous_pairs == 1 && call.ambiguous.allocate(capacity) != 0)
		return -1000;
	if (candidatePairs(call) != 0 || saveProbePositions(call) != 0)
		return -1000;
	bool aligned = false;
	const bool paired = call.main.d.count > 0;
	if (paired) {
		// opt_rotation_hypotheses below 1 selects the single-vote alignment.
		const int rc = opt.opt_rotation_hypotheses < 1 ? alignSingleVote(call, &aligned)
							      : alignHypotheses(call, &aligned);
		if (rc != 0)
			return rc;
	}
	// Fewer than two pairs after a rotation vote go straight to the score.
	const bool straightToScore = paired && !aligned;
	int32_t penalty = 0;
	if (aligned) {
		readmitAmbiguous(call);
		// Uniqueness adjustment runs only after alignment, so it also covers the readmitted
		// ambiguous pairs.
		if (call.uniquenessOn)
			for (int i = 0; i < call.main.d.count; ++i)
				call.main.d.distances[i] = call.adjusted(call.main.d.distances[i], call.main.d.probe_points[i]);
		// Below opt_min_keypoints no second pass runs and the penalty stays 0.
		if (call.main.d.count >= opt.opt_min_keypoints)
			penalty = g3pair::extendPairs(call);
	}
	// The dedup step is skipped for pairs that went straight to scoring.
	if (!straightToScore && opt.opt_dedup_pairs > 0 && g3pair::dedupPairs(call) != 0)
		return -1000;
	// The ambiguous list is not needed for scoring, so it is freed here.
	call.ambiguous.release();
	*score = g3pair::scorePairs(call, penalty);
	return 0;
}

} // namespace

namespace g3pair {

MatchCall::~MatchCall()
{
	KSFree(saved);
}

int MatchCall::distance(const g3_keypoint *a, const g3_keypoint *b) const
{
	return count_hamming_distance(a->descriptor, b->descriptor, words, quick);
}

int MatchCall::adjusted(int d, const g3_keypoint *probeKeypoint) const
{
	return adjust_dist_by_uniqueness(d, probeKeypoint->uniqueness, option);
}

} // namespace g3pair

extern "C" {

// Returns -1002 for a null feature or option; an empty feature, or one whose count exceeds its
// capacity, returns 0 with an empty detail.
int _g3_match(g3_feature *reference, g3_feature *probe, const g3_option *option, g3_match_detail *detail,
	      int quick, uint8_t *used_map, g3_extract_info *extract_info, g3_match_input *maps, int32_t *score)
{
	if (!reference || !probe || !option)
		return -1002;
	if (reference->keypoint_count <= 0 || probe->keypoint_count <= 0 ||
	    reference->keypoint_count > reference->capacity || probe->keypoint_count > probe->capacity) {
		if (detail)
			detail->count = 0;
		return 0;
	}
	int32_t local = 0;
	if (!score)
		score = &local;
	*score = 0;
	MatchCall call;
	call.reference = reference;
	call.probe = probe;
	call.option = option;
	call.quick = quick;
	call.usedMap = used_map;
	call.info = extract_info;
	call.maps = maps;
	const int learned = option->opt_ml_descriptor == 1;
	call.words = g3_descriptor_words(probe->descriptor_type, quick, learned);
	call.scale = g3_distance_scale(option);
	call.strict = g3_strict_distance(option);
	// With width 272, (272 - 16) / 4 = 64 cells, using the same 8-pixel margin and 4-pixel cells
	// as create_uniqueness_map.
	call.mapWidth = (int(probe->width) - 16) / 4;
	call.mapHeight = (int(probe->height) - 16) / 4;
	if (option->opt_uniqueness == 1 && probe->image) {
		call.uniquenessOn = true;
		// fill_uniqueness never stores 0, so a zero in the first keypoint means the values have
		// not been computed yet.
		if (probe->keypoints[0].uniqueness == 0)
			fill_uniqueness(probe, learned ? 1 : quick);
	}
	const int rc = runMatch(call, score);
	if (rc != 0)
		return rc;
	// Only on success are the arrays moved out; on failure MatchCall's destructor frees them.
	if (detail)
		call.main.handOver(detail);
	return 0;
}

int g3_match(g3_feature *reference, g3_feature *probe, const g3_option *option, g3_match_detail *detail,
	     int32_t *score)
{
	// Extract info is made only when the probe carries an image, and is freed after the match
	// either way.
	g3_extract_info *info = nullptr;
	if (probe && probe->image) {
		info = g3pair::newExtractInfo();
		if (!info)
			return -1000;
	}
	const int rc = _g3_match(reference, probe, option, detail, 0, nullptr, info, nullptr, score);
	g3_free_extract_info(info);
	return rc;
}

} // extern "C"
