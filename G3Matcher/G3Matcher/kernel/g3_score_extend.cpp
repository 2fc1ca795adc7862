// After alignment: pairs for reference keypoints that found no partner by
// descriptor alone, penalties for nearby keypoints that disagree, and the
// distance and response cell maps.
#include "g3_base.h"
#include "g3_pair_match.h"

namespace {

using g3pair::MatchCall;

// kNearRange is a per-axis window in pixels. The squared values are pixel distances of 6 and 3,
// and the margins widen the probe bounding box.
constexpr int kNearRange = 10;
constexpr int kNearSquared = 36;
constexpr int kCloseSquared = 9;
constexpr int kBoundMargin = 6;
constexpr int kCloseBoundMargin = 3;
// A ref_count of 251 marks a demoted reference keypoint, whose penalty is halved.
constexpr uint8_t kDemotedRefCount = 251;

struct Bounds {
	int32_t minX, minY, maxX, maxY;
	bool any;

	bool outside(const g3_keypoint &k, int margin) const
	{
		// The comparisons use 64 bits because find_feat_near_bound can leave ±2^30 sentinels and
		// margins are added to them.
		return int64_t(k.x) < int64_t(minX) - margin || int64_t(k.x) > int64_t(maxX) + margin ||
		       int64_t(k.y) < int64_t(minY) - margin || int64_t(k.y) > int64_t(maxY) + margin;
	}
};

void updateMaps(MatchCall &call, const g3_keypoint *probeKeypoint, int distance)
{
	if (call.maps)
		output_p1_map(call.maps, call.mapWidth, call.mapHeight, call.probe->keypoints, probeKeypoint, call.saved,
			      distance);
}

// Reference keypoints by decreasing ref_count (a signed byte); pairs with a
// close probe keypoint or, failing that, with a virtual one described where
// the reference keypoint falls in the probe image.
void virtualExtension(MatchCall &call)
{
	const g3_feature &ref = *call.reference;
	g3_feature &probe = *call.probe;
	const g3_option &opt = *call.option;
	g3_match_detail &list = call.main.d;
	// Holds one flag per reference keypoint so each is tried only once. If the allocation fails,
	// no pairs are added.
	auto *visited = static_cast<uint8_t *>(g3pair::allocZero(size_t(ref.keypoint_count), 1));
	if (!visited)
		return;
	int top = -1;
	for (int i = 0; i < ref.keypoint_count; ++i) {
		const g3_keypoint &R = ref.keypoints[i];
		// Revoked keypoints count as visited. ref_count is read as a signed byte, so negative
		// values never reach a level of 0 or more. If every value is negative, top stays -1 and
		// nothing is tried.
		if (R.angle < 0)
			visited[i] = 1;
		else if (int8_t(R.ref_count) > top)
			top = int8_t(R.ref_count);
	}
	// The edge margin comes from the patch radius in 16.16: a radius of 10 gives (926820 + 32767)
	// >> 16 = 14 pixels.
	const int margin = static_cast<int>((int64_t(opt.opt_patch_radius) * 92682 + 32767) >> 16);
	const int w = probe.width, h = probe.height;
	g3_keypoint *slot = nullptr;
	// Each pair uses one probe keypoint, so extension stops once the pair count reaches the probe
	// keypoint count.
	bool done = list.count >= probe.keypoint_count;
	// Levels run downward, so keypoints with a higher ref_count are tried first.
	for (int level = top; level >= 0 && !done; --level)
		for (int i = 0; i < ref.keypoint_count && !done; ++i) {
			g3_keypoint *R = &ref.keypoints[i];
			if (visited[i] || int8_t(R->ref_count) < level)
				continue;
			visited[i] = 1;
			// A keypoint is skipped when a paired reference keypoint lies within 10 pixels on both
			// axes. It is also skipped when the nearest same-kind probe keypoint within 6 pixels
			// is already paired.
			if (find_near_matched_feat(R, &list, kNearRange) >= 0)
				continue;
			int32_t d2 = 0;
			g3_keypoint *N = feat_is_near_new(&probe, R, kNearSquared, &d2);
			if (N && find_matched_feat(N, &list, nullptr))
				continue;
			// A free keypoint within 3 pixels whose distance passes call.strict is paired as it
			// is, without re-describing.
			if (N && d2 <= kCloseSquared) {
				const int d = call.distance(R, N);
				if (d <= call.strict) {
					call.main.append(R, N, d);
					done = list.count >= probe.keypoint_count;
					continue;
				}
			}
			int32_t vx = 0, vy = 0;
			// Otherwise the reference position is mapped into the unaligned probe image, and
			// positions within margin of an edge are skipped.
			ep_to_vp(R->x, R->y, &vx, &vy, list.shift_x, list.shift_y, list.rotation, w, h);
			if (vx < margin || vy < margin || vx > w - 1 - margin || vy > h - 1 - margin)
				continue;
			// The host keypoint is kept across failed attempts and reused for the next reference
			// keypoint. Only a successful pair consumes it.
			if (!slot)
				slot = select_low_qty(&probe, &list, call.usedMap);
			if (!slot)
				break; // no free probe keypoint left: the extension ends
			// Before being described at (vx, vy), the host gets the reference angle turned by the
			// alignment rotation.
			slot->angle = static_cast<int16_t>(add_rotation(R->angle, list.rotation));
			if (!g3pair::describeAt(slot, call.info, vx, vy, &opt))
				continue;
			const int d = call.distance(R, slot);
			if (d > call.strict)
				continue;
			// On success the host takes the reference keypoint's position and response.
			slot->x = R->x;
			slot->y = R->y;
			slot->response = R->response;
			call.main.append(R, slot, d);
			slot = nullptr;
			done = list.count >= probe.keypoint_count;
		}
	KSFree(visited);
}

int penaltyOf(const g3_option &opt, int f, const g3_keypoint &R)
{
	// With the standard descriptor, f = 300 costs 150, or 75 for a demoted keypoint, and f at or
	// below 256 costs nothing. The learned descriptor uses a threshold of 64 and divisors of 8 and
	// 16.
	const bool demoted = R.ref_count == kDemotedRefCount;
	if (opt.opt_ml_descriptor == 1)
		return f > 64 ? (demoted ? f / 16 : f / 8) : 0;
	return f > 256 ? (demoted ? f / 4 : f / 2) : 0;
}

// Second pass over the reference keypoints; returns the summed penalty.
int64_t secondPass(MatchCall &call, bool describe)
{
	const g3_feature &ref = *call.reference;
	g3_feature &probe = *call.probe;
	const g3_option &opt = *call.option;
	g3_match_detail &list = call.main.d;
	// With no probe keypoints, b.any is false and no unpaired reference keypoint is examined.
	Bounds b{};
	b.any = find_feat_near_bound(&probe, &b.minX, &b.minY, &b.maxX, &b.maxY) != 0;
	// Penalties are summed only in decision mode 1 and only when no cell maps are being filled.
	const bool penalise = opt.opt_decision_mode == 1 && !call.maps;
	int64_t penalty = 0;
	for (int i = 0; i < ref.keypoint_count; ++i) {
		g3_keypoint *R = &ref.keypoints[i];
		if (R->angle < 0)
			continue;
		int32_t pd = 0;
		// A paired reference keypoint only feeds the maps with its pair's distance.
		if (g3_keypoint *P = find_matched_feat(R, &list, &pd)) {
			updateMaps(call, P, pd);
			continue;
		}
		if (!b.any || b.outside(*R, kBoundMargin))
			continue;
		int32_t d2 = 0;
		// Finds the nearest probe keypoint of any kind within 6 pixels. A keypoint of a different
		// kind is mapped at call.scale instead of a descriptor distance.
		g3_keypoint *N = g3pair::nearestKeypoint(&probe, R, kNearSquared, false, &d2);
		if (!N)
			continue;
		int e = N->kind == R->kind ? call.distance(R, N) : call.scale;
		if (call.uniquenessOn)
			e = call.adjusted(e, N);
		updateMaps(call, N, e);
		// Only keypoints within 3 pixels go further. A keypoint of a different kind must lie
		// within 3 pixels of the probe bounds, and is then replaced by a same-kind keypoint within
		// 3 pixels.
		if (d2 > kCloseSquared)
			continue;
		if (N->kind != R->kind) {
			if (b.outside(*R, kCloseBoundMargin))
				continue;
			N = feat_is_near_new(&probe, R, kCloseSquared, nullptr);
			if (!N)
				continue;
		}
		int f;
		// If the angles are within tolerance, the stored descriptors are compared. Otherwise, when
		// describing is allowed, a temporary keypoint is described at N's saved pre-transform
		// position with the turned reference angle.
		if (angle_diff(R->angle, N->angle) <= opt.opt_angle_tolerance) {
			f = call.distance(R, N);
		} else if (describe) {
			g3_keypoint turned{};
			turned.angle = static_cast<int16_t>(add_rotation(R->angle, list.rotation));
			const g3_saved_position &at = call.saved[N - probe.keypoints];
			if (!g3pair::describeAt(&turned, call.info, at.x, at.y, &opt))
				continue;
			f = call.distance(R, &turned);
		} else {
			continue;
		}
		if (call.uniquenessOn)
			f = call.adjusted(f, N);
		// A distance under call.strict adds a pair and still adds its penalty below. If N is
		// already paired, only the maps are updated.
		if (f < call.strict) {
			if (find_matched_feat(N, &list, nullptr)) {
				updateMaps(call, N, f);
				continue;
			}
			call.main.append(R, N, f);
		}
		updateMaps(call, N, f);
		if (penalise)
			penalty += penaltyOf(opt, f, *R);
	}
	return penalty;
}

} // namespace

namespace g3pair {

int32_t extendPairs(MatchCall &call)
{
	const g3_option &opt = *call.option;
	// ready needs an extract info, a probe image and a successful preparation of that info.
	const bool ready = call.info && call.probe->image && prepareExtractInfo(call.info, call.probe, &opt);
	// Redescribe mode 1 runs only the virtual extension and adds no penalty. Otherwise the second
	// pass runs, and it re-describes only when ready is true and the mode is nonzero.
	if (ready && opt.opt_match_redescribe == 1) {
		virtualExtension(call);
		return 0;
	}
	const int64_t penalty = secondPass(call, ready && opt.opt_match_redescribe != 0);
	// The penalty is returned negated, so 150 gives -150. A penalty above INT32_MAX gives
	// INT32_MIN + 1.
	return penalty > INT32_MAX ? INT32_MIN + 1 : -static_cast<int32_t>(penalty);
}

} // namespace g3pair
